/*
 * Prints and hashes a block by visiting its variant with one lambda for each alternative.
 * debugString nests the quoted texts into one line. The two qHash overloads mix in the same fields
 * that equality compares, so equal blocks hash alike; a list's hash reaches the item overload
 * through the range of its items.
 */
#include "shared/text/MarkdownBlock.h"

using namespace Qt::StringLiterals;

namespace {

// Inherits the call operators of several lambdas so that std::visit can pick one by type. An
// alternative added to the variant without a lambda in each visit fails to compile.
template<class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

QString quoted(const QString& s)
{
    QString out = s;
    // Backslashes go first; done second, this step would double the backslash of each "\n" just
    // written.
    out.replace(u'\\', u"\\\\"_s).replace(u'\n', u"\\n"_s);
    return u'"' + out + u'"';
}

QString quotedList(const QStringList& list)
{
    QStringList parts;
    for (const QString& s : list)
        parts << quoted(s);
    return u'[' + parts.join(u", "_s) + u']';
}

} // namespace

QString MarkdownBlock::debugString() const
{
    return std::visit(Overloaded{
        [](const Heading& h) { return u"heading(%1, %2)"_s.arg(h.level).arg(quoted(h.text)); },
        [](const Paragraph& p) { return u"paragraph(%1)"_s.arg(quoted(p.text)); },
        [](const List& l) {
            QStringList items;
            for (const ListItem& i : l.items) {
                const QString box = !i.checked ? QString() : (*i.checked ? u" [x]"_s : u" [ ]"_s);
                items << u"%1@%2%3"_s.arg(quoted(i.text)).arg(i.indent).arg(box);
            }
            return u"list(%1, start %2, [%3])"_s
                .arg(l.ordered ? u"ordered"_s : u"bullets"_s)
                .arg(l.start)
                .arg(items.join(u", "_s));
        },
        [](const Code& c) { return u"code(%1, %2)"_s.arg(quoted(c.language), quoted(c.code)); },
        [](const Math& m) { return u"math(%1)"_s.arg(quoted(m.latex)); },
        [](const Quote& q) { return u"quote(%1)"_s.arg(quoted(q.text)); },
        [](const Table& t) {
            QStringList rows;
            for (const QStringList& r : t.rows)
                rows << quotedList(r);
            return u"table(%1, [%2])"_s.arg(quotedList(t.header), rows.join(u", "_s));
        },
        [](const Rule&) { return u"rule"_s; },
    }, value);
}

size_t qHash(const MarkdownBlock::ListItem& item, size_t seed)
{
    // Absent, unticked and ticked become 0, 1 and 2, so a plain item differs from an unticked one.
    const int box = !item.checked ? 0 : (*item.checked ? 2 : 1);
    return qHashMulti(seed, item.text, item.indent, box, item.number.value_or(-1));
}

size_t qHash(const MarkdownBlock& block, size_t seed)
{
    // The alternative's index goes in first: a paragraph and a quote with the same text would
    // otherwise hash alike.
    seed = qHashMulti(seed, int(block.value.index()));
    return std::visit(Overloaded{
        [seed](const MarkdownBlock::Heading& h) { return qHashMulti(seed, h.level, h.text); },
        [seed](const MarkdownBlock::Paragraph& p) { return qHash(p.text, seed); },
        [seed](const MarkdownBlock::List& l) { return qHashMulti(seed, qHashRange(l.items.begin(), l.items.end()), l.ordered, l.start); },
        [seed](const MarkdownBlock::Code& c) { return qHashMulti(seed, c.language, c.code); },
        [seed](const MarkdownBlock::Math& m) { return qHash(m.latex, seed); },
        [seed](const MarkdownBlock::Quote& q) { return qHash(q.text, seed); },
        [seed](const MarkdownBlock::Table& t) {
            // The running hash seeds the next row, so the order of the rows counts.
            size_t h = qHash(t.header, seed);
            for (const QStringList& r : t.rows)
                h = qHashMulti(h, r);
            return h;
        },
        [seed](const MarkdownBlock::Rule&) { return seed; },
    }, block.value);
}
