/*
 * Builds a small tree on disk with plain files, links and a FIFO, opens names beneath one folder
 * through ConfinedFolder::openFile, and compares what the returned descriptor reads with what is
 * expected. The cases run with both Check::kernel and Check::realPath, so the two have to give the
 * same answers. The first test shares a tree made once by initTestCase. The second builds its own,
 * because a thread renames entries in it while files are being opened.
 */
#include "TestRegistry.h"

#include "platform/ConfinedFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Check = ConfinedFolder::Check;

// Lets Check be a column type in test data and be read back with QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(ConfinedFolder::Check)

namespace {

// A failed QVERIFY normally returns from this function alone: the test is marked as failed, but
// the caller carries on with its next line.
void write(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What the descriptor reads, or "refused" for none; the descriptor is closed.
QByteArray contents(int fd)
{
    // A negative descriptor is openFile's refusal, and there is nothing to close.
    if (fd < 0)
        return "refused";
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor when it is destroyed. If the open fails
    // it has not taken the descriptor over, so it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        // Differs from "refused" on purpose: a case that expects a refusal fails when a descriptor
        // was handed out, even if nothing could be read from it.
        return "unreadable";
    }
    return file.readAll();
}

// Adds two rows per case, for instance "a file (kernel)" and "a file (real path)". The values go
// in by position, so their order must match the columns declared in
// onlyPlainFilesBeneathOpen_data.
void addChecks(const char* name, const QString& folder, const QString& relative, const QByteArray& expected)
{
    for (const auto& [label, check] : {std::pair{"kernel", Check::kernel}, std::pair{"real path", Check::realPath}})
        QTest::addRow("%s (%s)", name, label) << folder << relative << check << expected;
}

} // namespace

