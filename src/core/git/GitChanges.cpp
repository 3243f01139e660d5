// The change list of a working tree against its base branch, and per-file diffs.
#include "core/git/Git.h"

#include "core/git/GitText.h"

#include <QCoroFuture>
#include <QFile>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Git {

namespace {

QString S(const char* text) { return QString::fromLatin1(text); }

// Whether bytes, fed in pieces, form valid UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF).
class Utf8Validator {
public:
    void add(QByteArrayView bytes)
    {
        for (const char ch : bytes) {
            if (!m_valid)
                return;
            const auto b = static_cast<unsigned char>(ch);
            if (m_need == 0) {
                if (b < 0x80)
                    continue;
                m_low = 0x80;
                m_high = 0xBF;
                if (b >= 0xC2 && b <= 0xDF) {
                    m_need = 1;
                } else if (b >= 0xE0 && b <= 0xEF) {
                    m_need = 2;
                    if (b == 0xE0)
                        m_low = 0xA0;
                    else if (b == 0xED)
                        m_high = 0x9F;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    m_need = 3;
                    if (b == 0xF0)
                        m_low = 0x90;
                    else if (b == 0xF4)
                        m_high = 0x8F;
                } else {
                    m_valid = false;
                }
            } else if (b < m_low || b > m_high) {
                m_valid = false;
            } else {
                --m_need;
                m_low = 0x80;
                m_high = 0xBF;
            }
        }
    }

    bool finish() const { return m_valid && m_need == 0; }

private:
    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    bool m_valid = true;
};

// Counts lines the way git's diff does, chunk by chunk, so that a large file is never
// held whole; content that git would show as binary counts nothing.
class LineCounter {
public:
    void add(QByteArrayView chunk)
    {
        if (chunk.isEmpty())
            return;
        if (chunk.contains('\0'))
            m_binary = true;
        m_lineFeeds += chunk.count('\n');
        m_lastIsLineFeed = chunk.back() == '\n';
        m_any = true;
        m_utf8.add(chunk);
    }

    qint64 finish() const
    {
        if (!m_any || m_binary || !m_utf8.finish())
            return 0;
        return m_lineFeeds + (m_lastIsLineFeed ? 0 : 1);
    }

private:
    Utf8Validator m_utf8;
    qint64 m_lineFeeds = 0;
    bool m_lastIsLineFeed = false;
    bool m_any = false;
    bool m_binary = false;
};

// Counted as git would: a link by its target's text, never by what it points at (a link to
// /dev/zero never ends); anything but a file or a link (a FIFO would block) counts nothing.
qint64 countFileLines(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return 0;
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
        ssize_t n;
        while ((n = ::readlink(name.constData(), target.data(), target.size())) >= target.size())
            target.resize(target.size() * 2);
        return n < 0 ? 0 : countLines(target.left(n));
    }
    if (!S_ISREG(st.st_mode))
        return 0;

    // Swapped for a link or a FIFO since the lstat: refused, or opened without waiting.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return 0;
    }
    LineCounter counter;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        counter.add(QByteArrayView(buffer.constData(), n));
    }
    return counter.finish();
}

QList<FileChange> untrackedChanges(const QString& dir, const QStringList& paths)
{
    QList<FileChange> result;
    result.reserve(paths.size());
    for (const QString& path : paths)
        result.append({path, FileChange::Status::untracked, countFileLines(dir + u'/' + path), 0});
    return result;
}

