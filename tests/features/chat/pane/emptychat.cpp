/*
 * Checks what stands in a chat before its first message. Most tests build an EmptyChat directly
 * over the fixture's store, then change an agent's status, the width or the workspace and read the
 * view again. The prompts and the agent's card exclude each other: a status that calls for
 * installing or signing in swaps the prompts for the card, and being signed in swaps them back.
 * The last test uses a whole pane, since a clicked prompt has to travel through the store to the
 * scripted agent.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"

#include "features/chat/EmptyChat.h"
#include "features/agents/AgentCard.h"
#include "shared/markdown/RichTextLabel.h"

#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

// A chat without items: its agent, where it works, and the prompts or the agent's card.
class EmptyChatTest : public QObject {
    Q_OBJECT

    static std::unique_ptr<EmptyChat> shown(PaneFixture& f, const Workspace& w, const ChatTab& chat, int width)
    {
        auto view = std::make_unique<EmptyChat>(*f.store, w, chat);
        // The view has no parent layout here, so it is given the height it asks for at this width.
        view->resize(width, view->heightForWidth(width));
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("not shown");
        return view;
    }

    // Returns the text of the first visible button, or an empty string if none is visible yet,
    // which is why callers retry. The card must exist, as its pointer is used unchecked.
    static QString buttonText(EmptyChat* view)
    {
        const auto buttons = view->agentCard()->findChildren<QPushButton*>();
        for (QPushButton* b : buttons)
            if (b->isVisible())
                return b->text();
        return {};
    }

private slots:
    void theChatsOwnAgentThroughItsStates()
    {
        // A Codex chat in a workspace whose agent is Claude Code.
        PaneFixture f(AgentKind::claude, {AgentKind::codex});
        auto view = shown(f, f.w, f.chat(1), 700);
        QCOMPARE(view->headline(), u"What should Codex build?"_s);

        // Before any probe, and whatever Claude Code's state: the prompts.
        f.store->setAgentStatus(AgentKind::claude, AgentStatus::notInstalled());
        QCOMPARE(view->agentCard(), nullptr);
        QCOMPARE(view->promptButtons().size(), 4);

        // The same status that changed nothing for the other agent now brings up the card, because
        // it concerns the agent of this chat.
        f.store->setAgentStatus(AgentKind::codex, AgentStatus::notInstalled());
        QVERIFY(view->agentCard());
        QCOMPARE(view->agentCard()->agent(), AgentKind::codex);
        QVERIFY(view->promptButtons().isEmpty());
        QTRY_COMPARE(buttonText(view.get()), u"Install…"_s);

        f.store->setAgentStatus(AgentKind::codex, AgentStatus::notSignedIn());
        QVERIFY(view->agentCard());
        QTRY_VERIFY(buttonText(view.get()).startsWith(u"Sign in with "_s));

        f.store->setAgentStatus(AgentKind::codex, AgentStatus::signedInWith(u"Signed in with an API key"_s));
        QCOMPARE(view->agentCard(), nullptr);
        QCOMPARE(view->promptButtons().size(), 4);
        // The buttons exist at once but may become visible later, so only their visibility is
        // waited for.
        QTRY_VERIFY(view->promptButtons().first()->isVisible());
    }

    void columns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("409") << 409 << 1;
        QTest::newRow("410") << 410 << 2;
        // The grid stops growing at 520, so two columns of at most 255 take up 510 of it and leave
        // 10 between them. The width check in columns() relies on this.
        QTest::newRow("wide: capped at 520") << 900 << 2;
    }

    void columns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        PaneFixture f;
        auto view = shown(f, f.w, f.chat(), width);
        QTRY_COMPARE(view->gridColumns(), columns);
        const QList<QAbstractButton*> buttons = view->promptButtons();
        // The second button shares the first one's row exactly when there are two columns; with
        // one column it has to sit lower.
        QCOMPARE(buttons[1]->y() == buttons[0]->y(), columns == 2);
        QVERIFY(buttons[0]->width() <= (columns == 2 ? 255 : width));
    }

    void explanation_data()
    {
        QTest::addColumn<bool>("repoListed");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("text");
        QTest::newRow("listed") << true << u"quillmere/lima"_s
                                << u"It works in its own copy of proj on quillmere/lima, branched from main. Your "
                                   "other workspaces aren't affected."_s;
        // The branch must appear letter for letter: read as markup, `<b>` would vanish from the
        // plain text and turn what follows bold.
        QTest::newRow("markup in the branch") << true << u"a<b>&c"_s
                                              << u"It works in its own copy of proj on a<b>&c, branched from main. "
                                                 "Your other workspaces aren't affected."_s;
        QTest::newRow("repository gone") << false << u"quillmere/lima"_s
                                         << u"It works in its own copy of the repository on quillmere/lima, branched "
                                            "from main. Your other workspaces aren't affected."_s;
    }

    void explanation()
    {
        QFETCH(bool, repoListed);
        QFETCH(QString, branch);
        QFETCH(QString, text);
        PaneFixture f;
        Workspace w = f.w;
        w.branch = branch;
        // A fresh id matches no repository in the store, so the text has to do without the name.
        if (!repoListed)
            w.repoID = QUuid::createUuid();
        auto view = shown(f, w, f.chat(), 600);
        QTextDocument* doc = view->explanation()->document();
        QCOMPARE(doc->toPlainText(), text);
        // The branch, and only the branch, in bold.
        const int start = int(text.indexOf(branch));
        // Probes just outside and just inside both ends of the branch. For `quillmere/lima` in the
        // first row, which starts at 36 and has 14 characters, these are 34, 36, 49 and 51.
        for (int i : {start - 2, start, start + int(branch.size()) - 1, start + int(branch.size()) + 1}) {
            QTextCursor cursor(doc);
            // A cursor reports the format of the character before it, so it has to stand one past
            // the character at `i`.
            cursor.setPosition(i + 1);
            const bool inBranch = i >= start && i < start + branch.size();
            QCOMPARE(cursor.charFormat().fontWeight() == QFont::Bold, inBranch);
        }
    }

    void aPromptIsSentWithoutPlan()
    {
        PaneFixture f;
        auto pane = f.pane();
        pane->composer()->setPlan(true);
        EmptyChat* view = pane->transcript()->emptyChat();
        QVERIFY(view);
        // `value(2)` gives null while there are fewer than three prompts, so the retry can go on
        // without indexing past the end.
        QTRY_VERIFY(view->promptButtons().value(2) && view->promptButtons()[2]->isVisible());
        QTest::mouseClick(view->promptButtons()[2], Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.agent->calls(), 1, EventWait::defaultTimeoutMs);
        QCOMPARE(f.store->transcript(f.w.id).value(0).text, u"Add tests for the most important module"_s);
        // Plan mode was switched on in the composer above, yet the call made by the prompt must
        // not carry it.
        QVERIFY(!f.agent->args(1).contains(u"plan"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!f.store->isRunning(f.w.id), EventWait::defaultTimeoutMs);
        QCOMPARE(pane->transcript()->emptyChat(), nullptr);
    }
};

QM_TEST(EmptyChatTest)
#include "emptychat.moc"
