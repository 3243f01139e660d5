/*
 * Checks the text shown for a command's raw output: only its last 8000 characters are kept, and
 * then terminal control sequences are removed from them. A data table supplies the output and the
 * expected text.
 */
#include "TestRegistry.h"

#include "features/chat/TerminalOutput.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TerminalOutputTest : public QObject {
    Q_OBJECT

private slots:
    void cleaned_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("shown");

        const QString esc = u"\x1B"_s;
        // Three emoji joined by zero-width joiners make one visible character out of eight UTF-16
        // units, so the limit has to count whole characters and not units.
        const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
        QTest::newRow("colours, erased line and hidden cursor go")
            << esc + u"[?25l"_s + esc + u"[1;32mok"_s + esc + u"[0m\r"_s + esc + u"[2Kdone"_s
            << u"ok\rdone"_s;
        QTest::newRow("an operating-system command stays") << esc + u"]0;title\x07x"_s
                                                           << esc + u"]0;title\x07x"_s;
        QTest::newRow("only sequences") << esc + u"[0m"_s + esc + u"[K"_s << QString();
        QTest::newRow("8000 characters are kept whole") << family.repeated(8000) << family.repeated(8000);
        QTest::newRow("8001 characters lose the first")
            << u"a"_s + family.repeated(8000) << family.repeated(8000);
        // The tail is cut first: a sequence whose escape falls outside it is left in part.
        QTest::newRow("sequence cut in half at the tail's start")
            << esc + u"[31m"_s + u"x"_s.repeated(7993) + esc + u"[0m"_s << u"31m"_s + u"x"_s.repeated(7993);
    }

    // In the half-cut row, 5 + 7993 + 4 makes 8002 characters. The cut drops the escape and its
    // bracket, so "31m" stays as plain text, while the intact sequence at the end is removed.
    void cleaned()
    {
        QFETCH(QString, output);
        QFETCH(QString, shown);
        QCOMPARE(TerminalOutput::cleaned(output), shown);
    }
};

QM_TEST(TerminalOutputTest)
#include "terminaloutput.moc"
