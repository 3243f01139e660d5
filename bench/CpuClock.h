#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>

#include <unistd.h>

// Processor time of this process and every process below it (the web engine renders in
// helper processes of its own), from /proc, to one clock tick's precision. Taken as
// samples per process, so that a helper that ends between two samples takes its time
// with it instead of making the difference smaller.
namespace CpuClock {

using Sample = QHash<qint64, qint64>; // process -> clock ticks

inline Sample sample()
{
    using namespace Qt::StringLiterals;
    const qint64 self = ::getpid();
    QHash<qint64, qint64> parent;
    Sample ticks;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After the name: state, parent, ... with user and system time as fields 12 and 13.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        parent[pid] = fields.at(1).toLongLong();
        ticks[pid] = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    Sample mine;
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
        for (qint64 up = it.key(); up > 0; up = parent.value(up, 0)) {
            if (up == self) {
                mine.insert(it.key(), it.value());
                break;
            }
        }
    }
    return mine;
}

// Milliseconds used since `before` by the processes alive now.
inline double msSince(const Sample& before)
{
    qint64 total = 0;
    const Sample now = sample();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        total += it.value() - before.value(it.key(), 0);
    return double(total) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

} // namespace CpuClock
