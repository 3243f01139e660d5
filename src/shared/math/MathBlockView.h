#pragma once

#include "shared/theme/ColorScheme.h"

#include <QImage>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class SizedWebSnippet;

// One display formula on a tinted panel: the typeset image, centred and scrolling
// sideways when wider than the panel, or the KaTeX web snippet when the formula cannot be
// typeset (the source as text while the engine loads, and for good when it cannot be had).
// Its context menu copies the LaTeX source.
class MathBlockView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal fontSize = 17;
    static constexpr double snippetInitialHeight = 44;

    explicit MathBlockView(const QString& latex, QWidget* parent = nullptr);

    QString latex() const { return m_latex; }
    // Updates the formula in place; a web snippet already showing is reused, not remade.
    void setLatex(const QString& latex);

    ColorScheme scheme() const { return m_scheme; }
    // The typeset image on show, or none while the web snippet stands in for it.
    std::optional<QImage> image() const { return m_image; }
    SizedWebSnippet* snippet() const { return m_snippet; }
    // The source shown in the snippet's place when the web engine cannot be had.
    QLabel* sourceLabel() const { return m_sourceLabel; }

    void copyLatex() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showMenu(const QPoint& globalPos);
    void showSource();

    QString m_latex;
    ColorScheme m_scheme = ColorScheme::dark;
    std::optional<QImage> m_image;
    QVBoxLayout* m_layout = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_imageLabel = nullptr;
    SizedWebSnippet* m_snippet = nullptr;
    QLabel* m_sourceLabel = nullptr;
};
