/*
 * Checks that the stored records, repos, workspaces and chat items, are written to JSON byte for
 * byte as the fixture files hold them and are read back strictly. Sample builders at the top
 * supply the records; JsonCoding turns them into bytes and back, and the models' toJson and
 * fromJson do the work per record. The same samples serve as the valid starting point that the
 * failure tests spoil one key at a time. Further tests cover the element scan of arrays, the text
 * form of UUIDs, optional fields and input from other writers.
 */
#include "TestRegistry.h"

#include "shared/models/ChatItem.h"
#include "shared/models/JsonCoding.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the expected bytes unparsed, since the tests compare what is written character by
// character.
QByteArray fixture(const char* name)
{
    QFile file(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/models/"_s + QLatin1StringView(name));
    // Stops the whole test program, because there is nothing to compare with; callers need no
    // check for an empty result.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    QByteArray bytes = file.readAll();
    // The committed files end with a line break for the editors' sake; the writer adds none.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes;
}

// For literals in this test. Malformed text would give a null UUID without any complaint, so a
// mistyped one shows only when a comparison fails.
QUuid uuid(const char* text)
{
    return QUuid::fromString(QLatin1StringView(text));
}

// Must describe the same records as state.json, in the same order; a change to either needs the
// other. The second repo sets none of the scripts and so covers their defaults.
QList<Repo> sampleRepos()
{
    return {
        Repo{.id = uuid("0f8fad5b-d9cb-469f-a165-70867728950e"), .name = u"api"_s,
             .path = u"/home/ada/src/api"_s, .defaultBranch = u"main"_s,
             .setupScript = u"npm ci"_s, .runScript = u"npm run dev"_s,
             .extraActions = u"Test: npm test\nLint: eslint src/"_s, .archiveScript = {}},
        Repo{.id = uuid("7c9e6679-7425-40de-944b-e07fc1f90ae7"), .name = u"docs"_s,
             .path = u"/home/ada/docs"_s, .defaultBranch = u"trunk"_s},
    };
}

// The list is tied to state.json as the repos are, and validWorkspace uses its first entry because
// that one has all the optional keys to remove or spoil.
QList<Workspace> sampleWorkspaces()
{
    const QUuid repo = uuid("0f8fad5b-d9cb-469f-a165-70867728950e");
    return {
        // Every optional field set, with a fractional date and a chat tab of each shape.
        Workspace{.id = uuid("a3bb189e-8bf9-3888-9912-ace4e6543002"), .repoID = repo,
                  .name = u"tokyo"_s, .branch = u"quillmere/tokyo"_s, .baseBranch = u"main"_s,
                  .path = u"/home/ada/Quillmere/workspaces/api/tokyo"_s, .agent = AgentKind::codex,
                  .sessionID = u"sess-1"_s, .createdAt = 787654321.123456, .archived = false,
                  .prURL = u"https://github.com/ada/api/pull/7"_s, .port = 55010,
                  .model = u"gpt-5"_s, .revertNote = u"Note: \"x\""_s, .pinned = false,
                  .extraChats = QList<ChatTab>{
                      ChatTab{.id = uuid("e1b84e4b-1a2b-4c3d-8e9f-0a1b2c3d4e5f"), .title = u"Chat 2"_s,
                              .agent = AgentKind::claude},
                      ChatTab{.id = uuid("5d41402a-bc4b-4a76-b971-9d911017c592"), .title = u"Ünïcødé 日本"_s,
                              .agent = AgentKind::codex, .sessionID = u"s"_s, .model = u"o3"_s,
                              .revertNote = u"r"_s},
                  },
                  .status = WorkspaceStatus::inReview},
        // Only the required fields, with a whole-number date.
        Workspace{.id = uuid("16fd2706-8baf-433b-82eb-8c7fada847da"), .repoID = repo,
                  .name = u"oslo"_s, .branch = u"oslo"_s, .baseBranch = u"dev"_s,
                  .path = u"/w/oslo"_s, .agent = AgentKind::claude, .createdAt = 700000000,
                  .archived = true},
    };
}

QList<ChatItem> sampleTranscript()
{
    using K = ChatItem::Kind;
    return {
        ChatItem{.id = uuid("11111111-2222-4333-8444-555555555555"), .kind = K::user,
                 .text = u"Fix the build"_s, .date = 787654000.5, .checkpoint = u"0123abcd"_s},
        ChatItem{.id = uuid("21111111-2222-4333-8444-555555555555"), .kind = K::assistant,
                 .text = u"Looking at **src/a.c**"_s, .date = 787654001},
        ChatItem{.id = uuid("31111111-2222-4333-8444-555555555555"), .kind = K::tool,
                 .text = u"Edit"_s, .detail = u"src/a.c"_s, .output = u"ok"_s, .toolID = u"toolu_1"_s,
                 .date = 787654002.25,
                 .payload = ToolPayload{ToolPayload::Edit{
                     .path = u"src/a.c"_s,
                     .edits = {TextEdit{.oldText = u"int a;"_s, .newText = u"long a;"_s},
                               TextEdit{.oldText = u"a/b"_s, .newText = u""_s}}}}},
        ChatItem{.id = uuid("41111111-2222-4333-8444-555555555555"), .kind = K::tool,
                 .text = u"Write"_s, .failed = true, .date = 787654003,
                 .payload = ToolPayload{ToolPayload::Write{.path = u"/tmp/x"_s, .content = u"a\nb"_s}}},
        ChatItem{.id = uuid("51111111-2222-4333-8444-555555555555"), .kind = K::tool,
                 .text = u"Todos"_s, .date = 787654004,
                 .payload = ToolPayload{ToolPayload::Todos{
                     {TodoItem{u"one"_s, u"completed"_s}, TodoItem{u"two"_s, u"blocked"_s}}}}},
        ChatItem{.id = uuid("61111111-2222-4333-8444-555555555555"), .kind = K::tool,
                 .text = u"Bash"_s, .date = 787654005,
                 .payload = ToolPayload{ToolPayload::Command{u"ls -la"_s}}},
        ChatItem{.id = uuid("71111111-2222-4333-8444-555555555555"), .kind = K::tool,
                 .text = u"Changes"_s, .date = 787654006,
                 .payload = ToolPayload{ToolPayload::Files{{u"a.c"_s, u"b/c.h"_s}}}},
        ChatItem{.id = uuid("81111111-2222-4333-8444-555555555555"), .kind = K::notice,
                 .text = u"Rate limited"_s, .date = 787654007},
        ChatItem{.id = uuid("91111111-2222-4333-8444-555555555555"), .kind = K::error,
                 .text = u"exit 1"_s, .date = 787654008},
        ChatItem{.id = uuid("a1111111-2222-4333-8444-555555555555"), .kind = K::summary,
                 .text = u"12s"_s, .date = 787654009},
    };
}

// Rebuilds the root object of state.json. QJsonObject keeps its keys sorted, so the order in which
// they are listed here does not reach the output.
QJsonObject stateObject(const QList<Repo>& repos, const QList<Workspace>& workspaces)
{
    return QJsonObject{{u"repos"_s, JsonCoding::writeList(repos)},
                       {u"workspaces"_s, JsonCoding::writeList(workspaces)}};
}

// A valid object of each record, to be spoiled one key at a time.
QJsonObject validWorkspace()
{
    return sampleWorkspaces().first().toJson();
}

// The tool item with an edit payload: a row can spoil its detail or swap its payload while the
// rest still reads.
QJsonObject validItem()
{
    return sampleTranscript().at(2).toJson();
}

QJsonObject validRepo()
{
    return sampleRepos().first().toJson();
}

} // namespace

