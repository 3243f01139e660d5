#pragma once

#include "features/preview/FileReading.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// One file of a worktree in the preview: Markdown rendered, pages and pictures in the web
// view, PDF pages drawn by a helper process (the card when none could be drawn in time),
// text coloured by its extension, and anything else through QuickLookPreview. The file is
// read and parsed off the GUI thread; until then the view is empty, and a PDF's view
// comes with its first page. A preview is made for one path and never changes to another.
class FilePreview : public QWidget {
    Q_OBJECT
public:
    explicit FilePreview(QString path, QWidget* parent = nullptr);

    QString path() const { return m_path; }
    // Known once the file has been read.
    std::optional<FileReading::Rendering> rendering() const { return m_rendering; }
    QWidget* content() const { return m_content; }

signals:
    void ready();

private:
    QCoro::Task<void> load();
    void drawPdf(FileReading reading);
    // A PDF is presented with its first page.
    void present(FileReading reading, const QImage& firstPage = {});
    QWidget* makeSource(const FileReading& reading);

    QString m_path;
    std::optional<FileReading::Rendering> m_rendering;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};
