/*
 * Enters the isolated environment, then runs the registered tests under a QCoreApplication.
 */
#include "TestRegistry.h"

#include "TestIsolation.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    TestIsolation::enter();
    QCoreApplication app(argc, argv);
    return QmTest::runRegistered(argc, argv);
}
