// The chat pane over a long transcript: 5,000 mixed items in a column 860 wide.
// Prints, for an appended and an updated item, the time from the store's signal to the
// row laid out and painted (goal: 16 ms each) and the store's own write apart; live rows
// and memory for 500 and 5,000 items (goal: bounded by the visible rows); wheel scrolling
// from the end to the top, mean and worst step (goal: 16 ms); and opening the pane to its
// first painted end (goal: 150 ms).
//   build/bench/bench_chatpane
#include "features/chat/ChatItemView.h"
#include "features/chat/ChatView.h"
#include "features/chat/TranscriptView.h"
#include "core/appstore/AppStore.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "StoreFixture.h"
#include "TestIsolation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Builds synthetic transcripts of four item kinds (user, assistant, tool, summary), loads 500 and
// 5,000 of them into one store, and drives real ChatView panes through it on the GUI thread. The
// helpers above main make the items and take the times; main prints a line of figures after each
// measurement. Its order matters: the append, update, write and scroll blocks share one store, and
// all but the write use the same large pane, so what one block adds to the transcript is still
// there for the next.
QString answer(int n)
{
    return u"## Step %1\n\nThe function reads the **configuration**, checks each `entry` and writes the result "
           "back; errors are collected and reported at the end. See [the notes](https://example.com/n).\n\n"
           "- first point about the change\n- second point, a little longer than the first\n\n"
           "```cpp\nint main(int argc, char** argv)\n{\n    return argc > 1 ? 0 : 1;\n}\n```\n"_s.arg(n);
}

ChatItem make(ChatItem::Kind kind, QString text)
{
    ChatItem item;
    item.kind = kind;
    item.text = std::move(text);
    return item;
}

ChatItem command(int n)
{
    ChatItem item = make(ChatItem::Kind::tool, u"Bash"_s);
    item.detail = u"npm test -- suite%1"_s.arg(n);
    // The payload copies the command out of detail, so detail has to be set before this line
    // dereferences it.
    item.payload = ToolPayload::Command{*item.detail};
    QString output;
    // Thirty coloured lines, so the row has escape sequences to deal with as well as text. The
    // times wrap at 97: i = 13 gives 91 ms, i = 14 gives 98 % 97 = 1 ms.
    for (int i = 0; i < 30; ++i)
        output += u"\x1b[32m✓\x1b[0m test %1 passed in %2 ms\n"_s.arg(i).arg(i * 7 % 97);
    item.output = output;
    return item;
}

ChatItem edit(int n)
{
    ChatItem item = make(ChatItem::Kind::tool, u"Edit"_s);
    item.detail = u"src/module%1.ts"_s.arg(n);
    QString oldText;
    QString newText;
    for (int i = 0; i < 12; ++i) {
        oldText += u"    const v%1 = compute(input[%1]);\n"_s.arg(i);
        newText += i % 4 == 0 ? u"    const v%1 = computeFast(input[%1]);\n"_s.arg(i)
                              : u"    const v%1 = compute(input[%1]);\n"_s.arg(i);
    }
    item.payload = ToolPayload::Edit{*item.detail, {TextEdit{oldText, newText}}};
    item.output = u"The file has been updated."_s;
    return item;
}

QList<ChatItem> mixed(int count)
{
    QList<ChatItem> items;
    for (int i = 0; i < count; ++i) {
        // The remainder picks the kind, so six neighbours hold each case once and two of the six
        // are tool items. With 5,000 items the last index is 4999, and 4999 % 6 = 1 makes the end
        // of the transcript a long answer.
        switch (i % 6) {
        case 0: items << make(ChatItem::Kind::user, u"Please look at module %1 and make it faster"_s.arg(i)); break;
        case 1: items << make(ChatItem::Kind::assistant, answer(i)); break;
        case 2: items << command(i); break;
        case 3: items << edit(i); break;
        case 4: items << make(ChatItem::Kind::assistant, u"Done with part %1; the tests pass."_s.arg(i)); break;
        // Only indices with remainder 5 get here, so the count is 6, 3 or 9: i = 5 gives 6, i = 11
        // gives 3, i = 17 gives 9.
        default: items << make(ChatItem::Kind::summary, u"%1 files changed"_s.arg(i % 9 + 1)); break;
        }
    }
    return items;
}

