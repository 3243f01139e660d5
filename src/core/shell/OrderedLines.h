#pragma once

#include "core/shell/StreamingProcess.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QList>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

// A streamed child's lines on their way to the GUI thread, in output order. A line of about
// what one read brings (a pipe's capacity) or more is worked on another thread, so that the
// GUI thread's work per turn stays that of one read however long the line; what arrives
// behind it waits and follows in batches of about a read, each worked elsewhere only when it
// is that large; the exit waits for all of them.
template <typename Result>
class OrderedLines : public std::enable_shared_from_this<OrderedLines<Result>> {
public:
    using Lines = QList<StreamingProcess::Pieces>;
    // Makes a batch's result; on a pool thread for a batch of a read's size or more.
    using Work = std::function<Result(const Lines&)>;
    // Hands a result over on the GUI thread; false once its receiver is gone.
    using Deliver = std::function<bool(const Result&)>;

    static constexpr qsizetype elsewhereFrom = qsizetype(64) << 10;

    OrderedLines(Work work, Deliver deliver)
        : m_work(std::move(work))
        , m_deliver(std::move(deliver))
    {
    }

    // False when the line is the caller's to handle at once: short, with nothing waiting.
    bool take(StreamingProcess::Pieces& line)
    {
        if (!m_busy && StreamingProcess::size(line) < elsewhereFrom)
            return false;
        m_waiting.push_back(std::move(line));
        if (!m_busy)
            drain(this->shared_from_this());
        return true;
    }

    // Runs `exited` now, or after the last line that waits.
    void exit(std::function<void()> exited)
    {
        if (m_busy)
            m_exited = std::move(exited);
        else
            exited();
    }

private:
    static QCoro::Task<void> drain(std::shared_ptr<OrderedLines> self)
    {
        self->m_busy = true;
        while (!self->m_waiting.empty()) {
            Lines batch;
            qsizetype bytes = 0;
            while (!self->m_waiting.empty() && bytes < elsewhereFrom) {
                bytes += StreamingProcess::size(self->m_waiting.front());
                batch.append(std::move(self->m_waiting.front()));
                self->m_waiting.pop_front();
            }
            Result result;
            if (bytes >= elsewhereFrom)
                result = co_await QtConcurrent::run(self->m_work, std::move(batch));
            else
                result = self->m_work(batch);
            if (!self->m_deliver(result))
                co_return;
        }
        self->m_busy = false;
        if (self->m_exited)
            std::exchange(self->m_exited, nullptr)();
    }

    Work m_work;
    Deliver m_deliver;
    bool m_busy = false;
    std::deque<StreamingProcess::Pieces> m_waiting;
    std::function<void()> m_exited;
};
