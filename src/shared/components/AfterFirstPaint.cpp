#include "shared/components/AfterFirstPaint.h"

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Widgets whose first paint someone waits for, and how many wait.
QHash<const QObject*, int>& waiting()
{
    static QHash<const QObject*, int> counts;
    return counts;
}

class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<void()> work)
        : QObject(widget)
        , m_work(std::move(work))
    {
        widget->installEventFilter(this);
        ++waiting()[widget];
    }
    ~PaintWatch() override { settle(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == parent() && !m_settled) {
            settle();
            watched->removeEventFilter(this);
            // The paint is still under way: the work follows once the frame is out.
            QTimer::singleShot(0, watched, std::move(m_work));
            deleteLater();
        }
        return false;
    }

private:
    void settle()
    {
        if (m_settled)
            return;
        m_settled = true;
        const auto it = waiting().find(parent());
        if (it != waiting().end() && --it.value() <= 0)
            waiting().erase(it);
    }

    std::function<void()> m_work;
    bool m_settled = false;
};

} // namespace

void AfterFirstPaint::run(QWidget* widget, std::function<void()> work)
{
    new PaintWatch(widget, std::move(work));
}

void AfterFirstPaint::followWindow(QWidget* widget, std::function<void()> work)
{
    // A turn later the view sits in its window, which it may not have had when made.
    QTimer::singleShot(0, widget, [widget, work = std::move(work)]() mutable {
        QWidget* window = widget->window();
        if (!waiting().contains(window)) {
            work();
            return;
        }
        // Watches see the paint newest first: one more turn puts this behind the others.
        run(window, [alive = QPointer<QWidget>(widget), work = std::move(work)]() mutable {
            if (alive)
                QTimer::singleShot(0, alive.data(), std::move(work));
        });
    });
}
