/*
 * Checks what the card of a tool call shows: icon, label, header summary, status mark, output text
 * and whether it opens by itself. Small builders make a ChatItem, a ToolCardModel is made from it,
 * and its answers are compared with the values of a table row. The fold state is tested apart,
 * since it is the one piece that remembers what the user chose. No widget, store or agent takes
 * part.
 */
#include "TestRegistry.h"

#include "features/chat/ToolCardModel.h"
#include "shared/text/Text.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ChatItem)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Without a payload no empty optional payload is made here: GCC took the destruction of
// such a temporary for a read of an uninitialised variant.
ChatItem tool(const QString& name, std::optional<QString> output = std::nullopt)
{
    ChatItem item;
    item.kind = ChatItem::Kind::tool;
    item.text = name;
    item.output = std::move(output);
    return item;
}

// Builds on the shorter overload and then adds the payload. A `{}` passed as output becomes an
// empty optional, meaning no result so far, whereas `QString()` is a result that happens to be
// empty.
ChatItem tool(const QString& name, std::optional<QString> output, ToolPayload payload)
{
    ChatItem item = tool(name, std::move(output));
    item.payload = std::move(payload);
    return item;
}

ChatItem failed(ChatItem item)
{
    item.failed = true;
    return item;
}

ToolPayload edit(const QString& oldText, const QString& newText)
{
    return ToolPayload::Edit{u"src/a.c"_s, {TextEdit{oldText, newText}}};
}

// `count` characters of two UTF-16 units each (a decomposed "é"), so that a count of
// units instead of characters shows.
QString decomposed(int count)
{
    return u"e\u0301"_s.repeated(count);
}

QString mark(ToolCardModel::StatusMark m)
{
    // Without a default branch, a compiler that warns about unhandled enumerators points here when
    // a mark is added. The empty string after the switch matches no row.
    switch (m) {
    case ToolCardModel::StatusMark::none:
        return u"none"_s;
    case ToolCardModel::StatusMark::spinner:
        return u"spinner"_s;
    case ToolCardModel::StatusMark::noResult:
        return u"no result"_s;
    case ToolCardModel::StatusMark::failed:
        return u"failed"_s;
    }
    return {};
}

} // namespace

