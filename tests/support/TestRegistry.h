#pragma once

#include <QObject>

#include <functional>

// Several Qt Test classes share one executable per area folder; each registers itself
// under its file's name, and CTest runs one of them by that name.
namespace QmTest {

using Factory = std::function<QObject*()>;

bool registerTest(const char* sourceFile, Factory factory);

// Runs the test named by argv[1] (all of them when there is none); the remaining
// arguments go to QTest.
int runRegistered(int argc, char** argv);

} // namespace QmTest

#define QM_TEST(Class) \
    static const bool qmRegistered_##Class = ::QmTest::registerTest(__FILE__, [] { return new Class; });
