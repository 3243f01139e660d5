#include "TestRegistry.h"

#include "TestIsolation.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

class UserDefaultsTest : public QObject {
    Q_OBJECT
    QString path() const { return TestIsolation::root() + QStringLiteral("/defaults.conf"); }

private slots:
    void init() { QFile::remove(path()); }

    void typedReadsFallBackWhenMissingOrUnreadable()
    {
        UserDefaults d(path());
        QCOMPARE(d.boolValue("notifyOnFinish", true), true);
        QCOMPARE(d.stringValue("accessMode", "edits"), QStringLiteral("edits"));
        QCOMPARE(d.intValue("n", 7), 7);

        d.setValue("flag", false);
        d.setValue("n", QStringLiteral("not a number"));
        QCOMPARE(d.boolValue("flag", true), false);
        QCOMPARE(d.intValue("n", 7), 7);
        d.setValue("flag", QStringLiteral("maybe"));
        QCOMPARE(d.boolValue("flag", true), true);
    }

    void writesAreVisibleToANewReaderAtOnce()
    {
        UserDefaults writer(path());
        writer.setValue("claudeModel", QStringLiteral("opus"));
        writer.setValue("workspacesRoot", QStringLiteral("/a/b"));
        UserDefaults reader(path());
        QCOMPARE(reader.stringValue("claudeModel"), QStringLiteral("opus"));
        // Keys are stored verbatim, even those with a slash-free camel case name.
        QCOMPARE(reader.stringValue("workspacesRoot"), QStringLiteral("/a/b"));
        writer.remove("claudeModel");
        QVERIFY(!UserDefaults(path()).contains("claudeModel"));
    }

    void changeSignalOnlyOnRealChanges()
    {
        UserDefaults d(path());
        QSignalSpy spy(&d, &UserDefaults::changed);
        d.setValue("appearance", QStringLiteral("dark"));
        d.setValue("appearance", QStringLiteral("dark"));
        d.remove("missing");
        d.remove("appearance");
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("appearance"));
    }
};

QM_TEST(UserDefaultsTest)
#include "userdefaults.moc"
