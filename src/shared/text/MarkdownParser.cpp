/*
 * Turns Markdown text into a list of blocks by walking its lines with one index. Each line is
 * tested against the block kinds in a fixed order and the first match wins; a line that matches
 * none joins the open paragraph. A branch first flushes that paragraph, so blocks keep the order
 * of the text, then consumes its own lines and continues the loop. The helpers each recognise or
 * cut up a single line, and inline syntax stays in the block texts until inlineRuns is called on
 * them.
 */
#include "shared/text/MarkdownParser.h"

#include "shared/text/InlineMarkdown.h"
#include "shared/text/Text.h"

using namespace Qt::StringLiterals;

namespace {

// The whole info string must match, in any case: "LaTeX" makes a math block, "latex numbered"
// stays code.
bool isMathFence(const QString& info)
{
    const QString lower = info.toLower();
    return lower == u"math"_s || lower == u"latex"_s || lower == u"tex"_s
        || lower == u"katex"_s;
}

bool isRule(const QString& t)
{
    if (t.size() < 3)
        return false;
    // Spaces between the marks do not count: "* * *" becomes "***" and is a rule, while "-*-"
    // mixes marks and is not.
    QString rest = t;
    rest.remove(u' ');
    if (rest.isEmpty())
        return false;
    const QChar c = rest.front();
    if (c != u'-' && c != u'*' && c != u'_')
        return false;
    for (QChar r : rest) {
        if (r != c)
            return false;
    }
    return true;
}

// The leading run of characters with a Unicode numeric value (digits of any script and
// the like), up to `limit` characters: its length in code units and in characters.
std::pair<qsizetype, int> numericRun(QStringView s, int limit)
{
    if (s.isEmpty() || !Text::isNumber(Text::firstScalar(s)))
        return {0, 0};
    qsizetype units = 0;
    int count = 0;
    // Cutting only the first 64 code units into characters bounds the work on a very long line.
    for (const QString& c : Text::characters(s.left(64))) {
        if (count == limit || !Text::isNumber(c))
            break;
        units += c.size();
        ++count;
    }
    return {units, count};
}

} // namespace

// Expects a trimmed line, as a leading space would give no hashes at all. "## a" is level 2;
// "##a", a bare "##" and seven hashes are no heading.
std::optional<int> MarkdownParser::headingLevel(const QString& line)
{
    qsizetype n = 0;
    while (n < line.size() && line[n] == u'#')
        ++n;
    if (n == 0 || n > 6 || n >= line.size() || line[n] != u' ')
        return std::nullopt;
    return int(n);
}

bool MarkdownParser::isTableSeparator(const QString& line)
{
    // The leading pipe is required, so a plain "---" is never taken for a separator. The number of
    // columns is not compared with the header's.
    const QString t = Text::trimBlanks(line);
    if (!t.startsWith(u'|') || !t.contains(u'-'))
        return false;
    for (QChar c : t) {
        if (c != u'|' && c != u'-' && c != u':' && c != u' ')
            return false;
    }
    return true;
}

QStringList MarkdownParser::cells(const QString& row)
{
    // One outer pipe goes from each side, since "| a | b |" would otherwise gain an empty cell at
    // both ends. Rows are not evened out, so one may hold fewer or more cells than the header.
    QStringView rest(row);
    if (rest.startsWith(u'|'))
        rest = rest.mid(1);
    if (rest.endsWith(u'|'))
        rest.chop(1);
    QStringList out;
    for (QStringView cell : rest.split(u'|'))
        out << Text::trimBlanks(cell);
    return out;
}

