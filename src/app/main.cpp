#include "app/Startup.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // Sent to the cloud service as the client's version.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(QUILLMERE_VERSION));
    return Startup::run(argc, argv);
}