// Resident memory of the whole process, read from the VmRSS line: the six characters of the label
// are cut off and the first word after the padding is the number. Returns 0 when the file can't be
// opened or has no such line.
long rssKiB()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// This thread's own processor time: what a step costs, apart from waiting for a busy machine.
double threadCpuMs()
{
    timespec now{};
    // The clock counts the calling thread only, so work handed to other threads does not show in
    // these figures.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// The events of one turn of the loop, the paint of what changed among them; answers
// the time.
double frame(TranscriptView*)
{
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents();
    // A null receiver stands for every object. Update requests still queued after processEvents
    // are delivered here, so their painting counts in this frame and not in the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    return ms(t);
}

// Owns the pane: it is destroyed with this struct, and pointers taken from pane->transcript() must
// not be used after that.
struct Opened {
    std::unique_ptr<ChatView> pane;
    double openMs = 0;
};

Opened open(AppStore& store, const Workspace& w)
{
    QElapsedTimer t;
    t.start();
    Opened o;
    o.pane = std::make_unique<ChatView>(store, w, store.chats(w.id).value(0));
    o.pane->resize(860, 900);
    o.pane->show();
    // repaint() paints before it returns, unlike update(), which would leave the first paint to a
    // later turn of the loop and out of openMs.
    o.pane->transcript()->viewport()->repaint();
    // Read before the wait below, so the time until the window counts as exposed is not part of
    // the opening.
    o.openMs = ms(t);
    if (!QTest::qWaitForWindowExposed(o.pane.get()))
        std::printf("  the pane was not shown\n");
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    TestIsolation::enter();
    // The platform is chosen while QApplication is constructed, so the variable must be set before
    // that. A value already in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application's own style and palette: Fusion's scroll bar alone costs more per
    // frame than the rows.
    QApplication::setStyle(u"Fusion"_s);
    Appearance::shared().setMode(AppearanceMode::dark);

    StoreFixture::reset();
    const Repo r = StoreFixture::repo(u"proj"_s);
    Workspace small = StoreFixture::workspace(r, u"small"_s, 1);
    Workspace large = StoreFixture::workspace(r, u"large"_s, 2);
    StoreFixture::writeState({r}, {small, large});
    AppStore store;
    store.setTranscript(small.id, mixed(500));
    store.setTranscript(large.id, mixed(5000));

    std::printf("chat pane, 860 wide, 900 high\n");
    for (const Workspace& w : {small, large}) {
        // Taken before the pane exists. The first pane is gone by the second round, but memory the
        // process kept from it is already in this figure, so the second difference shows only the
        // further growth.
        const long before = rssKiB();
        Opened o = open(store, w);
        // Lets work the pane has posted run before live rows and memory are read.
        for (int i = 0; i < 20; ++i)
            frame(o.pane->transcript());
        std::printf("  %5lld items: opened to the painted end in %.1f ms; %lld live rows; %ld KiB more memory\n",
                    qlonglong(store.transcript(w.id).size()), o.openMs,
                    qlonglong(o.pane->transcript()->liveRows().size()), rssKiB() - before);
    }

    // What one row costs to make and measure, by kind: the unit of the idle work's budget.
    {
        // Declared before the rows because they hold a pointer to it; it outlives each of them and
        // is shared by all the runs.
        ChatRowStates states;
        const QList<ChatItem> sample = mixed(6);
        QStringList parts;
        for (const ChatItem& item : sample) {
            QList<double> times;
            for (int run = 0; run < 9; ++run) {
                const double before = threadCpuMs();
                ChatItemView row(item, AgentKind::claude, false, &states, nullptr);
                row.heightForWidth(820);
                // Read while the row still exists, so its destruction is not counted. Of the nine
                // sorted times, index 4 is the median.
                times << threadCpuMs() - before;
            }
            std::sort(times.begin(), times.end());
            // Tool rows are labelled by tool name, the others by the number of their kind; the
            // assistant number appears twice, for the long and the short answer.
            parts << u"%1 %2 ms"_s.arg(item.kind == ChatItem::Kind::tool ? item.text : QString::number(int(item.kind)))
                         .arg(times[4], 0, 'f', 1);
        }
        std::printf("  a row made and measured (CPU, median): %s\n", qPrintable(parts.join(u", "_s)));
    }

    Opened o = open(store, large);
    TranscriptView* view = o.pane->transcript();
    for (int i = 0; i < 20; ++i)
        frame(view);

    // An append: the signal, then every frame of the scroll to the end.
    {
        QList<double> handler, worst;
        for (int run = 0; run < 10; ++run) {
            QElapsedTimer t;
            t.start();
            store.transcriptAppend(large.id, make(ChatItem::Kind::assistant, answer(run)));
            const double h = ms(t) + frame(view);
            double w = h;
            while (view->isFollowing())
                w = std::max(w, frame(view));
            handler << h;
            worst << w;
        }
        // The two lists are sorted apart, so the printed figures may come from different runs.
        // With ten values, index 5 is the upper of the two middle ones.
        std::sort(handler.begin(), handler.end());
        std::sort(worst.begin(), worst.end());
        std::printf("  appended: signal to the row laid out and painted %.1f ms (median), worst frame of the "
                    "follow %.1f ms\n", handler[5], worst[5]);
    }
    // An update of the last tool item's output.
    {
        const QList<ChatItem> items = store.transcript(large.id);
        int index = int(items.size()) - 1;
        // The search has no lower bound and relies on a tool item being present, which mixed()
        // ensures. In its 5,000 items the last one is the edit at 4995, as 4995 % 6 = 3.
        while (items[index].kind != ChatItem::Kind::tool)
            --index;
        QList<double> times;
        for (int run = 0; run < 10; ++run) {
            // Read afresh in each run, so the output grows by one line per run instead of being
            // replaced by the same text. The copy is made before the clock starts.
            ChatItem changed = store.transcript(large.id)[index];
            changed.output = *changed.output + u"more output %1\n"_s.arg(run);
            QElapsedTimer t;
            t.start();
            store.transcriptReplace(large.id, index, changed);
            times << ms(t) + frame(view);
        }
        std::sort(times.begin(), times.end());
        std::printf("  updated: signal to the row laid out and painted %.1f ms (median), %.1f ms worst\n", times[5],
                    times.last());
    }
    // The store's write of the whole transcript, as it happens after each change.
    {
        QList<double> times;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            store.persistTranscript(large.id);
            times << ms(t);
        }
        std::sort(times.begin(), times.end());
        std::printf("  the store's transcript write on the GUI thread at %lld items: %.1f ms (median)\n",
                    qlonglong(store.transcript(large.id).size()), times[2]);
    }
    // Wheel steps from the end to the top.
    {
        view->scrollToEnd(false);
        frame(view);
        QList<double> steps;
        QList<double> cpuSteps;
        QList<double> eventCpu;
        QList<double> idleCpu;
        const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
        int mostRows = 0;
        // Ends at the top; the cap on steps keeps the loop finite should the wheel stop moving the
        // view.
        while (view->verticalScrollBar()->value() > 0 && steps.size() < 100000) {
            QElapsedTimer t;
            t.start();
            const double cpuBefore = threadCpuMs();
            // An angle delta of 120 is one notch of an ordinary wheel, and a positive one scrolls
            // up.
            QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view->viewport(), &wheel);
            const double cpuEvent = threadCpuMs() - cpuBefore;
            QCoreApplication::processEvents();
            // The share of the other events is what remains after the wheel event: readings of
            // 100, 102 and 107 ms give 2 for the event and 5 here. Update requests delivered below
            // count in the step's total but in neither share.
            const double cpuIdle = threadCpuMs() - cpuBefore - cpuEvent;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            steps << ms(t);
            // Each list gains one value per step, so one index finds the same step in all four.
            idleCpu << cpuIdle;
            cpuSteps << threadCpuMs() - cpuBefore;
            eventCpu << cpuEvent;
            mostRows = std::max(mostRows, int(view->liveRows().size()));
        }
        double sum = 0;
        for (double s : steps)
            sum += s;
        QList<std::pair<double, int>> slowest;
        for (int i = 0; i < steps.size(); ++i)
            slowest.append({cpuSteps[i], i});
        // Pairs compare by processor time first, so the costliest step comes first and its index
        // still leads to the other lists.
        std::sort(slowest.begin(), slowest.end(), std::greater<>());
        for (int i = 0; i < std::min<qsizetype>(3, slowest.size()); ++i)
            std::printf("    slow step %d: %.1f ms CPU (%.1f in the wheel event, %.1f in other events), %.1f ms wall\n",
                        slowest[i].second, slowest[i].first, eventCpu[slowest[i].second], idleCpu[slowest[i].second],
                        steps[slowest[i].second]);
        double cpuSum = 0;
        for (double s : cpuSteps)
            cpuSum += s;
        std::printf("  wheel from the end to the top: %lld steps, mean %.2f ms, worst %.1f ms (CPU: mean %.2f ms, worst "
                    "%.1f ms); at most %d live rows\n",
                    qlonglong(steps.size()), sum / std::max<qsizetype>(1, steps.size()),
                    *std::max_element(steps.begin(), steps.end()), cpuSum / std::max<qsizetype>(1, cpuSteps.size()),
                    slowest.isEmpty() ? 0.0 : slowest.first().first, mostRows);
    }
    // The goals are not checked: slow figures are printed and the exit code stays 0.
    return 0;
}
