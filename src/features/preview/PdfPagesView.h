#pragma once

#include <QImage>
#include <QList>
#include <QScrollArea>

// Pages drawn by the PDF helper, one under the other, each scaled to the view's width
// (never enlarged) and scrolled vertically.
class PdfPagesView : public QScrollArea {
    Q_OBJECT
public:
    explicit PdfPagesView(QList<QImage> pages, QWidget* parent = nullptr);

    int pageCount() const { return int(m_pages.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QImage> m_pages;
};
