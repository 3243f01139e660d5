/*
 * Checks the parser's inline styling against an independent implementation, paragraph by
 * paragraph. The data function turns a corpus file into one row per paragraph; for each row both
 * sides are flattened into a list of Styled characters, then into a string, and the strings are
 * compared. Link targets and white space take no part in the comparison. An entry the reference
 * does not read as a single paragraph fails as a bad corpus entry, not as a difference in style.
 */
#include "TestRegistry.h"

#include "shared/text/MarkdownParser.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// The styles of one visible character. White space is left out of the comparison:
// line breaks are kept as written here and turned into break nodes by the reference.
struct Styled {
    QChar ch;
    bool emphasis, strong, strike, code, link;
    bool operator==(const Styled&) const = default;
};

// The flags are written in a fixed order, so equal lists give equal strings and a failed
// comparison can be read: an "a" both emphasized and strong comes out as "a{es}", an unstyled one
// as "a".
QString describe(const QList<Styled>& chars)
{
    QString out;
    for (const Styled& s : chars) {
        out += s.ch;
        QString f;
        if (s.emphasis) f += u'e';
        if (s.strong) f += u's';
        if (s.strike) f += u'x';
        if (s.code) f += u'c';
        if (s.link) f += u'l';
        if (!f.isEmpty())
            out += u'{' + f + u'}';
    }
    return out;
}

// Works on UTF-16 units, so an emoji adds two entries with the same flags. Both sides go through
// here, which keeps the splitting and the dropping of spaces identical.
void append(QList<Styled>& out, const QString& text, bool e, bool s, bool x, bool c, bool l)
{
    for (QChar ch : text) {
        if (!ch.isSpace())
            out.append(Styled{ch, e, s, x, c, l});
    }
}

// A link counts by being present, so one with an empty target still sets the flag.
QList<Styled> ours(const QString& snippet)
{
    QList<Styled> out;
    for (const InlineRun& r : MarkdownParser::inlineRuns(snippet))
        append(out, r.text, r.emphasis, r.strong, r.strikethrough, r.code, r.link.has_value());
    return out;
}

// The reference: Debian's cmark-gfm with the strikethrough and autolink extensions, read
// from its XML form. Returns false when the snippet is not exactly one paragraph.
bool reference(const QString& snippet, QList<Styled>& out, QString& error)
{
    QProcess p;
    p.start(u"cmark-gfm"_s,
            {u"-e"_s, u"strikethrough"_s, u"-e"_s, u"autolink"_s,
             u"-t"_s, u"xml"_s});
    if (!p.waitForStarted(-1)) {
        error = u"cmark-gfm did not start"_s;
        return false;
    }
    p.write(snippet.toUtf8());
    // Ends the program's input. It reads up to the end of input before it writes the tree, so
    // without this the unlimited wait below would not return.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    QXmlStreamReader xml(p.readAllStandardOutput());
    // Counters, not flags: in emphasis nested in emphasis, the end of the inner one must not clear
    // the outer one. The document element is at depth 1, so its blocks are at depth 2.
    int e = 0, s = 0, x = 0, l = 0, paragraphs = 0, depth = 0;
    QStringList stack;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            ++depth;
            if (name == u"paragraph"_s) {
                ++paragraphs;
                if (depth != 2) {
                    error = u"not a top-level paragraph"_s;
                    return false;
                }
            } else if (depth == 2) {
                error = u"block "_s + name;
                return false;
            }
            if (name == u"emph"_s) ++e;
            else if (name == u"strong"_s) ++s;
            else if (name == u"strikethrough"_s) ++x;
            else if (name == u"link"_s) ++l;
            stack << name;
            // readElementText also consumes the end tag, so the EndElement branch does not see it;
            // name and depth are taken back here instead. Raw HTML counts as ordinary text with
            // the styles around it.
            if (name == u"text"_s || name == u"code"_s || name == u"html_inline"_s) {
                const bool code = name == u"code"_s;
                append(out, xml.readElementText(), e > 0, s > 0, x > 0, code, l > 0);
                stack.removeLast();
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = stack.isEmpty() ? QString() : stack.takeLast();
            --depth;
            if (name == u"emph"_s) --e;
            else if (name == u"strong"_s) --s;
            else if (name == u"strikethrough"_s) --x;
            else if (name == u"link"_s) --l;
        }
    }
    if (xml.hasError()) {
        error = xml.errorString();
        return false;
    }
    // Zero is possible too: a snippet holding just a link reference definition leaves an empty
    // document.
    if (paragraphs != 1) {
        error = u"%1 paragraphs"_s.arg(paragraphs);
        return false;
    }
    return true;
}

} // namespace

class InlineDifferentialTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure in initTestCase keeps Qt Test from running the test functions, so a missing
        // program is reported once and not for each row.
        if (QStandardPaths::findExecutable(u"cmark-gfm"_s).isEmpty())
            QFAIL("cmark-gfm is missing: run scripts/setup");
    }

    void sameStylesAsTheReference_data()
    {
        QTest::addColumn<QString>("snippet");
        QFile f(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/markdown/inline-corpus.md"_s);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(f.readAll());
        int n = 0;
        for (const QString& snippet : all.split(u"\n====\n"_s)) {
            // A snippet may hold several paragraphs; each is compared on its own.
            for (const QString& paragraph : snippet.split(QRegularExpression(u"\n[ \t]*\n"_s))) {
                // Blank pieces are skipped before the counter moves, so the row numbers stay
                // consecutive. The number also keeps apart rows whose first 40 characters are the
                // same.
                if (paragraph.trimmed().isEmpty())
                    continue;
                QTest::newRow(qPrintable(u"%1: %2"_s.arg(++n).arg(paragraph.left(40))))
                    << paragraph;
            }
        }
    }

    void sameStylesAsTheReference()
    {
        QFETCH(QString, snippet);
        QList<Styled> expected;
        QString error;
        if (!reference(snippet, expected, error))
            QFAIL(qPrintable(u"bad corpus entry (%1)"_s.arg(error)));
        QCOMPARE(describe(ours(snippet)), describe(expected));
    }
};

QM_TEST(InlineDifferentialTest)
#include "differential.moc"
