// Time to build and measure one transcript row of each heavy kind, the same followed by
// the row's first paint at the measured size, a second paint of it a few pixels lower, and
// to apply an output update with a new measurement, at two widths, in wall and this thread's processor time (a loaded machine
// adds other programs to the wall time). Goal: at most 8 ms each.
//   build/bench/bench_chatrows
// For a profiler, one kind (answer, edit, output) built, measured and painted `count`
// times at one width, and nothing else:
//   valgrind --tool=callgrind build/bench/bench_chatrows answer 400 10
// To compare how rows look before and after a change, each kind painted whole at both
// widths in both appearances, as PNG files into a folder:
//   build/bench/bench_chatrows --images <folder>

#include "features/chat/ChatItemView.h"
#include "features/chat/ChatRowStates.h"
#include "features/chat/ToolCard.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString longAnswer()
{
    QString text;
    for (int i = 0; i < 6; ++i) {
        text += u"## Step %1\n\nThe function reads the **configuration**, checks each `entry` and then writes the "
                "result back; errors are collected and reported at the end, so that one bad entry does not stop "
                "the others. See [the notes](https://example.com/notes) for details.\n\n"_s.arg(i + 1);
        text += u"- first point about the change\n- second point, a little longer than the first\n\n"_s;
        text += u"```cpp\nint main(int argc, char** argv)\n{\n    for (int i = 0; i < argc; ++i)\n"
                "        std::printf(\"%s\\n\", argv[i]);\n    return 0;\n}\n```\n\n"_s;
    }
    return text;
}

ChatItem editOf300Lines()
{
    QString oldText;
    QString newText;
    for (int i = 0; i < 300; ++i) {
        const QString line = u"    const value%1 = compute(input[%1], options); // keep\n"_s.arg(i);
        oldText += line;
        newText += i % 7 == 0 ? u"    const value%1 = computeFast(input[%1]);\n"_s.arg(i) : line;
    }
    ChatItem item;
    item.kind = ChatItem::Kind::tool;
    item.text = u"Edit"_s;
    item.detail = u"src/compute.ts"_s;
    item.payload = ToolPayload::Edit{u"src/compute.ts"_s, {TextEdit{oldText, newText}}};
    item.output = u"The file has been updated."_s;
    return item;
}

QString output8000()
{
    QString text;
    for (int n = 1; text.size() < 8000; ++n)
        text += u"\x1b[32m✓\x1b[0m test %1 passed in %2 ms (suite core/parser)\n"_s.arg(n).arg(n * 3 % 97);
    return text.left(8000);
}

ChatItem commandWithOutput(std::optional<QString> output)
{
    ChatItem item;
    item.kind = ChatItem::Kind::tool;
    item.text = u"Bash"_s;
    item.detail = u"npm test"_s;
    item.payload = ToolPayload::Command{u"npm test"_s};
    item.output = std::move(output);
    return item;
}

double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall and processor milliseconds.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