// Qt Test calls the slot ending in `_data` first and then runs its partner once for each row. The
// column names and types, and the order of the `<<` values, must therefore agree between the two.
class ToolCardTest : public QObject {
    Q_OBJECT

private slots:
    void derivedValues_data()
    {
        QTest::addColumn<ChatItem>("item");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("autoExpand");
        QTest::addColumn<QString>("diffStat");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<std::optional<QString>>("outputBox");

        const std::optional<QString> none;
        const QString noStat;
        QTest::newRow("running command") << tool(u"Bash"_s, {}, ToolPayload::Command{u"ls"_s}) << u"terminal"_s
                                         << u"Ran"_s << false << noStat << u"spinner"_s << none;
        QTest::newRow("command output goes to its terminal block")
            << tool(u"Run"_s, u"out"_s, ToolPayload::Command{u"ls"_s}) << u"terminal"_s << u"Ran"_s << false
            << noStat << u"none"_s << none;
        // 1200 + 1199 characters stay one below 2400, where an edit stops opening by itself.
        // Counted in UTF-16 units the sum would be 4798, and the card would wrongly stay closed.
        QTest::newRow("edit of 2399 characters opens")
            << tool(u"Edit"_s, {}, edit(decomposed(1200), decomposed(1199))) << u"pencil"_s << u"Edited"_s << true
            << u"+1 \u22121"_s << u"none"_s << none;
        QTest::newRow("edit of 2400 characters stays closed")
            << tool(u"MultiEdit"_s, u"ok"_s, edit(decomposed(1200), decomposed(1200))) << u"pencil"_s
            << u"Edited"_s << false << u"+1 \u22121"_s << u"none"_s << std::optional(u"ok"_s);
        // The old text has two lines and the new one four, the last of them empty after the final
        // line break. Lines found in both texts are not taken off, hence +4 and −2.
        QTest::newRow("whole texts are counted, with their final empty line")
            << tool(u"Edit"_s, {}, edit(u"a\nb"_s, u"a\nb\nc\n"_s)) << u"pencil"_s << u"Edited"_s << true
            << u"+4 \u22122"_s << u"none"_s << none;
        // An empty text has no lines at all, rather than one empty line, so nothing counts as
        // deleted.
        QTest::newRow("empty old text") << tool(u"Edit"_s, {}, edit(QString(), u"x"_s)) << u"pencil"_s
                                        << u"Edited"_s << true << u"+1 \u22120"_s << u"none"_s << none;
        // This row and the next separate a missing result from an empty one: the first is still
        // awaited, the second ends the wait yet gives no output box.
        QTest::newRow("absent output") << tool(u"Read"_s) << u"doc.text"_s << u"Read"_s << false << noStat
                                       << u"spinner"_s << none;
        QTest::newRow("empty output") << tool(u"Read"_s, QString()) << u"doc.text"_s << u"Read"_s << false << noStat
                                      << u"none"_s << none;
        // While a result may still come, even a failed item waits for it, and the failure shows
        // only in the colours. Once none can come, the same item is marked failed in the table
        // further down.
        QTest::newRow("failed without output keeps the spinner")
            << failed(tool(u"Grep"_s)) << u"magnifyingglass"_s << u"Searched"_s << false << noStat
            << u"spinner"_s << none;
        QTest::newRow("failed with output")
            << failed(tool(u"Glob"_s, u"boom"_s, ToolPayload::Files{{u"a"_s}})) << u"magnifyingglass"_s
            << u"Listed"_s << false << noStat << u"failed"_s << std::optional(u"boom"_s);
        QTest::newRow("to-do list") << tool(u"TodoWrite"_s, u"ok"_s, ToolPayload::Todos{}) << u"checklist"_s
                                    << u"Plan"_s << true << noStat << u"none"_s << none;
        // The payload is that of the row above, so the name decides the icon, while opening by
        // itself and having no spinner hold under both names.
        QTest::newRow("to-do list under another name")
            << tool(u"Plan"_s, {}, ToolPayload::Todos{}) << u"wrench.and.screwdriver"_s << u"Plan"_s << true
            << noStat << u"none"_s << none;
        // Names match by exact case: `bash` gets the wrench and its own name as label.
        QTest::newRow("name differs in case") << tool(u"bash"_s, u"x"_s) << u"wrench.and.screwdriver"_s
                                              << u"bash"_s << false << noStat << u"none"_s << std::optional(u"x"_s);
        QTest::newRow("setup script") << tool(u"Setup script"_s, u"x"_s) << u"terminal"_s << u"Setup script"_s
                                      << false << noStat << u"none"_s << std::optional(u"x"_s);
        // The pencil icon does not make it an edit: without an edit payload the call waits for
        // output and keeps its raw name as label.
        QTest::newRow("notebook edit waits for its result")
            << tool(u"NotebookEdit"_s) << u"pencil"_s << u"NotebookEdit"_s << false << noStat << u"spinner"_s
            << none;
        QTest::newRow("search") << tool(u"Search"_s, u"x"_s) << u"magnifyingglass"_s << u"Searched the web"_s
                                << false << noStat << u"none"_s << std::optional(u"x"_s);
        QTest::newRow("web search") << tool(u"WebSearch"_s, u"x"_s) << u"magnifyingglass"_s
                                    << u"Searched the web"_s << false << noStat << u"none"_s
                                    << std::optional(u"x"_s);
        QTest::newRow("write") << tool(u"Write"_s, u"x"_s, ToolPayload::Write{u"a"_s, u"b"_s}) << u"pencil"_s
                               << u"Wrote"_s << false << noStat << u"none"_s << std::optional(u"x"_s);
        QTest::newRow("fetch") << tool(u"WebFetch"_s, u"x"_s) << u"globe"_s << u"Fetched"_s << false << noStat
                               << u"none"_s << std::optional(u"x"_s);
        QTest::newRow("task") << tool(u"Task"_s, u"x"_s) << u"person.2"_s << u"Delegated"_s << false << noStat
                              << u"none"_s << std::optional(u"x"_s);
        QTest::newRow("agent") << tool(u"Agent"_s, u"x"_s) << u"person.2"_s << u"Delegated"_s << false << noStat
                               << u"none"_s << std::optional(u"x"_s);
    }

