/*
 * Checks how a draft message is turned into suggestions: finding the token being typed, reading a
 * command file's description, listing slash commands, and matching commands or files against the
 * draft. The command tests share one set of files, written once before the first test into a
 * project folder and a user folder, and their expected lists depend on exactly those files. A test
 * that adds a command must therefore remove it again. File mentions use lists given in the test
 * data and need nothing on disk.
 */
#include "TestRegistry.h"

#include "features/suggestions/Suggestions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets description_data put this type in a column and QFETCH read it back. The macro specialises a
// Qt template, so it must stand outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// QFile does not create missing folders, so they are made first. A failed or short write ends the
// run, because the expected lists would no longer fit the files.
void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList titles(const QList<Suggestion>& list)
{
    QStringList result;
    for (const Suggestion& s : list)
        result.append(s.title);
    return result;
}

QStringList inserts(const QList<Suggestion>& list)
{
    QStringList result;
    for (const Suggestion& s : list)
        result.append(s.insert);
    return result;
}

} // namespace

// The project folder removes itself with m_project, but the user folder lies under the home path
// and needs cleanupTestCase.
class SuggestionsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_project;
    // Only the path is set; it is where the project's commands are looked up.
    Workspace m_workspace;
    // Ends with a slash, so a file name can be appended directly.
    QString m_userCommands;

