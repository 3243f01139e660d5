/*
 * Runs AlertBox over a shown 800x600 parent window and checks the index a click or key press
 * gives, the plain-text labels, the button colours and the sizing. Two small coroutines play the
 * caller: each awaits an answer, stores it through a pointer and then raises a flag. The test can
 * therefore press buttons while the coroutine is suspended, and poll the flag afterwards. The
 * parent window is made afresh before each test or data row and dropped after it, and one row
 * drops it early to see what a waiting caller receives.
 */
#include "TestRegistry.h"

#include "shared/components/AlertBox.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/Theme.h"

#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A QCoro task starts at once and runs to its first suspension, so the box is already up when this
// returns. Both pointers are written after the wait, so their targets must outlive it. The flag is
// set last: once it is true, the answer is in place.
QCoro::Task<void> answerInto(AlertBox* box, std::optional<int>* out, bool* done)
{
    *out = co_await box->answer();
    *done = true;
}

QCoro::Task<void> askInto(QWidget* anchor, std::optional<int>* out, bool* done)
{
    // A named local lives in the coroutine frame, so the list stays valid for the whole wait.
    const QStringList buttons{u"OK"_s};
    *out = co_await AlertBox::ask(anchor, u"Quillmere"_s, u"Couldn't clone."_s, buttons);
    *done = true;
}

} // namespace

class AlertBoxTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
        // If this fails, Qt Test skips the test function, so no test works on an unexposed window.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Resetting an empty pointer does nothing, which the row that already destroyed the window
    // relies on.
    void cleanup() { m_window.reset(); }

    // The wait does not block: the caller gets control back while the box is up, and the
    // answer arrives once a button closes it.
    void answerIsTheButtonsIndex_data()
    {
        // Holds either a button's label, meaning a click, or one of the words the test turns into
        // key presses or destruction.
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("first button") << u"Revert"_s << std::optional<int>(0);
        QTest::newRow("second button") << u"Cancel"_s << std::optional<int>(1);
        QTest::newRow("escape presses Cancel") << u"escape"_s << std::optional<int>(1);
        // Button 0 is marked destructive, so the default moves to button 1 and a bare Return
        // answers 1.
        QTest::newRow("return presses the safe one") << u"return"_s << std::optional<int>(1);
        QTest::newRow("return presses the focused one") << u"tab, return"_s << std::optional<int>(0);
        // No button was pressed, so the expected answer is an empty optional and not an index.
        QTest::newRow("window goes away") << u"destroy"_s << std::optional<int>();
    }
    void answerIsTheButtonsIndex()
    {
        QFETCH(QString, how);
        QFETCH(std::optional<int>, expected);
        // On the heap because the "destroy" row lets the parent window delete it.
        auto* box = new AlertBox(m_window.get(), u"Revert to before this message?"_s, u"Files go back."_s,
                                 {u"Revert"_s, u"Cancel"_s});
        box->setDestructive(0);
        // 42 is neither a button index nor empty, so a match proves the coroutine wrote the
        // answer, even where an empty one is expected.
        std::optional<int> answer = 42;
        bool done = false;
        auto task = answerInto(box, &answer, &done);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->defaultButton(), box->buttonAt(1));
        QVERIFY(!done);

        if (how == u"escape"_s)
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == u"return"_s)
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == u"tab, return"_s) {
            // Ten Tabs at most, so a focus chain that misses button 0 ends in the failed
            // comparison below and not in an endless loop. Keys go to the focused child, or to the
            // box while nothing has focus.
            for (int i = 0; i < 10 && box->focusWidget() != box->buttonAt(0); ++i)
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Tab);
            QCOMPARE(box->focusWidget(), box->buttonAt(0));
            QTest::keyClick(box->focusWidget(), Qt::Key_Return);
        }
        else if (how == u"destroy"_s)
            m_window.reset();
        else
            (how == u"Revert"_s ? box->buttonAt(0) : box->buttonAt(1))->click();
        // Spins the event loop, since the coroutine may resume only after the click or key press
        // has returned.
        QTRY_VERIFY(done);
        QCOMPARE(answer, expected);
        // In the "destroy" row the box went with its window, and deleting it here would free it
        // twice.
        if (m_window)
            delete box;
    }

    void textIsShownAsItIs()
    {
        const QString markup = u"<b>main</b> & <a href=\"x\">link</a>"_s;
        AlertBox box(m_window.get(), markup, u"<i>detail</i>"_s, {u"OK"_s});
        box.show();
        QStringList shown;
        for (QLabel* label : box.findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            // QLabel's default format guesses from the text and would render these tags, so plain
            // text has to be set explicitly.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            shown << label->text();
        }
        QVERIFY2(shown.contains(markup) && shown.contains(u"<i>detail</i>"_s), qPrintable(shown.join(u'|')));
        // A later message replaces the text and stays plain.
        box.setMessage(u"<b>next</b>"_s);
        for (QLabel* label : box.findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // The heading stands out from the message; a question that destroys something draws
    // its safe button as the default (filled) and the destructive one in red, while any
    // other question keeps its first button as the default.
    void headingAndDefaultButtonLook()
    {
        AlertBox plain(m_window.get(), u"Merge?"_s, u"Squash."_s, {u"Merge"_s, u"Cancel"_s});
        QCOMPARE(plain.defaultButton(), plain.buttonAt(0));

        AlertBox box(m_window.get(), u"Delete project?"_s, u"It cannot be undone."_s, {u"Delete"_s, u"Cancel"_s});
        box.setDestructive(0);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // These are the object names QMessageBox gives its main and informative text labels; the
        // lookup depends on them.
        auto* heading = box.findChild<QLabel*>(u"qt_msgbox_label"_s);
        auto* message = box.findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
        QVERIFY(heading && message);
        QVERIFY(heading->font().weight() >= QFont::DemiBold);
        QVERIFY(message->font().weight() < QFont::DemiBold);

        QCOMPARE(box.defaultButton(), box.buttonAt(1));
        const QColor fill = ControlColors::accentFill(Theme::accent.resolve(&box));
        const QImage safe = box.buttonAt(1)->grab().toImage();
        // Samples 4 pixels in from the left edge at half height, beside the centred label, so the
        // colour read is the fill and not the text.
        QCOMPARE(safe.pixelColor(4, safe.height() / 2).rgb(), fill.rgb());
        // The destructive button is not filled, and its label is red.
        const QImage destructive = box.buttonAt(0)->grab().toImage();
        QVERIFY(destructive.pixelColor(4, destructive.height() / 2).rgb() != fill.rgb());
        const QColor red = Theme::removed.resolve(&box);
        int reddish = 0;
        for (int x = 0; x < destructive.width(); ++x) {
            for (int y = 0; y < destructive.height(); ++y) {
                const QColor c = destructive.pixelColor(x, y);
                // Adds 1 for a pixel whose three channel differences sum to less than 60. Against
                // a red of (200, 60, 60), a pixel of (190, 70, 75) is 10 + 10 + 15 = 35 away and
                // counts. The tolerance admits glyph edges blended with the background.
                reddish += qAbs(c.red() - red.red()) + qAbs(c.green() - red.green()) + qAbs(c.blue() - red.blue()) < 60;
            }
        }
        QVERIFY2(reddish > 10, qPrintable(QString::number(reddish)));
    }

    // A box is as wide as its text on one line, within its bounds: a sentence reads on one
    // line under a whole title, a long paragraph wraps at the widest, a short word keeps the
    // title whole.
    void sizesToItsText_data()
    {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("message");
        // 0 means no message label is looked up, 1 means a single line, and anything higher is
        // checked only as two lines or more.
        QTest::addColumn<int>("messageLines");
        QTest::newRow("service sentence") << u"Quillmere"_s << u"The service could not do write_file right now."_s << 1;
        QTest::newRow("short") << u"Quillmere"_s << u"Saved."_s << 1;
        QTest::newRow("heading only") << u"Discard unsaved changes?"_s << QString() << 0;
        QTest::newRow("paragraph")
            << u"Quillmere"_s
            << u"Quillmere builds the project on Vercel and publishes it to its production URL, replacing the "
               u"deployment that visitors see now; the previous one stays in the list of deployments."_s
            << 3;
    }
    void sizesToItsText()
    {
        QFETCH(QString, heading);
        QFETCH(QString, message);
        QFETCH(int, messageLines);
        auto* box = new AlertBox(m_window.get(), heading, message, {u"OK"_s});
        box->open();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        // The window title stays the same even in the row whose heading is a question.
        QCOMPARE(box->windowTitle(), u"Quillmere"_s);
        auto* title = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
        QVERIFY(title);
        QVERIFY(title->width() >= AlertBox::kMinTextWidth);
        QVERIFY(box->width() >= QFontMetrics(box->font()).horizontalAdvance(box->windowTitle()) + 120);
        if (messageLines > 0) {
            auto* text = box->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
            QVERIFY(text);
            QVERIFY2(text->width() >= AlertBox::kMinTextWidth, qPrintable(QString::number(text->width())));
            QVERIFY(text->width() <= AlertBox::kMaxTextWidth + 40);
            const int lineHeight = QFontMetrics(text->font()).lineSpacing();
            // Compares with two line heights, not one, to leave room for padding: at a spacing of
            // 16, a height of 31 still passes as one line and 32 counts as wrapped.
            if (messageLines == 1)
                QVERIFY2(text->height() < 2 * lineHeight, qPrintable(QString::number(text->height())));
            else
                QVERIFY(text->height() >= 2 * lineHeight);
        }
        delete box;
    }

    void askDeletesItsBox()
    {
        std::optional<int> answer;
        bool done = false;
        auto task = askInto(m_window.get(), &answer, &done);
        // ask() makes the box itself, so the test has to find it among the window's children.
        AlertBox* box = m_window->findChild<AlertBox*>();
        QVERIFY(box);
        QPointer<AlertBox> watch(box);
        box->buttonAt(0)->click();
        QTRY_VERIFY(done);
        QCOMPARE(answer, std::optional<int>(0));
        // QPointer turns null when the box is deleted. Deletion may come after the answer, hence
        // the second wait.
        QTRY_VERIFY(!watch);
    }
};

QM_TEST(AlertBoxTest)
#include "alertbox.moc"