    void derivedValues()
    {
        QFETCH(ChatItem, item);
        QFETCH(QString, icon);
        QFETCH(QString, label);
        QFETCH(bool, autoExpand);
        QFETCH(QString, diffStat);
        QFETCH(QString, mark);
        QFETCH(std::optional<QString>, outputBox);

        // The second constructor argument keeps its default here, under which an absent output can
        // still arrive; markOnceNoResultCanCome() passes false.
        const ToolCardModel card(item);
        QCOMPARE(card.icon(), icon);
        QCOMPARE(card.label(), label);
        QCOMPARE(card.autoExpand(), autoExpand);
        const auto stat = card.diffStat();
        // A stat of zeros would still print as +0 −0, so an empty string can only mean that there
        // is no stat.
        QCOMPARE(stat ? u"+%1 \u2212%2"_s.arg(stat->additions).arg(stat->deletions) : QString(), diffStat);
        // The `::` is needed because the fetched column `mark` hides the function of that name.
        QCOMPARE(::mark(card.statusMark()), mark);
        QCOMPARE(card.outputBox(), outputBox);
        // Both colours follow the failed flag alone, so they warn even while the spinner is still
        // shown.
        QCOMPARE(card.tint(), item.failed ? Theme::warning : Theme::accent);
        QCOMPARE(card.outputColor(), item.failed ? Theme::warning : Theme::subtle);
    }

    // Once nothing runs that could bring a result, a call without output says it has
    // none; what the card shows for any other call is as before.
    void markOnceNoResultCanCome_data()
    {
        QTest::addColumn<ChatItem>("item");
        QTest::addColumn<QString>("mark");
        QTest::newRow("command without output") << tool(u"Bash"_s, {}, ToolPayload::Command{u"ls"_s}) << u"no result"_s;
        QTest::newRow("failed without output") << failed(tool(u"Grep"_s)) << u"failed"_s;
        QTest::newRow("empty output") << tool(u"Read"_s, QString()) << u"none"_s;
        QTest::newRow("failed with output") << failed(tool(u"Bash"_s, u"boom"_s)) << u"failed"_s;
        QTest::newRow("edit") << tool(u"Edit"_s, {}, edit(u"a"_s, u"b"_s)) << u"none"_s;
        QTest::newRow("to-do list") << tool(u"TodoWrite"_s, {}, ToolPayload::Todos{}) << u"none"_s;
    }

    void markOnceNoResultCanCome()
    {
        QFETCH(ChatItem, item);
        QFETCH(QString, mark);
        QCOMPARE(::mark(ToolCardModel(item, false).statusMark()), mark);
    }

    // The summary ends at the first line break, so a two-line command gives `npm test`. A detail
    // never set and one set to a null string both give an empty summary.
    void summaryIsTheFirstLine()
    {
        ChatItem item = tool(u"Bash"_s);
        QCOMPARE(ToolCardModel(item).summary(), QString());
        item.detail = u"npm test\n  --watch"_s;
        QCOMPARE(ToolCardModel(item).summary(), u"npm test"_s);
        item.detail = QString();
        QCOMPARE(ToolCardModel(item).summary(), QString());
    }

