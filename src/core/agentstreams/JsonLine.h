#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QVarLengthArray>

#include <optional>

// One JSON document read where its bytes lie: the whole text is checked as QJsonDocument
// checks it (the same grammar, nesting limit, numbers and escapes; the last of duplicate
// keys counts; invalid UTF-8 reads as replacement characters), but a string becomes a
// QString only when asked for. An agent's line names a handful of the members it holds,
// and most of its bytes are never needed as text.
class JsonLine {
public:
    enum class Kind : quint8 { Missing, Null, Boolean, Number, String, Array, Object };

    // A value inside the line, or a missing one; valid while the line is neither read
    // again nor destroyed.
    class Value {
    public:
        Value() = default;
        Kind kind() const;
        bool isObject() const { return kind() == Kind::Object; }
        bool isArray() const { return kind() == Kind::Array; }
        bool isString() const { return kind() == Kind::String; }

        // The last member with that key; missing when there is none or this is no object.
        Value operator[](QLatin1StringView key) const;
        // Each value reads only when it has the type asked for, null included.
        std::optional<QString> string() const;
        QString stringOr(const QString& fallback = QString()) const;
        // A string with exactly that text, compared without making a QString.
        bool is(QLatin1StringView text) const;
        std::optional<double> number() const;
        // A number with a whole value that fits a signed 64-bit integer.
        std::optional<qint64> integer() const;
        // True only for the JSON value true.
        bool isTrue() const;
        // An array whose every element is an object.
        bool isArrayOfObjects() const;
        // The value's JSON text as it stands in the line.
        QByteArrayView text() const;

        // The elements of an array, or the keys and values of an object in turn.
        class Iterator {
        public:
            Value operator*() const { return {m_line, m_index}; }
            Iterator& operator++();
            bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

        private:
            friend class Value;
            Iterator(const JsonLine* line, int index) : m_line(line), m_index(index) {}
            const JsonLine* m_line;
            int m_index;
        };
        Iterator begin() const;
        Iterator end() const;

    private:
        friend class JsonLine;
        Value(const JsonLine* line, int index) : m_line(line), m_index(index) {}
        const JsonLine* m_line = nullptr;
        int m_index = -1;
    };

    // Reads `utf8`, which must outlive the reads of its values; false (and a missing root)
    // unless it is one JSON object.
    bool read(QByteArrayView utf8);
    Value root() const { return {this, m_nodes.isEmpty() ? -1 : 0}; }

    // What a reading keeps of each value, in document order; filled only by the reader.
    struct Node {
        quint32 begin;  // strings: after the opening quote; others: the first byte
        quint32 size;   // strings: the bytes between the quotes
        quint32 next;   // the node after this one's elements
        Kind kind;
        bool escaped;   // strings holding a backslash
        bool ascii;     // strings of 7-bit bytes only
        bool truth;     // booleans
    };

private:
    bool keyIs(int index, QLatin1StringView key) const;
    QString decode(const Node& node) const;

    QByteArrayView m_text;
    // The line after invalid UTF-8 was replaced, when it held any.
    QByteArray m_repaired;
    QVarLengthArray<Node, 128> m_nodes;
};
