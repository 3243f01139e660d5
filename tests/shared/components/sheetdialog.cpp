/*
 * Presents a window-modal sheet over a shown parent window and checks how keys and focus act on
 * it, how it resizes, and which window an alert opened over it belongs to. A helper builds and
 * presents the sheet; the tests then add rows to its body, send keys to a chosen widget and count
 * the resulting signals with spies. Sheets are not deleted by the tests but left to the parent
 * window, which is destroyed after each one.
 */
#include "TestRegistry.h"

#include "shared/components/AlertBox.h"
#include "shared/components/SheetDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class SheetDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

    // Returns while the sheet is still open, so callers add their rows to a sheet already on
    // screen.
    SheetDialog* presented(int width = 420)
    {
        auto* sheet = new SheetDialog(m_window.get(), width, u"Commit"_s, u"Commit & Push"_s);
        sheet->present();
        return sheet;
    }

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void escapeCancelsWithoutTheAction()
    {
        SheetDialog* sheet = presented();
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QSignalSpy action(sheet, &SheetDialog::actionRequested);
        auto* field = new QLineEdit(sheet);
        sheet->body()->addWidget(field);
        field->setFocus();
        // The key goes to the field and not to the sheet, so this also covers Escape passing
        // through a focused line edit.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Rejected));
        QCOMPARE(action.size(), 0);
    }

    void returnActsOnlyWhileEnabled()
    {
        SheetDialog* sheet = presented();
        auto* field = new QLineEdit(sheet);
        sheet->body()->addWidget(field);
        field->setFocus();
        QSignalSpy action(sheet, &SheetDialog::actionRequested);
        // Watches both dismiss() calls below; a count of 1 at the end shows that the second one
        // emitted nothing.
        QSignalSpy finished(sheet, &QDialog::finished);

        sheet->setActionEnabled(false);
        // With the action disabled, Return must neither request it nor close the sheet.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(action.size(), 0);
        QVERIFY(sheet->isVisible());

        sheet->setActionEnabled(true);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(action.size(), 1);
        // The owner closes the sheet once its work is done; closing twice is harmless.
        QVERIFY(sheet->isVisible());
        sheet->dismiss();
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Accepted));
        sheet->dismiss();
        QCOMPARE(finished.size(), 1);
    }

    // Return presses whichever button has the focus, a sheet's own buttons too, even those
    // that are never the default; a check box is a choice in the form, and Return there
    // still reaches the action.
    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("focus");
        // Whether actionRequested is emitted. It is separate from closing, because the action
        // leaves the sheet open for its owner to dismiss.
        QTest::addColumn<bool>("acts");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("ownPressed");
        QTest::newRow("Cancel") << u"cancel"_s << false << true << false;
        QTest::newRow("a button of the sheet") << u"own"_s << false << false << true;
        QTest::newRow("a check box") << u"check"_s << true << false << false;
        QTest::newRow("the action") << u"action"_s << true << false << false;
    }
    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, focus);
        QFETCH(bool, acts);
        QFETCH(bool, closes);
        QFETCH(bool, ownPressed);
        SheetDialog* sheet = presented();
        auto* own = new QPushButton(u"Choose…"_s, sheet);
        // Push buttons in a dialog are auto-default, which lets a focused one take Return by
        // itself. Turning that off makes the row depend on the sheet's own handling of the key.
        own->setAutoDefault(false);
        auto* check = new QCheckBox(u"Also push"_s, sheet);
        sheet->body()->addWidget(own);
        sheet->body()->addWidget(check);
        // Rows added to an open sheet show a turn of the event loop later.
        QTRY_VERIFY(own->isVisible() && check->isVisible());
        QSignalSpy action(sheet, &SheetDialog::actionRequested);
        QSignalSpy pressed(own, &QPushButton::clicked);
        // The casts give the branches one common type, as pointers to a push button and to a check
        // box do not convert to each other.
        QWidget* target = focus == u"cancel"_s  ? static_cast<QWidget*>(sheet->cancelButton())
                          : focus == u"own"_s   ? static_cast<QWidget*>(own)
                          : focus == u"check"_s ? static_cast<QWidget*>(check)
                                                : static_cast<QWidget*>(sheet->actionButton());
        sheet->activateWindow();
        // The application reports a focus widget only while one of its windows is active, so
        // activation has to come before the focus check.
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(action.size(), acts ? 1 : 0);
        QCOMPARE(pressed.size(), ownPressed ? 1 : 0);
        // Return on the check box must reach the action without ticking the box.
        QCOMPARE(check->isChecked(), false);
        QCOMPARE(sheet->isVisible(), !closes);
        if (closes)
            QCOMPARE(sheet->result(), int(QDialog::Rejected));
    }

    void widthStaysAsContentGrows()
    {
        SheetDialog* sheet = presented(420);
        auto* text = new QLabel(u"Short."_s, sheet);
        text->setWordWrap(true);
        sheet->body()->addWidget(text);
        // The new row shows once the event loop has run; the sheet grows to hold it.
        QTRY_VERIFY(text->isVisible() && text->height() >= text->heightForWidth(text->width())
                    && sheet->actionButton()->geometry().bottom() < sheet->height());
        QCOMPARE(sheet->width(), 420);
        // Taken only once the first row is laid out; an earlier height would spoil both the growth
        // check and the final comparison.
        const int before = sheet->height();
        QVERIFY(before > 2 * SheetDialog::kPadding);

        text->setText(QString(u"A sentence long enough to wrap over several lines of the sheet. "_s).repeated(8));
        // Growth must exceed three text lines: with a font height of 16, more than 48 pixels.
        QTRY_VERIFY(sheet->height() > before + 3 * text->fontMetrics().height());
        QCOMPARE(sheet->width(), 420);
        // The whole closing row is inside the sheet.
        QVERIFY(sheet->actionButton()->geometry().bottom() < sheet->height());

        text->setText(u"Short."_s);
        // The sheet must also shrink back to exactly its earlier height once the text is short
        // again.
        QTRY_COMPARE(sheet->height(), before);
    }

    void alertOverASheetSitsOnTheSheet()
    {
        // A plain child widget, not a window. It anchors both alerts, so only the open sheet can
        // account for their different parents.
        auto* inside = new QWidget(m_window.get());
        {
            AlertBox alone(inside, u"Quillmere"_s, u"Nothing open."_s, {u"OK"_s});
            QCOMPARE(alone.parentWidget(), m_window.get());
        }
        SheetDialog* sheet = presented();
        // The alert is built only after Qt reports the sheet as the active modal widget.
        QTRY_COMPARE(QApplication::activeModalWidget(), sheet);
        // It is on the stack although the sheet is its parent: it is destroyed when the test
        // returns, before cleanup() destroys the window, so it is not deleted twice.
        AlertBox alert(inside, u"Quillmere"_s, u"Over the sheet."_s, {u"OK"_s});
        QCOMPARE(alert.parentWidget(), sheet);

        // A modal window of another window does not capture the alert.
        QWidget other;
        other.show();
        AlertBox elsewhere(&other, u"Quillmere"_s, QString(), {u"OK"_s});
        QCOMPARE(elsewhere.parentWidget(), &other);
    }
};

QM_TEST(SheetDialogTest)
#include "sheetdialog.moc"
