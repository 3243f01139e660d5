#pragma once

#include "shared/text/WebSnippetKind.h"

#include <QWidget>

class WebSnippet;

// A web snippet as tall as its page says: initialHeight until the page first reports its
// height, then the reported height; as wide as the container offers. It draws for the
// dark appearance exactly when it is shown in the dark appearance. `unavailable` comes when
// the web engine cannot show it: the holder then shows the text instead.
class SizedWebSnippet : public QWidget {
    Q_OBJECT
public:
    SizedWebSnippet(WebSnippetKind kind, double initialHeight, QWidget* parent = nullptr);

    void setKind(WebSnippetKind kind);
    double initialHeight() const { return m_initialHeight; }
    // The last height the page reported, 0 before the first report.
    double reportedHeight() const { return m_height; }
    WebSnippet* snippet() const { return m_snippet; }

signals:
    void unavailable();

private:
    void applyHeight();
    void followAppearance();

    WebSnippet* m_snippet = nullptr;
    double m_initialHeight;
    double m_height = 0;
};
