#include "TestRegistry.h"

#include "shared/components/AfterFirstPaint.h"
#include "shared/components/CentredLabel.h"
#include "shared/components/ElidedLabel.h"
#include "shared/components/ErrorCard.h"
#include "shared/components/MaxWidthBox.h"
#include "shared/components/Spinner.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/ControlColors.h"

#include <QFontInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QTest>

using namespace Qt::StringLiterals;

class ComponentsTest : public QObject {
    Q_OBJECT
private slots:
    // Work put off until the first frame runs once that frame is out, never before it,
    // never again, and not at all for a widget gone unpainted.
    void afterFirstPaint()
    {
        QWidget widget;
        widget.resize(200, 100);
        int runs = 0;
        AfterFirstPaint::run(&widget, [&] { ++runs; });
        QTest::qWait(20);
        QCOMPARE(runs, 0);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTRY_COMPARE(runs, 1);
        widget.repaint();
        QTest::qWait(20);
        QCOMPARE(runs, 1);

        int gone = 0;
        {
            QWidget unpainted;
            AfterFirstPaint::run(&unpainted, [&] { ++gone; });
        }
        QTest::qWait(20);
        QCOMPARE(gone, 0);
    }

    // A view's first work follows its window's first frame while something waits for that
    // frame, behind that work; otherwise it runs a turn later, shown or not.
    void followWindow()
    {
        QStringList order;
        QWidget window;
        window.resize(200, 100);
        auto* view = new QWidget(&window);
        AfterFirstPaint::run(&window, [&] { order << u"window's own"_s; });
        AfterFirstPaint::followWindow(view, [&] { order << u"view's"_s; });
        QTest::qWait(20);
        QVERIFY(order.isEmpty());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, (QStringList{u"window's own"_s, u"view's"_s}));

        // That frame is out: a view made now needs no paint.
        QWidget later;
        int runs = 0;
        AfterFirstPaint::followWindow(&later, [&] { ++runs; });
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
        QTest::qWait(20);
        QCOMPARE(runs, 1);

