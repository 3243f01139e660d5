/*
 * Clicks the radio buttons of the appearance pane and counts, with a spy on the shared
 * Appearance's changed signal, how often a mode is really applied. A click on another mode stores
 * it, applies it and repaints the open windows; a value stored from outside only moves the buttons
 * and the note. The appearance belongs to the whole process, so dark is put back after each test,
 * and the counts start from there.
 */
#include "TestRegistry.h"

#include "SettingsFixture.h"
#include "features/settings/AppearanceSettings.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Theme.h"

#include <QRadioButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class AppearanceSettingsTest : public QObject {
    Q_OBJECT

    static QRadioButton* choice(QWidget& pane, const char* raw)
    {
        // The buttons' object names are the raw values that are stored: "dark", "light" and
        // "system".
        return pane.findChild<QRadioButton*>(QString::fromLatin1(raw));
    }

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        // Lets whatever the switch to dark has posted run out before a test starts counting.
        QCoreApplication::processEvents();
    }
    void init() { forgetSettings(); }
    void cleanup() { AppearanceMode(AppearanceMode::dark).apply(); }

    void choosingApplies()
    {
        // Has no tie to the pane, so its new palette shows that the change reaches the whole
        // application.
        QWidget other;
        other.resize(100, 100);
        other.show();
        // Made before the pane, so a mode applied while the pane is built would be counted too.
        QSignalSpy applied(&Appearance::shared(), &Appearance::changed);

        AppearanceSettings pane;
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(choice(pane, "dark")->text(), u"Dark"_s);
        QCOMPARE(choice(pane, "light")->text(), u"Light"_s);
        QCOMPARE(choice(pane, "system")->text(), u"Match System"_s);
        // Nothing stored reads as Dark; showing the pane applies and stores nothing.
        QVERIFY(choice(pane, "dark")->isChecked());
        QCOMPARE(applied.size(), 0);
        QVERIFY(!UserDefaults::standard().contains(u"appearance"_s));

        // Choosing the mode in use applies nothing.
        QTest::mouseClick(choice(pane, "dark"), Qt::LeftButton, {}, QPoint(6, 6));
        QCOMPARE(applied.size(), 0);

        QTest::mouseClick(choice(pane, "light"), Qt::LeftButton, {}, QPoint(6, 6));
        QCOMPARE(applied.size(), 1);
        QCOMPARE(Appearance::shared().mode(), AppearanceMode::light);
        QCOMPARE(UserDefaults::standard().stringValue(u"appearance"_s), u"light"_s);
        // Every open window is repainted in the light theme at once.
        QCOMPARE(other.palette().color(QPalette::Window), Theme::canvas.resolve(ColorScheme::light));
        QCOMPARE(pane.window()->palette().color(QPalette::Window), Theme::canvas.resolve(ColorScheme::light));

        QTest::mouseClick(choice(pane, "light"), Qt::LeftButton, {}, QPoint(6, 6));
        // Light was already in use, so the count stays at one.
        QCOMPARE(applied.size(), 1);

        QTest::mouseClick(choice(pane, "system"), Qt::LeftButton, {}, QPoint(6, 6));
        QCOMPARE(applied.size(), 2);
        QCOMPARE(UserDefaults::standard().stringValue(u"appearance"_s), u"system"_s);
    }

    // A stored choice shows when the pane is made and when it changes, without applying.
    void showsTheStoredMode()
    {
        UserDefaults::standard().setValue(u"appearance"_s, u"system"_s);
        QSignalSpy applied(&Appearance::shared(), &Appearance::changed);
        AppearanceSettings pane;
        pane.show();
        QVERIFY(choice(pane, "system")->isChecked());
        QCOMPARE(pane.noteLabel()->text(), AppearanceSettings::note(AppearanceMode::system));
        UserDefaults::standard().setValue(u"appearance"_s, u"light"_s);
        QVERIFY(choice(pane, "light")->isChecked());
        // The footnote is about the chosen mode, not always Dark.
        QCOMPARE(pane.noteLabel()->text(), AppearanceSettings::note(AppearanceMode::light));
        // Comparing with note() alone would also pass if it gave the same text for every mode.
        QVERIFY(pane.noteLabel()->text().startsWith(u"Light"_s));
        QCOMPARE(applied.size(), 0);
    }
};

QM_TEST(AppearanceSettingsTest)
#include "appearance.moc"
