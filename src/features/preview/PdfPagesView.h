#pragma once

#include <QImage>
#include <QList>
#include <QScrollArea>

// Pages drawn by the PDF helper, one under the other, each scaled to the view's width
// (never enlarged) and scrolled vertically. Pages are added as they are drawn; each is
// shown at its own device pixel ratio.
class PdfPagesView : public QScrollArea {
    Q_OBJECT
public:
    explicit PdfPagesView(QWidget* parent = nullptr);

    void addPage(const QImage& page);
    int pageCount() const { return int(m_pages.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumn();

    QList<QImage> m_pages;
};
