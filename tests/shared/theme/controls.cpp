/*
 * Draws buttons, fields, tool buttons and segmented controls under the application's theme and
 * checks them by the pixels they leave, with colour helpers checked directly. Tests that draw
 * themed controls usually apply a mode, build and show a window, wait until it is exposed, then
 * grab an image and compare it with colours from Theme and ControlColors. The application's mode
 * is shared state, so it is set at the start of a test that depends on it. The gallery makes no
 * colour checks; it writes pictures to a folder named by an environment variable.
 */
#include "TestRegistry.h"

#include "shared/components/SegmentedControl.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/ButtonKind.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The bounding box of the pixels in `rect` that differ clearly from `background`.
QRect inkBox(const QImage& image, const QRect& rect, const QColor& background)
{
    // Starts as a null rectangle, which the union below replaces with the first pixel found. If no
    // pixel differs enough it stays invalid, and callers can test for that.
    QRect box;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up, so faint antialiasing is left out. On a
            // ground of (6, 10, 20), a pixel of (30, 34, 44) differs by 72 and is skipped, while
            // (40, 44, 54) differs by 102 and counts.
            if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                    + qAbs(c.blue() - background.blue()) > 90)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

// Sample points are given in widget coordinates but read from grabbed images, so the two agree at
// a device pixel ratio of 1.
class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    // The mode belongs to the application and outlives the windows of a test, so it is put back to
    // dark for whatever runs next in this process.
    void cleanupTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }

    // White text must read on the fill whatever accent the desktop gives: a light accent
    // is darkened in its own hue, a dark one is kept as it is.
    void accentFillKeepsWhiteTextReadable_data()
    {
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<bool>("kept");
        // By the WCAG formula white on this blue is about 3.65:1, short of 4.5, so the fill has to
        // be darker than the accent.
        QTest::newRow("dark blue") << QColor(0x0A, 0x84, 0xFF) << false;
        QTest::newRow("light blue") << QColor(0x00, 0x7A, 0xFF) << false;
        QTest::newRow("yellow") << QColor(0xFF, 0xD6, 0x0A) << false;
        QTest::newRow("white") << QColor(Qt::white) << false;
        // White on this blue is about 6.7:1, so there is no reason to change it and the fill must
        // equal the accent.
        QTest::newRow("already dark") << QColor(0x1D, 0x4E, 0xD8) << true;
    }
    void accentFillKeepsWhiteTextReadable()
    {
        QFETCH(QColor, accent);
        QFETCH(bool, kept);
        const QColor fill = ControlColors::accentFill(accent);
        QVERIFY2(ControlColors::contrast(fill, Qt::white) >= 4.5, qPrintable(fill.name()));
        // White has no hue to preserve, so for that row the contrast check above is enough. For
        // the others two degrees of drift are allowed, since rounding to 8-bit channels shifts the
        // hue slightly.
        if (kept)
            QCOMPARE(fill.rgb(), accent.rgb());
        else if (accent.saturation() > 0)
            QVERIFY(qAbs(fill.hslHue() - accent.hslHue()) <= 2);
    }

    // Drawn, in both appearances: a prominent button is the accent fill under white text
    // at 4.5:1 or more; a plain one is not filled with the accent; a line edit's border
    // stands out from the window behind it, and focus draws the accent ring.
    void buttonsAndFieldsInBothAppearances_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void buttonsAndFieldsInBothAppearances()
    {
        QFETCH(bool, dark);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* prominent = new QPushButton(u"Merge Pull Request"_s);
        prominent->setFont(Fonts::ui(11));
        setButtonKind(prominent, ButtonKind::prominent);
        auto* plain = new QPushButton(u"Cancel"_s);
        auto* field = new QLineEdit(u"feature/login"_s);
        auto* other = new QLineEdit;
        // The list's type is spelled out because the pointers are of different classes, and a
        // plain braced list would not compile here.
        for (QWidget* w : std::initializer_list<QWidget*>{prominent, plain, field, other})
            column->addWidget(w);
        window.resize(320, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus goes to the second field, so that the first shows its resting border and the
        // second its ring in the same picture.
        other->setFocus();

        const ColorScheme scheme = Appearance::shared().scheme();
        const QColor accentFill = ControlColors::accentFill(Theme::accent.resolve(scheme));
        const QImage button = prominent->grab().toImage();
        // Three pixels in at half height lies between the border and the label, where the fill
        // shows alone.
        QCOMPARE(button.pixelColor(3, button.height() / 2).rgb(), accentFill.rgb());
        QVERIFY(ControlColors::contrast(accentFill, Qt::white) >= 4.5);
        // The label is white (its brightest pixel), so it reads at the fill's contrast.
        int brightest = 0;
        // Searches the whole picture for its brightest grey. Antialiasing can leave thin strokes
        // short of pure white, so anything above 240 of 255 passes.
        for (int x = 0; x < button.width(); ++x)
            for (int y = 0; y < button.height(); ++y)
                brightest = std::max(brightest, qGray(button.pixel(x, y)));
        QVERIFY2(brightest > 240, qPrintable(QString::number(brightest)));
        const QImage plainShot = plain->grab().toImage();
        QVERIFY(plainShot.pixelColor(3, plainShot.height() / 2).rgb() != accentFill.rgb());
        // Text never touches the border: the label's ink keeps clear of both ends.
        const QRect ink = inkBox(button, button.rect().adjusted(2, 2, -2, -2), accentFill);
        // Both sides count free columns: in a button 140 wide with ink ending at column 130, 139 -
        // 130 leaves 9. If no ink was found, left() is 0 and the check fails too.
        QVERIFY(ink.left() >= 8 && button.width() - 1 - ink.right() >= 8);

        const QColor canvas = Theme::canvas.resolve(scheme);
        // The window is grabbed as a whole so that the border can be compared with the canvas
        // behind it. The fields are direct children of the window, so their geometry can be used
        // as image coordinates.
        const QImage shot = window.grab().toImage();
        const QRect edit = field->geometry();
        // Half height keeps the sample away from the corners, where a rounded border would be
        // blended with the canvas.
        const QColor edge = shot.pixelColor(edit.left(), edit.center().y());
        QVERIFY2(ControlColors::contrast(edge, canvas) >= 1.5,
                 qPrintable(edge.name() + u" on "_s + canvas.name()));
        const QRect focused = other->geometry();
        const QColor ring = shot.pixelColor(focused.left() + 1, focused.center().y());
        const QColor accent = Theme::accent.resolve(scheme);
        // The ring may be blended with what lies under it, so it has to be near the accent, not
        // equal. Against (10, 132, 255), a ring of (20, 125, 235) differs by 10 + 7 + 20 = 37 and
        // passes.
        QVERIFY2(qAbs(ring.red() - accent.red()) + qAbs(ring.green() - accent.green()) + qAbs(ring.blue() - accent.blue()) < 60,
                 qPrintable(ring.name()));
    }

    // A panel forced into one appearance draws its controls in it, whatever the
    // application's appearance is.
    void forcedAppearanceWins()
    {
        // The application is light, so any dark fill found below must come from the forced panel.
        AppearanceMode(AppearanceMode::light).apply();
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* panel = new QWidget;
        auto* inner = new QVBoxLayout(panel);
        auto* field = new QLineEdit;
        auto* button = new QPushButton(u"Cancel"_s);
        inner->addWidget(field);
        inner->addWidget(button);
        column->addWidget(panel);
        // Forced after the field and button are in place, so the scheme has to reach children that
        // already exist.
        Appearance::force(panel, ColorScheme::dark);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage fieldShot = field->grab().toImage();
        // The field is empty, so its centre shows the bare fill with no text in the way.
        QCOMPARE(fieldShot.pixelColor(fieldShot.width() / 2, fieldShot.height() / 2).rgb(),
                 ControlColors::fieldFill(ColorScheme::dark).rgb());
        const QImage buttonShot = button->grab().toImage();
        // Sampled near the left end at half height, clear of the centred label.
        QCOMPARE(buttonShot.pixelColor(4, buttonShot.height() / 2).rgb(),
                 ControlColors::buttonFill(ColorScheme::dark).rgb());
    }

    // The chevron of a tool button whose menu opens on press sits right after its title,
    // on the title's middle line, not below the baseline in the corner.
    void menuChevronFollowsTheTitle()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* button = new QToolButton;
        button->setText(u"Open In"_s);
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        // setMenu() does not take ownership, so the button is made the menu's parent and deletes
        // it.
        button->setMenu(new QMenu(button));
        row->addWidget(button);
        row->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = button->grab().toImage();
        const QColor canvas = Theme::canvas.resolve(ColorScheme::dark);
        // Works out where the title ends if it is centred in the button: with a width of 80 and a
        // title of 50, that is 15 + 50 = 65. The search for the chevron starts there, so the
        // title's own ink stays out of the box.
        const int textRight = (button->width() - QFontMetrics(button->font()).horizontalAdvance(button->text())) / 2
            + QFontMetrics(button->font()).horizontalAdvance(button->text());
        // An auto-raised button at rest has no fill of its own, so the canvas colour serves as the
        // background.
        const QRect chevron = inkBox(image, QRect(textRight, 0, image.width() - textRight, image.height()), canvas);
        QVERIFY(chevron.isValid());
        QVERIFY2(chevron.right() < image.width() - 2, "the chevron fits inside the button");
        // The button's middle line stands in for the title's, with three pixels of slack for
        // rounding and the chevron's own shape.
        QVERIFY2(qAbs(chevron.center().y() - image.height() / 2) <= 3,
                 qPrintable(u"chevron at y %1 of %2"_s.arg(chevron.center().y()).arg(image.height())));
    }

    // Clicking chooses; the chosen segment stays chosen when clicked again, and choosing in
    // code does not report a choice.
    void segmentedControlChooses()
    {
        SegmentedControl control;
        for (const QString& title : {u"Branch"_s, u"Pull Request"_s, u"Issue"_s})
            control.addSegment(title);
        QList<int> chosen;
        connect(&control, &SegmentedControl::chosen, this, [&](int i) { chosen.append(i); });
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        // The first segment is current from the start, without a click.
        QCOMPARE(control.current(), 0);
        control.segment(2)->click();
        control.segment(2)->click();
        QCOMPARE(control.current(), 2);
        QVERIFY(control.segment(2)->isChecked() && !control.segment(0)->isChecked());
        control.setCurrent(1);
        // One entry covers both rules: the second click on segment 2 added nothing, and neither
        // did setCurrent(1).
        QCOMPARE(chosen, QList<int>{2});
        QVERIFY(control.segment(1)->isChecked() && !control.segment(2)->isChecked());
    }

    // Every stock control in both appearances, for a person to look at when
    // QUILLMERE_SCREENSHOTS is set.
    void gallery()
    {
        const QString out = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        if (out.isEmpty())
            QSKIP("QUILLMERE_SCREENSHOTS is not set");
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            // The window lives for one pass of the loop and deletes its child controls at the end,
            // so the light pass builds fresh ones after its mode is applied.
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(20, 20, 20, 20);
            column->setSpacing(12);
            auto* buttons = new QHBoxLayout;
            auto* prominent = new QPushButton(u"Send to Agent"_s);
            setButtonKind(prominent, ButtonKind::prominent);
            auto* small = new QPushButton(u"Fix with Agent"_s);
            small->setFont(Fonts::ui(11));
            setButtonKind(small, ButtonKind::prominent);
            auto* destructive = new QPushButton(u"Delete Project…"_s);
            setButtonKind(destructive, ButtonKind::destructive);
            auto* disabled = new QPushButton(u"Merge Pull Request"_s);
            setButtonKind(disabled, ButtonKind::prominent);
            // A disabled prominent button stands beside the enabled ones, so the two states can be
            // compared in one picture.
            disabled->setEnabled(false);
            for (QPushButton* b : {prominent, small, new QPushButton(u"Cancel"_s), destructive, disabled})
                buttons->addWidget(b);
            buttons->addStretch(1);
            column->addLayout(buttons);

            auto* tools = new QHBoxLayout;
            for (const QString& title : {u"Open In"_s, u"More"_s, u"1 comment"_s}) {
                auto* tool = new QToolButton;
                tool->setText(title);
                tool->setAutoRaise(true);
                tool->setPopupMode(QToolButton::InstantPopup);
                // The tool button becomes the menu's parent and deletes it, as setMenu() leaves
                // ownership with the caller.
                tool->setMenu(new QMenu(tool));
                tools->addWidget(tool);
            }
            auto* segments = new SegmentedControl;
            for (const QString& title : {u"Branch"_s, u"Pull Request"_s, u"Issue"_s})
                segments->addSegment(title);
            tools->addWidget(segments);
            tools->addStretch(1);
            column->addLayout(tools);

            auto* fields = new QHBoxLayout;
            auto* line = new QLineEdit;
            line->setPlaceholderText(u"Leave empty for a generated name"_s);
            auto* focused = new QLineEdit(u"https://github.com/owner/repo"_s);
            auto* combo = new QComboBox;
            combo->addItems({u"Claude"_s, u"Codex"_s});
            auto* spin = new QSpinBox;
            fields->addWidget(line);
            fields->addWidget(focused);
            fields->addWidget(combo);
            fields->addWidget(spin);
            column->addLayout(fields);
            auto* checks = new QHBoxLayout;
            auto* on = new QCheckBox(u"Secret"_s);
            on->setChecked(true);
            checks->addWidget(on);
            checks->addWidget(new QCheckBox(u"Viewed"_s));
            checks->addStretch(1);
            column->addLayout(checks);
            auto* text = new QPlainTextEdit(u"Commit message"_s);
            text->setFixedHeight(70);
            column->addWidget(text);

            window.resize(760, 320);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Focus is given once the window is exposed, and the short wait lets pending events
            // and repaints run before the picture is taken.
            focused->setFocus();
            QTest::qWait(50);
            // Saving does not create the folder, so a path that does not exist fails the test
            // here. The mode's raw value is part of the name, as in controls-dark.png, which keeps
            // the second pass from overwriting the first.
            QVERIFY(window.grab().save(QDir(out).filePath(u"controls-"_s + mode.rawValue() + u".png"_s)));

            QMenu menu;
            menu.addAction(u"Open in Terminal"_s);
            QAction* current = menu.addAction(u"Open in Files"_s);
            menu.addAction(u"Copy Path"_s)->setEnabled(false);
            menu.addSeparator();
            QAction* check = menu.addAction(u"Show Archived"_s);
            check->setCheckable(true);
            check->setChecked(true);
            menu.addAction(u"Discard All Changes…"_s);
            // popup() returns at once, where exec() would block the test until somebody closed the
            // menu.
            menu.popup(window.mapToGlobal(QPoint(20, 20)));
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            // Highlights an entry without a mouse, so the picture shows the selected state next to
            // the disabled and checked ones.
            menu.setActiveAction(current);
            QTest::qWait(50);
            QVERIFY(menu.grab().save(QDir(out).filePath(u"menu-"_s + mode.rawValue() + u".png"_s)));
            // Closed before the combo box opens its list, so that the two popups are not up
            // together.
            menu.close();

            combo->showPopup();
            // The list view sits inside a popup window of its own; grabbing that window takes in
            // the frame around the list as well.
            QWidget* popup = combo->view()->window();
            QVERIFY(QTest::qWaitForWindowExposed(popup));
            QTest::qWait(50);
            QVERIFY(popup->grab().save(QDir(out).filePath(u"combo-"_s + mode.rawValue() + u".png"_s)));
            // Hidden before the pass ends and the window that owns the combo box is destroyed.
            combo->hidePopup();
        }
    }
};

QM_TEST(ControlsTest)
#include "controls.moc"
