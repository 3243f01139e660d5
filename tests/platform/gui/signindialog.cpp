/*
 * Tests the dialog shown while a sign-in waits for the browser: its buttons and keys, the warning
 * that another program handles the application's link scheme, and its look in both appearances.
 * The warning is tested first as plain text from SignInDialog::handlerWarning, then through a
 * dialog that asks the desktop about a scheme registered with xdg-mime. The screenshots fill in
 * the warning by hand, so they do not depend on what the desktop answers.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RecordingLauncher.h"
#include "Screenshots.h"
#include "platform/gui/SignInDialog.h"
#include "shared/theme/AppearanceMode.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The %20 matters: QUrl's ordinary display form would turn it into a space, so the comparisons
// with toEncoded() show that the address is passed on in its encoded form.
const QUrl signInLink(u"https://quillmere.app/api/auth/oauth2/authorize?scope=openid%20profile&state=abc"_s);

} // namespace

class SignInDialogTest : public QObject {
    Q_OBJECT

    QPushButton* button(SignInDialog& dialog, const QString& name)
    {
        // Gives null for an unknown name, and the callers use the result unchecked, so the names
        // must match the object names set in the dialog.
        return dialog.findChild<QPushButton*>(name);
    }

private slots:
    // Copy Link and Open Again act on the waiting sign-in's address; Cancel and Escape
    // reject the dialog, which is what ends the sign-in.
    void buttons()
    {
        RecordingLauncher launcher;
        QWidget window;
        window.show();
        SignInDialog dialog(signInLink, u"test-quillmere-scheme"_s, u"quillmere.desktop"_s, &window);
        dialog.show();
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);
        QCOMPARE(dialog.findChild<QLabel*>(u"message"_s)->text(), u"Finish signing in in your browser."_s);

        // Cleared before each copy, so that the text found afterwards can only come from the press
        // under test.
        QGuiApplication::clipboard()->clear();
        button(dialog, u"copyLink"_s)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(signInLink.toEncoded()));

        button(dialog, u"openAgain"_s)->click();
        QCOMPARE(launcher.launches.size(), 1);
        QCOMPARE(launcher.launches.first().program, u"xdg-open"_s);
        QCOMPARE(launcher.launches.first().arguments, QStringList{QString::fromLatin1(signInLink.toEncoded())});

        // Return presses the focused button, not the default one.
        QGuiApplication::clipboard()->clear();
        dialog.activateWindow();
        button(dialog, u"copyLink"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button(dialog, u"copyLink"_s), Qt::Key_Return);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(signInLink.toEncoded()));
        // Still the one launch from the click above, so Return did not press Open Again.
        QCOMPARE(launcher.launches.size(), 1);

        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QCOMPARE(button(dialog, u"cancel"_s)->text(), u"Cancel"_s);
        button(dialog, u"cancel"_s)->click();
        QCOMPARE(rejected.count(), 1);
        // Cancel has closed the dialog, so it is shown again to receive Escape. The spy keeps
        // counting, hence two rejections below.
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(rejected.count(), 2);
    }

    void handlerWarning_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<bool>("warns");
        QTest::newRow("no handler known") << QString() << false;
        QTest::newRow("this application") << u"quillmere.desktop"_s << false;
        QTest::newRow("another application") << u"other-app.desktop"_s << true;
    }
    void handlerWarning()
    {
        QFETCH(QString, handler);
        QFETCH(bool, warns);
        const QString warning = SignInDialog::handlerWarning(handler, u"quillmere.desktop"_s);
        QCOMPARE(!warning.isEmpty(), warns);
        // The text must also name the other program, so that the user can tell which one takes the
        // links.
        if (warns)
            QVERIFY(warning.startsWith(u"Your browser can't return to Quillmere"_s) && warning.contains(handler));
    }

    // The desktop's own answer: another program registered for the scheme shows the warning.
    void asksTheDesktop_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<bool>("warns");
        QTest::newRow("this application") << u"quillmere.desktop"_s << false;
        QTest::newRow("another application") << u"other-app.desktop"_s << true;
    }
    void asksTheDesktop()
    {
        QFETCH(QString, handler);
        QFETCH(bool, warns);
        // Without the tool there is no way to register a handler here, so the test is skipped
        // rather than failed.
        if (QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty())
            QSKIP("xdg-utils is not installed");
        const QString scheme = u"test-quillmere-scheme"_s;
        const QString apps = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/applications"_s;
        QVERIFY(QDir().mkpath(apps));
        // The desktop entry goes into the user's data folder under the handler's own name, because
        // xdg-mime refers to handlers by file name.
        QFile entry(apps + u'/' + handler);
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // The command is "true", which does nothing with the address should the entry ever be
        // launched.
        entry.write("[Desktop Entry]\nType=Application\nName=Test\nExec=true %u\nMimeType=x-scheme-handler/"
                    + scheme.toLatin1() + ";\n");
        // Closed so that the whole entry is on disk before xdg-mime runs.
        entry.close();
        QProcess set;
        // Makes this row's handler the default for the scheme, replacing the one the row before it
        // set.
        set.start(u"xdg-mime"_s, {u"default"_s, handler, u"x-scheme-handler/"_s + scheme});
        QVERIFY(set.waitForFinished(EventWait::defaultTimeoutMs));
        QCOMPARE(set.exitCode(), 0);

        SignInDialog dialog(signInLink, scheme, u"quillmere.desktop"_s);
        dialog.show();
        auto* warning = dialog.findChild<QLabel*>(u"handlerWarning"_s);
        if (warns) {
            // The desktop's answer may come after the dialog is shown, so the warning is waited
            // for.
            QTRY_VERIFY_WITH_TIMEOUT(!warning->isHidden(), EventWait::defaultTimeoutMs);
            QCOMPARE(warning->text(), SignInDialog::handlerWarning(handler, u"quillmere.desktop"_s));
            // The handler's name comes from outside the application; as plain text it cannot be
            // taken for markup.
            QCOMPARE(warning->textFormat(), Qt::PlainText);
        } else {
            // A warning that stays away gives nothing to wait for, so a late answer gets a fixed
            // second to arrive before the check.
            QTest::qWait(1000);
            QVERIFY(warning->isHidden());
        }
    }

    // In both appearances, with the warning shown.
    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        // Applied before the dialog is built, so that its widgets are created under the chosen
        // appearance.
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        // The tests here register no handler for this scheme, unlike the one used in
        // asksTheDesktop.
        SignInDialog dialog(signInLink, u"test-quillmere-scheme-unset"_s, u"quillmere.desktop"_s);
        auto* warning = dialog.findChild<QLabel*>(u"handlerWarning"_s);
        warning->setText(SignInDialog::handlerWarning(u"firefox.desktop"_s, u"quillmere.desktop"_s));
        warning->show();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(150);
        // Writes sign-in-dark.png or sign-in-light.png. The test checks that the picture could be
        // saved, not what it shows.
        QVERIFY(dialog.grab().save(screenshotFolder() + u"/sign-in-"_s + (dark ? u"dark.png"_s : u"light.png"_s)));
    }
};

QM_TEST(SignInDialogTest)
#include "signindialog.moc"
