// A process that takes part in the single-instance protocol, for the two-process tests.
// Usage: quillmere_instance_helper <folder> [links...]
// Prints how it started ("primary", "forwarded", "alone", "noAnswer"); as the running
// instance it then prints "opened " and the JSON array of each message's links, one line
// each, until it is ended. Forwarded exits 0, no answer 1, alone 2.

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: quillmere_instance_helper <folder> [links...]\n", stderr);
        return 64;
    }

    SingleInstance instance(arguments[1], nullptr);
    const SingleInstance::Start start = instance.start(arguments.mid(2));
    std::printf("%s\n", QMetaEnum::fromType<SingleInstance::Start>().valueToKey(int(start)));
    std::fflush(stdout);

    switch (start) {
    case SingleInstance::Start::forwarded:
        return 0;
    case SingleInstance::Start::noAnswer:
        return 1;
    case SingleInstance::Start::alone:
        return 2;
    case SingleInstance::Start::primary:
        break;
    }
    QObject::connect(&instance, &SingleInstance::opened, [](const QStringList& urls) {
        const QByteArray json = QJsonDocument(QJsonArray::fromStringList(urls)).toJson(QJsonDocument::Compact);
        std::printf("opened %s\n", json.constData());
        std::fflush(stdout);
    });
    return app.exec();
}
