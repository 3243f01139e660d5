/*
 * Pins down the value semantics of the shared records: equality, hashing, fresh identity and the
 * raw text of enumerations. Optional fields count as part of a record's value, so unset and
 * set-to-default must differ. Variant-like types must compare by the active case as well as by its
 * contents. Sets are used as a joint check, since they need equality and hash to agree.
 */
#include "TestRegistry.h"

#include "shared/models/AccessMode.h"
#include "shared/models/InspectorTab.h"
#include "shared/models/AgentEvent.h"
#include "shared/models/ChatItem.h"
#include "shared/models/DiffComment.h"
#include "shared/models/QueuedMessage.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

class RecordsTest : public QObject {
    Q_OBJECT

    static Workspace base()
    {
        // The id and time are fixed because default-made workspaces get a new id each; two calls
        // must give equal records for the comparisons to mean anything.
        return Workspace{.id = QUuid::fromString(u"a3bb189e-8bf9-3888-9912-ace4e6543002"_s),
                         .name = u"w"_s, .createdAt = 1.0};
    }

private slots:
    void absentDiffersFromDefaultValue()
    {
        Workspace a = base();
        Workspace b = base();
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));

        // Only b has the flag set now: false is a stored answer, while a still has none.
        b.pinned = false;
        QVERIFY(a != b);
        // Hashes may collide in general, so this holds for these fixed inputs; it shows that
        // setting the flag reaches the hash.
        QVERIFY(qHash(a) != qHash(b));
        a.pinned = false;
        QCOMPARE(a, b);

        // The same rule for lists: a list with no entries is not the same as no list.
        a.extraChats = QList<ChatTab>{};
        QVERIFY(a != b);
        b.extraChats = QList<ChatTab>{};
        // The next double above 1.0 is the smallest possible change, about 2.2e-16, so a fuzzy
        // comparison of times would fail here. The lists were made equal first, leaving the time
        // as the only difference.
        b.createdAt = std::nextafter(1.0, 2.0);
        QVERIFY(a != b);
    }

    void equalRecordsHashEqually()
    {
        const ChatTab tab{.id = QUuid::createUuid(), .title = u"t"_s, .model = u"m"_s};
        Workspace a = base();
        a.extraChats = QList<ChatTab>{tab};
        a.status = WorkspaceStatus::done;
        const Workspace copy = a;
        // Two equal workspaces must fall into one entry; if their hashes differed, the set could
        // keep both.
        QSet<Workspace> set{a, copy};
        QCOMPARE(set.size(), 1);

        const ChatItem item{.kind = ChatItem::Kind::tool,
                            .payload = ToolPayload{ToolPayload::Files{{u"a"_s}}}};
        ChatItem other = item;
        // Compared before the payload is replaced, while other is still a plain copy.
        QCOMPARE(qHash(other), qHash(item));
        // The same values under another case are another payload.
        other.payload = ToolPayload{ToolPayload::Command{u"a"_s}};
        QVERIFY(other != item);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QSet<ChatItem>{item, other}).size(), 2);
    }

    void newRecordsGetFreshIdentity()
    {
        const Workspace a;
        const Workspace b;
        QVERIFY(a.id != b.id);
        QCOMPARE(a.id.version(), QUuid::Random);
        // The creation time is taken at construction, so it is compared with a tolerance rather
        // than exactly.
        QVERIFY(qAbs(a.createdAt - TimeStamp::now()) < 5);
        QVERIFY(ChatTab{}.id != ChatTab{}.id);
        QVERIFY(ChatItem{}.id != ChatItem{}.id);
        QVERIFY(QueuedMessage{}.id != QueuedMessage{}.id);
    }

    void enumerationsKeepTheirOrderAndRawText()
    {
        const auto statuses = allCases<WorkspaceStatus>();
        QStringList raw;
        for (WorkspaceStatus s : statuses)
            raw << rawValue(s);
        // Both the order and the spelling are fixed here, so reordering or renaming a case fails
        // this test.
        QCOMPARE(raw, (QStringList{u"backlog"_s, u"inProgress"_s, u"inReview"_s, u"done"_s}));
        QCOMPARE(fromRawValue<AgentKind>(u"codex"), AgentKind::codex);
        QCOMPARE(fromRawValue<AccessMode>(u"full"), AccessMode::full);
        // Lookup is case-sensitive and gives an empty result for unknown text, not a fallback
        // case.
        QVERIFY(!fromRawValue<AgentKind>(u"Claude"));
        QCOMPARE(allCases<ChatItem::Kind>().size(), std::size_t(6));
        QStringList tabs;
        for (InspectorTab t : allCases<InspectorTab>())
            tabs << rawValue(t);
        QCOMPARE(tabs, (QStringList{u"Changes"_s, u"PR"_s, u"Terminal"_s, u"Run"_s, u"Preview"_s}));
        QCOMPARE(fromRawValue<InspectorTab>(u"PR"), InspectorTab::pr);
        // The C++ name pr differs from its raw text PR, and only the raw text is accepted.
        QVERIFY(!fromRawValue<InspectorTab>(u"pr"));
        QCOMPARE(agentDisplayName(AgentKind::claude), u"Claude Code"_s);
        QCOMPARE(agentDisplayName(AgentKind::codex), u"Codex"_s);
    }

    void agentEventsCompareByCaseAndValues()
    {
        const AgentEvent text = AgentEvent::Text{u"hi"_s};
        QCOMPARE(text, AgentEvent(AgentEvent::Text{u"hi"_s}));
        // Text and Notice hold the same string, so only the case tells them apart.
        QVERIFY(text != AgentEvent(AgentEvent::Notice{u"hi"_s}));
        const AgentEvent tool = AgentEvent::Tool{.id = u"1"_s, .title = u"Bash"_s, .detail = u"ls"_s,
                                                 .payload = ToolPayload{ToolPayload::Command{u"ls"_s}}};
        QCOMPARE(tool.get<AgentEvent::Tool>()->payload->command()->command, u"ls"_s);
        // Asking for a case that isn't active gives a result that tests false, so callers must
        // check before using it.
        QVERIFY(!tool.get<AgentEvent::Finished>());
        QVERIFY(AgentEvent(AgentEvent::Finished{}) != AgentEvent(AgentEvent::Finished{u""_s}));
    }
};

QM_TEST(RecordsTest)
#include "records.moc"
