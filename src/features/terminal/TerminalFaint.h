#pragma once

#include <QByteArray>
#include <QByteArrayView>

// libvterm 0.1.4 (the one Debian 12 has) drops SGR 2, faint, without a trace. So that cells
// keep it, output passes through here before libvterm: in every SGR sequence a 2 becomes
// 12, the second alternate font, which libvterm keeps in each cell and nothing else here
// draws, and a 22 (normal intensity) also selects the primary font again. Colour arguments
// (38;5;2, 48;2;r;g;b and the colon forms) are told apart; every other byte passes as is.
class TerminalFaint {
public:
    // The alternate font that marks a faint cell.
    static constexpr int font = 2;

    // The bytes for libvterm, valid until the next call. An escape sequence cut off at the
    // end is held back and comes first next time.
    QByteArrayView rewrite(const char* bytes, size_t length);

private:
    QByteArray m_held;
    QByteArray m_input;
    QByteArray m_out;
};
