// The agents' stream parsers against QJsonDocument alone on the same lines: the recorded
// output of both agents in the tests' fixtures, repeated to about 20 MB, each line given
// as the bytes the agent wrote, as the turn hands it over. Printed per agent: the best of
// 15 interleaved rounds of processor time for both, and the parser's speed as a share of
// the bare JSON reading (goal: at least 0.8).
#include "core/agentstreams/ClaudeStream.h"
#include "core/agentstreams/CodexStream.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QList<QByteArray> lines(const QStringList& files, qsizetype bytes)
{
    QList<QByteArray> one;
    for (const QString& name : files) {
        QFile f(QString::fromUtf8(QUILLMERE_FIXTURES) + u'/' + name);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.fileName()));
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.trimmed().startsWith('{'))
                one.append(line);
        }
    }
    QList<QByteArray> all;
    qsizetype size = 0;
    while (size < bytes) {
        for (const QByteArray& line : one) {
            // A copy of its own, as every line read from a pipe is.
            all.append(QByteArray(line.constData(), line.size()));
            size += line.size();
        }
    }
    return all;
}

double best(const std::function<void()>& round, double& bestMs)
{
    const double before = threadMs();
    round();
    bestMs = std::min(bestMs, threadMs() - before);
    return bestMs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString cwd = u"/home/me/project"_s;
    struct Agent {
        const char* name;
        QStringList files;
        std::function<qsizetype(const QByteArray&)> parse;
    };
    const QList<Agent> agents{
        {"claude", {u"claude/turn-tools.stdout"_s, u"claude/handwritten.jsonl"_s, u"claude/turn-interrupted.stdout"_s},
         [&](const QByteArray& line) { return ClaudeStream::parse(QByteArrayView(line), cwd).size(); }},
        {"codex", {u"codex/exec-tools.stdout"_s, u"codex/handwritten.jsonl"_s, u"codex/exec-interrupted.stdout"_s},
         [](const QByteArray& line) { return CodexStream::parse(QByteArrayView(line)).size(); }},
    };
    std::printf("%-8s %8s %10s %14s %14s %8s %8s\n", "agent", "lines", "MB", "QJsonDocument", "parser ms", "share",
                "goal");
    for (const Agent& agent : agents) {
        const QList<QByteArray> input = lines(agent.files, 20'000'000);
        qsizetype megabytes = 0;
        for (const QByteArray& line : input)
            megabytes += line.size();
        double raw = 1e18, parsed = 1e18;
        qsizetype sink = 0;
        for (int round = 0; round < 15; ++round) {
            best([&] {
                for (const QByteArray& line : input)
                    sink += QJsonDocument::fromJson(line).object().size();
            }, raw);
            best([&] {
                for (const QByteArray& line : input)
                    sink += agent.parse(line);
            }, parsed);
        }
        std::printf("%-8s %8lld %10.1f %14.1f %14.1f %8.2f %8s%s\n", agent.name, static_cast<long long>(input.size()),
                    double(megabytes) / 1e6, raw, parsed, raw / parsed, ">= 0.8", sink < 0 ? "!" : "");
    }
    return 0;
}
