/*
 * Runs Suggestions::files against real git repositories built in temporary folders and checks the
 * names it returns. Two helpers prepare each case: one writes files, the other runs git, and both
 * end the whole test run on failure, since no later check would mean anything. The listing is
 * asynchronous, so each test waits for it with QCoro::waitFor, which runs an event loop until the
 * result is there.
 */
#include "TestRegistry.h"

#include "features/suggestions/Suggestions.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void write(const QString& path, const QByteArray& content = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The identity given with -c lets commit work where git has no user configured. With the null
// device as input a prompt finds end of file instead of waiting. A git that cannot be started also
// ends here, as waitForFinished then returns false.
void git(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setProgram(u"git"_s);
    p.setArguments(QStringList{u"-C"_s, dir, u"-c"_s, u"user.name=Test"_s, u"-c"_s, u"user.email=t@example.invalid"_s}
                   + args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("git %s failed: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
}

} // namespace

class FilesTest : public QObject {
    Q_OBJECT

private slots:
    // Names exactly as on disk, whatever characters they hold: a mention of a name git
    // would quote or split must still name the file.
    void listsTrackedAndUntrackedNames()
    {
        QTemporaryDir repo;
        git(repo.path(), {u"init"_s, u"-q"_s});
        write(repo.path() + u"/README.md"_s);
        write(repo.path() + u"/src/main.c"_s);
        write(repo.path() + u"/docs/with space.md"_s);
        write(repo.path() + u"/.gitignore"_s, "build/\n*.log\n");
        git(repo.path(), {u"add"_s, u"-A"_s});
        git(repo.path(), {u"commit"_s, u"-qm"_s, u"first"_s});

        // Everything from here on is written after the commit and so is untracked. By default git
        // would print the first name as "caf\303\251.txt", in quotes. The last two files match
        // .gitignore and must be missing from the result.
        write(repo.path() + u"/caf\u00E9.txt"_s);
        write(repo.path() + u"/two\nlines.txt"_s);
        write(repo.path() + u"/ leading space"_s);
        write(repo.path() + u"/notes/new file.txt"_s);
        write(repo.path() + u"/build/out.o"_s);
        write(repo.path() + u"/debug.log"_s);

        QStringList files = QCoro::waitFor(Suggestions::files(repo.path()));
        // Sorting makes the comparison independent of the order the listing gives.
        files.sort();
        QCOMPARE(files, (QStringList{u" leading space"_s, u".gitignore"_s, u"README.md"_s, u"caf\u00E9.txt"_s,
                                     u"docs/with space.md"_s, u"notes/new file.txt"_s, u"src/main.c"_s,
                                     u"two\nlines.txt"_s}));

        // A deleted but still tracked file stays listed, as git's index has it.
        QFile::remove(repo.path() + u"/src/main.c"_s);
        QVERIFY(QCoro::waitFor(Suggestions::files(repo.path())).contains(u"src/main.c"_s));
    }

    void notARepositoryListsNothing()
    {
        // git also searches the parent folders, so this needs a temporary folder that lies in no
        // repository.
        QTemporaryDir plain;
        write(plain.path() + u"/file.txt"_s);
        QCOMPARE(QCoro::waitFor(Suggestions::files(plain.path())), QStringList{});
        QCOMPARE(QCoro::waitFor(Suggestions::files(plain.path() + u"/missing"_s)), QStringList{});
    }

    void keepsTheFirst20000()
    {
        QTemporaryDir repo;
        git(repo.path(), {u"init"_s, u"-q"_s});
        // Five digits with leading zeros make name order equal number order, so the 20000th name
        // is f/19999. Without them f/10000 would sort before f/2.
        for (int i = 0; i < 25000; ++i)
            write(repo.path() + u"/f/%1"_s.arg(i, 5, 10, QChar(u'0')));
        const QStringList files = QCoro::waitFor(Suggestions::files(repo.path()));
        QCOMPARE(files.size(), 20000);
        QCOMPARE(files.first(), u"f/00000"_s);
        QCOMPARE(files.last(), u"f/19999"_s);
    }
};

QM_TEST(FilesTest)
#include "files.moc"