        // Gone before its window's frame, or before the next turn: nothing runs.
        int gone = 0;
        {
            QWidget awaited;
            AfterFirstPaint::run(&awaited, [] {});
            auto* child = new QWidget(&awaited);
            AfterFirstPaint::followWindow(child, [&] { ++gone; });
            QTest::qWait(20);
            delete child;
            awaited.show();
            QVERIFY(QTest::qWaitForWindowExposed(&awaited));
            QTest::qWait(20);
            QWidget unshown;
            AfterFirstPaint::followWindow(&unshown, [&] { ++gone; });
        }
        QTest::qWait(20);
        QCOMPARE(gone, 0);
    }

    void spinnerSizes_data()
    {
        QTest::addColumn<Spinner::Size>("size");
        QTest::addColumn<int>("side");
        QTest::newRow("mini") << Spinner::Size::mini << 10;
        QTest::newRow("small") << Spinner::Size::small << 16;
        QTest::newRow("regular") << Spinner::Size::regular << 32;
    }
    void spinnerSizes()
    {
        QFETCH(Spinner::Size, size);
        QFETCH(int, side);
        Spinner spinner(size);
        QCOMPARE(spinner.sizeHint(), QSize(side, side));
        spinner.resize(spinner.sizeHint());
        // Something is drawn, and only inside the box.
        const QImage img = spinner.grab().toImage();
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                inked += img.pixelColor(x, y).alpha() > 60;
        QVERIFY(inked > side);
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
    }

    void spinnerTurnsOnlyWhileVisible()
    {
        QWidget host;
        auto* spinner = new Spinner(Spinner::Size::small, &host);
        QVERIFY(!spinner->isAnimating());
        host.show();
        QVERIFY(spinner->isAnimating());
        const int first = spinner->step();
        QTRY_VERIFY(spinner->step() != first);
        // Hidden with its window, or on its own.
        host.hide();
        QVERIFY(!spinner->isAnimating());
        host.show();
        QVERIFY(spinner->isAnimating());
        spinner->hide();
        QVERIFY(!spinner->isAnimating());
    }

    void elision_data()
    {
        QTest::addColumn<Qt::TextElideMode>("mode");
        QTest::addColumn<bool>("keepsHead");
        QTest::addColumn<bool>("keepsTail");
        QTest::newRow("end") << Qt::ElideRight << true << false;
        QTest::newRow("middle") << Qt::ElideMiddle << true << true;
        QTest::newRow("head") << Qt::ElideLeft << false << true;
    }
    void elision()
    {
        QFETCH(Qt::TextElideMode, mode);
        QFETCH(bool, keepsHead);
        QFETCH(bool, keepsTail);
        const QString path = u"src/features/welcome/really/quite/deep/folder/AgentCard.cpp"_s;
        ElidedLabel label(path, mode);
        label.resize(label.sizeHint());
        QCOMPARE(label.displayedText(), path);
        QVERIFY(!label.isElided());

        label.resize(label.sizeHint().width() / 2, label.sizeHint().height());
        const QString shown = label.displayedText();
        QVERIFY(label.isElided());
        QVERIFY2(shown.contains(u'…'), qPrintable(shown));
        QVERIFY(label.fontMetrics().horizontalAdvance(shown) <= label.width());
        QCOMPARE(shown.startsWith(u"src/"_s), keepsHead);
        QCOMPARE(shown.endsWith(u".cpp"_s), keepsTail);
        // The layout may squeeze it to almost nothing.
        QVERIFY(label.minimumSizeHint().width() < label.width());
    }

    // The measure and the cut follow a new text and a new font, inherited ones included.
    void elisionFollowsTextAndFont()
    {
        QWidget parent;
        auto* label = new ElidedLabel(u"short"_s, Qt::ElideRight, &parent);
        const int shortWidth = label->sizeHint().width();
        label->resize(label->sizeHint());
        QCOMPARE(label->displayedText(), u"short"_s);

        label->setText(u"a good deal longer"_s);
        QVERIFY(label->sizeHint().width() > shortWidth);
        QVERIFY(label->isElided());
        label->resize(label->sizeHint());
        QVERIFY(!label->isElided());

        const int before = label->sizeHint().width();
        QFont larger = parent.font();
        larger.setPointSizeF(larger.pointSizeF() * 2);
        parent.setFont(larger);
        QVERIFY(label->sizeHint().width() > before);
        QVERIFY(label->isElided());
    }

    // A path gives up its folders first, then the middle of its file's stem, and keeps the
    // extension to the last; the width is what the kept part needs, plus a little.
    void pathElision_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("room"); // as wide as this text
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        QTest::newRow("fits") << u"src/app.ts"_s << u"src/app.ts"_s << u"src/app.ts"_s << u"src/app.ts"_s;
        QTest::newRow("folders go first") << u"src/components/deep/Header.jsx"_s << u"src/…/Header.jsx"_s << u"s"_s
                                          << u"/Header.jsx"_s;
        QTest::newRow("then the name's middle") << u"docs/installation-guide.md"_s << u"install….md"_s
                                                << u"install"_s << u"….md"_s;
        QTest::newRow("no folder") << u"index.html"_s << u"in….html"_s << u"i"_s << u".html"_s;
        QTest::newRow("dot file is all name") << u"config/.gitignore-global"_s << u".git…al"_s << u"."_s << u"l"_s;
        QTest::newRow("no extension") << u"Makefile.d/Dockerfile-long"_s << u"Doc…ng"_s << u"D"_s << u"g"_s;
    }
    void pathElision()
    {
        QFETCH(QString, path);
        QFETCH(QString, room);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        ElidedLabel label(path, Qt::ElideMiddle);
        label.setElidesAsPath(true);
        const QFontMetrics fm = label.fontMetrics();
        label.resize(fm.horizontalAdvance(room) + 2, label.sizeHint().height());
        const QString shown = label.displayedText();
        QVERIFY2(shown.startsWith(head) && shown.endsWith(tail), qPrintable(shown));
        QVERIFY2(fm.horizontalAdvance(shown) <= label.width(), qPrintable(shown));
        QCOMPARE(label.isElided(), shown != path);
        // Squeezed by a layout, it keeps a short file name whole, and else a letter, "…"
        // and the extension.
        label.resize(label.minimumSizeHint());
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
        const QString squeezed = label.displayedText();
        const qsizetype dot = name.lastIndexOf(u'.');
        if (name.size() <= 16)
            QVERIFY2(squeezed.endsWith(name), qPrintable(squeezed));
        else if (dot > 0)
            QVERIFY2(squeezed.startsWith(name.left(1)) && squeezed.endsWith(name.mid(dot)), qPrintable(squeezed));
    }

    void elidedLabelShowsMarkupAndBreaksAsText()
    {
        ElidedLabel label(u"<b>fix</b>\nsecond line"_s);
        label.resize(label.sizeHint());
        QCOMPARE(label.displayedText(), u"<b>fix</b> second line"_s);
        QCOMPARE(label.sizeHint().height(), label.fontMetrics().height());
    }

    // Up to its maximum a wrapped text takes the width it is given; beyond, it stays at the
    // maximum, centred; its height is always what its width needs.
    void maxWidthBoxCapsAndCentres_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("expected");
        QTest::newRow("wide") << 900 << 300;
        QTest::newRow("narrow") << 200 << 200;
    }
    void maxWidthBoxCapsAndCentres()
    {
        QFETCH(int, width);
        QFETCH(int, expected);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(QString(u"Several words that wrap onto more lines when narrow. "_s).repeated(4));
        text->setWordWrap(true);
        auto* box = new MaxWidthBox(text, 300);
        layout->addWidget(box);
        layout->addStretch(1);
        host.resize(width, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(text->width(), expected);
        QCOMPARE(text->x(), (width - expected) / 2);
        QCOMPARE(text->height(), text->heightForWidth(expected));
        // Its least height is not that of one word per line.
        QVERIFY(box->minimumSizeHint().height() < text->heightForWidth(30));
    }

    // A centred label's kept heights follow whatever changes its wrapping, inherited fonts
    // included: each change gives the height a fresh label with the same settings has.
    void centredLabelHeightsFollowChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("text") << 0;
        QTest::newRow("own font") << 1;
        QTest::newRow("inherited font") << 2;
        QTest::newRow("margin") << 3;
        QTest::newRow("no wrap") << 4;
    }
    void centredLabelHeightsFollowChanges()
    {
        QFETCH(int, change);
        const QString text = QString(u"Words that wrap onto more lines when narrow. "_s).repeated(3);
        QWidget parent;
        QLabel* label = centredLabel(text, parent.font(), &parent);
        label->setFont(QFont()); // inherits from here on
        const int before = label->heightForWidth(120);
        QCOMPARE(label->heightForWidth(120), before);
        QFont larger = parent.font();
        larger.setPointSizeF(larger.pointSizeF() * 2);
        switch (change) {
        case 0: label->setText(u"Short"_s); break;
        case 1: label->setFont(larger); break;
        case 2: parent.setFont(larger); break;
        case 3: label->setMargin(20); break;
        case 4: label->setWordWrap(false); break;
        }
        QLabel fresh(label->text());
        fresh.setFont(label->font());
        fresh.setTextFormat(label->textFormat());
        fresh.setWordWrap(label->wordWrap());
        fresh.setAlignment(label->alignment());
        fresh.setMargin(label->margin());
        QCOMPARE(label->heightForWidth(120), fresh.heightForWidth(120));
        QVERIFY(label->heightForWidth(120) != before);
    }

    // Sizes are the design's logical pixels, never typographic points.
    void textStylesAreInPixels_data()
    {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("weight");
        QTest::newRow("body") << TextStyle::body << 13 << int(QFont::Normal);
        QTest::newRow("callout") << TextStyle::callout << 12 << int(QFont::Normal);
        QTest::newRow("caption") << TextStyle::caption << 10 << int(QFont::Normal);
        QTest::newRow("headline") << TextStyle::headline << 13 << int(QFont::DemiBold);
        QTest::newRow("title 3") << TextStyle::title3 << 15 << int(QFont::Normal);
    }
    void textStylesAreInPixels()
    {
        QFETCH(TextStyle, style);
        QFETCH(int, pixels);
        QFETCH(int, weight);
        const QFont font = TextStyles::font(style);
        QCOMPARE(QFontInfo(font).pixelSize(), pixels);
        QCOMPARE(int(font.weight()), weight);
        QCOMPARE(QFontInfo(TextStyles::font(style, QFont::Bold)).pixelSize(), pixels);
    }

    // A failure card reads at 4.5:1 on its own wash in both appearances, shows what it is
    // given as plain text, and is gone once cleared.
    void errorCard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void errorCard()
    {
        QFETCH(bool, dark);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* card = new ErrorCard(&window);
        layout->addWidget(card);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!card->isVisible());
        card->setError(u"Couldn't search the project."_s, u"<b>Search</b> is down."_s);
        QVERIFY(card->isVisible());
        QCOMPARE(card->textLabel()->text(), u"<b>Search</b> is down."_s);
        QCOMPARE(card->textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(card->headingLabel()->font().weight(), QFont::DemiBold);
        QVERIFY2(ControlColors::contrast(card->textColor(), card->fillColor()) >= 4.5,
                 qPrintable(card->textColor().name() + u" on "_s + card->fillColor().name()));
        QCOMPARE(card->textLabel()->palette().color(QPalette::WindowText), card->textColor());
        // The program's words are as large as the rest of the window's text.
        QCOMPARE(card->textLabel()->font().pixelSize(), TextStyles::font(TextStyle::body).pixelSize());
        QCOMPARE(card->headingLabel()->font().pixelSize(), TextStyles::font(TextStyle::body).pixelSize());

        // Commands of our own messages show as code, never as backticks; git's `old' quotes
        // and markup stay text.
        card->setError(u"Couldn't read the pull request."_s,
                       u"Install it with `sudo apt install gh`, then run `gh auth login`."_s);
        QCOMPARE(card->textLabel()->textFormat(), Qt::RichText);
        QVERIFY(!card->textLabel()->text().contains(u'`'));
        QVERIFY(card->textLabel()->text().contains(u"<code"_s));
        QCOMPARE(card->text(), u"Install it with `sudo apt install gh`, then run `gh auth login`."_s);
        card->setError(u"Couldn't commit."_s, u"fatal: `a' and `<b>'"_s);
        QCOMPARE(card->textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(card->textLabel()->text(), u"fatal: `a' and `<b>'"_s);

        card->clear();
        QVERIFY(!card->isVisible());
        QCOMPARE(card->text(), QString());
    }
};

QM_TEST(ComponentsTest)
#include "smallviews.moc"
