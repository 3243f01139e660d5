/*
 * Tests the row of controls under the editor: how it sheds parts when narrow, and what its agent,
 * model, access and plan controls show and change. Menus are read through helpers that emit
 * aboutToShow first, because their entries are made or refreshed at that moment. Choices are made
 * by triggering an entry, and the results are read back from the store, the user defaults, the
 * chips and the tooltips. The first test builds the row alone on a bare store; the others use a
 * whole composer from ComposerFixture.
 */
#include "TestRegistry.h"

#include "ComposerFixture.h"

#include "features/chat/ComposerControls.h"
#include "shared/theme/Chip.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Separators become \"-\", so an expected list also fixes where the divider stands.
QStringList titles(QMenu* menu)
{
    // Filled as it opens.
    emit menu->aboutToShow();
    QStringList list;
    for (QAction* action : menu->actions())
        list << (action->isSeparator() ? u"-"_s : action->text());
    return list;
}

// Finds an entry by its exact text after a fresh fill, and returns null if there is none. Text is
// compared as the action stores it, so an ampersand in a name has to be given doubled. Fetch the
// action again for each use: opening the menu may replace its entries.
QAction* action(QMenu* menu, const QString& text)
{
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The entries a menu marks as checked, read as a screen reader reads them, after checking
// that every choice is offered as one that can be checked.
QStringList checkedForScreenReader(QMenu* menu)
{
    emit menu->aboutToShow();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
    QStringList checked;
    // Without an accessible interface the loop does not run and the result is empty, just as when
    // no entry is checked.
    for (int i = 0; list && i < list->childCount(); ++i) {
        QAccessibleInterface* entry = list->child(i);
        if (entry->role() == QAccessible::Separator)
            continue;
        // A choice that cannot be checked ends the walk with a text that no expected list
        // contains, so the failing comparison names the entry at fault.
        if (!entry->state().checkable)
            return {u"not checkable: "_s + entry->text(QAccessible::Name)};
        if (entry->state().checked)
            checked << entry->text(QAccessible::Name);
    }
    return checked;
}

} // namespace

class ComposerControlsTest : public QObject {
    Q_OBJECT

private slots:
    // A row too narrow for everything sheds the key hint first, then the labels (which the
    // tooltips then name), and never draws a control narrower than it needs.
    void shedsInsteadOfClipping()
    {
        AppStore store;
        // A child, as in the composer: a window would hold its row's full width as its minimum.
        QWidget host;
        host.resize(1000, 40);
        auto* row = new ComposerControls(store, &host);
        ComposerControls& controls = *row;
        ChatTab chat;
        chat.model = u"sonnet"_s;
        controls.setChat(chat);
        controls.resize(1000, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // True if each visible direct child lies inside the row and is at least as wide as its
        // minimum size hint. Hidden children are skipped, since shedding a part hides it.
        auto fits = [&controls] {
            for (QWidget* child : controls.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->isVisible() && (!controls.rect().contains(child->geometry())
                                           || child->width() < child->minimumSizeHint().width()))
                    return false;
            }
            return true;
        };
        QCOMPARE(controls.fit(), ComposerControls::Fit::full);
        QVERIFY(controls.hint()->isVisible());
        // The width at which everything just fits, measured while the hint and the labels are all
        // shown. One pixel less must therefore be enough to drop the hint, and the labels have to
        // stay.
        const int full = controls.layout()->sizeHint().width();

        controls.resize(full - 1, 40);
        // Polled, because the new fit and the layout that follows it may need a pass through the
        // event loop.
        QTRY_COMPARE(controls.fit(), ComposerControls::Fit::noHint);
        QVERIFY(!controls.hint()->isVisible());
        QCOMPARE(controls.modelChip()->iconOnly(), false);
        QTRY_VERIFY(fits());

        // The minimum hint has to describe the smallest form of the row: at exactly this width it
        // must be down to icons and still clip nothing.
        controls.resize(controls.minimumSizeHint().width(), 40);
        QTRY_COMPARE(controls.fit(), ComposerControls::Fit::iconsOnly);
        QVERIFY(controls.modelChip()->iconOnly() && controls.accessChip()->iconOnly() && controls.planChip()->iconOnly());
        // With the labels gone, the tooltips have to carry the values in force.
        QVERIFY(controls.modelButton()->toolTip().contains(u"sonnet"_s));
        QVERIFY(controls.accessButton()->toolTip().contains(u"Full access"_s));
        QTRY_VERIFY(fits());

        // Shedding must be reversible: the wide row gets its labels and hint back, and the tooltip
        // returns to its general wording.
        controls.resize(1000, 40);
        QTRY_COMPARE(controls.fit(), ComposerControls::Fit::full);
        QCOMPARE(controls.modelButton()->toolTip(), u"Model for this workspace"_s);
        QTRY_VERIFY(fits());

        // A row that first shows already narrow sheds at once: its first resize comes just
        // before it counts as visible.
        QWidget narrowHost;
        auto* narrow = new ComposerControls(store, &narrowHost);
        narrow->setChat(chat);
        narrow->resize(360, 40);
        narrowHost.show();
        QVERIFY(QTest::qWaitForWindowExposed(&narrowHost));
        // Compared without polling, since the row must already be narrow when it is first exposed.
        QCOMPARE(narrow->fit(), ComposerControls::Fit::iconsOnly);
    }

