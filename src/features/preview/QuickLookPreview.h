#pragma once

#include "features/preview/FileReading.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// What stands in for the system's quick look when a file is neither Markdown, a page nor
// UTF-8 text: a picture (fitted into the view, never enlarged), Latin-1 text, or a card
// with the file's symbol, name, size and type and an Open button for its default app.
class QuickLookPreview : public QWidget {
    Q_OBJECT
public:
    QuickLookPreview(QString path, FileReading reading, QWidget* parent = nullptr);

    // Null unless the card is shown.
    QPushButton* openButton() const { return m_open; }
    QString details() const { return m_details; }

    // A read-only, selectable, unwrapped monospaced text view, empty; every file preview of
    // text starts from one.
    static QPlainTextEdit* makeTextView(QWidget* parent);

private:
    QWidget* makeImage(const QImage& image);
    QWidget* makeText(const QString& text);
    QWidget* makeCard(const FileReading& reading);

    QString m_path;
    QString m_details;
    QPushButton* m_open = nullptr;
};
