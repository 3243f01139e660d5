#include "TestRegistry.h"

#include "WorkspaceFixture.h"

#include "features/chat/ChatView.h"
#include "features/commands/AppBus.h"
#include "features/inspector/InspectorView.h"
#include "features/palette/CommandPalette.h"
#include "features/sheets/CloneSheet.h"
#include "features/window/MainWindow.h"
#include "features/window/PaletteOverlay.h"
#include "features/window/Sidebar.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString describe(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u" \""_s + widget->objectName() + u'"';
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        name += u" '"_s + label->text().left(40) + u'\'';
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        name += u" '"_s + button->text().left(40) + u'\'';
    for (const QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        name += u" < "_s + QString::fromLatin1(up->metaObject()->className());
    return name;
}

bool managedBy(const QLayout* layout, const QWidget* widget)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (managedBy(item->layout(), widget))
            return true;
    }
    return false;
}

// Content that scrolls is cut by its viewport on purpose, a splitter parks a folded pane
// outside itself, and its one-pixel handles are its own business.
bool cutOnPurpose(const QWidget* widget)
{
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent ? parent->parentWidget() : nullptr);
            area && area->viewport() == parent)
            return true;
        if (qobject_cast<const QSplitterHandle*>(w)
            || (qobject_cast<const QSplitter*>(parent) && !parent->rect().intersects(w->geometry())))
            return true;
    }
    return false;
}

int effectiveMinimumWidth(const QWidget* widget)
{
    if (widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
        return 0;
    return widget->minimumWidth() > 0 ? widget->minimumWidth() : widget->minimumSizeHint().width();
}

// What a person would see as broken in a laid-out window: a child that reaches past its
// parent, two siblings of one layout on top of each other, a widget squeezed below its own
// minimum, and a single-line label whose text is wider than the label and not elided.
QStringList faults(QWidget* root)
{
    QStringList found;
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->isWindow() || cutOnPurpose(widget))
            continue;
        QWidget* parent = widget->parentWidget();
        if (!parent->rect().contains(widget->geometry()))
            found << u"outside its parent: "_s + describe(widget);
        if (managedBy(parent->layout(), widget)) {
            if (widget->width() < effectiveMinimumWidth(widget))
                found << u"squeezed to %1 of %2: "_s.arg(widget->width()).arg(effectiveMinimumWidth(widget))
                             + describe(widget);
            for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other != widget && other->isVisible() && other < widget && managedBy(parent->layout(), other)
                    && widget->geometry().intersects(other->geometry()))
                    found << u"overlaps "_s + describe(other) + u": "_s + describe(widget);
            }
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const QString text = label->text();
            if (label->wordWrap() || text.isEmpty() || label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                continue;
            int widest = 0;
            for (const QString& line : text.split(u'\n'))
                widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
            if (widest > label->contentsRect().width() && !text.contains(u'…'))
                found << u"text %1 wide in %2: "_s.arg(widest).arg(label->contentsRect().width()) + describe(widget);
        }
    }
    return found;
}

double luminance(QColor c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of the widget makes against its background colour.
double strongestContrast(QWidget* widget, QColor background)
{
    const QImage image = widget->grab().toImage();
    double best = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), background));
    }
    return best;
}

// The field's left edge at mid height, and the sheet's own fill just beside it.
std::pair<QColor, QColor> edgeAndFill(QWidget* sheet, QLineEdit* field)
{
    const QImage image = sheet->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QPoint edge = field->mapTo(sheet, QPoint(0, field->height() / 2));
    auto at = [&](QPoint p) { return image.pixelColor(int(p.x() * ratio), int(p.y() * ratio)); };
    // The most distinct of the edge's first two pixels: a 1 px border may fall on either.
    QColor border = at(edge);
    const QColor inner = at(edge + QPoint(1, 0));
    const QColor fill = at(edge - QPoint(4, 0));
    if (contrast(inner, fill) > contrast(border, fill))
        border = inner;
    return {border, fill};
}

void settle()
{
    QTest::qWait(150);
    QCoreApplication::processEvents();
}

} // namespace

