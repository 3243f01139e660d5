/*
 * Checks that settings and state written during a test land under the temporary root and leave the
 * user's real folders as they were. It lists the real config and data folders, writes through
 * UserDefaults and AppFolders, checks where the paths point, then lists the real folders again.
 * The first listings must come before the writes, or the comparison at the end would prove
 * nothing.
 */
#include "TestRegistry.h"

#include "platform/AppFolders.h"
#include "TestIsolation.h"
#include "platform/UserDefaults.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every file under a folder with its size and modification time, so that any write shows.
QStringList snapshot(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        out << fi.filePath() + u' ' + QString::number(fi.size()) + u' '
                + QString::number(fi.lastModified().toMSecsSinceEpoch());
    }
    // QDirIterator gives no fixed order, so without sorting two listings of an unchanged folder
    // could differ. A folder that does not exist gives an empty list.
    out.sort();
    return out;
}

} // namespace

class IsolationTest : public QObject {
    Q_OBJECT
private slots:
    void writesStayInsideTheTemporaryFolder()
    {
        const QString root = TestIsolation::root();
        QVERIFY(!root.isEmpty());
        const QString realHome = TestIsolation::original("HOME");
        QVERIFY(!realHome.isEmpty());
        // If the real home lay under the root, the startsWith checks below would pass even for
        // writes into it.
        QVERIFY(!realHome.startsWith(root));

        const QString realConfig = realHome + u"/.config/Quillmere"_s;
        const QString realData = realHome + u"/.local/share/Quillmere"_s;
        const QStringList configBefore = snapshot(realConfig);
        const QStringList dataBefore = snapshot(realData);

        UserDefaults::standard().setValue(u"accessMode"_s, u"full"_s);
        const QString support = AppFolders::support();
        QFile state(support + u"/state.json"_s);
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write("{\"repos\":[],\"workspaces\":[]}");
        state.close();

        QVERIFY(UserDefaults::standard().filePath().startsWith(root));
        QVERIFY(support.startsWith(root));
        QVERIFY(QFileInfo::exists(support + u"/transcripts"_s));
        QVERIFY(QFileInfo::exists(UserDefaults::standard().filePath()));
        QVERIFY(QDir::homePath().startsWith(root));
        QVERIFY(QDir::tempPath().startsWith(root));
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).startsWith(root));

        QCOMPARE(snapshot(realConfig), configBefore);
        QCOMPARE(snapshot(realData), dataBefore);
    }
};

QM_TEST(IsolationTest)
#include "isolation.moc"