    // A to-do list's header counts its finished items instead of showing the raw input.
    void todoSummaryCountsWhatIsDone_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none done") << QStringList{u"pending"_s, u"in_progress"_s} << u"0 of 2 done"_s;
        QTest::newRow("some done") << QStringList{u"completed"_s, u"in_progress"_s, u"completed"_s, u"pending"_s}
                                   << u"2 of 4 done"_s;
        QTest::newRow("all done") << QStringList{u"completed"_s, u"completed"_s, u"completed"_s} << u"3 of 3 done"_s;
        // Only the exact word `completed` counts: the capitalised item adds to the total but not
        // to the finished ones.
        QTest::newRow("another word for done") << QStringList{u"Completed"_s, u"completed"_s} << u"1 of 2 done"_s;
    }

    void todoSummaryCountsWhatIsDone()
    {
        QFETCH(QStringList, statuses);
        QFETCH(QString, summary);
        ToolPayload::Todos todos;
        for (const QString& status : statuses)
            todos.items << TodoItem{.text = u"step"_s, .status = status};
        ChatItem item = tool(u"TodoWrite"_s, std::nullopt, ToolPayload(todos));
        // If the summary came from the detail, as it does for a command, this JSON would appear
        // and fail the comparison.
        item.detail = uR"({"todos":[{"activeForm":"Reading","content":"Read"}]})"_s;
        QCOMPARE(ToolCardModel(item).summary(), summary);
    }

    // Limits count characters, and a cut keeps them whole: the texts are made of family
    // emoji (eleven UTF-16 units each), with a flag at the cut.
    void cutsKeepWholeCharacters_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("characters");
        QTest::addColumn<bool>("cut");
        QTest::newRow("output at the limit") << 8000 << 8000 << false;
        QTest::newRow("output past the limit") << 8000 << 8001 << true;
        QTest::newRow("written file at the limit") << 20000 << 20000 << false;
        QTest::newRow("written file past the limit") << 20000 << 20001 << true;
    }

    void cutsKeepWholeCharacters()
    {
        QFETCH(int, limit);
        QFETCH(int, characters);
        QFETCH(bool, cut);
        const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
        const QString flag = u"\U0001F1EB\U0001F1F7"_s;
        // Puts the flag exactly at the limit: for 8001 characters, 7999 families and the flag fill
        // the 8000 that are kept, and one `x` is left to cut. The flag is two code points, so a
        // cut that took code points for characters would fall elsewhere.
        const QString text = family.repeated(limit - 1) + flag + u"x"_s.repeated(characters - limit);
        QCOMPARE(Text::length(text), characters);

        // The limit also picks the path: 8000 tests the output box, any other value the content of
        // a written file. A row with a third limit would take the second path.
        ChatItem item = limit == 8000 ? tool(u"Read"_s, text) : tool(u"Write"_s, u"done"_s, ToolPayload::Write{u"f"_s, text});
        const ToolCardModel card(item);
        const std::optional<QString> shown = limit == 8000 ? card.outputBox() : card.writtenContent();
        QVERIFY(shown);
        // The line break and ellipsis come on top of the limit; they do not use up any of its
        // characters.
        QCOMPARE(*shown, cut ? family.repeated(limit - 1) + flag + u"\n\u2026"_s : text);
    }

    void todoStyles_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<ThemeColor>("color");
        QTest::addColumn<bool>("struck");
        QTest::addColumn<bool>("semibold");
        QTest::newRow("completed") << u"completed"_s << u"checkmark.circle.fill"_s << Theme::accent << true << false;
        QTest::newRow("in progress") << u"in_progress"_s << u"circle.dotted.circle"_s << Theme::accent << false
                                     << true;
        QTest::newRow("pending") << u"pending"_s << u"circle"_s << Theme::subtle << false << false;
        QTest::newRow("other") << u"Completed"_s << u"circle"_s << Theme::accent << false << false;
    }

    void todoStyles()
    {
        QFETCH(QString, status);
        QFETCH(QString, symbol);
        QFETCH(ThemeColor, color);
        QFETCH(bool, struck);
        QFETCH(bool, semibold);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(ToolCardModel::todoStyle(status), (ToolCardModel::TodoStyle{symbol, color, struck, semibold}));
    }

    // A card that opened by itself stays closed once closed; one the user opened stays open.
    void disclosure()
    {
        // The argument says whether the card opens by itself. Until the first toggle the state
        // just repeats it; after that each toggle flips what was shown: closed, open, closed.
        ToolCardModel::Disclosure d;
        QVERIFY(d.isOpen(true));
        QVERIFY(!d.isOpen(false));
        d.toggle(true);
        QVERIFY(!d.isOpen(true));
        d.toggle(true);
        QVERIFY(d.isOpen(true));
        d.toggle(true);
        QVERIFY(!d.isOpen(true));

        ToolCardModel::Disclosure opened;
        opened.toggle(false);
        QVERIFY(opened.isOpen(false));
        opened.toggle(false);
        QVERIFY(!opened.isOpen(false));
        // The user's last choice also outlives a change of the argument: closed under false, the
        // card stays closed under true.
        QVERIFY(!opened.isOpen(true));
    }
};

QM_TEST(ToolCardTest)
#include "toolcard.moc"
