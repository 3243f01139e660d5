/*
 * Compares the inline styles our parser gives to text with those of the cmark-gfm command, one
 * corpus paragraph at a time. Both sides are flattened to a list of visible characters with style
 * flags, so differences in how runs are split or nested do not count. The lists are then written
 * out as strings and compared. The reference side needs the external program, which is looked for
 * before any paragraph is tried.
 */
#include "TestRegistry.h"

#include "shared/markdown/MarkdownParser.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// The styles of one visible character. White space is left out of the comparison:
// line breaks are kept as written here and turned into break nodes by the reference.
struct Styled {
    QChar ch;
    bool emphasis, strong, strike, code, link;
    bool operator==(const Styled&) const = default;
};

// Writes each character followed by its flags in braces, and nothing extra for plain ones: a
// strong "a" before a plain "b" gives "a{s}b", an emphasised link character "a{el}".
QString describe(const QList<Styled>& chars)
{
    QString out;
    for (const Styled& s : chars) {
        out += s.ch;
        QString f;
        if (s.emphasis) f += QLatin1Char('e');
        if (s.strong) f += QLatin1Char('s');
        if (s.strike) f += QLatin1Char('x');
        if (s.code) f += QLatin1Char('c');
        if (s.link) f += QLatin1Char('l');
        if (!f.isEmpty())
            out += QLatin1Char('{') + f + QLatin1Char('}');
    }
    return out;
}

void append(QList<Styled>& out, const QString& text, bool e, bool s, bool x, bool c, bool l)
{
    for (QChar ch : text) {
        if (!ch.isSpace())
            out.append(Styled{ch, e, s, x, c, l});
    }
}

// Run boundaries vanish here: two adjacent runs with equal styles give the same list as one longer
// run.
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
    p.start(QStringLiteral("cmark-gfm"),
            {QStringLiteral("-e"), QStringLiteral("strikethrough"), QStringLiteral("-e"), QStringLiteral("autolink"),
             QStringLiteral("-t"), QStringLiteral("xml")});
    // -1 means no time limit, so a slow machine does not turn into a false failure.
    if (!p.waitForStarted(-1)) {
        error = QStringLiteral("cmark-gfm did not start");
        return false;
    }
    p.write(snippet.toUtf8());
    // The program reads standard input to its end, so without closing the channel it would keep
    // waiting, and so would the unlimited wait below.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    QXmlStreamReader xml(p.readAllStandardOutput());
    // The style counters are nesting depths rather than flags: in emphasis inside emphasis,
    // closing the inner one must leave the outer one in force.
    int e = 0, s = 0, x = 0, l = 0, paragraphs = 0, depth = 0;
    QStringList stack;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            ++depth;
            if (name == QLatin1String("paragraph")) {
                ++paragraphs;
                // The document element is depth 1, so a top-level paragraph is at depth 2; one
                // inside a list or quote is deeper and is refused.
                if (depth != 2) {
                    error = QStringLiteral("not a top-level paragraph");
                    return false;
                }
            } else if (depth == 2) {
                error = QStringLiteral("block ") + name;
                return false;
            }
            if (name == QLatin1String("emph")) ++e;
            else if (name == QLatin1String("strong")) ++s;
            else if (name == QLatin1String("strikethrough")) ++x;
            else if (name == QLatin1String("link")) ++l;
            stack << name;
            if (name == QLatin1String("text") || name == QLatin1String("code") || name == QLatin1String("html_inline")) {
                const bool code = name == QLatin1String("code");
                // readElementText() reads on past the matching end tag, so the EndElement branch
                // does not see it. The stack entry and the depth are therefore undone right here.
                append(out, xml.readElementText(), e > 0, s > 0, x > 0, code, l > 0);
                stack.removeLast();
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = stack.isEmpty() ? QString() : stack.takeLast();
            --depth;
            if (name == QLatin1String("emph")) --e;
            else if (name == QLatin1String("strong")) --s;
            else if (name == QLatin1String("strikethrough")) --x;
            else if (name == QLatin1String("link")) --l;
        }
    }
    if (xml.hasError()) {
        error = xml.errorString();
        return false;
    }
    // Catches empty input as well as several paragraphs, since neither can be matched against a
    // single inline run list.
    if (paragraphs != 1) {
        error = QStringLiteral("%1 paragraphs").arg(paragraphs);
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
        // A failure in initTestCase() keeps the other test functions from running, so a missing
        // program is reported once rather than for each paragraph.
        if (QStandardPaths::findExecutable(QStringLiteral("cmark-gfm")).isEmpty())
            QFAIL("cmark-gfm is missing: run scripts/setup");
    }

    void sameStylesAsTheReference_data()
    {
        QTest::addColumn<QString>("snippet");
        QFile f(QStringLiteral(QUILLMERE_FIXTURES "/markdown/inline-corpus.md"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(f.readAll());
        int n = 0;
        for (const QString& snippet : all.split(QStringLiteral("\n====\n"))) {
            // A snippet may hold several paragraphs; each is compared on its own.
            for (const QString& paragraph : snippet.split(QRegularExpression(QStringLiteral("\n[ \t]*\n")))) {
                if (paragraph.trimmed().isEmpty())
                    continue;
                // The number runs on across snippets and keeps row names distinct even where two
                // paragraphs share their first 40 characters.
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(++n).arg(paragraph.left(40))))
                    << paragraph;
            }
        }
    }

    void sameStylesAsTheReference()
    {
        QFETCH(QString, snippet);
        QList<Styled> expected;
        QString error;
        // A paragraph the reference reads as something else fails the row instead of being
        // skipped, so the corpus cannot quietly lose coverage.
        if (!reference(snippet, expected, error))
            QFAIL(qPrintable(QStringLiteral("bad corpus entry (%1)").arg(error)));
        // Comparing the described strings rather than the lists makes a failure print the text
        // with its styles.
        QCOMPARE(describe(ours(snippet)), describe(expected));
    }
};

QM_TEST(InlineDifferentialTest)
#include "differential.moc"
