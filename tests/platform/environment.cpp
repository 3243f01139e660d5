/*
 * Checks Environment::which against a small tree of executable and plain files, folders and links.
 * Rows write "@" for the temporary folder, whose path is known only at run time, and the test
 * expands it in the PATH, the name and the expected result alike. The current folder is moved into
 * the tree for the whole run and put back at the end.
 */
#include "TestRegistry.h"

#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString& path, bool executable)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    // Sets the permissions outright, so they do not depend on the umask. The owner's execute bit
    // is the one difference between the two kinds of file.
    QVERIFY(file.setPermissions(permissions));
}

} // namespace

class EnvironmentTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_previous;

    // "@" stands for the temporary folder.
    QString expand(QString text) const { return text.replace(u"@"_s, m_dir.path()); }

private slots:
    void initTestCase()
    {
        const QString d = m_dir.path();
        // a/folder is there because folders normally carry execute permission too, so a test of
        // that bit alone would take one for a program.
        for (const QString& folder : {u"a"_s, u"b"_s, u"c"_s, u"a/folder"_s})
            QVERIFY(QDir(d).mkpath(folder));
        writeFile(d + u"/a/tool"_s, false);
        writeFile(d + u"/b/tool"_s, true);
        writeFile(d + u"/c/tool"_s, true);
        QVERIFY(QFile::link(d + u"/c/tool"_s, d + u"/b/link"_s));
        QVERIFY(QFile::link(d + u"/c/missing"_s, d + u"/b/dangling"_s));
        // Relative entries of PATH are read from the current folder.
        m_previous = QDir::currentPath();
        // This holds for the whole process, so cleanupTestCase has to restore the old folder for
        // whatever runs next.
        QDir::setCurrent(d);
    }

    void cleanupTestCase() { QDir::setCurrent(m_previous); }

    void which_data()
    {
        QTest::addColumn<std::optional<QString>>("path"); // none: PATH unset
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found"); // empty: none
        const auto path = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        // a/tool is found first but is not executable, and the empty entry yields nothing: even
        // read as the current folder, it has no tool there. That leaves b/tool, ahead of c/tool.
        QTest::newRow("first executable wins") << path("@/a::@/b:@/c") << "tool" << "@/b/tool";
        QTest::newRow("folders are passed over") << path("@/a:@/b") << "folder" << "";
        QTest::newRow("a link to an executable") << path("@/a:@/b") << "link" << "@/b/link";
        QTest::newRow("a dangling link") << path("@/b") << "dangling" << "";
        QTest::newRow("entries come out clean") << path("@/c/./:@/b") << "tool" << "@/c/tool";
        // The entry is relative, yet the result is an absolute path.
        QTest::newRow("relative entry") << path("c") << "tool" << "@/c/tool";
        QTest::newRow("nowhere on the path") << path("@/a:@/b") << "missing" << "";
        // The application's own PATH never stands in for a missing one.
        QTest::newRow("PATH unset") << std::optional<QString>() << "sh" << "";
        QTest::newRow("PATH empty") << path("") << "sh" << "";
        QTest::newRow("empty name") << path("@/b") << "" << "";
        QTest::newRow("absolute path") << path("@/a") << "@/b/tool" << "@/b/tool";
        QTest::newRow("absolute path, not executable") << path("@/b") << "@/a/tool" << "";
        // b/tool exists both beneath the PATH entry and beneath the current folder, so the empty
        // result comes from the slash in the name.
        QTest::newRow("relative path is not searched") << path("@") << "b/tool" << "";
    }

    void which()
    {
        QFETCH(std::optional<QString>, path);
        QFETCH(QString, name);
        QFETCH(QString, found);
        Environment env{{u"HOME"_s, u"/nowhere"_s}};
        // An unset PATH leaves the variable out altogether, which is a different case from
        // inserting an empty one.
        if (path)
            env.insert(u"PATH"_s, expand(*path));
        const std::optional<QString> expected = found.isEmpty() ? std::nullopt : std::optional(expand(found));
        QCOMPARE(env.which(expand(name)), expected);
    }
};

QM_TEST(EnvironmentTest)
#include "environment.moc"