private slots:
    // A project folder and a user folder (under the test's private HOME) with commands.
    void initTestCase()
    {
        m_workspace.path = m_project.path();
        const QString project = m_project.path() + u"/.claude/commands/"_s;
        // The user folder gets a deploy.md too; slashCommands expects this one to win.
        write(project + u"deploy.md"_s, "---\ndescription: 'Deploy the site'\n---\nbody\n");
        write(project + u"code-review.md"_s, "# Review\n\nReview the change for bugs.\n");
        // Folders become parts of the name joined by colons: a/b/test.md is /a:b:test.
        write(project + u"a/b/test.md"_s, "Run the unit tests\n");
        write(project + u"Zeta.md"_s, "");
        write(project + u"alpha.md"_s, "");
        write(project + u".hidden/secret.md"_s, "hidden but listed\n");
        write(project + u"notes.txt"_s, "not a command\n");
        write(project + u"SHOUT.MD"_s, "extension is case-sensitive\n");
        // Two files that map to one name: the path that sorts first wins.
        write(project + u"x/y.md"_s, "from the folder\n");
        // Both files give /x:y. The slash (0x2F) sorts before the colon (0x3A), so x/y.md is the
        // one kept.
        write(project + u"x:y.md"_s, "from the colon\n");

        m_userCommands = QDir::homePath() + u"/.claude/commands/"_s;
        write(m_userCommands + u"deploy.md"_s, "the user's own deploy\n");
        write(m_userCommands + u"rev-user.md"_s, "---\r\ndescription: from the user\r\n---\r\n");
        // These bytes are not valid UTF-8. The command must still be listed, only without a
        // description.
        write(m_userCommands + u"broken.md"_s, "\xFF\xFE not UTF-8\n");
    }

    // This deletes all of .claude under the home path, so the test must run with a HOME of its
    // own.
    void cleanupTestCase() { QDir(QDir::homePath() + u"/.claude"_s).removeRecursively(); }

    // The token is what follows the last space or line feed, whichever comes later: "a b\nc" gives
    // "c". A draft that ends with either has an empty token.
    void currentToken_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("token");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one word") << u"/rev"_s << u"/rev"_s;
        QTest::newRow("after a space") << u"fix @src/ma"_s << u"@src/ma"_s;
        QTest::newRow("after a line feed") << u"fix\n@src"_s << u"@src"_s;
        QTest::newRow("line feed after the space") << u"a b\nc"_s << u"c"_s;
        QTest::newRow("tab does not separate") << u"a\t@b"_s << u"a\t@b"_s;
        QTest::newRow("ends with a space") << u"@src "_s << QString();
        QTest::newRow("ends with a line feed") << u"@src\n"_s << QString();
    }

    void currentToken()
    {
        QFETCH(QString, draft);
        QFETCH(QString, token);
        QCOMPARE(Suggestions::currentToken(draft), token);
    }

    // No value means the text offers no description, which differs from a description that is
    // present but empty. Front matter is tried first, then the first usable line of the body.
    void description_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("description");
        const std::optional<QString> none;
        const QString long200 = u"\u00E9"_s.repeated(200);
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("blank lines only") << u"  \n\t\n"_s << none;
        QTest::newRow("first line") << u"\n  Run the tests  \nmore"_s << std::optional(u"Run the tests"_s);
        QTest::newRow("quoted front matter") << u"---\ndescription: 'Run the tests'\n---\n"_s
                                             << std::optional(u"Run the tests"_s);
        // Nested quotes are all removed, and blanks after them too: "'x'" becomes x. The closing
        // fence needs no line break after it.
        QTest::newRow("many quotes") << u"---\ndescription: \"'x'\" \n---"_s << std::optional(u"x"_s);
        QTest::newRow("front matter description stays whole") << u"---\ndescription: "_s + long200 + u"\n---\n"_s
                                                              << std::optional(long200);
        // Each character here is a letter and a combining accent, two code units. The 80
        // characters kept are therefore 160 code units, and no accent is parted from its letter.
        QTest::newRow("body line is cut to 80 characters")
            << u"e\u0301"_s.repeated(200) << std::optional(u"e\u0301"_s.repeated(80));
        // The key is there, so the result is an empty string and the body is not used in its
        // place.
        QTest::newRow("empty description") << u"---\ndescription:\n---\nbody"_s << std::optional(QString());
        // A heading is skipped in a text without front matter, as "heading only" shows, but after
        // front matter it is taken like any other line.
        QTest::newRow("description must begin the line")
            << u"---\nname: x\nthe description: no\n---\n# Heading counts here\n"_s
            << std::optional(u"# Heading counts here"_s);
        QTest::newRow("front matter without anything after") << u"---\nname: x\n---\n\n"_s << none;
        QTest::newRow("heading only") << u"# Title\n\n   \n"_s << none;
        // Without a closing fence there is no front matter, so the opening fence is just the first
        // line of the body.
        QTest::newRow("never closed") << u"---\ndescription: x\n"_s << std::optional(u"---"_s);
        QTest::newRow("fence alone") << u"---"_s << std::optional(u"---"_s);
        QTest::newRow("carriage returns end lines") << u"---\r\ndescription: crlf\r\n---\r\n"_s
                                                    << std::optional(u"crlf"_s);
        // U+2028, U+2029 and the vertical tab each end a line here, so the fences are found
        // without a single line feed.
        QTest::newRow("other line breaks") << u"---\u2028description: ls\u2029---\u000Bbody"_s
                                           << std::optional(u"ls"_s);
        QTest::newRow("blanks trimmed around the fence") << u"  ---\t\ndescription:  a b \n --- \n"_s
                                                         << std::optional(u"a b"_s);
    }

    void description()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, description);
        QCOMPARE(Suggestions::description(text), description);
    }

    void slashCommands()
    {
        // Names sort by character code: "." before "Z" before "a", and /a:b:test before /alpha
        // because the colon comes before the letter l. notes.txt and SHOUT.MD must be missing.
        const QList<Suggestion> all = Suggestions::slashCommands(m_workspace);
        QCOMPARE(titles(all), (QStringList{u"/.hidden:secret"_s, u"/Zeta"_s, u"/a:b:test"_s, u"/alpha"_s,
                                           u"/broken"_s, u"/code-review"_s, u"/deploy"_s, u"/rev-user"_s,
                                           u"/x:y"_s}));
        // The result of find_if is dereferenced unchecked, so the title must be in the list. The
        // comparison above ensures that, as QCOMPARE leaves the test when it fails.
        const auto find = [&](const QString& title) {
            return *std::find_if(all.begin(), all.end(), [&](const Suggestion& s) { return s.title == title; });
        };
        QCOMPARE(find(u"/deploy"_s), (Suggestion{u"/deploy"_s, u"Deploy the site \u00B7 project"_s, u"/deploy"_s,
                                                 u"command"_s}));
        QCOMPARE(find(u"/a:b:test"_s).detail, u"Run the unit tests \u00B7 project"_s);
        QCOMPARE(find(u"/code-review"_s).detail, u"Review the change for bugs. \u00B7 project"_s);
        // An empty file has no description, so the detail is the origin alone, without the
        // separating dot.
        QCOMPARE(find(u"/Zeta"_s).detail, u"project"_s);
        QCOMPARE(find(u"/rev-user"_s).detail, u"from the user \u00B7 user"_s);
        QCOMPARE(find(u"/broken"_s).detail, u"user"_s);
        QCOMPARE(find(u"/x:y"_s).detail, u"from the folder \u00B7 project"_s);
    }

    void commandsAreReadAtEachCall()
    {
        write(m_userCommands + u"fresh.md"_s, "new\n");
        QVERIFY(titles(Suggestions::matches(u"/fre"_s, m_workspace, AgentKind::claude, {})).contains(u"/fresh"_s));
        // Besides showing that nothing is cached, this restores the shared files. A leftover
        // /fresh would be the eighth command in commandMatches and push out /rev-user.
        QFile::remove(m_userCommands + u"fresh.md"_s);
        QVERIFY(Suggestions::matches(u"/fre"_s, m_workspace, AgentKind::claude, {}).isEmpty());
    }

    void commandMatches_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<QStringList>("inserts");
        // The folders hold nine commands, so the limit of 8 drops /x:y.
        QTest::newRow("slash alone lists the first 8")
            << u"/"_s << AgentKind::claude
            << QStringList{u"/.hidden:secret"_s, u"/Zeta"_s, u"/a:b:test"_s, u"/alpha"_s, u"/broken"_s,
                           u"/code-review"_s, u"/deploy"_s, u"/rev-user"_s};
        // The match ignores case and may start inside the name: "rev" is found in code-review.
        // Spaces before the slash are allowed, while the rows below show that a line feed or other
        // text is not.
        QTest::newRow("anywhere in the name, blanks before") << u"  /REV"_s << AgentKind::claude
                                                             << QStringList{u"/code-review"_s, u"/rev-user"_s};
        QTest::newRow("colon names match") << u"/b:t"_s << AgentKind::claude << QStringList{u"/a:b:test"_s};
        QTest::newRow("other text first") << u"fix /rev"_s << AgentKind::claude << QStringList{};
        QTest::newRow("followed by a space") << u"/rev "_s << AgentKind::claude << QStringList{};
        QTest::newRow("after a line feed") << u"\n/rev"_s << AgentKind::claude << QStringList{};
        QTest::newRow("codex has no commands") << u"/"_s << AgentKind::codex << QStringList{};
        QTest::newRow("plain word") << u"rev"_s << AgentKind::claude << QStringList{};
    }

    void commandMatches()
    {
        QFETCH(QString, draft);
        QFETCH(AgentKind, agent);
        QFETCH(QStringList, inserts);
        // The leading :: picks the helper function, as the fetched column of the same name hides
        // it here.
        QCOMPARE(::inserts(Suggestions::matches(draft, m_workspace, agent, {})), inserts);
    }

    void fileMatches_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("inserts");
        const QStringList readers{u"src/thread.c"_s, u"docs/reader.txt"_s, u"README.md"_s};
        // src/thread.c has 12 characters and docs/reader.txt 15, yet reader.txt comes first: a
        // file name that begins with the query ranks above length.
        QTest::newRow("names beginning with the query first, shorter first")
            << u"@read"_s << readers << QStringList{u"@README.md"_s, u"@docs/reader.txt"_s, u"@src/thread.c"_s};
        const QStringList sources{u"src/main.c"_s, u"src/map.ts"_s, u"lib/Src/Makefile"_s, u"x/src/ma"_s};
        // The query is sought in the whole path, and a path that begins with it gains nothing:
        // x/src/ma has 8 characters and precedes src/main.c with 10. main.c and map.ts tie and
        // keep their list order.
        QTest::newRow("whole paths, any case")
            << u"see @Src/Ma"_s << sources
            << QStringList{u"@x/src/ma"_s, u"@src/main.c"_s, u"@src/map.ts"_s, u"@lib/Src/Makefile"_s};
        // The ten paths are one more than the limit twice over, so eeeee and jjjjjj, the two
        // longest, are left out.
        QTest::newRow("at alone: the 8 shortest, ties in list order")
            << u"@"_s
            << QStringList{u"ccc"_s, u"bb"_s, u"a"_s, u"dd"_s, u"eeeee"_s, u"ff"_s, u"g"_s, u"hhhh"_s, u"iii"_s,
                           u"jjjjjj"_s}
            << QStringList{u"@a"_s, u"@g"_s, u"@bb"_s, u"@dd"_s, u"@ff"_s, u"@ccc"_s, u"@iii"_s, u"@hhhh"_s};
        // The joined emoji is five code units but one character, so it counts as shorter than
        // "ab".
        QTest::newRow("characters, not code units, make a path shorter")
            << u"@"_s << QStringList{u"ab"_s, u"\U0001F468\u200D\U0001F469"_s}
            << QStringList{u"@\U0001F468\u200D\U0001F469"_s, u"@ab"_s};
        QTest::newRow("codex mentions too") << u"fix\n@READ"_s << readers
                                            << QStringList{u"@README.md"_s, u"@docs/reader.txt"_s,
                                                           u"@src/thread.c"_s};
        QTest::newRow("nothing matches") << u"@zzz"_s << readers << QStringList{};
    }

    void fileMatches()
    {
        QFETCH(QString, draft);
        QFETCH(QStringList, files);
        QFETCH(QStringList, inserts);
        const MentionFiles prepared(files);
        // Both agents get the same file matches, unlike commands, which codex does not have.
        QCOMPARE(::inserts(Suggestions::matches(draft, m_workspace, AgentKind::codex, prepared)), inserts);
        QCOMPARE(::inserts(Suggestions::matches(draft, m_workspace, AgentKind::claude, prepared)), inserts);
    }

    void fileSuggestionRows()
    {
        const MentionFiles files(QStringList{u"src/app/main.ts"_s, u"Makefile"_s, u"vendor/lib/"_s});
        // The rows come shortest path first: 8, 11 and 15 characters. The title is the last path
        // component and the detail its folder, empty at the top level, while the inserted text
        // keeps the full path.
        const QList<Suggestion> rows = Suggestions::matches(u"@"_s, m_workspace, AgentKind::claude, files);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], (Suggestion{u"Makefile"_s, QString(), u"@Makefile"_s, u"doc"_s}));
        // git's mark for an untracked nested repository is not a path component.
        QCOMPARE(rows[1], (Suggestion{u"lib"_s, u"vendor"_s, u"@vendor/lib/"_s, u"doc"_s}));
        // A .ts file gets the source code icon instead of the plain document one.
        QCOMPARE(rows[2], (Suggestion{u"main.ts"_s, u"src/app"_s, u"@src/app/main.ts"_s,
                                      u"chevron.left.forwardslash.chevron.right"_s}));
    }
};

QM_TEST(SuggestionsTest)
#include "suggestions.moc"
