#pragma once

// A chat pane over a real store whose one workspace is a git repository in a temporary
// folder, with the scripted agent as both agents' program.

#include "EventWait.h"
#include "TurnFixture.h"

#include "core/agents/AgentSettings.h"
#include "features/chat/ChatItemView.h"
#include "features/chat/ChatView.h"
#include "features/chat/Composer.h"
#include "features/chat/TranscriptView.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct PaneFixture {
    std::unique_ptr<QTemporaryDir> tmp = std::make_unique<QTemporaryDir>();
    Repo r;
    Workspace w;
    std::unique_ptr<TurnFixture::Agent> agent;
    std::unique_ptr<AppStore> store;

    // `extraChats`: chats besides the main one, with these agents.
    explicit PaneFixture(AgentKind kind = AgentKind::claude, const QList<AgentKind>& extraChats = {})
    {
        using namespace Qt::StringLiterals;
        StoreFixture::reset();
        TurnFixture::presetLoginEnvironment();
        UserDefaults::standard().remove(AgentSettings::accessKey);
        r = StoreFixture::repo(u"proj"_s);
        r.path = tmp->filePath(u"ws"_s);
        w = StoreFixture::workspace(r, u"lima"_s, 1);
        w.path = r.path;
        w.agent = kind;
        QList<ChatTab> extras;
        for (AgentKind agent : extraChats)
            extras << ChatTab{.title = u"Chat %1"_s.arg(extras.size() + 2), .agent = agent};
        w.extraChats = extras;
        TurnFixture::makeRepo(w.path);
        StoreFixture::writeState({r}, {w});
        agent = std::make_unique<TurnFixture::Agent>(tmp->filePath(u"agent"_s));
        agent->steps({u"exit 0"_s});
        store = std::make_unique<AppStore>();
    }

    ~PaneFixture()
    {
        // No child outlives the test's folders.
        if (store) {
            store->stop(w.id);
            if (!QTest::qWaitFor([&] { return !store->isRunning(w.id); }, EventWait::defaultTimeoutMs))
                qWarning("a chat's turn did not end");
        }
    }

    ChatTab chat(int index = 0) const { return store->chats(w.id).value(index); }

    std::unique_ptr<ChatView> pane(int chatIndex = 0, QSize size = QSize(820, 640))
    {
        auto view = std::make_unique<ChatView>(*store, *store->workspace(w.id), chat(chatIndex));
        view->resize(size);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("the pane was not shown");
        return view;
    }

    // Items written straight into the chat's transcript, as finished turns leave them.
    void fill(const QUuid& chatId, const QList<ChatItem>& items)
    {
        QList<ChatItem> all = store->transcript(chatId);
        all += items;
        store->setTranscript(chatId, all);
    }
};

namespace Pane {

// Waits until the transcript rests at its end.
inline bool settledAtEnd(TranscriptView* view)
{
    return QTest::qWaitFor([&] { return !view->isFollowing() && view->distanceToEnd() == 0; },
                           EventWait::defaultTimeoutMs);
}

inline int scroll(TranscriptView* view)
{
    return view->verticalScrollBar()->value();
}

// The first row whose bottom is inside the viewport, and its top.
inline std::pair<QUuid, int> firstVisible(TranscriptView* view)
{
    for (ChatItemView* row : view->liveRows())
        if (row->geometry().bottom() >= 0)
            return {row->item().id, row->geometry().top()};
    return {};
}

inline ChatItem item(ChatItem::Kind kind, const QString& text)
{
    ChatItem i;
    i.kind = kind;
    i.text = text;
    return i;
}

inline ChatItem tool(const QString& command, const QString& output)
{
    using namespace Qt::StringLiterals;
    ChatItem i;
    i.kind = ChatItem::Kind::tool;
    i.text = u"Bash"_s;
    i.detail = command;
    i.payload = ToolPayload::Command{command};
    i.output = output;
    return i;
}

// A conversation of `count` items: messages, answers, tool calls and summaries in turn.
inline QList<ChatItem> conversation(int count)
{
    using namespace Qt::StringLiterals;
    QList<ChatItem> items;
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0: items << item(ChatItem::Kind::user, u"Message %1: please look at the parser again"_s.arg(i)); break;
        case 1:
            items << item(ChatItem::Kind::assistant,
                          u"Answer %1. The parser **reads** each line, and `tokens` are kept.\n\n- one\n- two"_s.arg(i));
            break;
        case 2: items << tool(u"ls -la src/%1"_s.arg(i), u"total 8\nfile.cpp\nfile.h"_s); break;
        default: items << item(ChatItem::Kind::summary, u"Turn %1 done"_s.arg(i)); break;
        }
    }
    return items;
}

} // namespace Pane