    void agentMenuLocksOnceTheSessionIsKnown()
    {
        ComposerFixture f;
        // The script reports a session and then holds the turn open, so the checks below run while
        // the agent is still working.
        f.agent->steps({u"print {\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"S-1\"}"_s, u"wait"_s});
        auto composer = f.composer(false);
        ComposerControls* controls = composer->controls();
        QToolButton* agent = controls->agentButton();
        QVERIFY(agent->isEnabled());
        QVERIFY(controls->agentIndicatorShown());
        QCOMPARE(agent->toolTip(), u"Which agent works in this workspace"_s);

        // The first draft starts the turn. The second is written after sending but before the
        // session is known, so the test can tell whether the update that brings the session
        // disturbs it.
        composer->setDraft(u"hi"_s);
        composer->send();
        composer->editor()->setFocus();
        composer->setDraft(u"still writing"_s);
        // Makes sure the script has got past its print and reached the wait. The store may still
        // have to process that output, which is why the next check polls.
        QVERIFY(f.agent->waiting(1));
        QTRY_VERIFY(!agent->isEnabled());
        QVERIFY(!controls->agentIndicatorShown());
        QCOMPARE(agent->toolTip(), u"This conversation belongs to Claude Code. Clear it to switch agents."_s);
        QCOMPARE(composer->chat().sessionID, std::optional<QString>(u"S-1"_s));
        // The new chat values came in place: draft and focus stay.
        QCOMPARE(composer->draft(), u"still writing"_s);
        // Focus is checked only if the window is active, as the platform may not have activated
        // it.
        QVERIFY(composer->editor()->hasFocus() || !composer->window()->isActiveWindow());
        // Lets the script go on to its end, so that the turn can finish before the fixture is torn
        // down.
        f.agent->release(1);
    }

    void modelMenu_data()
    {
        QTest::addColumn<bool>("codex");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("items");
        // Without a stored model the menu has \"Default\", a separator and the three fixed names.
        QTest::newRow("unset") << false << QString() << QStringList{u"Default"_s, u"-"_s, u"opus"_s, u"sonnet"_s, u"haiku"_s};
        // A stored name that is not among the fixed ones is put in front of them; \"sonnet\" in
        // the next row is one of them and is not listed twice.
        QTest::newRow("opus-4") << false << u"opus-4"_s
                                << QStringList{u"Default"_s, u"-"_s, u"opus-4"_s, u"opus"_s, u"sonnet"_s, u"haiku"_s};
        QTest::newRow("sonnet") << false << u"sonnet"_s
                                << QStringList{u"Default"_s, u"-"_s, u"opus"_s, u"sonnet"_s, u"haiku"_s};
        // There are no fixed names for this agent, so only a stored model can follow the
        // separator.
        QTest::newRow("Codex unset") << true << QString() << QStringList{u"Default"_s, u"-"_s};
        // Qt reads a single & in an action's text as a shortcut mark, so it has to be doubled for
        // the menu to show one.
        QTest::newRow("Codex set") << true << u"gpt-5 & co"_s << QStringList{u"Default"_s, u"-"_s, u"gpt-5 && co"_s};
    }

    void modelMenu()
    {
        QFETCH(bool, codex);
        QFETCH(QString, stored);
        QFETCH(QStringList, items);
        // The fixture clears both model keys, so the value under test may only be stored after it
        // is built.
        ComposerFixture f(codex ? AgentKind::codex : AgentKind::claude);
        auto composer = f.composer(false);
        // Read as the menu opens, not when the composer was made.
        if (!stored.isEmpty())
            UserDefaults::standard().setValue(codex ? AgentSettings::codexModelKey : AgentSettings::claudeModelKey,
                                              stored);
        QCOMPARE(titles(composer->controls()->modelButton()->menu()), items);
    }

