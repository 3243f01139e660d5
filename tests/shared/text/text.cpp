/*
 * Checks text operations that count and cut by user-perceived characters, and some that strip
 * terminal sequences, trim blanks and classify characters. Cuts are compared with a plain walk by
 * ICU over the whole text, which serves as the reference for long, awkward and random inputs. The
 * removal of terminal sequences is compared with a regular expression in the same way. The
 * remaining tests are tables of inputs with their expected results.
 */
#include "TestRegistry.h"

#include "shared/text/Text.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <unicode/ubrk.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The character boundaries found by walking the whole text from its start with a fresh
// ICU iterator: what the cuts, which step from either end and skip ICU between ASCII
// units, must agree with.
QList<qsizetype> wholeTextBoundaries(const QString& text)
{
    QList<qsizetype> result;
    // ICU functions return at once when the status they are given already holds a failure, so it
    // has to start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads the string's own buffer, so the text must stay alive and unchanged until
    // ubrk_close. ICU counts in int32_t, hence the cast.
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                                         int32_t(text.size()), &status);
    if (U_FAILURE(status))
        qFatal("no ICU character iterator");
    // The walk yields 0 first and the text's size last, so a text of n characters gives n + 1
    // boundaries.
    for (int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator))
        result.append(at);
    ubrk_close(iterator);
    // ICU reports the single boundary 0 for an empty text. The list is emptied instead, and
    // callers must not index it then.
    return text.isEmpty() ? QList<qsizetype>{} : result;
}

// Checks every windowed operation against the whole-text boundaries for the given counts.
void compareWithWholeText(const QString& text, const QList<qsizetype>& counts)
{
    // QCOMPARE returns from this helper alone when it fails, so a caller that loops has to ask
    // whether the test has failed.
    const QList<qsizetype> bounds = wholeTextBoundaries(text);
    const qsizetype n = qMax<qsizetype>(0, bounds.size() - 1);
    QCOMPARE(Text::length(text), n);
    for (qsizetype count : counts) {
        // Counts beyond either end are clamped, as the operations are expected to do. For `a\r\nb`
        // the boundaries are 0, 1, 3, 4 and n is 3: a prefix of 2 ends at 3, and a suffix of 2
        // starts at bounds[3 - 2], which is 1. The test for kept == 0 avoids reading the empty
        // list of an empty text.
        const qsizetype kept = qBound<qsizetype>(0, count, n);
        QCOMPARE(Text::prefix(text, count), text.left(kept == 0 ? 0 : bounds[kept]));
        QCOMPARE(Text::suffix(text, count), text.mid(kept == 0 ? text.size() : bounds[n - kept]));
        // This compares with the count as given, not the clamped one: a clamped count is never
        // above n, so a count of n + 1 would look the same as n.
        QCOMPARE(Text::exceeds(text, count), n > count);
        QCOMPARE(Text::lengthUpTo(text, count), kept);
    }
}

// Four emoji held together by zero width joiners: 11 UTF-16 units that count as one character. A
// cut by units could fall at ten places inside it.
const QString kFamily = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"_s;
const QString kFlag = u"\U0001F1EB\U0001F1F7"_s;
const QString kCombining = u"e\u0301\u0323"_s;
const QString kSkinTone = u"\U0001F44D\U0001F3FD"_s;

QString repeated(const QString& unit, qsizetype times)
{
    return unit.repeated(times);
}

} // namespace

