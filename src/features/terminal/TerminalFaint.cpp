#include "features/terminal/TerminalFaint.h"

#include <QVarLengthArray>

#include <cstring>

namespace {

// Longer than any SGR sequence worth holding back for; a longer one passes as it is.
constexpr qsizetype longestHeld = 256;

// The parameters of one SGR sequence, rewritten; empty when nothing in them is faint. Most
// sequences are colours and resets, so the check comes first and allocates nothing.
QByteArray rewritten(QByteArrayView parameters)
{
    if (!parameters.contains('2'))
        return {};
    QVarLengthArray<QByteArrayView, 16> list;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= parameters.size(); ++i) {
        if (i == parameters.size() || parameters[i] == ';') {
            list.append(parameters.sliced(from, i - from));
            from = i + 1;
        }
    }
    // Whether each parameter is an attribute rather than a colour's argument.
    QVarLengthArray<bool, 16> attribute(list.size(), true);
    bool faint = false;
    for (qsizetype k = 0; k < list.size(); ++k) {
        const QByteArrayView p = list[k];
        if ((p == "38" || p == "48" || p == "58") && k + 1 < list.size()) {
            const qsizetype arguments = list[k + 1] == "5" ? 2 : list[k + 1] == "2" ? 4 : 0;
            for (qsizetype a = 1; a <= arguments && k + a < list.size(); ++a)
                attribute[k + a] = false;
            k += arguments;
        } else if (p == "2" || p == "02" || p == "22") {
            faint = true;
        }
    }
    if (!faint)
        return {};
    QByteArray out;
    for (qsizetype k = 0; k < list.size(); ++k) {
        if (k > 0)
            out += ';';
        const QByteArrayView p = list[k];
        if (attribute[k] && (p == "2" || p == "02"))
            out += "12";
        else if (attribute[k] && p == "22")
            out += "22;10";
        else
            out += p;
    }
    return out;
}

} // namespace

QByteArrayView TerminalFaint::rewrite(const char* bytes, size_t length)
{
    QByteArrayView input(bytes, qsizetype(length));
    if (!m_held.isEmpty()) {
        m_input = m_held;
        m_input.append(input);
        m_held.clear();
        input = m_input;
    }
    const char* data = input.data();
    const qsizetype size = input.size();
    m_out.clear();
    qsizetype copied = 0;
    qsizetype end = size;
    for (qsizetype at = 0; at < size;) {
        const void* found = std::memchr(data + at, '\x1b', size_t(size - at));
        if (!found)
            break;
        const qsizetype escape = static_cast<const char*>(found) - data;
        qsizetype i = escape + 1;
        if (i < size && data[i] != '[') {
            at = i;
            continue;
        }
        ++i;
        const qsizetype parameters = i;
        while (i < size && data[i] >= 0x30 && data[i] <= 0x3F)
            ++i;
        if (i >= size) {
            // Cut off: the rest comes with the next output.
            if (size - escape <= longestHeld) {
                end = escape;
                m_held = input.sliced(escape).toByteArray();
            }
            break;
        }
        at = i + 1;
        // Only a plain SGR: no private marker, no intermediate bytes.
        if (data[i] != 'm' || (i > parameters && data[parameters] >= 0x3C))
            continue;
        const QByteArray replacement = rewritten(input.sliced(parameters, i - parameters));
        if (replacement.isEmpty())
            continue;
        m_out.append(data + copied, parameters - copied);
        m_out += replacement;
        copied = i;
    }
    if (copied == 0)
        return input.first(end);
    m_out.append(data + copied, end - copied);
    return m_out;
}