    void defaultRemovesTheOverride()
    {
        ComposerFixture f;
        auto composer = f.composer(false);
        Chip* chip = composer->controls()->modelChip();
        // A chat without a model of its own shows this label, not an empty chip.
        QCOMPARE(chip->text(), u"Default model"_s);
        QMenu* menu = composer->controls()->modelButton()->menu();
        action(menu, u"sonnet"_s)->trigger();
        QCOMPARE(f.store->chats(f.w.id)[0].model, std::optional<QString>(u"sonnet"_s));
        QCOMPARE(chip->text(), u"sonnet"_s);
        action(menu, u"Default"_s)->trigger();
        // The override has to be gone, not stored as the text \"Default\" or as an empty string.
        QCOMPARE(f.store->chats(f.w.id)[0].model, std::nullopt);
        QCOMPARE(chip->text(), u"Default model"_s);
    }

    // The agent and model menus mark the one choice in force, also for a screen reader, and
    // follow it when it changes.
    void menusMarkTheChoiceInForce()
    {
        ComposerFixture f;
        // Set after the fixture, which clears the key. It only adds \"opus-4\" to the choices; the
        // chat itself has no override yet, so \"Default\" is the entry marked below.
        UserDefaults::standard().setValue(AgentSettings::claudeModelKey, u"opus-4"_s);
        auto composer = f.composer(false);
        QMenu* agents = composer->controls()->agentButton()->menu();
        QMenu* models = composer->controls()->modelButton()->menu();
        QCOMPARE(checkedForScreenReader(agents), QStringList{u"Claude Code"_s});
        QCOMPARE(checkedForScreenReader(models), QStringList{u"Default"_s});

        action(models, u"opus-4"_s)->trigger();
        QCOMPARE(checkedForScreenReader(models), QStringList{u"opus-4"_s});
        action(models, u"sonnet"_s)->trigger();
        QCOMPARE(checkedForScreenReader(models), QStringList{u"sonnet"_s});
        // The chat still carries \"sonnet\" from the step before, a name that the other agent's
        // menu does not offer.
        action(agents, u"Codex"_s)->trigger();
        QCOMPARE(checkedForScreenReader(agents), QStringList{u"Codex"_s});
        // A model the list no longer offers leaves every entry clear rather than marking another.
        UserDefaults::standard().setValue(AgentSettings::codexModelKey, u"gpt-5"_s);
        // The menu holds \"Default\" and \"gpt-5\", but the model in force is neither, so nothing
        // is checked. Marking \"Default\" would wrongly say that the override is gone.
        QCOMPARE(checkedForScreenReader(models), QStringList{});
        action(models, u"gpt-5"_s)->trigger();
        QCOMPARE(checkedForScreenReader(models), QStringList{u"gpt-5"_s});
        action(models, u"Default"_s)->trigger();
        QCOMPARE(checkedForScreenReader(models), QStringList{u"Default"_s});
    }

    void accessFollowsInEveryComposer()
    {
        ComposerFixture f;
        // Two composers on the same store and chat, so a change made in one can be watched in the
        // other.
        auto first = f.composer(false);
        auto second = f.composer(false);
        QCOMPARE(second->controls()->accessChip()->text(), u"Full access"_s);
        QMenu* secondMenu = second->controls()->accessButton()->menu();
        QVERIFY(action(secondMenu, u"Full access"_s)->isChecked());
        QVERIFY(!action(secondMenu, u"Edits only"_s)->isChecked());
        action(first->controls()->accessButton()->menu(), u"Edits only"_s)->trigger();
        // The setting is stored under a short value, not under the text the menu shows.
        QCOMPARE(UserDefaults::standard().stringValue(AgentSettings::accessKey), u"edits"_s);
        // Read directly after the trigger, without polling, so the second composer has to follow
        // at once.
        QCOMPARE(second->controls()->accessChip()->text(), u"Edits only"_s);
        // Every menu marks the one choice in force, whichever composer made it.
        QVERIFY(action(secondMenu, u"Edits only"_s)->isChecked());
        QVERIFY(!action(secondMenu, u"Full access"_s)->isChecked());
        QVERIFY(second->controls()->accessButton()->toolTip().startsWith(u"The agent edits files in this workspace."_s));
        // Changes it back from the other side, which shows that the updates run both ways.
        action(second->controls()->accessButton()->menu(), u"Full access"_s)->trigger();
        QCOMPARE(first->controls()->accessChip()->text(), u"Full access"_s);
    }

    void planChipAndShiftTabShareOneFlag()
    {
        ComposerFixture f;
        auto composer = f.composer(false);
        // The button turns plan mode on and the key turns it off again. If each kept its own flag,
        // the key press would leave plan mode on.
        composer->controls()->planButton()->click();
        QVERIFY(composer->plan());
        press(composer->editor(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(!composer->plan());
        QCOMPARE(composer->controls()->attachButton()->toolTip(), u"Attach files or images (or drop / paste them)"_s);
    }
};

QM_TEST(ComposerControlsTest)
#include "controls.moc"