// An optional sign and ASCII digits within 64 bits; anything else (git's "-" for binary) is 0.
qint64 decimal(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    if (i == text.size())
        return 0;
    quint64 value = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const quint64 digit = c - u'0';
        if (value > (limit - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return negative ? qint64(0 - value) : qint64(value);
}

FileChange::Status statusOfLetter(const QString& field)
{
    return FileChange::statusFromText(field.left(1)).value_or(FileChange::Status::modified);
}

// "--name-status -z": the status, then one path, or the old and the new path of a rename
// or copy.
QHash<QString, FileChange::Status> statusMap(const QStringList& fields)
{
    QHash<QString, FileChange::Status> map;
    for (qsizetype i = 0; i < fields.size();) {
        const QString status = fields.at(i);
        const bool twoPaths = status.startsWith(u'R') || status.startsWith(u'C');
        const qsizetype pathIndex = i + (twoPaths ? 2 : 1);
        if (status.isEmpty() || pathIndex >= fields.size())
            break;
        map.insert(fields.at(pathIndex), statusOfLetter(status));
        i = pathIndex + 1;
    }
    return map;
}

// "--numstat -z": "added<TAB>deleted<TAB>path", or for a rename "added<TAB>deleted<TAB>"
// followed by the old and the new path as fields of their own.
QList<FileChange> trackedChanges(const QStringList& fields,
                                 const QHash<QString, FileChange::Status>& statuses)
{
    QList<FileChange> result;
    for (qsizetype i = 0; i < fields.size();) {
        const QString& record = fields.at(i);
        const qsizetype tab1 = record.indexOf(u'\t');
        const qsizetype tab2 = tab1 < 0 ? -1 : record.indexOf(u'\t', tab1 + 1);
        if (tab2 < 0) {
            ++i;
            continue;
        }
        QString path = record.mid(tab2 + 1);
        i += 1;
        if (path.isEmpty()) {
            if (i + 1 >= fields.size())
                break;
            path = fields.at(i + 1);
            i += 2;
        }
        result.append({path, statuses.value(path, FileChange::Status::modified),
                       decimal(record.left(tab1)), decimal(record.mid(tab1 + 1, tab2 - tab1 - 1))});
    }
    return result;
}

void sortByPath(QList<FileChange>& list)
{
    // UTF-8 byte order of the NFC form is Unicode scalar order.
    QHash<QString, QByteArray> keys;
    for (const FileChange& c : list)
        keys.insert(c.path, c.path.normalized(QString::NormalizationForm_C).toUtf8());
    std::stable_sort(list.begin(), list.end(), [&](const FileChange& a, const FileChange& b) {
        return keys.value(a.path) < keys.value(b.path);
    });
}

} // namespace

qint64 countLines(const QByteArray& content)
{
    LineCounter counter;
    counter.add(content);
    return counter.finish();
}

QString renamedTarget(const QString& t)
{
    const QString arrow = S(" => ");
    if (!t.contains(arrow))
        return t;
    const qsizetype open = t.indexOf(u'{');
    const qsizetype close = open < 0 ? -1 : t.indexOf(u'}', open);
    if (open >= 0 && close > open) {
        const QString inside = t.mid(open + 1, close - open - 1);
        const QString piece = inside.isEmpty() ? QString() : inside.split(arrow).constLast();
        QString joined = t.left(open) + piece + t.mid(close + 1);
        joined.replace(S("//"), S("/"));
        return joined;
    }
    return t.split(arrow).constLast();
}

QCoro::Task<QList<FileChange>> changes(QString dir, QString base)
{
    const std::optional<QString> mergeBaseId = co_await mergeBase(dir, base);
    if (!mergeBaseId)
        co_return {};

    // Without quotePath, git prints non-ASCII names as C-quoted octal escapes.
    const QStringList plain = {S("-c"), S("core.quotePath=false")};
    const ShellResult numstat = co_await git(
        plain + GitText::args("diff", "--numstat", "-z", "-M", *mergeBaseId), dir);
    const ShellResult nameStatus = co_await git(
        plain + GitText::args("diff", "--name-status", "-z", "-M", *mergeBaseId), dir);

    QList<FileChange> result = trackedChanges(GitText::nulFields(numstat.stdout),
                                              statusMap(GitText::nulFields(nameStatus.stdout)));

    const ShellResult untracked = co_await git(
        plain + GitText::args("ls-files", "-z", "--others", "--exclude-standard"), dir);
    const QStringList paths = GitText::nulFields(untracked.stdout);
    if (!paths.isEmpty())
        result += co_await QtConcurrent::run(untrackedChanges, dir, paths);

    sortByPath(result);
    co_return result;
}

QCoro::Task<QString> diff(QString dir, QString base, FileChange file)
{
    const QStringList plain = {S("-c"), S("core.quotePath=false")};
    // The diff is read, not shown raw: the user's colours, prefixes and external diff
    // program must not change its form.
    const QStringList form = {S("--no-color"), S("--no-ext-diff"), S("--src-prefix=a/"),
                              S("--dst-prefix=b/")};
    if (file.status == FileChange::Status::untracked) {
        const ShellResult r = co_await git(
            plain + GitText::args("diff") + form + GitText::args("--no-index", "--", "/dev/null", file.path),
            dir);
        co_return r.stdout;
    }
    const std::optional<QString> mergeBaseId = co_await mergeBase(dir, base);
    if (!mergeBaseId)
        co_return QString();
    const ShellResult r
        = co_await git(plain + GitText::args("diff") + form + GitText::args("-M", *mergeBaseId, "--", file.path), dir);
    co_return r.stdout;
}

} // namespace Git