// The main window with a workspace at its minimum size and at a roomy one: nothing cut,
// squeezed or clipped on any inspector tab; and a live switch of the appearance reaching
// the window, an open sheet and the palette.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GitFixture::configureHome(); }
    void cleanup() { AppearanceMode(AppearanceMode::dark).apply(); }

    void holdsAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("minimum dark") << QSize(1, 1) << true;
        QTest::newRow("minimum light") << QSize(1, 1) << false;
        QTest::newRow("1440x900 dark") << QSize(1440, 900) << true;
    }
    void holdsAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        GitFixture::write(s.workspace.path + u"/notes.md"_s, "one\ntwo\nthree\n");
        AppStore store;
        store.setDiffStat(s.workspace.id, {10, 3});
        ChatItem ask;
        ask.text = u"Make the login redirect keep the page the user came from."_s;
        ChatItem answer;
        answer.kind = ChatItem::Kind::assistant;
        answer.text = u"Done: the redirect now carries `next` and the handler returns there."_s;
        store.setTranscript(s.workspace.id, QList<ChatItem>{ask, answer});

        MainWindow window(store);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        store.select(s.workspace.id);
        QTRY_VERIFY(qobject_cast<WorkspaceView*>(window.detail()));
        auto* view = qobject_cast<WorkspaceView*>(window.detail());
        settle();

        const bool minimum = size.width() < MainWindow::kMinimumSize.width();
        if (minimum) {
            // The window keeps its own minimum with a workspace shown: the inspector steps aside.
            QCOMPARE(window.centralWidget()->width(), MainWindow::kMinimumSize.width());
            QCOMPARE(window.minimumSize().height(), MainWindow::kMinimumSize.height());
            QVERIFY(!view->inspectorOnScreen());
            QVERIFY(view->showChanges());
            QVERIFY2(faults(&window).isEmpty(), qPrintable(faults(&window).join(u'\n')));
            // Asked for, it comes back and the sidebar folds to make room.
            view->workspaceToolbar()->inspectorAction()->trigger();
            settle();
            QCOMPARE(window.centralWidget()->width(), MainWindow::kMinimumSize.width());
            QVERIFY(view->inspectorOnScreen());
            QCOMPARE(window.splitter()->sizes().value(0), 0);
            // Closed, the inspector gives the room back; the sidebar's command folds and
            // brings it back by hand.
            view->workspaceToolbar()->inspectorAction()->trigger();
            settle();
            QVERIFY(!view->inspectorOnScreen());
            QCOMPARE(window.splitter()->sizes().value(0), MainWindow::kSidebarIdeal);
            AppBus::shared().postToggleSidebar();
            QCOMPARE(window.splitter()->sizes().value(0), 0);
            AppBus::shared().postToggleSidebar();
            QCOMPARE(window.splitter()->sizes().value(0), MainWindow::kSidebarIdeal);
            view->workspaceToolbar()->inspectorAction()->trigger();
            settle();
            QCOMPARE(window.splitter()->sizes().value(0), 0);
            // Folded only for want of room: a roomy window has it back beside the inspector.
            window.resize(1440, 900);
            settle();
            QCOMPARE(window.splitter()->sizes().value(0), MainWindow::kSidebarIdeal);
            QVERIFY(view->inspectorOnScreen());
            QVERIFY2(faults(&window).isEmpty(), qPrintable(faults(&window).join(u'\n')));
        }
        QVERIFY(view->inspectorOnScreen());
        for (InspectorTab tab : allCases<InspectorTab>()) {
            view->inspector()->setTab(tab);
            settle();
            const QStringList found = faults(&window);
            QVERIFY2(found.isEmpty(), qPrintable(rawValue(tab) + u":\n"_s + found.join(u'\n')));
        }
    }

    // Dark, light and dark again with the window, a sheet and the palette open: the
    // sidebar's footer label stays readable and the sheet's field keeps a visible edge, in
    // the colours a sheet made fresh in that appearance has.
    void followsALiveSwitch()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        AppStore store;
        MainWindow window(store);
        window.resize(1200, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.togglePalette();
        QVERIFY(window.paletteOverlay());
        window.showCloneSheet();
        auto* sheet = window.findChild<CloneSheet*>();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));

        for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            settle();
            const QString name = mode == AppearanceMode::dark ? u"dark"_s : u"light"_s;
            QToolButton* footer = window.sidebar()->addRepositoryButton();
            const double label = strongestContrast(footer, Theme::sidebar.resolve(footer));
            QVERIFY2(label >= 4.5, qPrintable(name + u": the footer label reaches %1:1"_s.arg(label)));

            sheet->addressField()->clearFocus();
            settle();
            const auto [border, fill] = edgeAndFill(sheet, sheet->addressField());
            QVERIFY2(contrast(border, fill) >= 1.3,
                     qPrintable(name + u": the field's edge %1 on %2"_s.arg(border.name(), fill.name())));
            QPointer<CloneSheet> fresh = new CloneSheet(store, &window);
            fresh->present();
            QVERIFY(QTest::qWaitForWindowExposed(fresh));
            fresh->resize(sheet->size());
            // Unfocused, as the first sheet's field is: no focus ring in the way.
            fresh->addressField()->clearFocus();
            settle();
            const auto [freshBorder, freshFill] = edgeAndFill(fresh, fresh->addressField());
            QCOMPARE(border.name(), freshBorder.name());
            QCOMPARE(fill.name(), freshFill.name());
            fresh->close();
            QTRY_VERIFY(!fresh);

            // The palette's search field takes the appearance's text colour.
            QLineEdit* search = window.paletteOverlay()->palette()->searchField();
            QCOMPARE(search->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
        }
        sheet->close();
    }
};

QM_TEST(LayoutTest)
#include "layout.moc"