class JsonTest : public QObject {
    Q_OBJECT

private slots:
    // Goes round in three steps: the samples encode to the fixture, the fixture reads as the
    // samples, and what was read encodes to the fixture again. The first catches a change in the
    // written form, the second a field lost or misread.
    void stateRoundTripIsByteExact()
    {
        const QByteArray expected = fixture("state.json");
        QCOMPARE(JsonCoding::encode(stateObject(sampleRepos(), sampleWorkspaces())), expected);

        const auto document = JsonCoding::parse(expected);
        QVERIFY(document && document->isObject());
        const auto repos = JsonCoding::readList<Repo>(document->object().value("repos"_L1));
        const auto workspaces = JsonCoding::readList<Workspace>(document->object().value("workspaces"_L1));
        QVERIFY(repos && workspaces);
        QCOMPARE(*repos, sampleRepos());
        QCOMPARE(*workspaces, sampleWorkspaces());
        // Encoded from the records read and not from the samples, so it also shows that saving a
        // loaded state leaves the file as it was.
        QCOMPARE(JsonCoding::encode(stateObject(*repos, *workspaces)), expected);
    }

    void transcriptRoundTripIsByteExact()
    {
        const QByteArray expected = fixture("transcript.json");
        QCOMPARE(JsonCoding::encode(JsonCoding::writeList(sampleTranscript())), expected);

        const auto document = JsonCoding::parse(expected);
        // Unlike the state, a transcript has an array at its root and no object around it.
        QVERIFY(document && document->isArray());
        const auto items = JsonCoding::readList<ChatItem>(document->array());
        QVERIFY(items);
        QCOMPARE(*items, sampleTranscript());
    }

