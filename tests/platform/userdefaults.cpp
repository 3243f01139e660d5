#include "TestRegistry.h"

#include "SettingsWriteWatch.h"
#include "TestIsolation.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QThread>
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

    // A value written soon is read at once in this process and reaches the file from the
    // writer thread, never from this one: a folder where the file goes makes the write
    // fail, and its warning says which thread wrote.
    void aValueWrittenSoonReachesTheFileFromAnotherThread()
    {
        UserDefaults writer(path());
        writer.setValue(u"appearance"_s, u"dark"_s);
        writer.setValueSoon(u"lastSelection"_s, u"A"_s);
        QCOMPARE(UserDefaults(path()).stringValue(u"lastSelection"_s), u"A"_s);
        // A burst, as from typing, leaves its last value in the file, however its writes were joined.
        for (int i = 1; i <= 50; ++i)
            writer.setValueSoon(u"lastSelection"_s, u"A%1"_s.arg(i));
        writer.waitForWrites();
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("lastSelection=A50\n"));
        QVERIFY(bytes.contains("appearance=dark"));

        SettingsWriteWatch watch(writer);
        QVERIFY(watch.ready());
        writer.setValueSoon(u"lastSelection"_s, u"B"_s);
        QVERIFY(watch.firstWriter() != nullptr);
        QVERIFY(watch.firstWriter() != QThread::currentThread());
        QCOMPARE(writer.stringValue(u"lastSelection"_s), u"B"_s);
    }
};

QM_TEST(UserDefaultsTest)
#include "userdefaults.moc"