std::optional<MarkdownParser::ListMarker> MarkdownParser::listMarker(const QString& line)
{
    // Needs the untrimmed line, because the leading spaces give the depth: two make one level, and
    // an odd one is dropped, so three spaces still mean indent 1.
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    const int indent = int(spaces / 2);
    const QStringView rest = QStringView(line).mid(spaces);

    if (rest.startsWith(u"- "_s) || rest.startsWith(u"* "_s)
        || rest.startsWith(u"+ "_s)) {
        return ListMarker{false, 1, rest.mid(2).toString(), indent};
    }

    // The limit is one above the longest run accepted: "123. " counts 3 and passes, "2024. "
    // counts 4 and is no marker, so a line that opens with a year stays text.
    const auto [run, runCharacters] = numericRun(rest, 4);
    if (runCharacters < 1 || runCharacters > 3)
        return std::nullopt;
    const QStringView after = rest.mid(run);
    if (!after.startsWith(u". "_s) && !after.startsWith(u") "_s))
        return std::nullopt;
    // Only ASCII digits read as a number; other numerals count from 1.
    const QStringView digits = rest.left(run);
    bool ascii = true;
    for (QChar c : digits)
        ascii = ascii && c >= u'0' && c <= u'9';
    // At most three digits get here, so toInt cannot overflow; "007" reads as 7.
    const int number = ascii ? digits.toInt() : 1;
    return ListMarker{true, number, after.mid(2).toString(), indent};
}

