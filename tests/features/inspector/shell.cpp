/*
 * Tests the InspectorView around its panels: which panel exists, what the tab buttons show, and
 * when the tab changes by itself. Most tests pass in the Panels factory, whose labels carry their
 * tab's name, so the shown panel can be told by its object name; the others use the default
 * panels. The store is the shared state: tests change a workspace's diff counts, run process or
 * run address there and read the result from the inspector. Two workspaces exist so that changes
 * to the one not shown can be seen to have no effect.
 */
#include "TestRegistry.h"

#include "StoreFixture.h"

#include "core/shell/LoginEnvironment.h"
#include "core/shell/StreamingProcess.h"
#include "features/changes/ChangesView.h"
#include "features/inspector/InspectorTabButton.h"
#include "features/inspector/InspectorView.h"
#include "features/pullrequest/PullRequestPanel.h"
#include "features/workspace/WorkspaceView.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreFixture;

namespace {

// Panels that say which tab they belong to and count how often they are made.
struct Panels {
    // One entry for each panel made, in order, so a tab visited twice is listed twice if its panel
    // was built anew.
    QList<InspectorTab> made;
    InspectorView::PanelFactory factory()
    {
        // The factory captures this, so a Panels object must outlive the inspector that uses it;
        // the tests declare it first.
        return [this](InspectorTab tab, InspectorView&) -> QWidget* {
            made.append(tab);
            auto* label = new QLabel(rawValue(tab));
            label->setObjectName(rawValue(tab));
            return label;
        };
    }
};

// An empty string stands for no panel, so a comparison fails cleanly instead of following a null
// pointer.
QString shownPanel(const InspectorView& inspector)
{
    return inspector.panel() ? inspector.panel()->objectName() : QString();
}

} // namespace

class InspectorShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStore> store;
    Workspace w;
    Workspace other;

