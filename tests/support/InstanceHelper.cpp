// A process that takes part in the single-instance protocol, for the two-process tests.
// Usage: quillmere_instance_helper [--data=<data folder>] <runtime folder> [links...]
// The data folder is the runtime folder unless given; an empty runtime folder is one that
// cannot be had. Prints how it started ("primary", "forwarded", "alone", "noAnswer",
// "refused"); as the running instance it then prints "opened " and the JSON array of each
// message's links, one line each, until it is ended. Forwarded exits 0, no answer 1,
// refused 3; alone goes on like the running instance.

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString data;
    if (!arguments.isEmpty() && arguments.first().startsWith(u"--data="_s))
        data = arguments.takeFirst().mid(7);
    if (arguments.isEmpty()) {
        std::fputs("usage: quillmere_instance_helper [--data=<folder>] <folder> [links...]\n", stderr);
        return 64;
    }
    const QString runtime = arguments.takeFirst();

    SingleInstance instance(runtime, data.isEmpty() ? runtime : data, nullptr);
    const SingleInstance::Start start = instance.start(arguments);
    std::printf("%s\n", QMetaEnum::fromType<SingleInstance::Start>().valueToKey(int(start)));
    std::fflush(stdout);

    switch (start) {
    case SingleInstance::Start::forwarded:
        return 0;
    case SingleInstance::Start::noAnswer:
        return 1;
    case SingleInstance::Start::refused:
        return 3;
    case SingleInstance::Start::alone:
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
