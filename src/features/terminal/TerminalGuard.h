#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The last stage before libvterm 0.1.4 (the one Debian 12 has), which trusts its input in
// ways a program's output must not be able to exploit: a control sequence with more than
// sixteen parameters writes past the parser's array onto a function pointer it calls next;
// a string terminator arriving in a later write or after a control makes it read before
// and past the bytes it was given; a repeat before any printable glyph loops for ever, and
// one of a wide glyph that reaches the last column writes through a null cell;
// a C1 code point written as UTF-8 moves the cursor left of the screen, where erasing
// writes through a null row. So the bytes pass through here, read with the parser's own
// rules for where a sequence starts, goes on (across C0 controls, and between ESC and '['
// across bytes from 0x80) and ends, and leave:
// - with at most sixteen parameters per sequence, each at most `largestParameter`;
// - with every string's ST in the same piece as its ESC, and no control between them;
// - with no device control string but the status requests libvterm answers (any other
//   request it answers by reading its length as a pointer);
// - with text as whole, valid UTF-8 code points and no C1 ones (each becomes U+FFFD);
// - without a repeat (CSI b) unless the last glyph drawn takes exactly one column;
// - without NUL and DEL, which the parser ignores.
class TerminalGuard {
public:
    static constexpr int mostParameters = 16;
    static constexpr int largestParameter = 65535;

    // The bytes for libvterm, valid until the next call. A code point, a parameter or a
    // string terminator cut off at the end waits for the rest in the next call.
    QByteArrayView filter(QByteArrayView input);

    // Where a piece of the output of about `limit` bytes from `at` may end: never just after
    // an ESC, so that a string terminator is never split from it, nor inside a code point,
    // whose first part would leave one of the parser's decoders waiting for the rest while
    // the next piece goes to another: a later byte then makes two code points in a buffer
    // the parser sized for one.
    static qsizetype pieceEnd(QByteArrayView output, qsizetype at, qsizetype limit);

private:
    enum class State : quint8 { Text, Escape, CsiLeader, CsiParameters, CsiIntermediate, String, StringEscape };

    void text(uchar c);
    void finishCodePoint();
    void dropPartialCodePoint();
    void endParameter(bool separator, char byte);
    void endString(char bell);

    // The longest device control string passed on.
    static constexpr qsizetype longestRequest = 4;

    State m_state = State::Text;
    // The code point being read: its bits so far, how many bytes are still to come, and
    // how many it has in all.
    char32_t m_codePoint = 0;
    int m_missing = 0;
    int m_length = 0;
    // Whether the last glyph drawn takes exactly one column, so that repeating it moves the
    // cursor on, one cell at a time.
    bool m_repeatable = false;
    // The parameter being read: its index, value (held until it ends) and whether it has
    // digits; and whether the sequence has a private marker or intermediate bytes.
    int m_parameter = 0;
    int m_value = 0;
    bool m_digits = false;
    bool m_marked = false;
    // A device control string being read, held until its end: none is passed on but the
    // status requests libvterm answers soundly.
    std::optional<QByteArray> m_dcs;
    QByteArray m_out;
};
