/*
 * Converts between JSON and its stored bytes, and between UUIDs and their text. Both encode()
 * overloads serialise compactly and then escape slashes, and parse() takes a whole document.
 * arrayElements() only splits: one index walks forward over the bytes, and the views it returns
 * point into the caller's buffer, so they must not outlive it.
 */
#include "shared/models/JsonCoding.h"

namespace JsonCoding {
namespace {

// In compact output "/" can only occur inside strings (it is neither structure nor part
// of a number), so escaping every one of them after serialising is exact.
QByteArray escapeSlashes(QByteArray json)
{
    // "a/b" becomes "a\/b", which JSON parsers read as the same string.
    return json.replace('/', "\\/");
}

bool isHexDigit(QChar c)
{
    // Only ASCII counts; QChar's own digit test would also accept digits of other scripts.
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

QByteArray encode(const QJsonObject& object)
{
    return escapeSlashes(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray encode(const QJsonArray& array)
{
    return escapeSlashes(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QJsonDocument> parse(const QByteArray& bytes)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    return document;
}

std::optional<QList<QByteArrayView>> arrayElements(QByteArrayView bytes)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < n && isSpace(bytes[i]))
            ++i;
    };
    skipSpace();
    if (i == n || bytes[i] != '[')
        return std::nullopt;
    ++i;
    skipSpace();
    QList<QByteArrayView> elements;
    if (i < n && bytes[i] == ']') {
        ++i;
    } else {
        for (;;) {
            // Reached for the first element and again after each comma, so a trailing comma as in
            // [{},] fails here.
            if (i == n || bytes[i] != '{')
                return std::nullopt;
            // Brackets count only outside strings; inside, a backslash takes the next byte.
            const qsizetype start = i;
            // Both kinds of bracket share this counter, so a mismatched {] passes as an element
            // and is left for the element's own parse to refuse.
            int depth = 0;
            bool inString = false;
            for (; i < n; ++i) {
                const char c = bytes[i];
                if (inString) {
                    // In {"a":"\"}"} the escaped quote must not end the string, or the brace after
                    // it would close the object too early.
                    if (c == '\\')
                        ++i;
                    else if (c == '"')
                        inString = false;
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0)
                        break;
                }
            }
            // A backslash as the last byte carries i to n + 1, which a test for equality would
            // miss.
            if (i >= n)
                return std::nullopt;
            // The loop stopped on the closing bracket; stepping past it makes the slice include
            // it.
            ++i;
            elements.append(bytes.sliced(start, i - start));
            skipSpace();
            if (i < n && bytes[i] == ',') {
                ++i;
                skipSpace();
                continue;
            }
            if (i < n && bytes[i] == ']') {
                ++i;
                break;
            }
            return std::nullopt;
        }
    }
    skipSpace();
    // Anything but whitespace after the array, such as a second array, refuses the whole input.
    if (i != n)
        return std::nullopt;
    return elements;
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    // The nil UUID is a valid text too; fromString also returns it on failure, but the
    // shape was checked above.
    return id;
}

} // namespace JsonCoding