QList<MarkdownBlock> MarkdownParser::parse(const QString& source)
{
    QString text = source;
    // Code lines are stored as they stand, so a carriage return left here would end up in the code
    // block.
    text.replace(u"\r\n"_s, u"\n"_s);
    const QStringList lines = text.split(u'\n');
    const qsizetype n = lines.size();

    QList<MarkdownBlock> blocks;
    QStringList paragraph;
    // Ends the open paragraph. Its lines were stored untrimmed and only the joined text is trimmed
    // at its ends; with nothing collected no block is added, so calling it repeatedly does no
    // harm.
    auto flush = [&] {
        const QString joined = Text::trimWhitespace(paragraph.join(u'\n'));
        if (!joined.isEmpty())
            blocks.append(MarkdownBlock{MarkdownBlock::Paragraph{joined}});
        paragraph.clear();
    };

    qsizetype i = 0;
    // Every branch must move i forward by at least one line, or the loop would not end.
    while (i < n) {
        const QString& line = lines[i];
        const QString t = Text::trimBlanks(line);

        // 1. Fenced code.
        if (t.startsWith(u"```"_s) || t.startsWith(u"~~~"_s)) {
            flush();
            const QString fence = t.left(3);
            const QString info = Text::trimBlanks(QStringView(t).mid(3));
            QStringList code;
            ++i;
            // A "~~~" line inside a "```" block is ordinary code, as only the opening kind of
            // fence closes it. Without a closer the block runs to the end of the text.
            while (i < n && !Text::trimBlanks(lines[i]).startsWith(fence)) {
                code << lines[i];
                ++i;
            }
            if (i < n)
                ++i; // the closing fence belongs to no block
            const QString body = code.join(u'\n');
            if (isMathFence(info))
                blocks.append(MarkdownBlock{MarkdownBlock::Math{body}});
            else
                blocks.append(MarkdownBlock{MarkdownBlock::Code{info, body}});
            continue;
        }

        // 2. Blank line.
        if (t.isEmpty()) {
            flush();
            ++i;
            continue;
        }

        // 3. Display math.
        if (t.startsWith(u"$$"_s) || t.startsWith(u"\\["_s)) {
            flush();
            const QString close = t.startsWith(u"$$"_s) ? u"$$"_s : u"\\]"_s;
            const QString rest = t.mid(2);
            ++i;
            // The one-line form: "$$x$$" leaves "x$$", which is longer than the closer and ends
            // with it, so the formula is "x".
            if (rest.size() > close.size() && rest.endsWith(close)) {
                blocks.append(MarkdownBlock{MarkdownBlock::Math{Text::trimBlanks(QStringView(rest).chopped(close.size()))}});
                continue;
            }
            QStringList collected;
            if (!rest.isEmpty())
                collected << rest;
            // The closer counts only at the end of a line, and any formula text before it is kept.
            // Blank lines do not end the block; a missing closer lets it take all remaining lines.
            while (i < n) {
                const QString lt = Text::trimBlanks(lines[i]);
                ++i;
                if (lt.endsWith(close)) {
                    const QString before = lt.chopped(close.size());
                    if (!before.isEmpty())
                        collected << before;
                    break;
                }
                collected << lt;
            }
            blocks.append(MarkdownBlock{MarkdownBlock::Math{Text::trimWhitespace(collected.join(u'\n'))}});
            continue;
        }

        // 4. Heading.
        if (const auto level = headingLevel(t)) {
            flush();
            qsizetype hashes = 0;
            while (hashes < t.size() && t[hashes] == u'#')
                ++hashes;
            blocks.append(MarkdownBlock{MarkdownBlock::Heading{*level, Text::trimBlanks(QStringView(t).mid(hashes))}});
            ++i;
            continue;
        }

        // 5. Rule, only when no paragraph is open: hyphens under a paragraph line join it.
        if (paragraph.isEmpty() && isRule(t)) {
            // Tested ahead of lists, because "* * *" would also pass as a bullet item with the
            // text "* *".
            blocks.append(MarkdownBlock{MarkdownBlock::Rule{}});
            ++i;
            continue;
        }

        // 6. Block quote.
        if (t.startsWith(u'>')) {
            flush();
            QStringList taken;
            while (i < n) {
                const QString lt = Text::trimBlanks(lines[i]);
                if (!lt.startsWith(u'>'))
                    break;
                // Only one ">" is removed, so a nested ">> a" leaves "> a" in the quote's text.
                taken << Text::trimBlanks(QStringView(lt).mid(1));
                ++i;
            }
            blocks.append(MarkdownBlock{MarkdownBlock::Quote{taken.join(u'\n')}});
            continue;
        }

        // 7. Table.
        if (t.startsWith(u'|') && i + 1 < n && isTableSeparator(lines[i + 1])) {
            flush();
            MarkdownBlock::Table table{cells(t), {}};
            // Skips the header and the separator; a table with no rows after them is still a
            // table.
            i += 2;
            while (i < n) {
                const QString lt = Text::trimBlanks(lines[i]);
                if (!lt.startsWith(u'|'))
                    break;
                table.rows << cells(lt);
                ++i;
            }
            blocks.append(MarkdownBlock{table});
            continue;
        }

        // 8. List.
        if (const auto first = listMarker(line)) {
            flush();
            // The first item alone sets the list's kind and start. "3. a" followed by "- b" stays
            // one ordered list from 3, and the second item merely has no number.
            MarkdownBlock::List list{{}, first->ordered, first->number};
            while (i < n) {
                const auto marker = listMarker(lines[i]);
                if (!marker)
                    break;
                MarkdownBlock::ListItem item{marker->text, marker->indent, std::nullopt,
                                             marker->ordered ? std::optional<int>(marker->number) : std::nullopt};
                if (item.text.startsWith(u"[ ] "_s)) {
                    item.checked = false;
                    item.text.remove(0, 4);
                } else if (item.text.startsWith(u"[x] "_s, Qt::CaseInsensitive)) {
                    item.checked = true;
                    item.text.remove(0, 4);
                }
                ++i;
                while (i < n) {
                    const QString& next = lines[i];
                    const QString nt = Text::trimBlanks(next);
                    // A continuation line needs two leading spaces and no marker of its own; it
                    // joins the item after a single space. A blank line ends the item and also the
                    // list, so items after it form a new one.
                    if (nt.isEmpty() || listMarker(next) || !next.startsWith(u"  "_s))
                        break;
                    item.text += u' ' + nt;
                    ++i;
                }
                list.items << item;
            }
            blocks.append(MarkdownBlock{list});
            continue;
        }

        // 9. Paragraph text.
        paragraph << line;
        ++i;
    }
    // A paragraph on the last lines has no blank line or block after it to flush it.
    flush();
    return blocks;
}

QList<InlineRun> MarkdownParser::inlineRuns(const QString& text)
{
    return InlineMarkdown::parse(text);
}
