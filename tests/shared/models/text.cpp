/*
 * Checks text handling in terms of characters as a reader sees them, not UTF-16 units or code
 * points. Splitting is the base: length, prefix and suffix are all compared with the expected list
 * of characters. Trimming comes in two strengths, one that leaves line breaks alone and one that
 * removes them too. The class checks take a whole character, which may consist of several code
 * points.
 */
#include "TestRegistry.h"

#include "shared/models/Text.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TextTest : public QObject {
    Q_OBJECT

private slots:
    void characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("characters");

        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("ascii") << u"ab c"_s << QStringList{u"a"_s, u"b"_s, u" "_s, u"c"_s};
        // Only \r followed by \n joins into one character; the reversed pair at the end stays two.
        QTest::newRow("crlf is one") << u"a\r\n\r\nb\n\r"_s
                                     << QStringList{u"a"_s, u"\r\n"_s, u"\r\n"_s, u"b"_s, u"\n"_s, u"\r"_s};
        // Both spellings of an accented letter count as one character, and each keeps its own code
        // points, so nothing is normalised.
        QTest::newRow("combining mark") << u"e\u0301t\u00E9"_s << QStringList{u"e\u0301"_s, u"t"_s, u"\u00E9"_s};
        QTest::newRow("family emoji") << u"\U0001F468\u200D\U0001F469\u200D\U0001F467!"_s
                                      << QStringList{u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, u"!"_s};
        // Flag letters pair off from the left: four code points make two flags, not one run of
        // four.
        QTest::newRow("flags") << u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"_s
                               << QStringList{u"\U0001F1EB\U0001F1F7"_s, u"\U0001F1E9\U0001F1EA"_s};
        QTest::newRow("skin tone") << u"a\U0001F44D\U0001F3FDb"_s
                                   << QStringList{u"a"_s, u"\U0001F44D\U0001F3FD"_s, u"b"_s};
        QTest::newRow("cjk and crlf") << u"日本\r\n"_s << QStringList{u"日"_s, u"本"_s, u"\r\n"_s};
        QTest::newRow("hangul jamo") << u"\u1100\u1161\u11A8"_s << QStringList{u"\u1100\u1161\u11A8"_s};
    }

    void characters()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, characters);
        QCOMPARE(Text::characters(text), characters);
        // Length differs from QString::size(): the family emoji row has 9 UTF-16 units but 2
        // characters.
        QCOMPARE(Text::length(text), characters.size());
        // Runs one past the end on purpose. For "ab c", with 4 characters, n = 5 must return the
        // whole text from both ends, and n = 0 nothing.
        for (qsizetype n = 0; n <= characters.size() + 1; ++n) {
            QCOMPARE(Text::prefix(text, n), characters.mid(0, n).join(QString()));
            QCOMPARE(Text::suffix(text, n), characters.mid(qMax<qsizetype>(0, characters.size() - n)).join(QString()));
        }
        // A negative count takes nothing, unlike QString::mid, where a negative length means the
        // rest of the text.
        QCOMPARE(Text::prefix(text, -1), QString());
    }

    void trims_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("blanksTrimmed");
        QTest::addColumn<QString>("whitespaceTrimmed");

        QTest::newRow("spaces and tabs") << u" \ta b\t "_s << u"a b"_s << u"a b"_s;
        QTest::newRow("space separators") << u"\u00A0\u3000\u2009x\u202F"_s << u"x"_s << u"x"_s;
        // The outer line breaks also shield the inner spaces: blank trimming stops at the first \n
        // and leaves the text whole.
        QTest::newRow("line breaks stay for blanks") << u"\n x \r\n"_s << u"\n x \r\n"_s << u"x"_s;
        QTest::newRow("other line breaks") << u"\u2028\u0085\u000Bx\u2029\u000C"_s
                                           << u"\u2028\u0085\u000Bx\u2029\u000C"_s << u"x"_s;
        // U+200B is a format character in Unicode, not white space, so neither trim touches it.
        QTest::newRow("zero width space is no blank") << u"\u200Bx\u200B"_s << u"\u200Bx\u200B"_s
                                                      << u"\u200Bx\u200B"_s;
        QTest::newRow("only blanks") << u" \t "_s << QString() << QString();
        // The emoji is a surrogate pair in UTF-16; trimming must leave both halves.
        QTest::newRow("astral kept") << u" \U0001F600 "_s << u"\U0001F600"_s << u"\U0001F600"_s;
    }

    void trims()
    {
        QFETCH(QString, text);
        QFETCH(QString, blanksTrimmed);
        QFETCH(QString, whitespaceTrimmed);
        QCOMPARE(Text::trimBlanks(text), blanksTrimmed);
        QCOMPARE(Text::trimWhitespace(text), whitespaceTrimmed);
    }

    void characterClasses_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("number");
        QTest::addColumn<bool>("alphabetic");

        QTest::newRow("digit") << u"7"_s << true << false;
        QTest::newRow("arabic-indic digit") << u"\u0663"_s << true << false;
        QTest::newRow("superscript two") << u"\u00B2"_s << true << false;
        QTest::newRow("vulgar half") << u"\u00BD"_s << true << false;
        // The two classes overlap: Roman numerals and the Chinese numerals below are numbers and
        // alphabetic at once, so callers can't treat them as alternatives.
        QTest::newRow("roman twelve") << u"\u216B"_s << true << true;
        QTest::newRow("cjk one") << u"\u4E00"_s << true << true;
        QTest::newRow("cjk ten thousand") << u"\u4E07"_s << true << true;
        // Lies outside the 16-bit range, so testing a single QChar would see only half of it.
        QTest::newRow("math bold one") << u"\U0001D7CF"_s << true << false;
        // The digit at the start decides the class; the variation selector and keycap mark after
        // it don't change it.
        QTest::newRow("digit with keycap") << u"1\uFE0F\u20E3"_s << true << false;
        QTest::newRow("latin letter") << u"a"_s << false << true;
        QTest::newRow("e acute decomposed") << u"e\u0301"_s << false << true;
        QTest::newRow("sharp s") << u"\u00DF"_s << false << true;
        QTest::newRow("cjk sun") << u"\u65E5"_s << false << true;
        QTest::newRow("hyphen") << u"-"_s << false << false;
        QTest::newRow("underscore") << u"_"_s << false << false;
        QTest::newRow("emoji") << u"\U0001F600"_s << false << false;
        // With no character to judge, both checks answer false.
        QTest::newRow("empty") << QString() << false << false;
    }

    void characterClasses()
    {
        QFETCH(QString, character);
        QFETCH(bool, number);
        QFETCH(bool, alphabetic);
        QCOMPARE(Text::isNumber(character), number);
        QCOMPARE(Text::isAlphabetic(character), alphabetic);
    }
};

QM_TEST(TextTest)
#include "text.moc"
