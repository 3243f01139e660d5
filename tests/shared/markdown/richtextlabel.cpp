/*
 * Drives RichTextLabel on its own: measuring and line breaking, selection by mouse and keyboard,
 * links, inline formats and images. Layout work is counted through the update signal of the
 * document's layout, so the tests can tell a reused layout from a new one. Mouse input is sent
 * straight to the label at points it reports for character positions, which keeps the tests free
 * of pixel values. Links end in a RecordingLauncher that is alive for the whole run and is emptied
 * before each test.
 */
#include "TestRegistry.h"

#include "RecordingLauncher.h"

#include "shared/markdown/RichTextLabel.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

class RichTextLabelTest : public QObject {
    Q_OBJECT

    // Records what the label hands to the desktop, so that no test opens a browser.
    std::unique_ptr<RecordingLauncher> launcher;

    QList<QUrl> opened() const
    {
        QList<QUrl> urls;
        // Keeps only calls of xdg-open with a single argument, so the number of URLs can be lower
        // than the number of launches.
        for (const RecordingLauncher::Launch& launch : launcher->launches)
            if (launch.program == u"xdg-open"_s && launch.arguments.size() == 1)
                urls << QUrl(launch.arguments.first());
        return urls;
    }

    static void mouse(QWidget* w, QEvent::Type type, const QPoint& p, Qt::MouseButtons buttons,
                      Qt::MouseButton button = Qt::LeftButton)
    {
        // The first button is the one that changed, the second set is what is held after the
        // event. A press has both, a move has only the held one and a release has only the changed
        // one.
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    static void drag(RichTextLabel* label, int from, int to)
    {
        // Both points are taken before the press, from character positions, so the drag means the
        // same text whatever the font.
        const QPoint a = label->pointForPosition(from);
        const QPoint b = label->pointForPosition(to);
        mouse(label, QEvent::MouseButtonPress, a, Qt::LeftButton);
        mouse(label, QEvent::MouseMove, (a + b) / 2, Qt::LeftButton, Qt::NoButton);
        mouse(label, QEvent::MouseMove, b, Qt::LeftButton, Qt::NoButton);
        mouse(label, QEvent::MouseButtonRelease, b, Qt::NoButton);
    }

    static void click(RichTextLabel* label, const QPoint& p)
    {
        mouse(label, QEvent::MouseButtonPress, p, Qt::LeftButton);
        mouse(label, QEvent::MouseButtonRelease, p, Qt::NoButton);
    }

private slots:
    void initTestCase() { launcher = std::make_unique<RecordingLauncher>(); }

    void cleanupTestCase() { launcher.reset(); }

    // Runs before each data row as well, so a launch from one link target cannot count for the
    // next.
    void init() { launcher->launches.clear(); }

    void textIsNeverInterpretedAsMarkup()
    {
        RichTextLabel label;
        label.setPlainText(u"<b>bold?</b> &amp; <img src=x>"_s);
        QCOMPARE(label.toPlainText(), u"<b>bold?</b> &amp; <img src=x>"_s);
    }

    void wrapsToItsWidth()
    {
        RichTextLabel label;
        label.setContentsMargins(3, 4, 5, 6);
        label.setPlainText(u"word "_s.repeated(60));
        QVERIFY(label.hasHeightForWidth());
        const int wide = label.heightForWidth(2000);
        const int narrow = label.heightForWidth(150);
        // The sixty words need many lines at 150 and few at 2000. The margins add the same 10
        // pixels to both heights, so a factor of three leaves plenty of room.
        QVERIFY2(narrow > 3 * wide, qPrintable(u"%1 vs %2"_s.arg(narrow).arg(wide)));
        QCOMPARE(label.heightForWidth(150), narrow); // measuring leaves the layout as it was

        // In a layout it takes the height its width needs.
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* inLayout = new RichTextLabel;
        inLayout->setPlainText(u"word "_s.repeated(60));
        column->addWidget(inLayout);
        // The stretch takes the rest of the 800 pixels; without it the label would be given the
        // spare height and the comparison would fail.
        column->addStretch();
        host.resize(200, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(inLayout->height(), inLayout->heightForWidth(inLayout->width()));
    }

    // A text is laid out when a height is first asked at a width, not for each piece added
    // while it is built, and asking again, at that width or one asked before, lays out nothing.
    void laysOutOncePerWidth()
    {
        RichTextLabel label;
        // The document layout emits this signal when it lays text out, possibly more than once per
        // pass, so below it matters only whether the count moved.
        QSignalSpy layouts(label.document()->documentLayout(), &QAbstractTextDocumentLayout::update);
        for (int i = 0; i < 20; ++i)
            label.appendInline(MarkdownParser::inlineRuns(u"some **bold** and `code` words "_s));
        // Twenty pieces were added and nothing has been laid out, as no height was asked for yet.
        QCOMPARE(layouts.count(), 0);
        const int narrow = label.heightForWidth(150);
        QVERIFY(layouts.count() > 0);
        const int wide = label.heightForWidth(600);
        QVERIFY(narrow > wide);
        // From here on only widths already measured are asked, so the count has to stand still,
        // through the size hint and the resize too.
        const qsizetype laidOut = layouts.count();
        QCOMPARE(label.heightForWidth(150), narrow);
        QCOMPARE(label.heightForWidth(600), wide);
        QCOMPARE(label.sizeHint().height(), wide);
        label.resize(600, wide);
        QCOMPARE(layouts.count(), laidOut);
        // The width it was given is the one it keeps.
        QCOMPARE(label.document()->textWidth(), 600.0);
    }

    void sharesALayoutWhereLinesBreakAlike_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("laidOutAt");
        QTest::addColumn<int>("askedAt"); // -1: its widest line's width where it was laid out
        QTest::addColumn<bool>("shared");
        // Takes several lines at 300, while the short text takes one. That difference decides
        // whether a wider label can keep its layout: wrapped lines could take in more words, a
        // single line has none to take.
        const QString wrapping = u"some **bold** and `code` words "_s.repeated(6);
        const QString shortText = u"a **short** line"_s;
        QTest::newRow("narrower than its widest line") << wrapping << int(Qt::AlignLeft) << 300 << 200 << false;
        QTest::newRow("between its widest line and the width") << wrapping << int(Qt::AlignLeft) << 300 << -1
                                                               << true;
        QTest::newRow("wider where lines wrapped") << wrapping << int(Qt::AlignLeft) << 300 << 500 << false;
        QTest::newRow("wider where nothing wrapped") << shortText << int(Qt::AlignLeft) << 300 << 900 << true;
        // The line breaks are the same at 900, but a centred line moves with the width, so the old
        // positions would be wrong.
        QTest::newRow("centred lines sit by the width") << shortText << int(Qt::AlignHCenter) << 300 << 900
                                                        << false;
    }

    // Every layout shapes the text again: a width whose lines break as they did keeps the
    // layout it has, and what it measures and draws is what a label laid out there afresh
    // measures and draws.
    void sharesALayoutWhereLinesBreakAlike()
    {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QFETCH(int, laidOutAt);
        QFETCH(int, askedAt);
        QFETCH(bool, shared);
        const auto make = [&](RichTextLabel& label) {
            QTextOption option = label.document()->defaultTextOption();
            // The alignment goes into the document's default option, which holds for paragraphs
            // that set none themselves.
            option.setAlignment(Qt::Alignment(alignment));
            label.document()->setDefaultTextOption(option);
            label.appendInline(MarkdownParser::inlineRuns(text));
        };
        const auto drawn = [](RichTextLabel& label, int width) {
            // The label gets the height it measured at this width, so the picture shows a wrong
            // height as well as wrong line breaks.
            label.resize(width, label.heightForWidth(width));
            QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            label.render(&image);
            return image;
        };
        RichTextLabel label;
        make(label);
        // Makes the layout that the later width may reuse. The returned height is not needed.
        label.heightForWidth(laidOutAt);
        // The width of the widest line is known only once the text is laid out. It is rounded up
        // so that this line still fits.
        if (askedAt < 0)
            askedAt = int(std::ceil(label.document()->idealWidth()));
        // Created after the first layout, so it records only the work caused by the second width.
        QSignalSpy layouts(label.document()->documentLayout(), &QAbstractTextDocumentLayout::update);

        // Has never been laid out at another width, so it shows what the right result is at this
        // one.
        RichTextLabel fresh;
        make(fresh);
        QCOMPARE(label.heightForWidth(askedAt), fresh.heightForWidth(askedAt));
        QCOMPARE(drawn(label, askedAt), drawn(fresh, askedAt));
        // Measuring and drawing at the new width together must cause no layout where it is shared,
        // and at least one where it is not.
        QCOMPARE(layouts.isEmpty(), shared);
    }

    // A label told the width it is about to get measures its size there, before it has a
    // geometry, and lays its text out nowhere else.
    void measuresAtTheWidthItExpects()
    {
        RichTextLabel label;
        label.setContentsMargins(4, 0, 6, 0);
        label.appendInline(MarkdownParser::inlineRuns(u"some **bold** and `code` words "_s.repeated(6)));
        QSignalSpy layouts(label.document()->documentLayout(), &QAbstractTextDocumentLayout::update);
        // The expected width includes the margins: 310 - 4 - 6 leaves 300 for the text.
        label.setExpectedWidth(310);
        const QSize hint = label.sizeHint();
        QCOMPARE(label.document()->textWidth(), 300.0);
        QVERIFY(hint.width() <= 310);
        QCOMPARE(label.heightForWidth(310), hint.height());
        label.resize(310, hint.height());
        QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
        label.render(&image);
        // The hint, the height, the resize and the drawing all used the one layout made for the
        // expected width.
        QCOMPARE(layouts.count(), 1);
    }

    void codeKeepsItsLinesWhole()
    {
        RichTextLabel label;
        label.setWrapping(false);
        label.setPlainText(u"x"_s.repeated(300) + u"\nshort"_s);
        QVERIFY(!label.hasHeightForWidth());
        const QSize hint = label.sizeHint();
        // The long line has 300 characters. Comparing with 299 leaves a character's width for
        // rounding.
        QVERIFY(hint.width() > QFontMetrics(label.font()).horizontalAdvance(u"x"_s.repeated(299)));
        label.resize(100, hint.height());
        // The label is now far narrower than its text, yet the line is not broken.
        QCOMPARE(label.document()->firstBlock().layout()->lineCount(), 1);
    }

    void lineSpacingAddsToEveryLine()
    {
        RichTextLabel plain, spaced;
        for (RichTextLabel* l : {&plain, &spaced})
            l->setPlainText(u"a\nb\nc\nd"_s);
        spaced.setLineSpacing(5);
        // Four lines have three gaps, so 3 × 5 = 15 is the least that must be added, whether or
        // not the last line gets spacing too.
        QVERIFY(spaced.heightForWidth(300) >= plain.heightForWidth(300) + 15);
    }

    void mouseSelectionAndCopy()
    {
        RichTextLabel label;
        label.setPlainText(u"alpha beta gamma\nsecond line"_s);
        label.resize(400, 100);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QSignalSpy changed(&label, &RichTextLabel::selectionChanged);
        // The b of beta is at position 6 and position 20 lies just behind the c of second, as the
        // line break takes position 16.
        drag(&label, 6, 20);
        QVERIFY(changed.count() > 0);
        // From the 'b' of beta to the 'c' of second, across the line break.
        QCOMPARE(label.selectedText(), u"beta gamma\nsec"_s);
        // Emptied first, so that text left from earlier cannot pass for the copy.
        QApplication::clipboard()->clear();
        // The keys copy even where a window's menu holds them too.
        QAction menuCopy(u"Copy"_s);
        menuCopy.setShortcut(QKeySequence::Copy);
        label.addAction(&menuCopy);
        QSignalSpy menuCopied(&menuCopy, &QAction::triggered);
        // Keys go to the widget with the focus. Qt offers it a key as a shortcut override before a
        // shortcut fires, so the label can claim the copy key and the action stays silent.
        label.setFocus();
        QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), u"beta gamma\nsec"_s);
        QCOMPARE(menuCopied.size(), 0);

