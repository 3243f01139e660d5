/*
 * Checks what AppStore keeps on disk: the exact bytes of state.json and of the transcripts, when
 * each is read, and what happens to files that cannot be read or decoded. A typical test writes
 * files into the support folder, constructs a store on them, acts through it and reads the files
 * back or starts a second store. The state is expected to be there from construction, a transcript
 * only once its chat is asked for. Transcripts are written later than they change, so
 * flushTranscripts() comes before their files are examined. Folders, permissions and the
 * environment are shared by all tests, and init() resets the fixture before every test and row.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "StoreFixture.h"

#include "core/appstore/StoreFiles.h"
#include "platform/AppFolders.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace StoreFixture;

// The ids are fixed, not random, so that expected file contents can be written out as literals.
class PersistenceTest : public QObject {
    Q_OBJECT

    const QUuid repoId = QUuid::fromString(u"0f4e5b6a-1c2d-4e3f-8a9b-0c1d2e3f4a5b"_s);
    // Serves as the workspace's id and as the id of its main chat, which is why it is passed to
    // transcript() and addChat() alike. Files carry it in capitals, although it is given here in
    // small letters.
    const QUuid wsId = QUuid::fromString(u"9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d"_s);

    // Worked out anew on each call because the support folder follows the environment, which one
    // test changes.
    QString transcripts() const { return QDir(AppStore::supportDir()).filePath(u"transcripts"_s); }

    void writeOneWorkspace()
    {
        Repo r = repo(u"app"_s);
        // Set before the workspace is made, since workspace() takes its repoID from the repository
        // it is given.
        r.id = repoId;
        // The fraction .5 is exact in binary, so the time comes back from the file as the same
        // digits.
        Workspace w = workspace(r, u"w"_s, 700000000.5);
        w.id = wsId;
        writeState({r}, {w});
    }

private slots:
    void init() { reset(); }

    void firstStartCreatesFoldersButNoState()
    {
        const QString folder = transcripts();
        const QString state = statePath();
        // Removes even the folders that reset() leaves, so that the store meets a machine on which
        // it has never run.
        QDir(AppStore::supportDir()).removeRecursively();
        QVERIFY(!QDir(folder).exists());
        AppStore store;
        QVERIFY(QDir(folder).exists());
        // Starting alone writes no state; the file first appears with a save.
        QVERIFY(!QFile::exists(state));
        QVERIFY(store.repos().isEmpty());
        QVERIFY(store.workspaces().isEmpty());
        QVERIFY(!store.selection());
    }

    void stateBytes()
    {
        writeOneWorkspace();
        AppStore store;
        QCOMPARE(store.workspaces().size(), 1);

        // The old file stays readable through a handle opened before the save: the new
        // content replaces the file instead of being written into it.
        QFile before(statePath());
        QVERIFY(before.open(QIODevice::ReadOnly));

        // Pinning saves at once: the file is read right after this call, with no flush in between.
        store.togglePin(wsId);
        // The format is compact JSON with keys in alphabetical order, slashes escaped as \/ and
        // ids in capitals. Any change to it, even one that still parses, fails here.
        const QByteArray expected =
            R"({"repos":[{"archiveScript":"","defaultBranch":"main","extraActions":"","id":"0F4E5B6A-1C2D-4E3F-8A9B-0C1D2E3F4A5B","name":"app","path":"\/src\/app","runScript":"","setupScript":""}],)"
            R"("workspaces":[{"agent":"claude","archived":false,"baseBranch":"main","branch":"quillmere\/w","createdAt":700000000.5,"id":"9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D","name":"w","path":"\/ws\/w","pinned":true,"repoID":"0F4E5B6A-1C2D-4E3F-8A9B-0C1D2E3F4A5B"}]})";
        QCOMPARE(readAll(statePath()), expected);
        // The file written by the fixture has no pinned key, so finding the word through the old
        // handle would mean that the new bytes went into the open file.
        QVERIFY(!before.readAll().contains("pinned"));
        // Also shows that replacing the file leaves no temporary file beside it.
        QCOMPARE(QDir(AppStore::supportDir()).entryList(QDir::Files), QStringList{u"state.json"_s});
    }

    void transcriptBytes()
    {
        writeOneWorkspace();
        AppStore store;
        ChatItem item;
        // The id has digits only, so its case cannot matter here; the file name below covers the
        // capitals.
        item.id = QUuid::fromString(u"11111111-2222-4333-8444-555555555555"_s);
        item.text = u"fix a/b"_s;
        item.date = 1.25;
        item.checkpoint = u"abc"_s;
        store.transcriptAppend(wsId, item);
        // Persisting only asks for the write; the flush waits for it, and without the flush the
        // file might not be there yet.
        store.persistTranscript(wsId);
        store.flushTranscripts();
        // "kind" and "failed" are written with their defaults though the test never set them,
        // while optional fields left unset do not appear. The loader in turn refuses an item
        // without "failed".
        QCOMPARE(readAll(store.transcriptPath(wsId)),
                 QByteArray(R"([{"checkpoint":"abc","date":1.25,"failed":false,"id":"11111111-2222-4333-8444-555555555555","kind":"user","text":"fix a\/b"}])"));
        QVERIFY(store.transcriptPath(wsId).endsWith(u"/transcripts/9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D.json"_s));
    }

    void unreadableStateIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Read at the start on a thread of its own, the file is still set aside by the store alone.
        QTest::addColumn<bool>("preloaded");
        // The damage ranges from text that is cut off, over valid JSON of the wrong shape, to one
        // record that does not decode. That last case counts as a whole unreadable file: dropping
        // just the record would lose it at the next save.
        const QList<std::pair<const char*, QByteArray>> contents{
            {"not json", QByteArray("{\"repos\":[")},
            {"an array", QByteArray("[]")},
            {"no workspaces key", QByteArray(R"({"repos":[{"id":"0F4E5B6A-1C2D-4E3F-8A9B-0C1D2E3F4A5B","name":"a","path":"\/a","defaultBranch":"main"}]})")},
            {"a record that does not decode",
             QByteArray(R"({"repos":[],"workspaces":[{"id":"9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D","repoID":"0F4E5B6A-1C2D-4E3F-8A9B-0C1D2E3F4A5B","name":"w","branch":"b","baseBranch":"main","path":"\/w","agent":"gemini","createdAt":1,"archived":false}]})")},
        };
        // Each content becomes two rows, so the four contents give eight; both paths must end the
        // same.
        for (const auto& [name, content] : contents) {
            QTest::addRow("%s", name) << content << false;
            QTest::addRow("%s, preloaded", name) << content << true;
        }
    }

    void unreadableStateIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, preloaded);
        writeFile(statePath(), content);
        // Has to come after the file is written and before the store exists, because the store
        // takes over what was read ahead when it starts.
        if (preloaded)
            StoreFiles::preloadState();
        AppStore store;
        QVERIFY(store.repos().isEmpty());
        QVERIFY(store.workspaces().isEmpty());

        const QStringList aside = filesStartingWith(AppStore::supportDir(), u"state.json.unreadable-"_s);
        // Exactly one copy: reading ahead and starting must not both set the file aside.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(QDir(AppStore::supportDir()).filePath(aside.first())), content);
        // The file was moved, not copied, so the save below starts a new one and cannot overwrite
        // the old bytes.
        QVERIFY(!QFile::exists(statePath()));

        store.save();
        QCOMPARE(readAll(statePath()), QByteArray(R"({"repos":[],"workspaces":[]})"));
        // The kept file is still the only one after a save, under the same name.
        QCOMPARE(filesStartingWith(AppStore::supportDir(), u"state.json.unreadable-"_s), aside);
    }

    // What was read ahead is the store's only while its support folder is the one read.
    void preloadedStateIsTakenForItsOwnFolderOnly()
    {
        writeOneWorkspace();
        StoreFiles::preloadState();
        {
            // The ordinary case: the folder read ahead is the store's own.
            AppStore store;
            QCOMPARE(store.workspaces().size(), 1);
        }

        // Reads the first folder ahead once more; the variable changed below then makes the next
        // store look somewhere else.
        StoreFiles::preloadState();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(elsewhere.path()));
        {
            AppStore store;
            // The new folder is empty, so a workspace here could come only from what was read
            // ahead for the other folder.
            QVERIFY(store.workspaces().isEmpty());
        }
        // Restored for the store below and for the tests that follow, as the variable belongs to
        // the whole process.
        qputenv("XDG_DATA_HOME", dataHome);
        AppStore store;
        // Back in its own folder the store finds the workspace again, whatever became of what was
        // read ahead.
        QCOMPARE(store.workspaces().size(), 1);
    }

    // A file that exists but cannot be opened says nothing about its bytes: it stays where
    // it is, the user hears why once, and nothing of this run is written over it.
    void filesThatCannotBeOpenedAreKeptAndNotWritten_data()
    {
        // "file" picks state.json or the transcript; "loop" picks a link to itself over missing
        // read permission.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loop");
        QTest::newRow("state.json without read permission") << u"state"_s << false;
        QTest::newRow("state.json a link that loops") << u"state"_s << true;
        QTest::newRow("transcript without read permission") << u"transcript"_s << false;
        QTest::newRow("transcript a link that loops") << u"transcript"_s << true;
    }

    void filesThatCannotBeOpenedAreKeptAndNotWritten()
    {
        QFETCH(QString, file);
        QFETCH(bool, loop);
        // Only the permission rows are skipped for root. A link that loops cannot be opened by
        // root either.
        if (!loop && ::geteuid() == 0)
            QSKIP("root reads a file whatever its permissions");
        const bool state = file == u"state";
        writeOneWorkspace();
        const QString path = state ? statePath() : AppStore::transcriptPath(wsId);
        // Remembered before the file becomes unreadable, to compare at the end.
        const QByteArray content = state ? readAll(statePath()) : QByteArray("[]");
        if (loop) {
            // symlink() fails when the path already exists, and the state file does by now.
            QFile::remove(path);
            // A link that names itself is there as a directory entry, but opening it fails with
            // too many levels of links.
            QCOMPARE(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(path).constData()), 0);
        } else {
            if (!state)
                writeFile(path, content);
            // Write permission is left on purpose, so the mode is not what keeps the store from
            // overwriting the file.
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        }

        AppStore store;
        if (state) {
            QVERIFY(store.repos().isEmpty());
            // The state is read during construction, so the message is there at once.
            QVERIFY(store.lastError().value_or(QString()).startsWith(u"Couldn't read "_s + path + u": "_s));
            // Gives the store something that differs from the file; if save() did write, the
            // comparison at the end would notice.
            store.setRepos({repo(u"other"_s)});
            store.save();
        } else {
            // Transcripts are read on demand, so no error can be known before transcript() is
            // called.
            QVERIFY(!store.lastError());
            QVERIFY(store.transcript(wsId).isEmpty());
            QVERIFY(store.lastError().value_or(QString()).startsWith(u"Couldn't read "_s + path + u": "_s));
            // Cleared so that a second message would show: the next call still gives an empty list
            // but must not report again.
            store.setLastError(std::nullopt);
            QVERIFY(store.transcript(wsId).isEmpty());
            QVERIFY(!store.lastError());
            // Changing a chat whose file could not be read is allowed in memory, but must not
            // reach the file.
            store.append(wsId, ChatItem{.text = u"not over the old one"_s});
        }

        const QString folder = QFileInfo(path).path();
        // Unlike content that does not decode, a file that cannot be opened is not renamed either.
        QVERIFY(filesStartingWith(folder, QFileInfo(path).fileName() + u".unreadable-"_s).isEmpty());
        if (loop) {
            // Had the path been replaced by a regular file, it would no longer be a link and would
            // have no target.
            QCOMPARE(QFile::symLinkTarget(path), path);
        } else {
            // Read permission comes back first, because the test itself has to read the file.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            QCOMPARE(readAll(path), content);
        }
        // Keeps an unreadable file or a looping link out of the way of the next row.
        QFile::remove(path);
    }

    // Conversations and tool output are the user's alone, also in folders made by an
    // earlier version with the usual modes.
    void foldersAndFilesAreTheUsersAlone()
    {
        const QString support = AppStore::supportDir();
        // These flags are mode 0755: everything for the owner, reading and entering for all
        // others.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(support, open));
        QVERIFY(QFile::setPermissions(transcripts(), open));
        QVERIFY(QFile::setPermissions(AppFolders::config(), open));
        writeOneWorkspace();
        // The saved state starts out readable by others as well, so a save that carried over the
        // old file's mode would be caught below.
        QVERIFY(QFile::setPermissions(statePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

        AppStore store;
        // The next lines cause one write of each kind: the state, a transcript and the settings.
        // Their files are checked afterwards along with the folders.
        store.togglePin(wsId);
        store.append(wsId, ChatItem{.text = u"a secret an agent printed"_s});
        store.flushTranscripts();
        UserDefaults::standard().setValue(u"notifyOnFinish"_s, false);

        // Gives the permission bits without the file type, or -1 if the path does not exist, so a
        // file that was not written fails the comparison too.
        auto mode = [](const QString& path) {
            struct stat info {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(support), 0700);
        QCOMPARE(mode(transcripts()), 0700);
        QCOMPARE(mode(AppFolders::config()), 0700);
        QCOMPARE(mode(statePath()), 0600);
        QCOMPARE(mode(AppStore::transcriptPath(wsId)), 0600);
        QCOMPARE(mode(UserDefaults::standard().filePath()), 0600);
    }

    void extraTopLevelKeyLoadsAndIsDroppedBySave()
    {
        Repo r = repo(u"app"_s);
        // Built by hand because the fixture's writer has no way to add a key that the store does
        // not know.
        QJsonObject o{{u"repos"_s, JsonCoding::writeList(QList<Repo>{r})},
                      {u"workspaces"_s, QJsonArray{}},
                      {u"version"_s, 3}};
        writeFile(statePath(), JsonCoding::encode(o));
        AppStore store;
        QCOMPARE(store.repos(), QList<Repo>{r});
        // A save writes what the store holds and carries nothing over from the old file, so the
        // unknown key goes.
        store.save();
        QVERIFY(!readAll(statePath()).contains("version"));
        // An unknown key at the top is no reason to treat the file as unreadable, whereas a
        // missing "workspaces" is.
        QVERIFY(filesStartingWith(AppStore::supportDir(), u"state.json.unreadable-"_s).isEmpty());
    }

    void transcriptLoadsOnceAndSilently()
    {
        writeOneWorkspace();
        ChatItem item;
        item.text = u"hello"_s;
        writeFile(QDir(transcripts()).filePath(JsonCoding::uuidText(wsId) + u".json"_s),
                  JsonCoding::encode(JsonCoding::writeList(QList<ChatItem>{item})));

        AppStore store;
        // Connected before the first read, so that a signal sent while loading would be counted.
        QSignalSpy spy(&store, &AppStore::transcriptChanged);
        QCOMPARE(store.transcript(wsId), QList<ChatItem>{item});
        // The file is not read again: memory is what counts from now on.
        writeFile(store.transcriptPath(wsId), "[]");
        // The file now says the chat is empty, so getting the item again proves that memory
        // answered.
        QCOMPARE(store.transcript(wsId), QList<ChatItem>{item});
        QCOMPARE(spy.count(), 0);
    }

    // A long transcript is read on a worker thread and announced by a reset; whoever reads
    // it meanwhile waits for the same read, and items set meanwhile are not overwritten.
    void longTranscriptLoadsInTheBackground_data()
    {
        // Names what the test does to the chat between the start of the read and its end.
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << u""_s;
        QTest::newRow("read") << u"read"_s;
        QTest::newRow("set") << u"set"_s;
        QTest::newRow("append") << u"append"_s;
    }

    void longTranscriptLoadsInTheBackground()
    {
        QFETCH(QString, meanwhile);
        writeOneWorkspace();
        QList<ChatItem> items;
        // 4000 items of roughly 70 to 90 characters make the file large enough to be read in the
        // background. A short one could be loaded before the call returns, and the check after the
        // call would fail.
        for (int i = 0; i < 4000; ++i) {
            ChatItem answer;
            answer.kind = ChatItem::Kind::assistant;
            answer.text = u"answer %1 "_s.arg(i).repeated(8);
            items << answer;
        }
        writeFile(QDir(transcripts()).filePath(JsonCoding::uuidText(wsId) + u".json"_s),
                  JsonCoding::encode(JsonCoding::writeList(items)));

        AppStore store;
        QSignalSpy spy(&store, &AppStore::transcriptChanged);
        store.loadTranscriptInBackground(wsId);
        // The call returns before the items are in place, which gives the steps below a
        // "meanwhile" to act in.
        QVERIFY(!store.isTranscriptLoaded(wsId));
        QList<ChatItem> expected = items;
        if (meanwhile == u"read"_s) {
            // A reader gets the whole list, not an empty or partial one, although the load has
            // only just begun.
            QCOMPARE(store.transcript(wsId), items);
        } else if (meanwhile == u"set"_s) {
            expected = {ChatItem{.text = u"replaced"_s}};
            // The background result arrives later than this and has to be discarded, or the 4000
            // old items would come back.
            store.setTranscript(wsId, expected);
        } else if (meanwhile == u"append"_s) {
            const ChatItem added{.text = u"new"_s};
            // Appended without reading first, the item must still end up behind the loaded ones,
            // 4001 in all, and not stand in for them.
            store.transcriptAppend(wsId, added);
            expected << added;
        }
        // The signal's second argument is the kind of change. The last one must be a reset in
        // every row, even where the items were read or replaced before the load was announced.
        QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty() && spy.last().at(1).value<AppStore::TranscriptChange>()
                                          == AppStore::TranscriptChange::reset, EventWait::defaultTimeoutMs);
        QVERIFY(store.isTranscriptLoaded(wsId));
        QCOMPARE(store.transcript(wsId), expected);
        // Asked again once loaded: nothing more is read or signalled.
        const qsizetype heard = spy.size();
        store.loadTranscriptInBackground(wsId);
        QVERIFY(store.isTranscriptLoaded(wsId));
        QCOMPARE(spy.size(), heard);
    }

    // Loaded tool items share the text their payload repeats; changing one side after the
    // load changes only that side, in memory and in the file.
    void toolItemsChangedAfterLoadAreSavedInFull()
    {
        writeOneWorkspace();
        // The detail and the payload both say "make test"; in the edit below both name src/a.cpp.
        // These are the texts that loaded items share.
        ChatItem command{.kind = ChatItem::Kind::tool, .text = u"Bash"_s, .detail = u"make test"_s,
                         .output = u"ok"_s, .toolID = u"t1"_s, .payload = ToolPayload::Command{u"make test"_s}};
        ChatItem edit{.kind = ChatItem::Kind::tool, .text = u"Edit"_s, .detail = u"src/a.cpp"_s,
                      .toolID = u"t2"_s,
                      .payload = ToolPayload::Edit{u"src/a.cpp"_s, {TextEdit{u"old"_s, u"new"_s}}}};
        writeFile(QDir(transcripts()).filePath(JsonCoding::uuidText(wsId) + u".json"_s),
                  JsonCoding::encode(JsonCoding::writeList(QList<ChatItem>{command, edit})));

        AppStore store;
        QCOMPARE(store.transcript(wsId), (QList<ChatItem>{command, edit}));
        // Changes the payload alone, so the detail must go on saying "make test".
        store.update(wsId, command.id, [](ChatItem& i) { i.payload = ToolPayload::Command{u"make check"_s}; });
        // The opposite direction: the detail and the text change while the payload keeps
        // src/a.cpp. Writing through shared text would alter both.
        store.update(wsId, edit.id, [](ChatItem& i) {
            i.detail = u"src/b.cpp"_s;
            i.text = u"MultiEdit"_s;
        });
        // The same changes are made to the local copies, which share nothing with the store and so
        // serve as the expectation.
        command.payload = ToolPayload::Command{u"make check"_s};
        edit.detail = u"src/b.cpp"_s;
        edit.text = u"MultiEdit"_s;
        const QList<ChatItem> expected{command, edit};
        QCOMPARE(store.transcript(wsId), expected);
        // update() needs no persistTranscript() of its own here: the flush is enough to bring its
        // changes to the file.
        store.flushTranscripts();
        const auto written = JsonCoding::parse(readAll(store.transcriptPath(wsId)));
        QVERIFY(written && written->isArray());
        QCOMPARE(JsonCoding::readList<ChatItem>(written->array()), expected);
    }

    void missingTranscriptIsEmptyAndNotCreated()
    {
        writeOneWorkspace();
        AppStore store;
        QVERIFY(store.transcript(wsId).isEmpty());
        // Asking for a transcript that does not exist is not an error and leaves no empty file
        // behind.
        QVERIFY(!QFile::exists(store.transcriptPath(wsId)));

        // A chat never loaded nor changed in this process keeps its file as it is.
        const QUuid other = QUuid::createUuid();
        // The content is not valid JSON, so loading it would set it aside and saving would replace
        // it; finding it unchanged rules out both.
        writeFile(store.transcriptPath(other), "[]x");
        store.persistTranscript(other);
        QCOMPARE(readAll(store.transcriptPath(other)), QByteArray("[]x"));
    }

    void corruptTranscriptIsKeptAsideAndReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("[{");
        QTest::newRow("an object") << QByteArray("{}");
        // An item must state whether it failed. There is no default for the missing key, and one
        // such item spoils the whole document.
        QTest::newRow("an item without failed")
            << QByteArray(R"([{"id":"11111111-2222-4333-8444-555555555555","kind":"user","text":"x","date":1}])");
        // Items that read one by one, in a document that does not.
        const QByteArray good =
            R"({"id":"11111111-2222-4333-8444-555555555555","kind":"user","text":"x","failed":false,"date":1})";
        // A reader that takes items one at a time would already hold the good one when it meets
        // the bad one; the result must still be empty, not the part that worked.
        QTest::newRow("a good item, then one without failed")
            << "[" + good + R"(,{"id":"21111111-2222-4333-8444-555555555555","kind":"user","text":"y","date":1}])";
        QTest::newRow("a trailing comma") << "[" + good + ",]";
        QTest::newRow("text after the array") << "[" + good + "]]";
        QTest::newRow("a number among the items") << "[" + good + ",1]";
    }

    void corruptTranscriptIsKeptAsideAndReplaced()
    {
        QFETCH(QByteArray, content);
        writeOneWorkspace();
        AppStore store;
        // Written after the store was constructed, which is early enough because transcripts are
        // read on request.
        writeFile(store.transcriptPath(wsId), content);
        QVERIFY(store.transcript(wsId).isEmpty());
        const QString name = JsonCoding::uuidText(wsId) + u".json.unreadable-"_s;
        const QStringList aside = filesStartingWith(transcripts(), name);
        QCOMPARE(aside.size(), 1);
        // The bytes are kept exactly as they were, so nothing of the conversation is lost by
        // starting over.
        QCOMPARE(readAll(QDir(transcripts()).filePath(aside.first())), content);

        ChatItem item;
        item.text = u"again"_s;
        // Once the old file is out of the way the chat can be saved again, in contrast to a file
        // that could not be opened.
        store.transcriptAppend(wsId, item);
        store.persistTranscript(wsId);
        store.flushTranscripts();
        const auto written = JsonCoding::readList<ChatItem>(JsonCoding::parse(readAll(store.transcriptPath(wsId)))->array());
        // Only the new item is in the file, which shows that nothing was salvaged from the corrupt
        // one.
        QCOMPARE(*written, QList<ChatItem>{item});
    }

    void closedChatIsNotWrittenAgain()
    {
        writeOneWorkspace();
        AppStore store;
        const QUuid extra = *store.addChat(wsId, AgentKind::codex);
        store.transcriptAppend(extra, ChatItem{.text = u"hi"_s});
        store.persistTranscript(extra);
        store.flushTranscripts();
        // Without this check the file's absence after closing would prove nothing.
        QVERIFY(QFile::exists(store.transcriptPath(extra)));

        store.closeChat(extra);
        // Closing deletes the transcript at once, with no flush needed.
        QVERIFY(!QFile::exists(store.transcriptPath(extra)));
        // The stopped turn's last output arrives after the tab is gone.
        store.transcriptAppend(extra, ChatItem{.kind = ChatItem::Kind::notice, .text = u"Stopped."_s});
        // Appending and persisting for a closed chat must both come to nothing; otherwise a file
        // would return for a chat that no tab shows.
        store.persistTranscript(extra);
        store.flushTranscripts();
        QVERIFY(!QFile::exists(store.transcriptPath(extra)));
    }

    // A turn whose end the last run never saw (it quit or died meanwhile) ends as a stopped
    // turn does, unless the agent reported its end; the mark goes, so it happens once.
    void aTurnLeftUnderWayEndsStopped_data()
    {
        using Kind = ChatItem::Kind;
        // The kinds are the transcript's items in order, "marked" says whether the mark file lies
        // beside it, and "stopped" whether loading should add the closing item.
        QTest::addColumn<QList<ChatItem::Kind>>("kinds");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("a call without output") << QList{Kind::user, Kind::assistant, Kind::tool} << true << true;
        QTest::newRow("the message alone") << QList{Kind::user} << true << true;
        // A summary ahead of the last user message belongs to an earlier turn and does not end
        // this one. Only what follows that message counts.
        QTest::newRow("an earlier turn's summary") << QList{Kind::summary, Kind::user, Kind::tool} << true << true;
        QTest::newRow("the agent's summary") << QList{Kind::user, Kind::tool, Kind::summary} << true << false;
        // The error need not be the last item: a notice after it does not reopen the turn.
        QTest::newRow("the agent's error") << QList{Kind::user, Kind::error, Kind::notice} << true << false;
        // The items look just as unfinished as in the first row, but without the mark they are
        // left alone.
        QTest::newRow("no mark") << QList{Kind::user, Kind::tool} << false << false;
    }

    void aTurnLeftUnderWayEndsStopped()
    {
        QFETCH(QList<ChatItem::Kind>, kinds);
        QFETCH(bool, marked);
        QFETCH(bool, stopped);
        writeOneWorkspace();
        QList<ChatItem> items;
        for (ChatItem::Kind kind : kinds) {
            // Appended as a copy: GCC 12 takes a moved temporary's empty optionals for unset memory.
            const ChatItem item{.kind = kind, .text = u"x"_s};
            items << item;
        }
        writeFile(AppStore::transcriptPath(wsId), JsonCoding::encode(JsonCoding::writeList(items)));
        // The mark lies beside the transcript under the same id with the ending .turn. An empty
        // file will do, since its presence is the whole message.
        const QString mark = QDir(transcripts()).filePath(JsonCoding::uuidText(wsId) + u".turn"_s);
        if (marked)
            writeFile(mark, {});

        QList<ChatItem> expected = items;
        {
            AppStore store;
            // Asking for the transcript is what settles the turn; the first store does it here and
            // removes the mark with it.
            const QList<ChatItem> loaded = store.transcript(wsId);
            if (stopped) {
                QCOMPARE(loaded.size(), items.size() + 1);
                QCOMPARE(loaded.last().kind, ChatItem::Kind::error);
                QCOMPARE(loaded.last().text, u"Stopped."_s);
                // The added item's id and date are made by the store, so the loaded list itself
                // becomes the expectation for the second run.
                expected = loaded;
            } else {
                QCOMPARE(loaded, items);
            }
            // The mark goes even where nothing was added, because the turn is settled either way.
            QVERIFY(!QFile::exists(mark));
        }
        // The first store is gone by now, so these items come from the file: the closing item was
        // saved, and it was not added a second time.
        AppStore again;
        QCOMPARE(again.transcript(wsId), expected);
    }

    // The mark is there exactly while a turn of the chat runs, and goes with its chat.
    void aRunningTurnLeavesItsMark()
    {
        writeOneWorkspace();
        AppStore store;
        const QUuid extra = *store.addChat(wsId, AgentKind::claude);
        // Flushes first, because marks may be written and removed along with the transcripts and
        // not at once.
        auto mark = [&](const QUuid& chatId) {
            store.flushTranscripts();
            return QFile::exists(QDir(transcripts()).filePath(JsonCoding::uuidText(chatId) + u".turn"_s));
        };
        store.setRunning(wsId, true);
        store.setRunning(extra, true);
        QVERIFY(mark(wsId) && mark(extra));
        // A turn's own chat loading meanwhile is no leftover.
        QVERIFY(store.transcript(wsId).isEmpty());
        QVERIFY(mark(wsId));
        store.setRunning(wsId, false);
        QVERIFY(!mark(wsId));
        // The extra chat is still running when it closes; closing must remove its mark without
        // waiting for setRunning(false).
        store.closeChat(extra);
        QVERIFY(!mark(extra));
    }

    void removingFilesNeverTouchesOtherTranscripts()
    {
        writeOneWorkspace();
        AppStore store;
        store.transcriptAppend(wsId, ChatItem{.text = u"main"_s});
        store.persistTranscript(wsId);
        store.flushTranscripts();
        const QUuid extra = *store.addChat(wsId, AgentKind::claude);
        // The file deleted here is the extra chat's own; the main transcript, written before, has
        // to survive it.
        store.closeChat(extra);
        // By now the main chat is the only one left, and closing it has no effect: its file and
        // the single chat both remain.
        store.closeChat(wsId);
        QVERIFY(QFile::exists(store.transcriptPath(wsId)));
        QCOMPARE(store.chats(wsId).size(), 1);
    }
};

// As the class is declared in this .cpp file, its moc output has to be included here for Q_OBJECT
// to link.
QM_TEST(PersistenceTest)
#include "persistence.moc"
