// The text parsers on adversarial inputs of about 1 MB each (goal: at most 50 ms each):
// deep nesting, openers that never close, long runs of one character. The highlighter
// reads only its first 60,000 characters, so its rows stop there. Inline Markdown on
// alternating "*a_" (1.44 M characters) costs at most ten times plain text per character.
// Needs no display and no environment of its own. An argument runs only the inputs whose
// name holds it.
#include "shared/text/InlineMarkdown.h"
#include "shared/text/InlineMath.h"
#include "shared/text/MarkdownParser.h"
#include "shared/text/SyntaxHighlighter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* name;
    std::function<void(const QString&)> parse;
    QString open, middle, close;
    qsizetype size; // the input's length, reached by repeating open and close
};

QString input(const Case& c)
{
    const qsizetype unit = std::max<qsizetype>(1, c.open.size() + c.close.size());
    const qsizetype n = std::max<qsizetype>(1, (c.size - c.middle.size()) / unit);
    return c.open.repeated(n) + c.middle + c.close.repeated(n);
}

double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto inlineMarkdown = [](const QString& t) { InlineMarkdown::parse(t); };
    const auto math = [](const QString& t) { InlineMath::split(t); };
    const auto blocks = [](const QString& t) { MarkdownParser::parse(t); };
    const auto highlight = [](QString language) {
        return [language](const QString& t) { SyntaxHighlighter::highlight(t, language); };
    };
    constexpr qsizetype mb = 1000000;
    constexpr const char* plainName = "inline: text without a line feed";
    constexpr const char* alternatingName = "inline: alternating *a_ (1.44 M)";
    const QList<Case> cases{
        {"inline: emphasis nested deep", inlineMarkdown, u"*"_s, u"a"_s, u"*"_s, mb},
        {"inline: emphasis inside links, deep", inlineMarkdown, u"*["_s, u"a"_s, u"](b)*"_s, mb},
        {"inline: links under open brackets", inlineMarkdown, u"["_s, {}, u"[a](b)"_s, mb},
        {"inline: unclosed brackets", inlineMarkdown, u"["_s, {}, {}, mb},
        {"inline: unclosed link targets", inlineMarkdown, u"[a]("_s, {}, {}, mb},
        {"inline: unclosed code spans", inlineMarkdown, u"`a"_s, {}, {}, mb},
        {"inline: unclosed emphasis", inlineMarkdown, u"*a _b "_s, {}, {}, mb},
        {"inline: unclosed tags", inlineMarkdown, u"<a b='"_s, {}, {}, mb},
        {"inline: unclosed comments", inlineMarkdown, u"<!--"_s, {}, {}, mb},
        {"inline: unclosed entities", inlineMarkdown, u"&#x"_s, {}, {}, mb},
        {"inline: backslashes", inlineMarkdown, u"\\"_s, {}, {}, mb},
        {"inline: mail addresses", inlineMarkdown, u"a@b.co "_s, {}, {}, mb},
        {"inline: web address closing parentheses", inlineMarkdown, {}, u"www.a.b"_s, u")"_s, mb},
        {plainName, inlineMarkdown, u"a"_s, {}, {}, mb},
        {alternatingName, inlineMarkdown, u"*a_"_s, {}, {}, 1440000},
        {"math: unclosed \\(", math, u"\\("_s, {}, {}, mb},
        {"math: dollars before numbers", math, u"$1 "_s, {}, {}, mb},
        {"math: backslashes", math, u"\\"_s, {}, {}, mb},
        {"blocks: unclosed display math", blocks, u"$$\n"_s, u"a\n"_s, {}, mb},
        {"blocks: quotes", blocks, u"> "_s, u"a\n"_s, u"> b\n"_s, mb},
        {"blocks: text without a line feed", blocks, u"a"_s, {}, {}, mb},
        {"highlight js: unclosed block comments (60,000)", highlight(u"js"_s), u"/*"_s, {}, {}, 60000},
        {"highlight html: unclosed comments (60,000)", highlight(u"html"_s), u"<!--"_s, {}, {}, 60000},
        {"highlight css: one long word (60,000)", highlight(u"css"_s), u"a"_s, {}, {}, 60000},
        {"highlight json: keys without colons (60,000)", highlight(u"json"_s), u"\"a\" "_s, {}, {}, 60000},
    };
    // Processor time of this thread beside wall time: on a loaded machine the wall
    // clock also counts the waits for a processor.
    std::printf("%-50s %10s %10s %10s %10s\n", "input", "size", "best ms", "cpu ms", "goal ms");
    double plainMs = 0, plainCpu = 0, alternatingMs = 0, alternatingCpu = 0;
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const Case& c : cases) {
        if (!QString::fromLatin1(c.name).contains(only))
            continue;
        const QString text = input(c);
        double best = 1e18, bestCpu = 1e18;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = threadMs();
            c.parse(text);
            bestCpu = std::min(bestCpu, threadMs() - cpuBefore);
            best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
        }
        const bool megabyte = text.size() <= mb && text.size() > mb - 10;
        std::printf("%-50s %10lld %10.1f %10.1f %10s\n", c.name, static_cast<long long>(text.size()), best, bestCpu,
                    megabyte ? "<= 50" : "");
        if (std::string_view(c.name) == plainName) {
            plainMs = best / double(text.size());
            plainCpu = bestCpu / double(text.size());
        } else if (std::string_view(c.name) == alternatingName) {
            alternatingMs = best / double(text.size());
            alternatingCpu = bestCpu / double(text.size());
        }
    }
    if (plainMs > 0 && alternatingMs > 0)
        std::printf("\ninline \"*a_\" per character against plain text: %.1fx (processor %.1fx), goal <= 10x\n",
                alternatingMs / plainMs, alternatingCpu / plainCpu);
    return 0;
}