// Files open beneath their folder, and nothing outside it opens whichever way it is named.
class ConfinedFolderTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_site;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The temporary folder's own path may run through a link. The canonical form keeps that
        // from causing refusals, since a folder named through a link is refused, and lets the real
        // path be compared as a prefix.
        const QString root = QFileInfo(m_dir.path()).canonicalFilePath();
        m_site = root + u"/site"_s;
        write(m_site + u"/a.txt"_s, "inside");
        write(m_site + u"/sub/b.txt"_s, "below");
        write(root + u"/outside/secret.txt"_s, "secret");
        // A relative target is stored as written and resolved from the folder that holds the link,
        // so this one leads to site/a.txt and the next one to outside/secret.txt.
        QVERIFY(QFile::link(u"a.txt"_s, m_site + u"/in.txt"_s));
        QVERIFY(QFile::link(u"../outside/secret.txt"_s, m_site + u"/up.txt"_s));
        QVERIFY(QFile::link(root + u"/outside/secret.txt"_s, m_site + u"/out.txt"_s));
        QVERIFY(QFile::link(root + u"/outside"_s, m_site + u"/elsewhere"_s));
        QVERIFY(QFile::link(u"/dev/zero"_s, m_site + u"/zero.txt"_s));
        QVERIFY(QFile::link(m_site, root + u"/alias"_s));
        QCOMPARE(::mkfifo(QFile::encodeName(m_site + u"/fifo.txt"_s).constData(), 0600), 0);
    }

    void onlyPlainFilesBeneathOpen_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<Check>("check");
        QTest::addColumn<QByteArray>("expected");
        addChecks("a file", m_site, u"a.txt"_s, "inside");
        addChecks("a file below", m_site, u"sub/b.txt"_s, "below");
        addChecks("a link that stays inside", m_site, u"in.txt"_s, "inside");
        addChecks("a link up and out", m_site, u"up.txt"_s, "refused");
        addChecks("a link to a file outside", m_site, u"out.txt"_s, "refused");
        addChecks("through a folder link to outside", m_site, u"elsewhere/secret.txt"_s, "refused");
        // Goes down into sub, back up to the site, up again to the root and then into outside. The
        // file named is there, so a refusal cannot come from its being missing.
        addChecks("dot segments", m_site, u"sub/../../outside/secret.txt"_s, "refused");
        addChecks("an absolute name", m_site, m_dir.path() + u"/outside/secret.txt"_s, "refused");
        // /dev/zero has no end, so reading it to the end would not finish if it were opened.
        addChecks("a link to a device", m_site, u"zero.txt"_s, "refused");
        // Opened as a path only: the open does not wait for a writer.
        addChecks("a FIFO", m_site, u"fifo.txt"_s, "refused");
        addChecks("a folder", m_site, u"sub"_s, "refused");
        addChecks("missing", m_site, u"nothing.txt"_s, "refused");
        // The folder must be itself, not a link that leads to it (or anywhere else) now.
        addChecks("the folder named through a link", QFileInfo(m_site).absolutePath() + u"/alias"_s, u"a.txt"_s,
                  "refused");
    }

    void onlyPlainFilesBeneathOpen()
    {
        QFETCH(QString, folder);
        QFETCH(QString, relative);
        QFETCH(Check, check);
        QFETCH(QByteArray, expected);
        QString realPath;
        QCOMPARE(contents(ConfinedFolder::openFile(folder, relative, &realPath, check)), expected);
        // A real path is expected just for files that opened. The slash in the prefix keeps a
        // sibling such as "site2" from passing as the site.
        if (expected != "refused")
            QVERIFY2(realPath.startsWith(m_site + u'/'), qPrintable(realPath));
    }

    // A folder on the way swapped back and forth with a link to outside while files are
    // opened through it: every open gets the file inside or nothing, never the one outside.
    void aFolderSwappedForALinkNeverLeadsOut_data()
    {
        QTest::addColumn<Check>("check");
        QTest::newRow("kernel") << Check::kernel;
        QTest::newRow("real path") << Check::realPath;
    }

    void aFolderSwappedForALinkNeverLeadsOut()
    {
        QFETCH(Check, check);
        QTemporaryDir dir;
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        const QString site = root + u"/site"_s;
        write(site + u"/sub/page.txt"_s, "inside");
        write(root + u"/outside/page.txt"_s, "secret");
        const QByteArray sub = QFile::encodeName(site + u"/sub"_s);
        const QByteArray spare = QFile::encodeName(site + u"/spare"_s);
        const QByteArray held = QFile::encodeName(site + u"/held"_s);
        // The spare starts as the link to outside and trades places with the real sub through the
        // name held. After one round sub is the link, after two it is the folder again. Between
        // the first two renames there is no sub at all, so a refusal is a proper outcome too.
        QVERIFY(QFile::link(root + u"/outside"_s, QFile::decodeName(spare)));

        std::atomic<bool> stop = false;
        std::atomic<int> swaps = 0;
        std::thread swapper([&] {
            while (!stop) {
                ::rename(sub.constData(), held.constData());
                ::rename(spare.constData(), sub.constData());
                ::rename(held.constData(), spare.constData());
                ++swaps;
            }
        });
        // The swapping is under way before the first open and goes on past the last.
        while (swaps == 0)
            std::this_thread::yield();
        int inside = 0;
        QByteArray leaked;
        // Ends early at the first content that is neither "inside" nor "refused", which is kept
        // for the failure message.
        for (int i = 0; i < 20000 && leaked.isEmpty(); ++i) {
            const QByteArray read = contents(ConfinedFolder::openFile(site, u"sub/page.txt"_s, nullptr, check));
            if (read == "inside")
                ++inside;
            else if (read != "refused")
                leaked = read;
        }
        // The thread is stopped and joined before the comparisons, since a failing one returns at
        // once: destroying a thread that is still joinable ends the process, and this one uses
        // locals by reference.
        stop = true;
        swapper.join();
        QCOMPARE(leaked, QByteArray());
        // Without this, refusing every open would pass as well.
        QVERIFY(inside > 0);
    }
};

QM_TEST(ConfinedFolderTest)
#include "confinedfolder.moc"
