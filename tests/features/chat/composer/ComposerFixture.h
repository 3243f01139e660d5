/*
 * Builds the world a composer test runs in and tears it down again. The constructor clears stored
 * settings, makes a git worktree with the wanted files, writes a state that names it, and then
 * opens the store. Tests get composers from composer(), drive them with press(), and read results
 * from the draft or from sent(). A fixture must outlive its composers, which are built on its
 * store; the destructor stops the chat before the folder goes.
 */
#pragma once

// A composer over a real store whose one workspace is a git repository in a temporary
// folder, with the scripted agent as both agents' program.

#include "EventWait.h"
#include "TurnFixture.h"

#include "core/agents/AgentSettings.h"
#include "features/chat/Composer.h"
#include "features/chat/ComposerEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct ComposerFixture {
    // Declared first so that it is destroyed last: members go in reverse order, so the store and
    // the agent are gone before their folder is removed.
    std::unique_ptr<QTemporaryDir> tmp = std::make_unique<QTemporaryDir>();
    Repo r;
    Workspace w;
    std::unique_ptr<TurnFixture::Agent> agent;
    std::unique_ptr<AppStore> store;

    explicit ComposerFixture(AgentKind kind = AgentKind::claude, const QStringList& files = {})
    {
        using namespace Qt::StringLiterals;
        StoreFixture::reset();
        TurnFixture::presetLoginEnvironment();
        // Settings outlive a single test, so an access or model choice left by an earlier one
        // would change the defaults checked here.
        UserDefaults::standard().remove(AgentSettings::accessKey);
        UserDefaults::standard().remove(AgentSettings::claudeModelKey);
        UserDefaults::standard().remove(AgentSettings::codexModelKey);
        r = StoreFixture::repo(u"proj"_s);
        r.path = tmp->filePath(u"ws"_s);
        w = StoreFixture::workspace(r, u"lima"_s, 1);
        w.path = r.path;
        w.agent = kind;
        TurnFixture::makeRepo(w.path);
        // Only the test's own files are offered.
        TurnFixture::git(w.path, {u"rm"_s, u"-q"_s, u"a.txt"_s});
        for (const QString& file : files) {
            // The parent folder must exist before the write: for src/alpha.c this makes src.
            QDir().mkpath(QFileInfo(w.path + u'/' + file).absolutePath());
            TurnFixture::writeText(w.path + u'/' + file, u"x\n"_s);
        }
        // The state and the agent's script are in place before the store is constructed, so it
        // never starts without them.
        StoreFixture::writeState({r}, {w});
        agent = std::make_unique<TurnFixture::Agent>(tmp->filePath(u"agent"_s));
        agent->steps({u"exit 0"_s});
        store = std::make_unique<AppStore>();
    }

    ~ComposerFixture()
    {
        // No child outlives the test's folders.
        if (store) {
            store->stop(w.id);
            if (!QTest::qWaitFor([&] { return !store->isRunning(w.id); }, EventWait::defaultTimeoutMs))
                qWarning("the chat's turn did not end");
        }
    }

    ChatTab mainChat() const { return store->chats(w.id).value(0); }

    // Pass false when the test does not depend on file completions. A timeout only warns, so the
    // test goes on and fails at its own checks.
    std::unique_ptr<Composer> composer(bool waitForFiles = true)
    {
        auto c = std::make_unique<Composer>(*store, *store->workspace(w.id), mainChat());
        c->resize(700, 300);
        c->show();
        if (waitForFiles)
            if (!QTest::qWaitFor([&] { return c->filesLoaded(); }, EventWait::defaultTimeoutMs))
                qWarning("the file list did not arrive");
        return c;
    }

    void command(const QString& name, const QString& body = {})
    {
        using namespace Qt::StringLiterals;
        const QString folder = w.path + u"/.claude/commands"_s;
        QDir().mkpath(folder);
        TurnFixture::writeText(folder + u'/' + name + u".md"_s, body);
    }

    // The user messages the chat's transcript holds.
    QStringList sent()
    {
        QStringList list;
        for (const ChatItem& item : store->transcript(w.id))
            if (item.kind == ChatItem::Kind::user)
                list << item.text;
        return list;
    }
};

// Sends a key press and its release to the editor as a keyboard would.
inline void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
{
    using namespace Qt::StringLiterals;
    // Only Return and Tab carry a character here; arrows, Escape and Backtab send empty text.
    QString text;
    if (key == Qt::Key_Return)
        text = u"\r"_s;
    else if (key == Qt::Key_Tab)
        text = u"\t"_s;
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(target, &up);
}
