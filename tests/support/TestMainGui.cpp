/*
 * Runs the registered tests under a QApplication with the Fusion style, inside the isolated
 * environment.
 */
#include "TestRegistry.h"

#include "TestIsolation.h"
#include "features/preview/PdfPages.h"
#include "shared/websnippet/SnippetScheme.h"

#include <QApplication>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    TestIsolation::enter();
    // QApplication picks its platform during construction, so this comes first; a value the caller
    // set wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SnippetScheme::registerScheme();
    // This program is no PDF helper; the application is.
    PdfPages::setHelperProgram(QString::fromUtf8(QUILLMERE_APP));
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    return QmTest::runRegistered(argc, argv);
}
