/*
 * Turns a Markdown block into a one-line text form and into a hash. Both visit the block's variant
 * with one lambda for each alternative, so an alternative added to the variant does not compile
 * until it is handled in both places. List items have a hash of their own, which the hash of a
 * list combines in order.
 */
#include "shared/markdown/MarkdownBlock.h"

namespace {

// Joins several lambdas into one callable; the using line brings in all their call operators, so
// overload resolution picks the one for the visited type.
template<class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

QString quoted(const QString& s)
{
    // Backslashes are doubled before line breaks are replaced; the other way round, the backslash
    // of each new \n would be doubled as well.
    QString out = s;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString quotedList(const QStringList& list)
{
    QStringList parts;
    for (const QString& s : list)
        parts << quoted(s);
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

} // namespace

QString MarkdownBlock::debugString() const
{
    return std::visit(Overloaded{
        [](const Heading& h) { return QStringLiteral("heading(%1, %2)").arg(h.level).arg(quoted(h.text)); },
        [](const Paragraph& p) { return QStringLiteral("paragraph(%1)").arg(quoted(p.text)); },
        [](const List& l) {
            QStringList items;
            for (const ListItem& i : l.items) {
                // An item without a check box adds nothing: "milk" at indent 1 gives "milk"@1, and
                // with a ticked box "milk"@1 [x].
                const QString box = !i.checked ? QString() : (*i.checked ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
                items << QStringLiteral("%1@%2%3").arg(quoted(i.text)).arg(i.indent).arg(box);
            }
            return QStringLiteral("list(%1, start %2, [%3])")
                .arg(l.ordered ? QStringLiteral("ordered") : QStringLiteral("bullets"))
                .arg(l.start)
                .arg(items.join(QLatin1String(", ")));
        },
        [](const Code& c) { return QStringLiteral("code(%1, %2)").arg(quoted(c.language), quoted(c.code)); },
        [](const Math& m) { return QStringLiteral("math(%1)").arg(quoted(m.latex)); },
        [](const Quote& q) { return QStringLiteral("quote(%1)").arg(quoted(q.text)); },
        [](const Table& t) {
            QStringList rows;
            for (const QStringList& r : t.rows)
                rows << quotedList(r);
            return QStringLiteral("table(%1, [%2])").arg(quotedList(t.header), rows.join(QLatin1String(", ")));
        },
        [](const Rule&) { return QStringLiteral("rule"); },
    }, value);
}

size_t qHash(const MarkdownBlock::ListItem& item, size_t seed)
{
    // Three values keep an item without a box (0) apart from an unticked (1) and a ticked one (2).
    const int box = !item.checked ? 0 : (*item.checked ? 2 : 1);
    return qHashMulti(seed, item.text, item.indent, box);
}

size_t qHash(const MarkdownBlock& block, size_t seed)
{
    // Mixing in the alternative's index keeps a paragraph and a quote with the same text from
    // sharing a hash by design; for a rule it is all there is to hash.
    seed = qHashMulti(seed, int(block.value.index()));
    return std::visit(Overloaded{
        [seed](const MarkdownBlock::Heading& h) { return qHashMulti(seed, h.level, h.text); },
        [seed](const MarkdownBlock::Paragraph& p) { return qHash(p.text, seed); },
        [seed](const MarkdownBlock::List& l) { return qHashMulti(seed, qHashRange(l.items.begin(), l.items.end()), l.ordered, l.start); },
        [seed](const MarkdownBlock::Code& c) { return qHashMulti(seed, c.language, c.code); },
        [seed](const MarkdownBlock::Math& m) { return qHash(m.latex, seed); },
        [seed](const MarkdownBlock::Quote& q) { return qHash(q.text, seed); },
        [seed](const MarkdownBlock::Table& t) {
            // Each row is folded into the hash so far, so the order of the rows counts.
            size_t h = qHash(t.header, seed);
            for (const QStringList& r : t.rows)
                h = qHashMulti(h, r);
            return h;
        },
        [seed](const MarkdownBlock::Rule&) { return seed; },
    }, block.value);
}