class TextTest : public QObject {
    Q_OBJECT

private slots:
    void characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("characters");

        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("ascii") << u"ab c"_s << QStringList{u"a"_s, u"b"_s, u" "_s, u"c"_s};
        // A carriage return followed by a line feed is one character, but in the opposite order
        // they are two.
        QTest::newRow("crlf is one") << u"a\r\n\r\nb\n\r"_s
                                     << QStringList{u"a"_s, u"\r\n"_s, u"\r\n"_s, u"b"_s, u"\n"_s, u"\r"_s};
        QTest::newRow("combining mark") << u"e\u0301t\u00E9"_s << QStringList{u"e\u0301"_s, u"t"_s, u"\u00E9"_s};
        QTest::newRow("family emoji") << u"\U0001F468\u200D\U0001F469\u200D\U0001F467!"_s
                                      << QStringList{u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, u"!"_s};
        // Four regional indicators in a row make two flags, paired from the left.
        QTest::newRow("flags") << u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"_s
                               << QStringList{u"\U0001F1EB\U0001F1F7"_s, u"\U0001F1E9\U0001F1EA"_s};
        QTest::newRow("skin tone") << u"a\U0001F44D\U0001F3FDb"_s
                                   << QStringList{u"a"_s, u"\U0001F44D\U0001F3FD"_s, u"b"_s};
        QTest::newRow("cjk and crlf") << u"日本\r\n"_s << QStringList{u"日"_s, u"本"_s, u"\r\n"_s};
        QTest::newRow("hangul jamo") << u"\u1100\u1161\u11A8"_s << QStringList{u"\u1100\u1161\u11A8"_s};
        // U+0E33 attaches to whatever stands before it, even a space. An ASCII unit is therefore a
        // finished character only once the unit after it is known.
        QTest::newRow("spacing mark joins") << u"\U0001F600 \u0E33a"_s
                                            << QStringList{u"\U0001F600"_s, u" \u0E33"_s, u"a"_s};
    }

    void characters()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, characters);
        QCOMPARE(Text::characters(text), characters);
        QCOMPARE(Text::length(text), characters.size());
        // The loop goes one past the number of characters to show that a larger count returns the
        // whole text.
        for (qsizetype n = 0; n <= characters.size() + 1; ++n) {
            QCOMPARE(Text::prefix(text, n), characters.mid(0, n).join(QString()));
            QCOMPARE(Text::suffix(text, n), characters.mid(qMax<qsizetype>(0, characters.size() - n)).join(QString()));
        }
        QCOMPARE(Text::prefix(text, -1), QString());
    }

    // Cursors on one thread share ICU's iterator: walked in turns, each still steps through
    // its own text, forwards and backwards.
    void interleavedCursors()
    {
        // Whether the last three code points form one character depends on the Unicode rules built
        // into ICU. The expected offsets are therefore taken from Text::characters and not written
        // out.
        const QString texts[2] = {u"e\u0301x\U0001F44D\U0001F3FDy\r\n\u0915\u094D\u0937"_s,
                                  u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\u0301z"_s};
        QList<qsizetype> expected[2];
        for (int k = 0; k < 2; ++k) {
            qsizetype at = 0;
            // Adding up the sizes gives the offset at which each character ends. For the second
            // text that is 4 for the first flag, 9 for the second with its mark, and 10 for the
            // letter.
            for (const QString& c : Text::characters(texts[k]))
                expected[k] << (at += c.size());
        }
        Text::CharacterCursor a(texts[0]), b(texts[1]);
        Text::CharacterCursor* cursors[2] = {&a, &b};
        QList<qsizetype> forward[2], backward[2];
        qsizetype at[2] = {0, 0};
        // Each turn moves both cursors by one character, so a cursor relying on the position or
        // text the other left in the shared iterator would step wrongly. The one that reaches its
        // end first sits out.
        while (at[0] < a.size() || at[1] < b.size()) {
            for (int k = 0; k < 2; ++k) {
                if (at[k] < cursors[k]->size())
                    forward[k] << (at[k] = cursors[k]->next(at[k]));
            }
        }
        while (at[0] > 0 || at[1] > 0) {
            for (int k = 0; k < 2; ++k) {
                // exchange stores the previous boundary in at[k] and returns the old offset, which
                // goes to the front of the list. The start, 0, is not recorded, so the list comes
                // out in the same order as the forward one.
                if (at[k] > 0)
                    backward[k].prepend(std::exchange(at[k], cursors[k]->previous(at[k])));
            }
        }
        for (int k = 0; k < 2; ++k) {
            QCOMPARE(forward[k], expected[k]);
            QCOMPARE(backward[k], expected[k]);
        }
    }

    // Clusters at the cut, and runs whose pairing depends on where they began far from it,
    // must come out as a walk over the whole text sees them.
    void cutsAgreeWithWholeText_data()
    {
        QTest::addColumn<QString>("text");

        // The flag entry is three flags long, so a cut can also land between flags of one run.
        const QStringList clusters{kFamily, kFlag + kFlag + kFlag, kCombining, kSkinTone, u"\r\n"_s,
                                   u"\u1100\u1161\u11A8"_s, u"1\uFE0F\u20E3"_s};
        const QStringList fillers{u"a"_s, u"\u65E5"_s, u"\U0001F600"_s, u"\u00E9"_s};
        const QStringList clusterNames{u"family"_s, u"flags"_s, u"combining"_s, u"skin tone"_s,
                                       u"crlf"_s, u"hangul"_s, u"keycap"_s};
        for (qsizetype c = 0; c < clusters.size(); ++c) {
            for (const QString& filler : fillers) {
                // Units of filler before the cluster: around the 8000th and 20000th character.
                for (qsizetype at : {7998, 7999, 8000, 8001, 19999, 20000}) {
                    // The positions are in UTF-16 units. For U+1F600, which takes two, 7999 gives
                    // 3999 copies and the cluster starts at unit 7998, so no filler is ever split.
                    const qsizetype fillerCount = at / filler.size();
                    const QString head = repeated(filler, fillerCount);
                    // The name prints the first unit of the filler, which for U+1F600 is the
                    // surrogate D83D and not the code point. The cast matches the size argument to
                    // %lld. The text has the same filler at both ends, so cuts from the back meet
                    // a cluster at the same distance as cuts from the front.
                    QTest::addRow("%s after %lld of U+%04X", qPrintable(clusterNames[c]), qlonglong(fillerCount),
                                  filler.at(0).unicode())
                        << head + clusters[c] + repeated(filler, 100) + clusters[c] + head;
                }
            }
        }
        // Regional indicators pair from the start of their run, however long it is.
        QTest::newRow("odd run of indicators") << u"x"_s + repeated(u"\U0001F1EB"_s, 16001) + u"y"_s;
        // The 40002 indicators make 20001 flags, one more than the second largest count tried. The
        // row above has an odd run of 16001, so its last indicator stays single, and pairing from
        // the back would put each flag one indicator off.
        QTest::newRow("even run of indicators") << repeated(u"\U0001F1EB"_s, 40002);
        QTest::newRow("joined families only") << repeated(kFamily, 9000);
        // All 30000 marks belong to the first letter, so the text has two characters and a prefix
        // of 1 is 30001 units long.
        QTest::newRow("marks pile on one base") << u"a"_s + repeated(u"\u0301"_s, 30000) + u"b"_s;
        QTest::newRow("crlf runs") << repeated(u"\r\n"_s, 12000) + u"\u00E9"_s + repeated(u"\r\n"_s, 12000);
    }

    void cutsAgreeWithWholeText()
    {
        QFETCH(QString, text);
        // The counts cover nothing, one character, and the neighbourhood of the two positions at
        // which the table places its clusters.
        compareWithWholeText(text, {0, 1, 7999, 8000, 8001, 19999, 20000, 20001});
    }

    void randomTextsAgreeWithWholeText()
    {
        // Several of these join the code point before or after them, such as the joiner, the marks
        // and the Hangul parts. Random neighbours produce clusters, broken clusters and stray
        // marks that no table lists.
        const QStringList pieces{u"a"_s,    u" "_s,       u"\n"_s,      u"\r"_s,      u"\u00E9"_s,   u"\u65E5"_s,
                                 u"\u0301"_s, u"\u200D"_s,   u"\U0001F600"_s, u"\U0001F1EB"_s, u"\U0001F3FD"_s, u"\u1100"_s,
                                 u"\u1161"_s, u"\uAC00"_s,   u"\u0600"_s,   u"\u0903"_s,   u"\uFE0F"_s,   u"\u0E33"_s};
        QRandomGenerator random(20240611);
        for (int round = 0; round < 60; ++round) {
            QString text;
            const int size = random.bounded(1, 3000);
            for (int i = 0; i < size; ++i)
                text += pieces[random.bounded(int(pieces.size()))];
            QList<qsizetype> counts;
            // A text of size code points has at most size characters, so a count of up to size + 1
            // can also lie beyond the end.
            for (int i = 0; i < 6; ++i)
                counts.append(random.bounded(size + 2));
            compareWithWholeText(text, counts);
            // The helper's failed comparison does not end this loop. Stopping here prints the text
            // that failed and keeps later rounds from burying it.
            if (QTest::currentTestFailed()) {
                qWarning() << "failed on" << text;
                return;
            }
        }
    }

    void removesControlSequences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");

        QTest::newRow("colour") << u"\x1B[1;31mred\x1B[0m."_s << u"red."_s;
        // The sequence goes but the carriage return behind it stays, since it is a plain control
        // character and not part of the sequence.
        QTest::newRow("erase line") << u"50%\x1B[2K\r60%"_s << u"50%\r60%"_s;
        QTest::newRow("cursor hide and show") << u"\x1B[?25lwork\x1B[?25h"_s << u"work"_s;
        // A space may stand between the parameters and the final letter, so the sequence here runs
        // up to and including `q`.
        QTest::newRow("intermediate byte") << u"a\x1B[1 qb"_s << u"ab"_s;
        // This escape is followed by `]` and not by `[`, so it is left in the text together with
        // its title.
        QTest::newRow("operating system command stays") << u"\x1B]0;title\x07x"_s << u"\x1B]0;title\x07x"_s;
        QTest::newRow("no final byte") << u"\x1B[12"_s << u"\x1B[12"_s;
        QTest::newRow("cut at the start") << u"[31mred\x1B[0m"_s << u"[31mred"_s;
        QTest::newRow("escape alone at the end") << u"x\x1B"_s << u"x\x1B"_s;
        // The first sequence breaks off at the second escape. The scan has to start again at that
        // escape and not behind it, or the valid sequence there would be missed.
        QTest::newRow("broken then whole") << u"\x1B[1\x1B[32mok"_s << u"\x1B[1ok"_s;
        QTest::newRow("other escapes") << u"\x1B(B\x1B=x\t"_s << u"\x1B(B\x1B=x\t"_s;
        QTest::newRow("only sequences") << u"\x1B[0m\x1B[K"_s << QString();
        QTest::newRow("non-ascii kept") << u"\x1B[1m\U0001F600\x1B[m"_s << u"\U0001F600"_s;
    }

    void removesControlSequences()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(Text::removeControlSequences(text), cleaned);
    }

    // The hand-written scan must match what the expression itself removes.
    void controlSequencesAgreeWithTheExpression()
    {
        // The parts are the escape and `[`, any parameters, any intermediates from space to `/`,
        // and one final character from `@` to `~`.
        const QRegularExpression expression(u"\x1B\\[[0-9;?]*[ -/]*[@-~]"_s);
        // The pieces sit at the edges of those ranges. `[` and `]` are themselves valid final
        // characters, while U+007F lies just past `~` and is not.
        const QStringList pieces{u"\x1B"_s, u"["_s, u"]"_s, u"1"_s, u";"_s, u"?"_s, u" "_s, u"/"_s, u"m"_s,
                                 u"@"_s,    u"~"_s, u"\x7F"_s, u"x"_s, u"\u00E9"_s};
        QRandomGenerator random(7);
        for (int round = 0; round < 2000; ++round) {
            QString text;
            const int size = random.bounded(0, 24);
            for (int i = 0; i < size; ++i)
                text += pieces[random.bounded(int(pieces.size()))];
            // remove() changes the string in place, so it works on a copy. It makes one pass and
            // does not look again at what moves together: escape, escape, `[m`, `[m` leaves escape
            // and `[m`, and the hand-written scan must leave the same.
            QString expected = text;
            expected.remove(expression);
            QCOMPARE(Text::removeControlSequences(text), expected);
        }
    }

    // Three trims of different width are compared on each text: blanks, all whitespace with line
    // breaks, and the field's spaces and tabs.
    void trims_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("blanksTrimmed");
        QTest::addColumn<QString>("whitespaceTrimmed");
        QTest::addColumn<bool>("blankField");
        QTest::addColumn<QString>("fieldTrimmed");

        QTest::newRow("spaces and tabs") << u" \ta b\t "_s << u"a b"_s << u"a b"_s << false << u"a b"_s;
        // These are blanks of other kinds than space and tab. Two of the trims remove them, while
        // the field keeps them.
        QTest::newRow("space separators") << u"\u00A0\u3000\u2009x\u202F"_s << u"x"_s << u"x"_s << false
                                          << u"\u00A0\u3000\u2009x\u202F"_s;
        // The outermost characters are line breaks, which stop the trimming of blanks at once, so
        // the spaces behind them stay as well.
        QTest::newRow("line breaks stay for blanks") << u"\n x \r\n"_s << u"\n x \r\n"_s << u"x"_s << false
                                                     << u"\n x \r\n"_s;
        QTest::newRow("other line breaks") << u"\u2028\u0085\u000Bx\u2029\u000C"_s
                                           << u"\u2028\u0085\u000Bx\u2029\u000C"_s << u"x"_s << false
                                           << u"\u2028\u0085\u000Bx\u2029\u000C"_s;
        QTest::newRow("zero width space is no blank") << u"\u200Bx\u200B"_s << u"\u200Bx\u200B"_s
                                                      << u"\u200Bx\u200B"_s << false << u"\u200Bx\u200B"_s;
        QTest::newRow("only blanks") << u" \t "_s << QString() << QString() << true << QString();
        QTest::newRow("empty") << QString() << QString() << QString() << true << QString();
        // A field of only these is not blank: they are not spaces or tabs, and they stay.
        QTest::newRow("only a line break") << u" \n "_s << u"\n"_s << QString() << false << u"\n"_s;
        // The trims disagree here: nothing is left after trimming blanks, yet the field is not
        // blank, because it counts only spaces and tabs.
        QTest::newRow("only a no-break space") << u"\u00A0"_s << QString() << QString() << false << u"\u00A0"_s;
        QTest::newRow("spaces around a no-break space") << u" \u00A0\t"_s << QString() << QString() << false
                                                        << u"\u00A0"_s;
        // The emoji is a surrogate pair, and trimming from either side must not take or split one
        // of its halves.
        QTest::newRow("astral kept") << u" \U0001F600 "_s << u"\U0001F600"_s << u"\U0001F600"_s << false
                                     << u"\U0001F600"_s;
    }

    void trims()
    {
        QFETCH(QString, text);
        QFETCH(QString, blanksTrimmed);
        QFETCH(QString, whitespaceTrimmed);
        QFETCH(bool, blankField);
        QFETCH(QString, fieldTrimmed);
        QCOMPARE(Text::trimBlanks(text), blanksTrimmed);
        QCOMPARE(Text::trimWhitespace(text), whitespaceTrimmed);
        QCOMPARE(Text::isBlankField(text), blankField);
        QCOMPARE(Text::trimField(text), fieldTrimmed);
        // What a field offers its action for is never trimmed to nothing.
        QCOMPARE(Text::trimField(text).isEmpty(), blankField);
    }

    // The two classes are independent: a character can be in both, in one or in neither.
    void characterClasses_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("number");
        QTest::addColumn<bool>("alphabetic");

        QTest::newRow("digit") << u"7"_s << true << false;
        QTest::newRow("arabic-indic digit") << u"\u0663"_s << true << false;
        QTest::newRow("superscript two") << u"\u00B2"_s << true << false;
        QTest::newRow("vulgar half") << u"\u00BD"_s << true << false;
        // A letter-like numeral is in both classes. The same holds for the Chinese numerals below,
        // but not for U+65E5, which is an ideograph without a numeric value.
        QTest::newRow("roman twelve") << u"\u216B"_s << true << true;
        QTest::newRow("cjk one") << u"\u4E00"_s << true << true;
        QTest::newRow("cjk ten thousand") << u"\u4E07"_s << true << true;
        // This digit lies outside the basic plane, so its two surrogates have to be read as one
        // code point before it can be classified.
        QTest::newRow("math bold one") << u"\U0001D7CF"_s << true << false;
        // The marks behind the digit do not change its class, just as the accent two rows down
        // leaves the `e` a letter.
        QTest::newRow("digit with keycap") << u"1\uFE0F\u20E3"_s << true << false;
        QTest::newRow("latin letter") << u"a"_s << false << true;
        QTest::newRow("e acute decomposed") << u"e\u0301"_s << false << true;
        QTest::newRow("sharp s") << u"\u00DF"_s << false << true;
        QTest::newRow("cjk sun") << u"\u65E5"_s << false << true;
        QTest::newRow("hyphen") << u"-"_s << false << false;
        QTest::newRow("underscore") << u"_"_s << false << false;
        QTest::newRow("emoji") << u"\U0001F600"_s << false << false;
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
