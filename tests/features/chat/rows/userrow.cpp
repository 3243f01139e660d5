/*
 * Checks the row that shows a user's message: when its revert button is drawn, what the bubble's
 * menu offers by pointer or key, what Copy puts on the clipboard and where the bubble sits. Each
 * test builds its own ChatItemView from RowFixtures, with a host window where focus, keys or
 * layout matter. It then drives the row with synthetic events and reads the result back through
 * the row's accessors. The constructor's bool says whether a revert is offered, and asking for one
 * is seen only through the revertRequested signal.
 */
#include "TestRegistry.h"

#include "RowFixtures.h"
#include "features/chat/ChatItemView.h"
#include "shared/markdown/RichTextLabel.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sends the event straight to the row, so the outcome does not depend on where the real pointer
// is. sendEvent() delivers before it returns, so callers can check the row on the next line and
// the events can live on the stack.
void hover(QWidget* row, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(row, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
    }
}

// Keeps the menu's order and counts every action, so comparing the list also fails on an extra or
// misplaced entry.
QStringList entries(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

} // namespace

class UserRowTest : public QObject {
    Q_OBJECT

private slots:
    void hoverShowsRevertOnlyWhenOffered()
    {
        const ChatItem item = RowFixtures::item(ChatItem::Kind::user, u"Fix the build"_s);
        ChatItemView row(item, AgentKind::claude, true, nullptr);
        RowFixtures::Host host(&row, 500);
        QAbstractButton* revert = row.revertButton();
        // Starts from a known state, in case the window opened under the pointer.
        hover(&row, false);
        // The host window gives its first Tab stop the focus as it opens.
        revert->clearFocus();
        QVERIFY(!row.showsRevert());
        // Present, though not drawn, so that Tab reaches it; the focus draws it.
        QVERIFY(revert->isVisible() && (revert->focusPolicy() & Qt::TabFocus));
        revert->setFocus(Qt::TabFocusReason);
        QVERIFY(row.showsRevert());
        revert->clearFocus();
        QVERIFY(!row.showsRevert());
        // Taken while the button is not drawn, as the baseline for the height after hovering.
        const int height = row.height();
        hover(&row, true);
        QVERIFY(row.isHovering());
        QVERIFY(row.showsRevert());
        QCOMPARE(revert->size(), QSize(24, 24));
        QCOMPARE(revert->toolTip(), u"Revert the workspace to before this message"_s);
        // Hovering never changes the row's height.
        QCOMPARE(row.heightForWidth(500), height);

        QSignalSpy requested(&row, &ChatItemView::revertRequested);
        revert->click();
        QCOMPARE(requested.size(), 1);
        // The signal's first argument is the id of the item the row was built with.
        QCOMPARE(requested.first().first().toUuid(), item.id);

        hover(&row, false);
        QVERIFY(!row.showsRevert());

        // The agent starts running: the same row no longer offers it, nor takes Tab there.
        row.setItem(item, AgentKind::claude, false);
        hover(&row, true);
        QVERIFY(!row.showsRevert());
        QVERIFY(!revert->isVisible());
    }

    void contextMenu_data()
    {
        QTest::addColumn<bool>("canRevert");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("can revert") << true << QStringList{u"Revert to Before This Message\u2026"_s, u"Copy"_s};
        QTest::newRow("cannot revert") << false << QStringList{u"Copy"_s};
    }

    void contextMenu()
    {
        QFETCH(bool, canRevert);
        QFETCH(QStringList, expected);
        ChatItemView row(RowFixtures::item(ChatItem::Kind::user, u"hi"_s), AgentKind::codex, canRevert, nullptr);
        // The test owns the menu. Declared after the row, it is destroyed first, so the row is
        // still alive when the menu goes.
        std::unique_ptr<QMenu> menu(row.bubbleMenu());
        QCOMPARE(entries(menu.get()), expected);
        // The bubble's own menu replaces the text label's.
        QCOMPARE(row.textView()->contextMenuPolicy(), Qt::CustomContextMenu);
        // Only with canRevert is the first entry the revert; otherwise it would be Copy.
        if (canRevert) {
            QSignalSpy requested(&row, &ChatItemView::revertRequested);
            menu->actions().first()->trigger();
            QCOMPARE(requested.size(), 1);
        }
    }

    // The Menu key and Shift+F10 on the focused bubble open its menu, from which the revert
    // is reached without a pointer; F10 alone opens nothing.
    void menuByKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << true;
        QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier) << false;
    }
    void menuByKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        ChatItemView row(RowFixtures::item(ChatItem::Kind::user, u"hi"_s), AgentKind::claude, true, nullptr);
        RowFixtures::Host host(&row, 500);
        row.textView()->setFocus();
        QTest::keyClick(row.textView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QMenu* menu = row.findChild<QMenu*>();
        // findChild() gives null when no menu was made, which counts as not open. The plain F10
        // case ends right after this, so the menu is not used below when it may be null.
        QCOMPARE(menu && menu->isVisible(), opens);
        if (!opens)
            return;
        QCOMPARE(entries(menu).first(), u"Revert to Before This Message\u2026"_s);
        QSignalSpy requested(&row, &ChatItemView::revertRequested);
        // No arrow key comes first, so this also needs the revert entry to be the current one as
        // the menu opens.
        QTest::keyClick(menu, Qt::Key_Return);
        QCOMPARE(requested.size(), 1);
    }

    void copyPutsTheWholeText()
    {
        // The tags, the entity, the blank line and the leading spaces would each be lost or
        // changed if the text passed through HTML.
        const QString text = u"first line\n\n  <b>second</b> &amp;\nlast"_s;
        ChatItemView row(RowFixtures::item(ChatItem::Kind::user, text), AgentKind::claude, false, nullptr);
        QGuiApplication::clipboard()->setText(u"something else"_s);
        // With three characters selected and other text on the clipboard, the test fails if Copy
        // takes just the selection or does nothing.
        row.textView()->select(0, 3);
        std::unique_ptr<QMenu> menu(row.bubbleMenu());
        menu->actions().last()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(row.textView()->toPlainText(), text);
    }

    // A short message gets a small bubble at the trailing edge; a long one wraps and
    // never comes nearer than 80 to the leading edge.
    void bubblePlacement()
    {
        ChatItemView shortRow(RowFixtures::item(ChatItem::Kind::user, u"ok"_s), AgentKind::claude, false, nullptr);
        RowFixtures::Host a(&shortRow, 600);
        QWidget* bubble = shortRow.textView()->parentWidget();
        // The bubble's right edge in the row's coordinates: it has to meet the host's width of 600
        // exactly.
        QCOMPARE(bubble->mapTo(&shortRow, QPoint(bubble->width(), 0)).x(), 600);
        QVERIFY(bubble->width() < 100);

        ChatItemView longRow(RowFixtures::item(ChatItem::Kind::user, u"word "_s.repeated(200)), AgentKind::claude,
                             true, nullptr);
        RowFixtures::Host b(&longRow, 600);
        bubble = longRow.textView()->parentWidget();
        QVERIFY(bubble->mapTo(&longRow, QPoint(0, 0)).x() >= 80);
        QVERIFY(bubble->height() > 60);
        // Widening the row widens the bubble again.
        longRow.resize(900, longRow.heightForWidth(900));
        // In the 600 wide row, with 80 kept free, the bubble had at most 520. More than 700 can
        // therefore come only from the new width of 900.
        QTRY_VERIFY(bubble->width() > 700);
    }
};

QM_TEST(UserRowTest)
#include "userrow.moc"
