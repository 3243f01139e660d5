#include "TestRegistry.h"

#include "TestIsolation.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class UserDefaultsTest : public QObject {
    Q_OBJECT
    QString path() const { return TestIsolation::root() + u"/defaults.conf"_s; }

private slots:
    void init() { QFile::remove(path()); }

    void typedReadsFallBackWhenMissingOrUnreadable()
    {
        UserDefaults d(path());
        QCOMPARE(d.boolValue(u"notifyOnFinish"_s, true), true);
        QCOMPARE(d.stringValue(u"accessMode"_s, u"edits"_s), u"edits"_s);
        QCOMPARE(d.intValue(u"n"_s, 7), 7);

        d.setValue(u"flag"_s, false);
        d.setValue(u"n"_s, u"not a number"_s);
        QCOMPARE(d.boolValue(u"flag"_s, true), false);
        QCOMPARE(d.intValue(u"n"_s, 7), 7);
        d.setValue(u"flag"_s, u"maybe"_s);
        QCOMPARE(d.boolValue(u"flag"_s, true), true);
    }

    void writesAreVisibleToANewReaderAtOnce()
    {
        UserDefaults writer(path());
        writer.setValue(u"claudeModel"_s, u"opus"_s);
        writer.setValue(u"workspacesRoot"_s, u"/a/b"_s);
        UserDefaults reader(path());
        QCOMPARE(reader.stringValue(u"claudeModel"_s), u"opus"_s);
        // Keys are stored verbatim, even those with a slash-free camel case name.
        QCOMPARE(reader.stringValue(u"workspacesRoot"_s), u"/a/b"_s);
        writer.remove(u"claudeModel"_s);
        QVERIFY(!UserDefaults(path()).contains(u"claudeModel"_s));
    }

    void changeSignalOnlyOnRealChanges()
    {
        UserDefaults d(path());
        QSignalSpy spy(&d, &UserDefaults::changed);
        d.setValue(u"appearance"_s, u"dark"_s);
        d.setValue(u"appearance"_s, u"dark"_s);
        d.remove(u"missing"_s);
        d.remove(u"appearance"_s);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), u"appearance"_s);
    }
};

QM_TEST(UserDefaultsTest)
#include "userdefaults.moc"
