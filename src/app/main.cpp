#include "app/Startup.h"
#include "features/preview/PdfPages.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char* argv[])
{
    // The file preview's PDF helper is this executable: no window, no display needed.
    if (argc > 1 && std::strcmp(argv[1], PdfPages::helperArgument) == 0)
        return PdfPages::runHelper(argc, argv);
    // Sent to the cloud service as the client's version.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(QUILLMERE_VERSION));
    return Startup::run(argc, argv);
}