        QTest::keyClick(&label, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(label.selectedText(), label.toPlainText());

        // Position 13 is inside gamma, which covers 11 to 15, and a double click selects the whole
        // word.
        mouse(&label, QEvent::MouseButtonDblClick, label.pointForPosition(13), Qt::LeftButton);
        QCOMPARE(label.selectedText(), u"gamma"_s);
    }

    void linksOpenOnlyForWebAndMail_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("opens");
        // The scheme decides: https, http and mailto are handed to the desktop, while other
        // schemes and a path without one are not.
        QTest::newRow("https") << "https://example.com/a?b=1" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("mailto") << "mailto:me@example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("ftp") << "ftp://example.com" << false;
        QTest::newRow("relative") << "docs/readme.md" << false;
    }

    void linksOpenOnlyForWebAndMail()
    {
        QFETCH(QString, target);
        QFETCH(bool, opens);
        RichTextLabel label;
        label.appendInline(MarkdownParser::inlineRuns(u"see [the link](%1) here"_s.arg(target)));
        label.resize(400, 60);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QSignalSpy activated(&label, &RichTextLabel::linkActivated);
        // The text reads "see the link here", with the link at positions 4 to 11, so 6 is on it
        // and 1 is before it.
        const QPoint onLink = label.pointForPosition(6);
        QCOMPARE(label.linkAt(onLink), target);
        QCOMPARE(label.linkAt(label.pointForPosition(1)), QString());
        click(&label, onLink);
        // The signal is emitted for every target in the table, also for those that are not opened.
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toUrl(), QUrl(target));
        // Counts all launches and not just xdg-open, so starting some other program would fail
        // here as well.
        QCOMPARE(launcher->launches.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened(), QList<QUrl>{QUrl(target)});

        // Clicking plain text opens nothing; dragging from a link selects instead.
        click(&label, label.pointForPosition(1));
        // Starts inside the link and ends at its end. The movement turns the press into a
        // selection, so the count of activations stays at one.
        drag(&label, 5, 12);
        QCOMPARE(activated.count(), 1);
        QVERIFY(label.hasSelection());
    }

    void inlineStylesBecomeFormats()
    {
        RichTextLabel label;
        label.appendInline(MarkdownParser::inlineRuns(u"*i* **b** ~~s~~ `c`"_s));
        auto formatAt = [&](int pos) {
            QTextCursor c(label.document());
            // A cursor reports the format of the character before it, hence the step of one.
            // Without their delimiters the pieces read "i b s c", at 0, 2, 4 and 6.
            c.setPosition(pos + 1);
            return c.charFormat();
        };
        QVERIFY(formatAt(0).fontItalic());
        QVERIFY(formatAt(2).fontWeight() >= QFont::Bold);
        QVERIFY(formatAt(4).fontStrikeOut());
        const QTextCharFormat code = formatAt(6);
        QCOMPARE(code.foreground().color(), Theme::accent.resolve(&label));
        QCOMPARE(code.background().color(), Theme::raised.resolve(&label));
        // Where the label's own font is already monospace the families may be equal, so a fixed
        // pitch is accepted as well.
        QVERIFY(code.font().family() != label.font().family() || QFontInfo(code.font()).fixedPitch());
    }

    void imagesSitInTheTextAndCopyAsTheirSource()
    {
        QImage image(20, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        RichTextLabel withImage, without;
        // Two spaces stand side by side where the other label has its image, so the two differ in
        // height only because of the image.
        without.setPlainText(u"a  b"_s);
        withImage.appendText(u"a "_s);
        // With 0.22 of its height below the baseline, the 40 pixel image has 8.8 below it and 31.2
        // above.
        withImage.appendImage(image, 0.22, u"x^2"_s);
        withImage.appendText(u" b"_s);
        // The line makes room for the part above the baseline.
        QVERIFY(withImage.heightForWidth(300) >= 40 * 0.78);
        QVERIFY(withImage.heightForWidth(300) > without.heightForWidth(300));
        withImage.selectAll();
        // In the selection the image gives way to the source it was added with.
        QCOMPARE(withImage.selectedText(), u"a x^2 b"_s);

        // It is drawn: red pixels appear where the image sits.
        withImage.resize(withImage.sizeHint() + QSize(0, 20));
        QImage shot(withImage.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        // The selection's highlight would tint the image and the red would no longer match.
        withImage.clearSelection();
        withImage.render(&shot);
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                red += shot.pixelColor(x, y) == QColor(Qt::red);
        // The image covers 800 pixels and 720 are enough, which allows for blended edges where it
        // does not fall on whole pixels.
        QVERIFY2(red >= 20 * 40 * 9 / 10, qPrintable(QString::number(red)));
    }
};

QM_TEST(RichTextLabelTest)
#include "richtextlabel.moc"
