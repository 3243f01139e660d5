/*
 * Turns a dialog's end into something a coroutine can await. The awaiter listens for both the
 * finish and the destruction of the dialog, stores the outcome and queues the resumption on the
 * application's event loop.
 */
#include "platform/gui/DialogAwait.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace {

class DialogFinished {
public:
    explicit DialogFinished(QDialog* dialog) : m_dialog(dialog) {}

    // A null dialog does not suspend at all and gives no result.
    bool await_ready() const noexcept { return m_dialog.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Whichever comes first ends the wait; the other is cut off.
        auto connections = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
        // Capturing this is sound because the awaiter lives in the suspended coroutine's frame.
        // Both connections are cut first, so a dialog that finishes and is then deleted resumes
        // the coroutine once, not twice.
        auto finish = [this, waiting, connections](std::optional<int> result) {
            QObject::disconnect(connections->first);
            QObject::disconnect(connections->second);
            m_result = result;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); },
                                      Qt::QueuedConnection);
        };
        connections->first = QObject::connect(m_dialog, &QDialog::finished, QCoreApplication::instance(),
                                              [finish](int result) { finish(result); });
        connections->second = QObject::connect(m_dialog, &QObject::destroyed, QCoreApplication::instance(),
                                               [finish] { finish(std::nullopt); });
    }

    std::optional<int> await_resume() const noexcept { return m_result; }

private:
    QPointer<QDialog> m_dialog;
    std::optional<int> m_result;
};

} // namespace

QCoro::Task<std::optional<int>> awaitDialog(QDialog* dialog)
{
    DialogFinished finished(dialog);
    co_return co_await finished;
}
