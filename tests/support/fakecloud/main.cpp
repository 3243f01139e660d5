// fake-cloud: the test service on 127.0.0.1 for running the app against. Prints its
// origin (for QUILLMERE_CLOUD_HOST), then one line per request with tokens and codes
// redacted, and ends when its standard input closes.
#include "FakeCloud.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeCloud cloud;
    if (!cloud.start()) {
        std::fputs("fake-cloud: cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    std::printf("%s\n", cloud.origin().toEncoded().constData());
    std::fflush(stdout);
    QObject::connect(&cloud, &FakeCloud::requestReceived, [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
