#include "core/git/GitIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace GitIndex {

namespace {

quint32 be32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

quint16 be16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] << 8 | u[1]);
}

// The layout of gitformat-index: a 12-byte header, the entries, the extensions (a 4-byte
// signature and a 4-byte size each), and the hash of everything before it.
constexpr qsizetype kHeader = 12;
constexpr qsizetype kStat = 40; // ctime, mtime, dev, ino, mode, uid, gid, size
constexpr quint16 kAssumeValid = 0x8000;
constexpr quint16 kExtended = 0x4000;
constexpr quint16 kNameMask = 0x0fff;

// The answer for one hash size, or none when the bytes do not fit it.
std::optional<bool> read(QByteArrayView data, qsizetype hashSize)
{
    const char* p = data.data();
    const qsizetype end = data.size() - hashSize;
    if (end < kHeader || std::memcmp(p, "DIRC", 4) != 0)
        return std::nullopt;
    const quint32 version = be32(p + 4);
    if (version < 2 || version > 4)
        return std::nullopt;
    const quint32 count = be32(p + 8);
    bool assumed = false;
    qsizetype at = kHeader;
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype start = at;
        const qsizetype flagsAt = at + kStat + hashSize;
        if (flagsAt + 2 > end)
            return std::nullopt;
        const quint16 flags = be16(p + flagsAt);
        assumed = assumed || (flags & kAssumeValid);
        at = flagsAt + 2;
        if (flags & kExtended) {
            if (version < 3)
                return std::nullopt;
            at += 2;
        }
        if (version == 4) {
            // The name is compressed against the previous one: a varint, then the rest
            // of the name up to a NUL, with no padding.
            while (at < end && (uchar(p[at]) & 0x80))
                ++at;
            ++at;
        }
        const void* nul = at < end ? std::memchr(p + at, 0, size_t(end - at)) : nullptr;
        if (!nul)
            return std::nullopt;
        const qsizetype nameEnd = static_cast<const char*>(nul) - p;
        if (version < 4) {
            const qsizetype length = nameEnd - at;
            if ((flags & kNameMask) != kNameMask && length != (flags & kNameMask))
                return std::nullopt;
            // One to eight NULs pad the entry to a multiple of eight bytes.
            at = start + ((nameEnd - start + 8) & ~qsizetype(7));
            if (at > end)
                return std::nullopt;
        } else {
            at = nameEnd + 1;
        }
    }
    while (at < end) {
        if (at + 8 > end)
            return std::nullopt;
        // "link": the entries live in a shared index file that this does not read.
        if (std::memcmp(p + at, "link", 4) == 0)
            return std::nullopt;
        at += 8 + qsizetype(be32(p + at + 4));
    }
    if (at != end)
        return std::nullopt;
    return assumed;
}

} // namespace

std::optional<QString> gitFolder(const QString& dir)
{
    const QString dotGit = dir + u"/.git"_s;
    const QFileInfo info(dotGit);
    if (info.isDir())
        return dotGit;
    if (!info.isFile())
        return std::nullopt;
    QFile file(dotGit);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.read(4096)).trimmed();
    if (!text.startsWith(u"gitdir: "_s))
        return std::nullopt;
    const QString named = text.mid(8);
    return QDir::cleanPath(QDir(dir).absoluteFilePath(named));
}

std::optional<bool> anyAssumedUnchanged(QByteArrayView index)
{
    // The hash size is the repository's object format; only one of them fits the file.
    for (const qsizetype hashSize : {20, 32}) {
        if (const std::optional<bool> answer = read(index, hashSize))
            return answer;
    }
    return std::nullopt;
}

} // namespace GitIndex
