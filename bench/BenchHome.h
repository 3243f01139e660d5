/*
 * Runs git in a directory, writes files whole, and builds a made-up chat transcript whose texts
 * follow from a turn number, so the same count gives the same texts again. The transcript path
 * goes through three functions: writeTranscript asks transcriptTurn for turns 0, 1, 2 and so on,
 * joins and trims them, encodes the list as JSON and hands the bytes to write. The git helper
 * stands apart from that path. The helpers share no state, and a git run that fails or a file that
 * cannot be opened ends the program through qFatal, so callers get no error value to check.
 */
#pragma once

// Pieces of the homes the start and quit benchmarks give the application: files written
// whole, git run to completion, and a transcript of a working day's turns.

#include "core/appstore/AppStore.h"
#include "shared/models/ChatItem.h"
#include "shared/models/JsonCoding.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>
#include <QUuid>

namespace BenchHome {

// Blocks until git has ended. The arguments go to the program as a list, without a shell, so
// spaces and quotes in them need no escaping. The directory must exist beforehand, since nothing
// here creates it.
inline void git(const QString& dir, const QStringList& args)
{
    using namespace Qt::StringLiterals;
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(u"git"_s, args);
    // The -1 removes the default 30 second limit, which a slow commit or checkout could pass. A
    // false result covers a git that could not be started; the message then has the arguments but
    // no error text from git.
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("git %s failed: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
}

inline void write(const QString& path, const QByteArray& bytes)
{
    // Opening a file does not create its folders, so the missing parents are made first. Folders
    // that already exist are fine.
    QDir().mkpath(QFileInfo(path).path());
    // The bytes go to a temporary file that takes the target's name at commit. Until then an
    // existing file keeps its old content, and leaving without commit would discard the new one.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    f.commit();
}

// One turn of a working day, as the agents' streams make it: a request, answers in
// Markdown, tool calls with their output (commands, reads, edits with their replacements,
// a search, a to-do list, a new file) and the turn's summary. `n` varies every text.
inline QList<ChatItem> transcriptTurn(int n)
{
    using namespace Qt::StringLiterals;
    const QString num = QString::number(n);
    // Module names repeat after 37 turns: turn 40 works on profile3 again, as turn 3 did.
    const QString module = u"profile%1"_s.arg(n % 37);
    const QString file = u"src/features/settings/"_s + module + u".cpp"_s;
    const QString header = u"src/features/settings/"_s + module + u".h"_s;
    // Turns start 600 seconds apart and items within one are 7.5 seconds apart. With 16 items a
    // turn covers 120 seconds, so dates keep rising from one turn to the next; more than 80 items
    // would make turns overlap.
    double date = 800000000.0 + n * 600.0;
    QList<ChatItem> items;
    // Appends an item and returns a reference into the list. The next add may move the list's
    // storage, so finish with the reference before adding again. The date advances before it is
    // stored: turn 0's first item gets 800000007.5.
    const auto add = [&](ChatItem::Kind kind, const QString& text) -> ChatItem& {
        ChatItem item;
        item.kind = kind;
        item.text = text;
        item.date = (date += 7.5);
        items << item;
        return items.last();
    };
    // Builds on add, then fills in the fields of a tool call. Calls that pass no payload, such as
    // Read and Grep here, leave it as nullopt.
    const auto tool = [&](const QString& title, const QString& detail, const QString& output,
                          std::optional<ToolPayload> payload = std::nullopt) -> ChatItem& {
        ChatItem& item = add(ChatItem::Kind::tool, title);
        item.detail = detail;
        item.output = output;
        // The size already counts the item just added. The product wraps at 32 bits, and because
        // the factor is odd, different positions in one turn give different seeds.
        const uint seed = 0x5f3759dfu * uint(n + items.size());
        // A 32-bit number has at most seven digits in base 36, so padding to 14 gives ids of equal
        // length.
        item.toolID = u"toolu_01"_s + QString::number(seed, 36).rightJustified(14, u'x');
        item.payload = std::move(payload);
        return item;
    };
    // Lays lines out as a file reader prints them: the number right-aligned in six columns, a tab,
    // the text. With first = 46 the first row starts with four spaces and 46.
    const auto numbered = [](const QStringList& lines, int first) {
        QString out;
        for (qsizetype i = 0; i < lines.size(); ++i)
            out += QString::number(first + i).rightJustified(6) + u'\t' + lines.at(i) + u'\n';
        return out;
    };

    ChatItem& ask = add(ChatItem::Kind::user,
                        u"The settings sheet takes about a second to open with %1 profiles: it reads every profile "
                        "from disk each time. Could you load them once and refresh only what changed? Keep the "
                        "order of the list as it is, and make sure a profile edited in another window still shows "
                        "its new values when the sheet opens again."_s.arg(20 + n % 50));
    // Up to 16 hex digits, repeated and cut to 40. The + 1 matters for turn 0: a product of zero
    // would give just "000".
    ask.checkpoint = QString::number(0x9e3779b97f4a7c15ull * quint64(n + 1), 16).repeated(3).left(40);

    add(ChatItem::Kind::assistant, u"I'll look at how the sheet loads its profiles first."_s);
    const QString grep = u"grep -rn \"loadProfiles\" src | head -20"_s;
    // Each arg call binds to the literal right before it, not to the whole sum, so %1 is filled in
    // the first piece alone. The command is passed twice, as the detail and in the payload, and
    // both should stay the same.
    tool(u"Bash"_s, grep,
         file + u":41:void %1::loadProfiles()\n"_s.arg(module) + file + u":88:    loadProfiles();\n"_s + header
             + u":23:    void loadProfiles();\nsrc/features/settings/SettingsSheet.cpp:"_s + num
             + u":        m_profiles->loadProfiles();\nsrc/features/settings/SettingsSheet.cpp:212:    // "
               "loadProfiles() reads the folder again\n"_s,
         ToolPayload::Command{grep});
    // Numbering starts between 41 and 240 depending on the turn, so the output differs even though
    // the code shown does not.
    tool(u"Read"_s, file,
         numbered({u"void Profiles::loadProfiles()"_s, u"{"_s, u"    m_items.clear();"_s,
                   u"    const QDir dir(ProfileFiles::folder());"_s,
                   u"    for (const QString& name : dir.entryList({u\"*.json\"_s}, QDir::Files)) {"_s,
                   u"        if (auto profile = ProfileFiles::read(dir.filePath(name)))"_s,
                   u"            m_items.append(std::move(*profile));"_s, u"    }"_s,
                   u"    std::sort(m_items.begin(), m_items.end(), byOrder);"_s, u"    emit changed();"_s, u"}"_s,
                   u""_s, u"void Profiles::showEvent(QShowEvent* event)"_s, u"{"_s,
                   u"    QWidget::showEvent(event);"_s, u"    loadProfiles();"_s,
                   u"    m_list->setCurrentRow(qMax(0, m_items.indexOf(m_selected)));"_s, u"}"_s, u""_s,
                   u"bool Profiles::byOrder(const Profile& a, const Profile& b)"_s, u"{"_s,
                   u"    return a.order != b.order ? a.order < b.order : a.name < b.name;"_s, u"}"_s},
                  41 + n % 200));
    tool(u"Read"_s, header,
         numbered({u"#pragma once"_s, u""_s, u"#include \"features/settings/Profile.h\""_s, u""_s,
                   u"#include <QList>"_s, u"#include <QWidget>"_s, u""_s,
                   u"// The profiles of the settings sheet, in the order the person gave them."_s,
                   u"class Profiles : public QWidget {"_s, u"    Q_OBJECT"_s, u"public:"_s,
                   u"    explicit Profiles(QWidget* parent = nullptr);"_s, u""_s, u"signals:"_s,
                   u"    void changed();"_s, u""_s, u"private:"_s, u"    void loadProfiles();"_s,
                   u"    QList<Profile> m_items;"_s, u"};"_s},
                  1));
    // The profile count uses the same expression as the request above, 20 to 69, so that question
    // and plan agree. Change both together.
    add(ChatItem::Kind::assistant,
        u"`loadProfiles()` runs on every `showEvent`, and each call parses all **%1** files again. The plan:\n\n"
        "1. Read the folder once, when the sheet is made.\n2. Watch it with a `QFileSystemWatcher` and re-read only "
        "the files whose time stamps moved.\n3. Keep `byOrder` so that the list keeps its order.\n\nThis changes "
        "`%2` and its header; nothing else calls it. The sheet's tests make their profiles in a temporary "
        "folder, so a new test can count the reads by watching that folder."_s.arg(20 + n % 50).arg(file));
    // The replaced text matches the first four lines of the source file's Read output above, and
    // the header's edit below likewise replaces a line that was read.
    tool(u"Edit"_s, file, u"The file "_s + file + u" has been updated successfully."_s,
         ToolPayload::Edit{file,
                           {TextEdit{u"void Profiles::loadProfiles()\n{\n    m_items.clear();\n    const QDir "
                                     "dir(ProfileFiles::folder());"_s,
                                     u"void Profiles::loadProfiles()\n{\n    if (m_loaded && !m_watcher.changed())"
                                     "\n        return;\n    m_loaded = true;\n    m_items.clear();\n    const "
                                     "QDir dir(ProfileFiles::folder());"_s}}});
    tool(u"Edit"_s, header, u"The file "_s + header + u" has been updated successfully."_s,
         ToolPayload::Edit{header, {TextEdit{u"    QList<Profile> m_items;"_s,
                                             u"    QList<Profile> m_items;\n    ProfileWatcher m_watcher;\n    bool "
                                             "m_loaded = false;"_s}}});
    const QString build = u"cmake --build build --parallel 3 2>&1 | tail -3"_s;
    // The first step number runs from 400 to 410, which keeps it below the 411 and 412 that
    // follow.
    tool(u"Bash"_s, build,
         u"[%1/412] Building CXX object src/CMakeFiles/settings.dir/features/settings/%2.cpp.o\n[411/412] Linking "
         "CXX static library src/libsettings.a\n[412/412] Linking CXX executable quillmere\n"_s.arg(400 + n % 11)
             .arg(module),
         ToolPayload::Command{build});
    const QString test = u"ctest --test-dir build -R settings --output-on-failure"_s;
    // The first value has two digits, 10 to 99, and the second one digit, used in two places, so
    // the times keep two decimals. Turn 123 gives 0.43, 1.23 and 5.63 seconds. The percent sign in
    // "100% tests" is left alone because no digit follows it.
    tool(u"Bash"_s, test,
         u"Test project /home/dev/quillmere/build\n    Start 12: features.settings.profiles\n1/6 Test #12: "
         "features.settings.profiles ....   Passed    0.%1 sec\n    Start 13: features.settings.sheet\n2/6 Test "
         "#13: features.settings.sheet .......   Passed    1.2%2 sec\n    Start 14: features.settings.keys\n3/6 "
         "Test #14: features.settings.keys ........   Passed    0.31 sec\n    Start 15: features.settings.fonts\n"
         "4/6 Test #15: features.settings.fonts .......   Passed    0.88 sec\n    Start 16: "
         "features.settings.agents\n5/6 Test #16: features.settings.agents ......   Passed    0.47 sec\n    Start "
         "17: features.settings.watcher\n6/6 Test #17: features.settings.watcher .....   Passed    2.05 sec\n\n"
         "100% tests passed, 0 tests failed out of 6\n\nTotal Test time (real) =   5.6%2 sec\n"_s.arg(n % 90 + 10)
             .arg(n % 10));
    tool(u"Grep"_s, u"ProfileWatcher in src"_s,
         u"src/features/settings/ProfileWatcher.h:9:class ProfileWatcher : public QObject {\n"
         "src/features/settings/ProfileWatcher.cpp:12:ProfileWatcher::ProfileWatcher(QObject* parent)\n"
         "src/features/settings/ProfileWatcher.cpp:31:bool ProfileWatcher::changed() const\nsrc/features/settings/"_s
             + module + u".h:24:    ProfileWatcher m_watcher;\n"_s);
    // One arg call fills all three %1 markers. The to-dos appear as JSON in the detail and as
    // items in the payload, so a change to one needs the same change in the other.
    tool(u"TodoWrite"_s,
         u"{\"todos\":[{\"activeForm\":\"Reading the folder once\",\"content\":\"Read the folder once\","
         "\"status\":\"completed\"},{\"activeForm\":\"Watching the folder for changes\",\"content\":\"Watch "
         "the folder for changes\",\"status\":\"completed\"},{\"activeForm\":\"Testing with %1 profiles\","
         "\"content\":\"Test with %1 profiles\",\"status\":\"in_progress\"}]}"_s.arg(n % 80),
         u"Todos have been modified successfully."_s,
         ToolPayload::Todos{{TodoItem{u"Read the folder once"_s, u"completed"_s},
                             TodoItem{u"Watch the folder for changes"_s, u"completed"_s},
                             TodoItem{u"Test with %1 profiles"_s.arg(n % 80), u"in_progress"_s}}});
    // Both branches add one item, which keeps a turn at 16 items whether its number is even or
    // odd.
    if (n % 2 == 0) {
        const QString created = u"tests/features/settings/tst_"_s + module + u".cpp"_s;
        tool(u"Write"_s, created, u"File created successfully at: "_s + created,
             ToolPayload::Write{created, u"#include \"features/settings/Profiles.h\"\n\n#include <QTest>\n\nclass "
                                         "TestProfiles : public QObject {\n    Q_OBJECT\nprivate slots:\n    void "
                                         "readsOnce();\n};\n\nQTEST_MAIN(TestProfiles)\n"_s});
    } else {
        add(ChatItem::Kind::notice, u"Context compacted"_s);
    }
    const QString diff = u"git diff --stat"_s;
    tool(u"Bash"_s, diff,
         u" "_s + file + u"                  | 14 ++++++++++++--\n "_s + header
             + u"                    |  2 ++\n src/features/settings/ProfileWatcher.cpp         | 61 "
               "+++++++++++++++++++++++++++++++\n src/features/settings/ProfileWatcher.h           | 29 "
               "++++++++++++++\n 4 files changed, %1 insertions(+), 2 deletions(-)\n"_s.arg(100 + n % 20),
         ToolPayload::Command{diff});
    add(ChatItem::Kind::assistant,
        u"Done. Opening the sheet no longer reads the folder:\n\n- **Before**: every open parsed all profiles.\n- "
        "**After**: the first open reads them; later opens re-read only changed files.\n\n```cpp\nif (m_loaded && "
        "!m_watcher.changed())\n    return;\n```\n\nThe settings tests pass (%1 profiles in the new one). A "
        "profile renamed outside the app now shows its new name the next time the sheet opens, since the watcher "
        "sees the file's time stamp move; a profile removed outside the app leaves the list at once."_s
            .arg(n % 80));
    // The duration comes from n, not from the item dates: turn 65 says 3m 5s, while its items span
    // 112.5 seconds.
    add(ChatItem::Kind::summary, u"Worked for %1m %2s"_s.arg(1 + n % 7).arg(n % 60));
    return items;
}

// The workspace's transcript: `count` items of working days' turns; returns the file's size.
inline qint64 writeTranscript(const QUuid& workspace, int count)
{
    QList<ChatItem> items;
    // The loop stops at the first size that reaches count, so it can overshoot by at most 15
    // items. The spare 20 covers that without another allocation.
    items.reserve(count + 20);
    for (int turn = 0; items.size() < count; ++turn)
        items << transcriptTurn(turn);
    // Drops the surplus, so the last turn may break off midway. For a count of 100, seven turns
    // make 112 items and the seventh keeps its first four.
    items.resize(count);
    const QByteArray bytes = JsonCoding::encode(JsonCoding::writeList(items));
    write(AppStore::transcriptPath(workspace), bytes);
    return bytes.size();
}

} // namespace BenchHome
