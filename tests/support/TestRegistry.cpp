/*
 * Keeps a map from test name to factory, filled by static initializers before main() and read by
 * runRegistered().
 */
#include "TestRegistry.h"

#include <QFileInfo>
#include <QMap>
#include <QTest>

#include <cstdio>
#include <memory>

namespace QmTest {

namespace {
QMap<QString, Factory>& registry()
{
    // Built on first use, so registration works whatever order the source files are initialized
    // in.
    static QMap<QString, Factory> tests;
    return tests;
}
} // namespace

bool registerTest(const char* sourceFile, Factory factory)
{
    // "tests/FooTest.cpp" is stored as "FooTest"; a second file with that base name would replace
    // the first.
    registry().insert(QFileInfo(QString::fromUtf8(sourceFile)).completeBaseName(), std::move(factory));
    return true;
}

int runRegistered(int argc, char** argv)
{
    QStringList names;
    int first = 1;
    if (argc > 1 && argv[1][0] != '-') {
        names << QString::fromLocal8Bit(argv[1]);
        first = 2;
    } else {
        names = registry().keys();
    }
    // QTest expects the program name first.
    std::vector<char*> args{argv[0]};
    for (int i = first; i < argc; ++i)
        args.push_back(argv[i]);

    int failures = 0;
    for (const QString& name : names) {
        auto it = registry().constFind(name);
        if (it == registry().constEnd()) {
            std::fprintf(stderr, "No test named %s\n", qPrintable(name));
            return 2;
        }
        std::unique_ptr<QObject> test((*it)());
        failures += QTest::qExec(test.get(), int(args.size()), args.data());
    }
    // qExec() returns a failure count, which is reduced to 0 or 1 for the exit status.
    return failures == 0 ? 0 : 1;
}

} // namespace QmTest
