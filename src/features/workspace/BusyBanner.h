#pragma once

#include <QPointer>
#include <QWidget>

// The note of a long-running action, floating at the top centre of its parent: a capsule
// with a symbol and the text. It lays itself out over the parent and moves nothing.
class BusyBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopOffset = 8;

    explicit BusyBanner(QWidget* parent);

    QString text() const { return m_text; }
    void setText(const QString& text);

    // Puts the banner at the top centre of its parent, or just below `anchor` when set (a
    // header whose own marks the banner must not cover).
    void place();
    void setBelow(QWidget* anchor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_text;
    QPointer<QWidget> m_anchor;
};
