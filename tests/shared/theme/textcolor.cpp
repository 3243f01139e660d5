/*
 * Checks that a text colour set through TextColor::set is resolved again whenever the colour
 * scheme of its widget changes. The widget's palette is read before and after a change, which may
 * come from the application's mode, from a scheme forced on an ancestor or from a move to another
 * parent. The mode is shared by the whole process, so it is put back to dark around the tests.
 */
#include "TestRegistry.h"

#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

// A text colour set once stays right for the appearance its widget draws in.
class TextColorTest : public QObject {
    Q_OBJECT

private slots:
    // Needed before each test, because one before it may have ended in light.
    void init() { AppearanceMode(AppearanceMode::dark).apply(); }
    void cleanupTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }

    void followsTheSchemeItDrawsIn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the application switches") << "switch";
        QTest::newRow("an ancestor is forced light") << "force";
        QTest::newRow("moved under a light subtree") << "reparent";
    }

    void followsTheSchemeItDrawsIn()
    {
        QFETCH(QString, change);
        QWidget first, second;
        auto* label = new QLabel(&first);
        auto* button = new QToolButton(&first);
        TextColor::set(label, Theme::subtle);
        TextColor::set(button, Theme::accent);
        // A label draws its text with WindowText and a tool button with ButtonText, so the colour
        // has to land in a different role for either.
        QCOMPARE(label->palette().color(QPalette::WindowText), Theme::subtle.resolve(ColorScheme::dark));
        QCOMPARE(button->palette().color(QPalette::ButtonText), Theme::accent.resolve(ColorScheme::dark));

        if (change == u"switch"_s) {
            AppearanceMode(AppearanceMode::light).apply();
        } else if (change == u"force"_s) {
            Appearance::force(&first, ColorScheme::light);
        } else {
            // The scheme is forced before the move, so nothing but the new parent can tell the
            // widgets to change.
            Appearance::force(&second, ColorScheme::light);
            label->setParent(&second);
            button->setParent(&second);
        }
        // No events are handled in between: the palette must be right as soon as the change
        // returns.
        QCOMPARE(label->palette().color(QPalette::WindowText), Theme::subtle.resolve(ColorScheme::light));
        QCOMPARE(button->palette().color(QPalette::ButtonText), Theme::accent.resolve(ColorScheme::light));
    }

    // Views set their colours on every refresh: the latest colour is the one that follows a
    // switch, and the widget keeps one follower however often it is set.
    void settingAgainReplacesTheColour()
    {
        QLabel label;
        for (int i = 0; i < 20; ++i)
            TextColor::set(&label, i % 2 ? Theme::warning : Theme::subtle);
        TextColor::set(&label, Theme::added);
        AppearanceMode(AppearanceMode::light).apply();
        QCOMPARE(label.palette().color(QPalette::WindowText), Theme::added.resolve(ColorScheme::light));
        // Twenty-one calls were made; one follower per call would give 21 here.
        QCOMPARE(label.findChildren<AppearanceFollower*>(Qt::FindDirectChildrenOnly).size(), 1);
    }
};

QM_TEST(TextColorTest)
#include "textcolor.moc"
