/*
 * Checks how Editor finds installed programs on the PATH and starts one on a folder. Every test
 * begins with two empty places to search, "first" and "second", which are the whole PATH, so
 * editors installed on the machine do not show up. place() fills them, Editor::installed() is
 * asked, and a RecordingLauncher notes what would be started.
 */
#include "TestRegistry.h"

#include "RecordingLauncher.h"
#include "core/shell/LoginEnvironment.h"
#include "features/commands/Editor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class EditorTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Puts `name` into one of the two PATH folders, as a program or as a plain file.
    void place(const QString& folder, const QString& name, bool executable = true)
    {
        const QString dir = m_dir.filePath(folder);
        QDir().mkpath(dir);
        QFile file(dir + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // The owner's execute bit is the only difference between a program and a plain file here;
        // the contents are the same.
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
    }

private slots:
    void init()
    {
        // The temporary directory is shared by all tests and rows, so files from the one before
        // have to go first.
        QDir(m_dir.filePath(u"first"_s)).removeRecursively();
        QDir(m_dir.filePath(u"second"_s)).removeRecursively();
        // The order matters: "first" is searched before "second".
        LoginEnvironment::reset(Environment{
            {u"PATH"_s, m_dir.filePath(u"first"_s) + u':' + m_dir.filePath(u"second"_s)}});
    }
    void cleanup() { LoginEnvironment::reset(); }

    // Each editor found once, with the first match, in menu order; "zed" is preferred to
    // "zeditor" wherever each lies.
    void installed_data()
    {
        QTest::addColumn<QStringList>("programs"); // "folder/name", a trailing "-" for a plain file
        QTest::addColumn<QStringList>("expected"); // "name=folder/program"
        // Both programs lie in both folders and the copy in "first" wins, whatever order they were
        // created in.
        QTest::newRow("in both folders") << QStringList{u"second/zeditor"_s, u"first/code"_s, u"second/code"_s,
                                                        u"first/zeditor"_s}
                                         << QStringList{u"Visual Studio Code=first/code"_s, u"Zed=first/zeditor"_s};
        // The name outranks the folder: "zed" in the second folder beats "zeditor" in the first,
        // and only one Zed is listed.
        QTest::newRow("zed before zeditor") << QStringList{u"first/zeditor"_s, u"second/zed"_s}
                                            << QStringList{u"Zed=second/zed"_s};
        QTest::newRow("menu order") << QStringList{u"first/windsurf"_s, u"second/cursor"_s, u"second/code"_s}
                                    << QStringList{u"Cursor=second/cursor"_s, u"Visual Studio Code=second/code"_s,
                                                   u"Windsurf=first/windsurf"_s};
        // A plain file does not end the search: cursor is skipped in "first" and found in
        // "second". Code exists only as a plain file, so it is not listed at all.
        QTest::newRow("not executable") << QStringList{u"first/cursor-"_s, u"second/cursor"_s, u"first/code-"_s}
                                        << QStringList{u"Cursor=second/cursor"_s};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void installed()
    {
        QFETCH(QStringList, programs);
        QFETCH(QStringList, expected);
        for (QString program : programs) {
            const bool plain = program.endsWith(u'-');
            if (plain)
                program.chop(1);
            // For example, "first/cursor-" has lost its dash by now and becomes folder "first",
            // name "cursor", not executable.
            place(program.section(u'/', 0, 0), program.section(u'/', 1), !plain);
        }
        QStringList found;
        for (const Editor& editor : Editor::installed())
            found << editor.name + u'=' + QDir(m_dir.path()).relativeFilePath(editor.program);
        // Paths are made relative because the temporary directory has a new name each run.
        // Comparing whole lists checks the order as well.
        QCOMPARE(found, expected);
    }

    // Nothing is kept between menus: an editor installed meanwhile shows the next time.
    void lookedUpEachTime()
    {
        QVERIFY(Editor::installed().isEmpty());
        place(u"second"_s, u"windsurf"_s);
        QCOMPARE(Editor::installed().size(), 1);
    }

    void opensTheFolder()
    {
        place(u"first"_s, u"code"_s);
        // value(0) yields a default Editor if nothing was found, so the test then fails on open()
        // instead of reading past an empty list.
        const Editor code = Editor::installed().value(0);
        RecordingLauncher launcher;
        QVERIFY(code.open(m_dir.path()));
        // A folder that does not exist is refused before anything is launched, so the count below
        // stays at 1.
        QVERIFY(!code.open(m_dir.filePath(u"missing"_s)));
        QCOMPARE(launcher.launches.size(), 1);
        QCOMPARE(launcher.launches.first().program, m_dir.filePath(u"first/code"_s));
        QCOMPARE(launcher.launches.first().arguments, QStringList{m_dir.path()});
        // A known editor that was not looked up has no program to start.
        QVERIFY(!Editor::known().first().open(m_dir.path()));
        QCOMPARE(launcher.launches.size(), 1);
    }
};

QM_TEST(EditorTest)
#include "editor.moc"
