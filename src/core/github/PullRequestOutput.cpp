#include "core/github/PullRequestOutput.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace PullRequestOutput {

std::optional<QString> address(const QString& stdoutText, const QString& stderrText)
{
    const QString joined = stdoutText + u'\n' + stderrText;
    const QStringList lines = joined.split(u'\n', Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        // A line ending in "\r\n" keeps its return; an address never ends with one.
        QString line = *it;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u"https://"_s))
            return line;
    }
    return std::nullopt;
}

QString failure(const QString& stderrText)
{
    return stderrText.isEmpty() ? u"gh pr create failed"_s : stderrText;
}

} // namespace PullRequestOutput
