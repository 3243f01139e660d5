#include "TestRegistry.h"

#include "shared/components/AlertBox.h"
#include "shared/components/SheetDialog.h"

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
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Rejected));
        QCOMPARE(action.size(), 0);
    }

    void returnActsOnlyWhileEnabled_data()
    {
        QTest::addColumn<bool>("focusOnCancel");
        QTest::newRow("from a field") << false;
        QTest::newRow("with Cancel focused") << true;
    }
    void returnActsOnlyWhileEnabled()
    {
        QFETCH(bool, focusOnCancel);
        SheetDialog* sheet = presented();
        auto* field = new QLineEdit(sheet);
        sheet->body()->addWidget(field);
        QWidget* focus = focusOnCancel ? static_cast<QWidget*>(sheet->cancelButton()) : field;
        focus->setFocus();
        QSignalSpy action(sheet, &SheetDialog::actionRequested);
        QSignalSpy finished(sheet, &QDialog::finished);

        sheet->setActionEnabled(false);
        QTest::keyClick(focus, Qt::Key_Return);
        QCOMPARE(action.size(), 0);
        QVERIFY(sheet->isVisible());

        sheet->setActionEnabled(true);
        QTest::keyClick(focus, Qt::Key_Return);
        QCOMPARE(action.size(), 1);
        // The owner closes the sheet once its work is done; closing twice is harmless.
        QVERIFY(sheet->isVisible());
        sheet->dismiss();
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Accepted));
        sheet->dismiss();
        QCOMPARE(finished.size(), 1);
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
        const int before = sheet->height();
        QVERIFY(before > 2 * SheetDialog::kPadding);

        text->setText(QString(u"A sentence long enough to wrap over several lines of the sheet. "_s).repeated(8));
        QTRY_VERIFY(sheet->height() > before + 3 * text->fontMetrics().height());
        QCOMPARE(sheet->width(), 420);
        // The whole closing row is inside the sheet.
        QVERIFY(sheet->actionButton()->geometry().bottom() < sheet->height());

        text->setText(u"Short."_s);
        QTRY_COMPARE(sheet->height(), before);
    }

    void alertOverASheetSitsOnTheSheet()
    {
        auto* inside = new QWidget(m_window.get());
        {
            AlertBox alone(inside, u"Quillmere"_s, u"Nothing open."_s, {u"OK"_s});
            QCOMPARE(alone.parentWidget(), m_window.get());
        }
        SheetDialog* sheet = presented();
        QTRY_COMPARE(QApplication::activeModalWidget(), sheet);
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