private slots:
    void init()
    {
        reset();
        // The changes view reads git: with a fixed environment, no login shell runs.
        LoginEnvironment::reset(Environment{{u"PATH"_s, u"/usr/bin:/bin"_s}});
        const Repo r = repo(u"proj"_s);
        w = workspace(r, u"lima"_s, 1);
        other = workspace(r, u"kilo"_s, 2);
        writeState({r}, {w, other});
        // Built after the state is written, so that it starts out with both workspaces.
        store = std::make_unique<AppStore>();
    }

    void onlyTheSelectedPanelExists()
    {
        Panels panels;
        InspectorView inspector(*store, w.id, InspectorTab::changes, panels.factory());
        QCOMPARE(inspector.tab(), InspectorTab::changes);
        QCOMPARE(shownPanel(inspector), u"Changes"_s);
        QSignalSpy changed(&inspector, &InspectorView::tabChanged);

        // Follows the first panel without owning it and turns null on its destruction. That may
        // come only after the switch has returned, so the check below polls.
        const QPointer<QWidget> first = inspector.panel();
        QTest::mouseClick(inspector.tabButton(InspectorTab::terminal), Qt::LeftButton);
        QCOMPARE(inspector.tab(), InspectorTab::terminal);
        QCOMPARE(shownPanel(inspector), u"Terminal"_s);
        QTRY_VERIFY(!first);
        QVERIFY(inspector.tabButton(InspectorTab::terminal)->isSelected());
        QVERIFY(!inspector.tabButton(InspectorTab::changes)->isSelected());

        // Set from outside (a menu command): shown at once; the same tab again changes nothing.
        inspector.setTab(InspectorTab::changes);
        inspector.setTab(InspectorTab::changes);
        QCOMPARE(shownPanel(inspector), u"Changes"_s);
        // Three panels for four settings of the tab: the first at construction, then Terminal,
        // then Changes again. Repeating Changes builds nothing.
        QCOMPARE(panels.made,
                 (QList<InspectorTab>{InspectorTab::changes, InspectorTab::terminal, InspectorTab::changes}));
        // The signal counts the switches only: the starting tab and the repeated one are not
        // announced, which leaves 2.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.last().first().value<InspectorTab>(), InspectorTab::changes);
        // Replaced panels may remain children until their deletion is processed, so wait until one
        // label is left.
        QTRY_COMPARE(inspector.findChildren<QLabel*>().size(), 1);
    }

    void theDefaultPanelsAreTheChangesViewThePullRequestAndPlaceholders()
    {
        InspectorView inspector(*store, w.id);
        // With neither a tab nor a factory given, the inspector opens on Changes with its own
        // panels.
        QVERIFY(qobject_cast<ChangesView*>(inspector.panel()));
        inspector.setTab(InspectorTab::pr);
        auto* pr = qobject_cast<PullRequestPanel*>(inspector.panel());
        QVERIFY(pr);
        QCOMPARE(pr->workspaceId(), w.id);
        inspector.setTab(InspectorTab::terminal);
        QVERIFY(inspector.panel());
        QVERIFY(!qobject_cast<PullRequestPanel*>(inspector.panel()));
    }

    void badgesFollowTheStore()
    {
        Panels panels;
        InspectorView inspector(*store, w.id, InspectorTab::changes, panels.factory());
        InspectorTabButton* changes = inspector.tabButton(InspectorTab::changes);
        InspectorTabButton* run = inspector.tabButton(InspectorTab::run);
        // Measured before there are counts, to show later that they widen the button.
        const int plainWidth = changes->sizeHint().width();
        QVERIFY(!changes->counts());

        // A diff of zero lines counts as no diff: {0, 0} shows nothing, while {1, 0} brings up the
        // counts.
        store->setDiffStat(w.id, {0, 0});
        QVERIFY(!changes->counts());
        store->setDiffStat(w.id, {1, 0});
        QVERIFY(changes->counts());
        QCOMPARE(changes->counts()->additions, 1);
        QVERIFY(changes->sizeHint().width() > plainWidth);
        // Had this reached the shown workspace's button, zero would have removed its counts; they
        // stay at 1.
        store->setDiffStat(other.id, {0, 0});
        QCOMPARE(changes->counts()->additions, 1);

        QVERIFY(!run->hasDot());
        // The process is constructed but not started here: the dot depends on the store holding a
        // process for the workspace, and handing it null takes the dot away.
        auto process = std::make_shared<StreamingProcess>(u"/bin/true"_s, QStringList(), QDir::tempPath(),
                                                          Environment());
        store->setRunProcess(other.id, process);
        QVERIFY(!run->hasDot());
        store->setRunProcess(w.id, process);
        QVERIFY(run->hasDot());
        store->setRunProcess(w.id, nullptr);
        QVERIFY(!run->hasDot());
    }

    // However narrow the bar, every tab keeps its whole content: titles go, all at once so
    // that no tab moves when another is selected, and the tooltips say them; the counts stay
    // whole. Only the selected tab takes the focus, which the arrow keys carry along.
    void tabsKeepTheirContent()
    {
        Panels panels;
        // A child, as in the workspace view: a window would keep its bar's full width.
        QWidget host;
        host.resize(900, 400);
        auto* view = new InspectorView(*store, w.id, InspectorTab::pr, panels.factory(), &host);
        InspectorView& inspector = *view;
        store->setDiffStat(w.id, {10, 3});
        inspector.resize(900, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Lists the tabs that still show a title. If a button is narrower than its content, the
        // list is replaced by one "squeezed" entry, so a comparison fails and names the tab at
        // fault.
        auto titled = [&inspector] {
            QStringList out;
            for (InspectorTab tab : allCases<InspectorTab>()) {
                InspectorTabButton* button = inspector.tabButton(tab);
                if (!button->iconOnly())
                    out << rawValue(tab);
                // Drawn no narrower than its content, counts included.
                if (button->width() < button->sizeHint().width())
                    return QStringList{u"squeezed "_s + rawValue(tab)};
            }
            return out;
        };
        QTRY_COMPARE(titled(), (QStringList{u"Changes"_s, u"PR"_s, u"Terminal"_s, u"Run"_s, u"Preview"_s}));
        // An empty list here means two things: every title has gone, and no button is squeezed.
        inspector.resize(WorkspaceView::kInspectorMinWidth, 400);
        QTRY_COMPARE(titled(), QStringList());
        QCOMPARE(inspector.tabButton(InspectorTab::changes)->toolTip(), u"Changes"_s);
        auto places = [&inspector] {
            QList<QRect> out;
            for (InspectorTab tab : allCases<InspectorTab>())
                out << inspector.tabButton(tab)->geometry();
            return out;
        };
        const QList<QRect> before = places();
        inspector.setTab(InspectorTab::terminal);
        // Delivers pending layout requests now; otherwise the comparison could read the old
        // positions and miss a tab that is about to move.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(places(), before);
        QCOMPARE(titled(), QStringList());
        // PR must be selected again before the focus test below, since an unselected tab does not
        // take the focus.
        inspector.setTab(InspectorTab::pr);
        inspector.resize(inspector.minimumSizeHint().width(), 400);
        QTRY_COMPARE(titled(), QStringList());

        inspector.tabButton(InspectorTab::pr)->setFocus(Qt::TabFocusReason);
        // Terminal follows PR in the bar, so one step to the right selects it and brings the focus
        // along, while PR stops accepting focus.
        QTest::keyClick(inspector.tabButton(InspectorTab::pr), Qt::Key_Right);
        QCOMPARE(inspector.tab(), InspectorTab::terminal);
        QVERIFY(inspector.tabButton(InspectorTab::terminal)->hasFocus());
        QCOMPARE(inspector.tabButton(InspectorTab::pr)->focusPolicy(), Qt::NoFocus);
    }

    void aNewRunAddressLeavesRunForPreview()
    {
        store->setRunURL(w.id, QUrl(u"http://localhost:3000"_s));
        Panels panels;
        InspectorView inspector(*store, w.id, InspectorTab::run, panels.factory());
        inspector.setPreviewFile(u"index.html"_s);
        // Known before the inspector came: nothing happens.
        QCOMPARE(inspector.tab(), InspectorTab::run);

        // Gone, then back: the address appearing switches, to the running app.
        store->setRunURL(w.id, std::nullopt);
        // Losing the address is no reason to switch; only a new one is.
        QCOMPARE(inspector.tab(), InspectorTab::run);
        store->setRunURL(w.id, QUrl(u"http://localhost:3001"_s));
        QCOMPARE(inspector.tab(), InspectorTab::preview);
        // The switch also drops the file chosen earlier, index.html: no file means that the
        // preview shows the running app.
        QCOMPARE(inspector.previewFile(), std::nullopt);

        // Another tab stays where it is; another workspace's run changes nothing.
        inspector.setTab(InspectorTab::terminal);
        store->setRunURL(w.id, QUrl(u"http://localhost:3002"_s));
        QCOMPARE(inspector.tab(), InspectorTab::terminal);
        // Going back to Run while an address is already known does not switch either; it takes a
        // change of this workspace's address.
        inspector.setTab(InspectorTab::run);
        store->setRunURL(other.id, QUrl(u"http://localhost:4000"_s));
        QCOMPARE(inspector.tab(), InspectorTab::run);
        // An address changing to another counts as a change.
        store->setRunURL(w.id, QUrl(u"http://localhost:3003"_s));
        // From port 3002 straight to 3003, with no gap between them, is enough to switch.
        QCOMPARE(inspector.tab(), InspectorTab::preview);
    }

    void previewRequestsChooseWhatThePreviewShows()
    {
        Panels panels;
        InspectorView inspector(*store, w.id, InspectorTab::changes, panels.factory());
        // Sets the file and selects the Preview tab in one call.
        inspector.previewPath(u"src/app.svg"_s);
        QCOMPARE(inspector.tab(), InspectorTab::preview);
        QCOMPARE(inspector.previewFile(), u"src/app.svg"_s);
        // Choosing the tab itself keeps the file.
        inspector.setTab(InspectorTab::changes);
        QTest::mouseClick(inspector.tabButton(InspectorTab::preview), Qt::LeftButton);
        QCOMPARE(inspector.previewFile(), u"src/app.svg"_s);
        inspector.setTab(InspectorTab::run);
        // The opposite request: it also selects Preview, but clears the file.
        inspector.previewRunningApp();
        QCOMPARE(inspector.tab(), InspectorTab::preview);
        QCOMPARE(inspector.previewFile(), std::nullopt);

        // The changes view's Preview item reaches the inspector that made it.
        InspectorView real(*store, w.id);
        // This inspector uses the default panels, so its Changes panel is a real ChangesView
        // connected to it.
        auto* changes = qobject_cast<ChangesView*>(real.panel());
        QVERIFY(changes);
        // Switching tabs replaces the panel, so the changes pointer must not be used after this
        // call.
        changes->perform(ChangesView::FileAction::preview, u"README.md"_s);
        QCOMPARE(real.tab(), InspectorTab::preview);
        QCOMPARE(real.previewFile(), u"README.md"_s);
    }
};

QM_TEST(InspectorShellTest)
#include "shell.moc"
