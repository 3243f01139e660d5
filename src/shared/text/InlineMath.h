#pragma once

#include <QList>
#include <QString>

// Cuts a paragraph's text into ordinary text and inline formulas, delimited by a pair of
// dollar signs or by \( and \). Guards keep prices, escaped dollars and code spans as
// text. Pure and thread-safe.
class InlineMath {
public:
    enum class Delimiter { dollar, parenthesis };

    struct Piece {
        enum class Kind { text, math };

        Kind kind = Kind::text;
        QString text; // text still in inline Markdown, or LaTeX without its delimiters
        // Where a formula was found; it does not take part in equality.
        Delimiter delimiter = Delimiter::dollar;

        static Piece plain(QString text) { return {Kind::text, std::move(text), Delimiter::dollar}; }
        static Piece math(QString latex, Delimiter delimiter = Delimiter::dollar)
        {
            return {Kind::math, std::move(latex), delimiter};
        }

        bool isMath() const { return kind == Kind::math; }
        // The piece as it stood in the text: a formula inside its delimiters.
        QString source() const;

        bool operator==(const Piece& o) const { return kind == o.kind && text == o.text; }
    };

    // The pieces in order. Never fails; joining their sources gives the text back. A text
    // without "$" and "\(" is one text piece, also when it is empty.
    static QList<Piece> split(const QString& text);

    InlineMath() = delete;
};

// For test failures: text("…") or math("…").
QString toString(const InlineMath::Piece& piece);