// Times what runs between its start and timing().
class Stopwatch {
public:
    Stopwatch() : m_cpu(threadMs()) { m_wall.start(); }
    Timing timing() const { return {m_wall.nsecsElapsed() / 1e6, threadMs() - m_cpu}; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

// The medians of wall and processor time, each on its own.
Timing median(QList<Timing> times)
{
    std::sort(times.begin(), times.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
    const double wall = times.at(times.size() / 2).wall;
    std::sort(times.begin(), times.end(), [](const Timing& a, const Timing& b) { return a.cpu < b.cpu; });
    return {wall, times.at(times.size() / 2).cpu};
}

// What the application's event loop does between one row and the next: without it, events
// posted while making rows pile up, and every row's end searches the whole pile for its own.
void betweenRows()
{
    QCoreApplication::sendPostedEvents();
    // Outside an event loop, objects handed to deleteLater() are never deleted otherwise.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Timing median(int runs, const std::function<void()>& body)
{
    QList<Timing> times;
    for (int i = 0; i < runs; ++i) {
        betweenRows();
        const Stopwatch watch;
        body();
        times << watch.timing();
    }
    return median(times);
}

// A row laid out at its measured height and painted, children and all, into an image of
// the window's format: what a transcript does once the row scrolls into view. A row taller
// than the window is drawn only as far as a window's height shows of it.
void paintAt(QWidget& row, int width, int height)
{
    constexpr int screen = 860;
    static QImage target(1600, screen, QImage::Format_ARGB32_Premultiplied);
    row.setGeometry(0, 0, width, height);
    row.render(&target, QPoint(), QRegion(0, 0, width, qMin(height, screen)));
}

} // namespace

int main(int argc, char** argv)
{
    // Measured offscreen, where no display's round trips add to the figures.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fonts::installApplicationFont();
    QTextStream out(stdout);
    constexpr int runs = 15;

    ChatItem answer;
    answer.kind = ChatItem::Kind::assistant;
    answer.text = longAnswer();
    const ChatItem edit = editOf300Lines();
    const ChatItem command = commandWithOutput(output8000());

    auto line = [&](const QString& name, const std::function<Timing(int)>& at) {
        const auto cell = [](const Timing& t) {
            return (QString::number(t.wall, 'f', 2) + u" / "_s + QString::number(t.cpu, 'f', 2)).rightJustified(20);
        };
        out << name.leftJustified(52) << cell(at(400)) << cell(at(860)) << "\n";
        out.flush();
    };

    // Each heavy row: built and measured, then the same with its first paint.
    struct Kind {
        QString name;
        const ChatItem* item;
        bool open;
    };
    const Kind kinds[] = {{u"answer with code"_s, &answer, false},
                          {u"edit of 300 lines, open"_s, &edit, true},
                          {u"8000-character output, open"_s, &command, true}};
    const auto buildMeasurePaint = [](const Kind& kind, int width) {
        ChatRowStates states;
        ChatItemView row(*kind.item, AgentKind::claude, false, &states);
        if (kind.open)
            row.toolCard()->toggle();
        paintAt(row, width, row.heightForWidth(width));
        // The events the row posted are handled while it lives, as the event loop would.
        QCoreApplication::sendPostedEvents();
    };
    if (const QStringList args = app.arguments(); args.size() == 3 && args.at(1) == u"--images"_s) {
        const QDir folder(args.at(2));
        const QString names[] = {u"answer"_s, u"edit"_s, u"output"_s};
        for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            Appearance::shared().setMode(mode);
            for (int i = 0; i < 3; ++i) {
                for (const int width : {400, 860}) {
                    ChatRowStates states;
                    ChatItemView row(*kinds[i].item, AgentKind::claude, false, &states);
                    if (kinds[i].open)
                        row.toolCard()->toggle();
                    const int height = row.heightForWidth(width);
                    row.setGeometry(0, 0, width, height);
                    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Theme::canvas.resolve());
                    row.render(&image);
                    const QString file =
                        folder.filePath(u"%1-%2-%3.png"_s.arg(names[i]).arg(width).arg(mode.rawValue()));
                    if (!image.save(file)) {
                        QTextStream(stderr) << "cannot write " << file << "\n";
                        return 1;
                    }
                }
            }
        }
        return 0;
    }
    if (const QStringList args = app.arguments(); args.size() == 4) {
        const int index = QStringList{u"answer"_s, u"edit"_s, u"output"_s}.indexOf(args.at(1));
        const int width = args.at(2).toInt();
        const int count = args.at(3).toInt();
        if (index < 0 || width <= 0 || count <= 0) {
            QTextStream(stderr) << "usage: bench_chatrows [answer|edit|output <width> <count> | --images <folder>]\n";
            return 2;
        }
        // One untimed row first, so that a profile of many sees each row's own work, not the
        // fonts and caches the first row fills.
        buildMeasurePaint(kinds[index], width);
        for (int i = 0; i < count; ++i) {
            betweenRows();
            buildMeasurePaint(kinds[index], width);
        }
        return 0;
    }

    out << "row (median of " << runs << " runs, ms; goal <= 8)                 width 400 wall/cpu   width 860 wall/cpu\n";
    for (const bool painted : {false, true}) {
        for (const Kind& kind : kinds) {
            line(kind.name + (painted ? u": build + measure + paint"_s : u": build + measure"_s), [&](int width) {
                return median(runs, [&] {
                    if (painted) {
                        buildMeasurePaint(kind, width);
                        return;
                    }
                    ChatRowStates states;
                    ChatItemView row(*kind.item, AgentKind::claude, false, &states);
                    if (kind.open)
                        row.toolCard()->toggle();
                    row.heightForWidth(width);
                });
            });
        }
    }
    // A row on screen painted again a few pixels further down, as when the transcript scrolls
    // and repaints: what was shaped for the first paint can be drawn again.
    for (const Kind& kind : kinds) {
        line(kind.name + u": repaint 3 px lower"_s, [&](int width) {
            QList<Timing> times;
            for (int i = 0; i < runs; ++i) {
                betweenRows();
                ChatRowStates states;
                ChatItemView row(*kind.item, AgentKind::claude, false, &states);
                if (kind.open)
                    row.toolCard()->toggle();
                const int height = row.heightForWidth(width);
                paintAt(row, width, height);
                QCoreApplication::sendPostedEvents();
                static QImage target(1600, 860, QImage::Format_ARGB32_Premultiplied);
                const Stopwatch watch;
                row.render(&target, QPoint(), QRegion(0, 3, width, qMin(height - 3, 860)));
                times << watch.timing();
            }
            return median(times);
        });
    }
    line(u"output arrives (8000 chars), open: update + measure"_s, [&](int width) {
        ChatRowStates states;
        // The same item before its output arrived.
        ChatItem running = command;
        running.output.reset();
        QList<Timing> times;
        int updated = 0;
        for (int i = 0; i < runs; ++i) {
            // Timed from the update: the row already exists, open, without output.
            ChatItemView row(running, AgentKind::claude, false, &states);
            if (!row.toolCard()->isOpen())
                row.toolCard()->toggle();
            row.heightForWidth(width);
            betweenRows();
            const Stopwatch watch;
            row.setItem(command, AgentKind::claude, false);
            updated = row.heightForWidth(width);
            times << watch.timing();
        }
        // A figure for a measure that missed the output would flatter the update.
        ChatItemView fresh(command, AgentKind::claude, false, &states);
        if (const int expected = fresh.heightForWidth(width); updated != expected)
            QTextStream(stderr) << "the updated row measured " << updated << " px where a new one measures "
                                << expected << " (width " << width << ")\n";
        return median(times);
    });
    return 0;
}
