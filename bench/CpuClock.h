#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>

#include <unistd.h>

// Processor time of this process and every process below it (the web engine renders in
// helper processes of its own), from /proc, in milliseconds of one clock tick's precision.
namespace CpuClock {

inline double treeMs()
{
    using namespace Qt::StringLiterals;
    const qint64 self = ::getpid();
    QHash<qint64, qint64> parent;
    QHash<qint64, qint64> ticks;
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
    qint64 total = 0;
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
        for (qint64 up = it.key(); up > 0; up = parent.value(up, 0)) {
            if (up == self) {
                total += it.value();
                break;
            }
        }
    }
    return double(total) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

} // namespace CpuClock
