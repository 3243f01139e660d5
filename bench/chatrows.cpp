// Time to build and measure one transcript row of each heavy kind, and to apply an
// output update with a new measurement, at two widths. Goal: at most 8 ms each.
//   build/bench/bench_chatrows

#include "features/chat/ChatItemView.h"
#include "features/chat/ChatRowStates.h"
#include "features/chat/ToolCard.h"
#include "shared/theme/Fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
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

// The median of `runs` timings of `body`, in milliseconds.
double median(int runs, const std::function<void()>& body)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        body();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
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

    out << "row (median of " << runs << " runs, ms)            width 400   width 860\n";
    auto line = [&](const QString& name, const std::function<double(int)>& at) {
        out << name.leftJustified(40) << QString::number(at(400), 'f', 2).rightJustified(9)
            << QString::number(at(860), 'f', 2).rightJustified(12) << "\n";
        out.flush();
    };

    line(u"answer with code: build + measure"_s, [&](int width) {
        return median(runs, [&] {
            ChatRowStates states;
            ChatItemView row(answer, AgentKind::claude, false, &states);
            row.heightForWidth(width);
        });
    });
    line(u"edit of 300 lines, open: build + measure"_s, [&](int width) {
        return median(runs, [&] {
            ChatRowStates states;
            ChatItemView row(edit, AgentKind::claude, false, &states);
            row.toolCard()->toggle();
            row.heightForWidth(width);
        });
    });
    line(u"8000-character output, open: build + measure"_s, [&](int width) {
        return median(runs, [&] {
            ChatRowStates states;
            ChatItemView row(command, AgentKind::claude, false, &states);
            row.toolCard()->toggle();
            row.heightForWidth(width);
        });
    });
    line(u"output arrives (8000 chars), open: update + measure"_s, [&](int width) {
        ChatRowStates states;
        // The same item before its output arrived.
        ChatItem running = command;
        running.output.reset();
        QList<double> times;
        for (int i = 0; i < runs; ++i) {
            // Timed from the update: the row already exists, open, without output.
            ChatItemView row(running, AgentKind::claude, false, &states);
            if (!row.toolCard()->isOpen())
                row.toolCard()->toggle();
            row.heightForWidth(width);
            QElapsedTimer timer;
            timer.start();
            row.setItem(command, AgentKind::claude, false);
            row.heightForWidth(width);
            times << timer.nsecsElapsed() / 1e6;
        }
        std::sort(times.begin(), times.end());
        return times.at(times.size() / 2);
    });
    return 0;
}