    // Whatever the element scan accepts, the whole document reads as the same array; what
    // it declines is left to the whole-document parse.
    void arrayElementsAgreeWithTheWholeDocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count"); // -1: declined
        QTest::newRow("empty") << QByteArray("[]") << 0;
        QTest::newRow("empty, spaced") << QByteArray(" \n[ \t]\r\n") << 0;
        QTest::newRow("spaced") << QByteArray("[ {\"a\":1} ,\n{\"b\":2} ]\n") << 2;
        // The values are the texts }] and [{. A scan that counted brackets without knowing when it
        // is inside a string would end the first element too early or open one too many.
        QTest::newRow("brackets in strings") << QByteArray("[{\"a\":\"}]\"},{\"b\":\"[{\"}]") << 2;
        // The backslash keeps the string open past the quote, so the brace after it is still text.
        QTest::newRow("escaped quote") << QByteArray("[{\"a\":\"\\\"}\"},{\"b\":\"x\"}]") << 2;
        // The opposite case: two backslashes are one escaped backslash, so the next quote does end
        // the string. Looking only at the character before the quote would get this wrong. The
        // second element adds nested arrays and objects, with a bracket in a string at the
        // innermost level.
        QTest::newRow("string ending in a backslash") << QByteArray("[{\"a\":\"\\\\\"},{\"b\":[1,{\"c\":\"]\"}]}]") << 2;
        // The escape stands for a closing bracket but must not count as one, and the bytes of the
        // multi-byte characters must pass through whole.
        QTest::newRow("multi-byte text") << QByteArray("[{\"t\":\"日本 \\u005d é\"}]") << 1;
        // Valid JSON, yet declined: the scan handles arrays of objects only, so -1 does not mean
        // that the document is malformed.
        QTest::newRow("not objects") << QByteArray("[1,2]") << -1;
        QTest::newRow("an object") << QByteArray("{\"a\":[]}") << -1;
        QTest::newRow("trailing comma") << QByteArray("[{\"a\":1},]") << -1;
        QTest::newRow("text after") << QByteArray("[{\"a\":1}]x") << -1;
        QTest::newRow("no comma") << QByteArray("[{\"a\":1}{\"b\":2}]") << -1;
        QTest::newRow("unterminated string") << QByteArray("[{\"a\":\"}]") << -1;
        // The object is complete but the array never closes, as in a file cut off while being
        // written; the element found so far must not be returned.
        QTest::newRow("unterminated array") << QByteArray("[{\"a\":1}") << -1;
        // Three bytes stand before the bracket, and the scan skips nothing but white space.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[]") << -1;
    }

    void arrayElementsAgreeWithTheWholeDocument()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        const auto elements = JsonCoding::arrayElements(bytes);
        // Folds a declined scan into the number -1, which keeps it distinct from the 0 of an
        // accepted empty array.
        QCOMPARE(elements ? int(elements->size()) : -1, count);
        // There is nothing to compare after a decline, and some of these rows are not valid JSON
        // at all.
        if (!elements)
            return;
        const auto whole = JsonCoding::parse(bytes);
        QVERIFY(whole && whole->isArray());
        QCOMPARE(whole->array().size(), count);
        for (int i = 0; i < count; ++i) {
            // Each element's bytes must parse as a whole object by themselves, which fails if a
            // cut is even one character off, and must equal the object the full parse has at that
            // index.
            const auto one = JsonCoding::parse(elements->at(i).toByteArray());
            QVERIFY(one && one->isObject());
            QCOMPARE(one->object(), whole->array().at(i).toObject());
        }
    }

    void slashesAreEscapedOnlyAsText()
    {
        const ChatItem item{.id = uuid("a1111111-2222-4333-8444-555555555555"),
                            .kind = ChatItem::Kind::notice, .text = u"a/b\\/c é"_s, .date = 1};
        const QByteArray json = JsonCoding::encode(item.toJson());
        QVERIFY2(json.contains(R"("text":"a\/b\\\/c é")"), json.constData());
        QCOMPARE(ChatItem::fromJson(JsonCoding::parse(json)->object()), item);
    }

    // Gives only the four required keys and a null script. The three absent scripts and the null
    // one must all read as empty text.
    void minimalRepoGainsEmptyScripts()
    {
        const QJsonObject minimal{{u"id"_s, u"0f8fad5b-d9cb-469f-a165-70867728950e"_s},
                                  {u"name"_s, u"r"_s}, {u"path"_s, u"/r"_s},
                                  {u"defaultBranch"_s, u"main"_s}, {u"setupScript"_s, QJsonValue()}};
        const auto repo = Repo::fromJson(minimal);
        QVERIFY(repo);
        QCOMPARE(repo->setupScript, QString());
        QCOMPARE(repo->archiveScript, QString());
        // Compares values and not spelling, so the lower-case input equals the upper-case literal.
        QCOMPARE(repo->id, uuid("0F8FAD5B-D9CB-469F-A165-70867728950E"));
        const QJsonObject written = repo->toJson();
        // Four required keys and four scripts: a repo writes its empty scripts out, whereas a
        // workspace leaves absent optionals away.
        QCOMPARE(written.keys().size(), 8);
        QCOMPARE(written.value("runScript"_L1), QJsonValue(u""_s));
    }

    void absentAndNullOptionalsReadAsAbsent()
    {
        // Starts from the workspace with all optionals set, so their absence afterwards comes from
        // the input and not from a sample that never had them.
        QJsonObject o = validWorkspace();
        for (const auto key : {"sessionID"_L1, "prURL"_L1, "port"_L1, "model"_L1, "revertNote"_L1,
                               "pinned"_L1, "extraChats"_L1})
            o.remove(key);
        // Null instead of removed, to check that both count as absent. The same null in a required
        // key is a failure, as the rows of readingFailures show.
        o.insert("status"_L1, QJsonValue::Null);
        // Must be ignored on reading, and it is not kept: the keys written back below do not
        // contain it.
        o.insert("unknownKey"_L1, 42);
        o.insert("createdAt"_L1, 700000000);
        const auto w = Workspace::fromJson(o);
        QVERIFY(w);
        QVERIFY(!w->pinned && !w->extraChats && !w->status && !w->port && !w->sessionID);
        QCOMPARE(w->createdAt, 700000000.0);
        // Dates count seconds from the start of 2001 in UTC. 700,000,000 is 8,101 days, which
        // leads to 8 March 2023, and 73,600 seconds more, which is 20:26:40.
        QCOMPARE(TimeStamp::toDateTime(w->createdAt),
                 QDateTime(QDate(2023, 3, 8), QTime(20, 26, 40), Qt::UTC));
        const QJsonObject back = w->toJson();
        // Absent optionals are left out, not written as null. QJsonObject returns its keys sorted,
        // so the expected list has to be in that order too.
        QCOMPARE(back.keys(), (QStringList{u"agent"_s, u"archived"_s, u"baseBranch"_s, u"branch"_s,
                                           u"createdAt"_s, u"id"_s, u"name"_s, u"path"_s, u"repoID"_s}));

        QJsonObject item = validItem();
        for (const auto key : {"detail"_L1, "output"_L1, "toolID"_L1, "checkpoint"_L1})
            item.insert(key, QJsonValue::Null);
        item.remove("payload"_L1);
        const auto read = ChatItem::fromJson(item);
        QVERIFY(read);
        QCOMPARE(read->toJson().keys(),
                 (QStringList{u"date"_s, u"failed"_s, u"id"_s, u"kind"_s, u"text"_s}));
    }

    // Only the form with hyphens after 8, 4, 4 and 4 digits is accepted, in either case.
    // QUuid::fromString on its own would also take the braces, so this is stricter than Qt's
    // reading.
    void uuidTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper") << u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s << true;
        QTest::newRow("lower") << u"0f8fad5b-d9cb-469f-a165-70867728950e"_s << true;
        QTest::newRow("mixed") << u"0f8FAD5b-d9cb-469f-a165-70867728950e"_s << true;
        // Valid although QUuid calls it null, which is why parseUuid answers with an optional and
        // a failure cannot be recognised by a null UUID.
        QTest::newRow("nil") << u"00000000-0000-0000-0000-000000000000"_s << true;
        QTest::newRow("braces") << u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_s << false;
        QTest::newRow("no hyphens") << u"0f8fad5bd9cb469fa16570867728950e"_s << false;
        QTest::newRow("short") << u"0f8fad5b-d9cb-469f-a165-70867728950"_s << false;
        // Still 36 characters with four hyphens, so checking length and number alone would let it
        // through.
        QTest::newRow("shifted hyphen") << u"0f8fad5bd-9cb-469f-a165-70867728950e"_s << false;
        QTest::newRow("non-hex") << u"0f8fad5b-d9cb-469f-a165-70867728950g"_s << false;
        QTest::newRow("spaces") << u" 0f8fad5b-d9cb-469f-a165-70867728950e"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void uuidTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto id = JsonCoding::parseUuid(text);
        QCOMPARE(id.has_value(), valid);
        // Writing always uses upper case, whatever the case that was read.
        if (valid)
            QCOMPARE(JsonCoding::uuidText(*id), text.toUpper());
    }

    // Each row spoils one valid record; the record must not read.
    void readingFailures_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed

        // A marker for the reading side: undefined never occurs in JSON text, so it can mean
        // removal, while null stays available as a value of its own.
        const QJsonValue missing(QJsonValue::Undefined);
        const QJsonValue null(QJsonValue::Null);
        for (const char* key : {"id", "name", "path", "defaultBranch"}) {
            QTest::addRow("repo without %s", key) << u"repo"_s << QString::fromLatin1(key) << missing;
            QTest::addRow("repo with null %s", key) << u"repo"_s << QString::fromLatin1(key) << null;
        }
        QTest::newRow("repo script as number") << u"repo"_s << u"runScript"_s << QJsonValue(1);
        QTest::newRow("repo name as number") << u"repo"_s << u"name"_s << QJsonValue(1);

        for (const char* key : {"id", "repoID", "name", "branch", "baseBranch", "path", "agent",
                                "createdAt", "archived"}) {
            QTest::addRow("workspace without %s", key) << u"workspace"_s << QString::fromLatin1(key) << missing;
            QTest::addRow("workspace with null %s", key) << u"workspace"_s << QString::fromLatin1(key) << null;
        }
        QTest::newRow("status review") << u"workspace"_s << u"status"_s << QJsonValue(u"review"_s);
        // The names of enumeration values are matched with their case, so a capital letter makes
        // an unknown status.
        QTest::newRow("status in other case") << u"workspace"_s << u"status"_s << QJsonValue(u"Done"_s);
        QTest::newRow("agent gemini") << u"workspace"_s << u"agent"_s << QJsonValue(u"gemini"_s);
        // Zero is not taken as false; types are not converted on reading. The quoted true and the
        // quoted numbers in the next rows fail by the same rule.
        QTest::newRow("archived as number") << u"workspace"_s << u"archived"_s << QJsonValue(0);
        QTest::newRow("pinned as string") << u"workspace"_s << u"pinned"_s << QJsonValue(u"true"_s);
        QTest::newRow("createdAt as string") << u"workspace"_s << u"createdAt"_s << QJsonValue(u"700000000"_s);
        // JSON has one number type, read as a double, so a whole number must be checked for;
        // 55000.5 must not be cut to 55000.
        QTest::newRow("port with fraction") << u"workspace"_s << u"port"_s << QJsonValue(55000.5);
        QTest::newRow("port as string") << u"workspace"_s << u"port"_s << QJsonValue(u"55000"_s);
        QTest::newRow("name as number") << u"workspace"_s << u"name"_s << QJsonValue(3);
        // The sample's own UUID with braces added, so the form alone is at fault.
        QTest::newRow("id with braces") << u"workspace"_s << u"id"_s
                                        << QJsonValue(u"{a3bb189e-8bf9-3888-9912-ace4e6543002}"_s);
        QTest::newRow("repoID malformed") << u"workspace"_s << u"repoID"_s << QJsonValue(u"not-a-uuid"_s);
        QTest::newRow("extraChats not array") << u"workspace"_s << u"extraChats"_s << QJsonValue(QJsonObject());
        // The fault lies one level down, in an optional list. It must still fail the workspace,
        // and not drop the tab or the list.
        QTest::newRow("chat tab bad agent") << u"workspace"_s << u"extraChats"_s
            << QJsonValue(QJsonArray{QJsonObject{{u"id"_s, u"e1b84e4b-1a2b-4c3d-8e9f-0a1b2c3d4e5f"_s},
                                                 {u"title"_s, u"t"_s}, {u"agent"_s, u"gemini"_s}}});
        QTest::newRow("chat tab without title") << u"workspace"_s << u"extraChats"_s
            << QJsonValue(QJsonArray{QJsonObject{{u"id"_s, u"e1b84e4b-1a2b-4c3d-8e9f-0a1b2c3d4e5f"_s},
                                                 {u"agent"_s, u"codex"_s}}});

        for (const char* key : {"id", "kind", "text", "failed", "date"}) {
            QTest::addRow("item without %s", key) << u"item"_s << QString::fromLatin1(key) << missing;
            QTest::addRow("item with null %s", key) << u"item"_s << QString::fromLatin1(key) << null;
        }
        QTest::newRow("kind unknown") << u"item"_s << u"kind"_s << QJsonValue(u"thought"_s);
        QTest::newRow("detail as number") << u"item"_s << u"detail"_s << QJsonValue(1);
        QTest::newRow("failed as number") << u"item"_s << u"failed"_s << QJsonValue(1);
        // Lets the rows give a payload as a braced list of pairs, which becomes a QJsonObject and
        // then the value of the column.
        const auto payload = [](QJsonObject o) { return QJsonValue(o); };
        // Both cases are well formed by themselves; a payload must name exactly one.
        QTest::newRow("payload two cases") << u"item"_s << u"payload"_s
            << payload({{u"command"_s, QJsonObject{{u"_0"_s, u"ls"_s}}},
                        {u"files"_s, QJsonObject{{u"_0"_s, QJsonArray{}}}}});
        // The key names no known case, so none is left. An unknown key beside a known one does no
        // harm, as payloadForms shows.
        QTest::newRow("payload no case") << u"item"_s << u"payload"_s << payload({{u"run"_s, QJsonObject{}}});
        QTest::newRow("payload null case") << u"item"_s << u"payload"_s
            << payload({{u"command"_s, QJsonValue()}});
        QTest::newRow("payload not object") << u"item"_s << u"payload"_s << QJsonValue(u"ls"_s);
        // The content has to sit under _0; repeating the case's name inside is not accepted.
        QTest::newRow("command without _0") << u"item"_s << u"payload"_s
            << payload({{u"command"_s, QJsonObject{{u"command"_s, u"ls"_s}}}});
        // One element of the wrong type spoils the whole list; it is not skipped.
        QTest::newRow("files with number") << u"item"_s << u"payload"_s
            << payload({{u"files"_s, QJsonObject{{u"_0"_s, QJsonArray{u"a"_s, 1}}}}});
        QTest::newRow("edit without edits") << u"item"_s << u"payload"_s
            << payload({{u"edit"_s, QJsonObject{{u"path"_s, u"a"_s}}}});
        QTest::newRow("text edit without new") << u"item"_s << u"payload"_s
            << payload({{u"edit"_s, QJsonObject{{u"path"_s, u"a"_s},
                                                {u"edits"_s, QJsonArray{QJsonObject{{u"old"_s, u"x"_s}}}}}}});
        QTest::newRow("write without content") << u"item"_s << u"payload"_s
            << payload({{u"write"_s, QJsonObject{{u"path"_s, u"a"_s}}}});
        // A status may be any text, as the sample's blocked shows, but it has to be text.
        QTest::newRow("todo with number status") << u"item"_s << u"payload"_s
            << payload({{u"todos"_s, QJsonObject{{u"_0"_s, QJsonArray{QJsonObject{{u"text"_s, u"a"_s},
                                                                                  {u"status"_s, 1}}}}}}});
    }

    void readingFailures()
    {
        QFETCH(QString, record);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);

        // Built anew for each row, so the change to one key does not carry over to the next. Any
        // other record name falls through to the chat item.
        QJsonObject o = record == "repo"_L1 ? validRepo() : record == "workspace"_L1 ? validWorkspace() : validItem();
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);

        if (record == "repo"_L1) {
            QVERIFY(!Repo::fromJson(o));
            // A valid record comes first in the list, so this also shows that lists are read as a
            // whole or not at all: one bad entry yields nothing, not a list of the good ones.
            QVERIFY(!JsonCoding::readList<Repo>(QJsonArray{validRepo(), o}));
        } else if (record == "workspace"_L1) {
            QVERIFY(!Workspace::fromJson(o));
            QVERIFY(!JsonCoding::readList<Workspace>(QJsonArray{validWorkspace(), o}));
        } else {
            QVERIFY(!ChatItem::fromJson(o));
            QVERIFY(!JsonCoding::readList<ChatItem>(QJsonArray{validItem(), o}));
        }
    }

    void payloadForms()
    {
        // The written form is an object named after the case with the value under _0, here
        // {"command":{"_0":"ls -la"}}.
        const QJsonObject command = ToolPayload{ToolPayload::Command{u"ls -la"_s}}.toJson();
        QCOMPARE(command, (QJsonObject{{u"command"_s, QJsonObject{{u"_0"_s, u"ls -la"_s}}}}));

        // A key that names no case does not count.
        QJsonObject extra = command;
        extra.insert("note"_L1, 1);
        QCOMPARE(ToolPayload::fromJson(extra), ToolPayload{ToolPayload::Command{u"ls -la"_s}});

        const QJsonObject files = ToolPayload{ToolPayload::Files{{u"a"_s, u"b"_s}}}.toJson();
        // The paths form one array under _0; the second does not get a key of its own.
        QCOMPARE(files.value("files"_L1).toObject().value("_0"_L1).toArray().size(), 2);
    }

    void readsWithOutsideWriterSpacing()
    {
        // Another writer may use spaces, any key order, lower-case UUIDs and unescaped slashes.
        const QByteArray json = R"([ { "date" : 1.5, "failed" : false, "kind" : "tool", "text" : "t",
            "payload" : { "files" : { "_0" : [ "a/b" ] } },
            "id" : "a1111111-2222-4333-8444-555555555555", "extra" : [1, 2] } ])";
        // The parse result is used unchecked, so the text above must stay valid JSON; the checks
        // that follow are about the record.
        const auto items = JsonCoding::readList<ChatItem>(JsonCoding::parse(json)->array());
        QVERIFY(items && items->size() == 1);
        // Equals what the escaped form would give, as a slash may be written either way in JSON.
        QCOMPARE(items->first().payload->files()->paths, QStringList{u"a/b"_s});
        QVERIFY(!JsonCoding::parse("[1,"));
        // Empty input is a failed parse, not an empty list, so a caller can tell an empty file
        // from a saved empty array.
        QVERIFY(!JsonCoding::parse(""));
    }
};

QM_TEST(JsonTest)
#include "json.moc"
