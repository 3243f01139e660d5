#pragma once

#include <QList>

#include <bit>
#include <cstring>
#include <optional>
#include <sys/stat.h>

// Where each item of a transcript file lies and what its bytes were, with the file's stamp:
// what the writer knows of the file it wrote last, or the reader of the file it read, so that
// the next write takes the unchanged items' bytes from the file instead of encoding them.

// Where an item's bytes lie in the file, and their checksum: a file rewritten in place by
// someone else within one tick of the clock that stamps it, at the same size, keeps its
// stamp, so each item's bytes are checked again as they are copied.
struct ItemRange {
    qint64 offset = 0;
    qint64 length = 0;
    quint64 checksum = 0;
};

// A checksum of bytes given in pieces, the same however they are cut. Each 8-byte word goes
// through a step that is one-to-one in the word and in the state, so bytes that differ in
// one word always give another sum; two lanes of words keep the multiplier busy. Several
// times as fast as a CRC, which doubled the cost of a write that copies most items.
class ItemChecksum {
public:
    void add(const char* data, qint64 size)
    {
        while (m_tailBytes > 0 && size > 0) {
            m_tail |= quint64(quint8(*data++)) << (8 * m_tailBytes);
            --size;
            if (++m_tailBytes == 8) {
                word(m_tail);
                m_tail = 0;
                m_tailBytes = 0;
            }
        }
        quint64& first = m_odd ? m_b : m_a;
        quint64& second = m_odd ? m_a : m_b;
        for (; size >= 16; data += 16, size -= 16) {
            quint64 one, two;
            std::memcpy(&one, data, 8);
            std::memcpy(&two, data + 8, 8);
            first = step(first, one);
            second = step(second, two);
        }
        for (; size >= 8; data += 8, size -= 8) {
            quint64 one;
            std::memcpy(&one, data, 8);
            word(one);
        }
        for (; size > 0; --size)
            m_tail |= quint64(quint8(*data++)) << (8 * m_tailBytes++);
    }
    // The item's length is checked apart, so the last word's padding cannot hide a byte.
    quint64 value() const
    {
        const quint64 a = m_tailBytes > 0 && !m_odd ? step(m_a, m_tail) : m_a;
        const quint64 b = m_tailBytes > 0 && m_odd ? step(m_b, m_tail) : m_b;
        return a ^ std::rotl(b, 32);
    }

private:
    static quint64 step(quint64 state, quint64 word)
    {
        return std::rotl(state ^ (word * 0x87c37b91114253d5ULL), 31) * 0x4cf5ad432745937fULL;
    }
    void word(quint64 value)
    {
        quint64& lane = m_odd ? m_b : m_a;
        lane = step(lane, value);
        m_odd = !m_odd;
    }

    quint64 m_a = 0x9e3779b97f4a7c15ULL;
    quint64 m_b = 0xc2b2ae3d27d4eb4fULL;
    quint64 m_tail = 0;
    int m_tailBytes = 0;
    bool m_odd = false;
};

// Tells the file this writer left from any other: a file replaced or written by someone
// else has another inode, size or modification time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedSec = 0;
    qint64 modifiedNsec = 0;

    static FileStamp of(const struct stat& info)
    {
        return {info.st_dev, info.st_ino, info.st_size, qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
    }
    bool operator==(const FileStamp&) const = default;
};

struct TranscriptLayout {
    QList<ItemRange> items;
    std::optional<FileStamp> stamp;
};
