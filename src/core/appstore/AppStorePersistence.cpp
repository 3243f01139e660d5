// state.json and the transcript files in the support folder.

#include "core/appstore/AppStore.h"

#include "platform/AppFolders.h"
#include "shared/models/JsonCoding.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

QString statePath()
{
    return QDir(AppStore::supportDir()).filePath(QStringLiteral("state.json"));
}

// Writes the whole file or leaves the old one in place; failures are ignored, the next
// change writes again.
void writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

// A file we could not read would be replaced by the next write, and its content lost
// for good: keep it beside the new one under a name that says why.
void moveAside(const QString& path)
{
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    QFile::rename(path, target);
}

enum class ReadResult { missing, unreadable, read };

ReadResult readFile(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.exists())
        return ReadResult::missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::unreadable;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError ? ReadResult::read : ReadResult::unreadable;
}

} // namespace

QString AppStore::supportDir()
{
    return AppFolders::support();
}

void AppStore::loadState()
{
    const QString path = statePath();
    QByteArray bytes;
    const ReadResult result = readFile(path, bytes);
    if (result == ReadResult::missing)
        return;
    if (result == ReadResult::read) {
        const std::optional<QJsonDocument> document = JsonCoding::parse(bytes);
        if (document && document->isObject()) {
            const QJsonObject object = document->object();
            auto repos = JsonCoding::readList<Repo>(object.value(QStringLiteral("repos")));
            auto workspaces = JsonCoding::readList<Workspace>(object.value(QStringLiteral("workspaces")));
            if (repos && workspaces) {
                setRepos(std::move(*repos));
                setWorkspaces(std::move(*workspaces));
                return;
            }
        }
    }
    moveAside(path);
}

void AppStore::save()
{
    QJsonObject saved;
    saved.insert(QStringLiteral("repos"), JsonCoding::writeList(m_repos));
    saved.insert(QStringLiteral("workspaces"), JsonCoding::writeList(m_workspaces));
    writeAtomically(statePath(), JsonCoding::encode(saved));
}

QString AppStore::transcriptPath(const QUuid& chatId) const
{
    return QDir(supportDir()).filePath(QStringLiteral("transcripts/") + JsonCoding::uuidText(chatId)
                                       + QStringLiteral(".json"));
}

QList<ChatItem> AppStore::readTranscriptFile(const QUuid& chatId)
{
    const QString path = transcriptPath(chatId);
    QByteArray bytes;
    const ReadResult result = readFile(path, bytes);
    if (result == ReadResult::missing)
        return {};
    if (result == ReadResult::read) {
        const std::optional<QJsonDocument> document = JsonCoding::parse(bytes);
        if (document && document->isArray()) {
            if (auto items = JsonCoding::readList<ChatItem>(QJsonValue(document->array())))
                return std::move(*items);
        }
    }
    moveAside(path);
    return {};
}

void AppStore::persistTranscript(const QUuid& chatId)
{
    const auto it = m_transcripts.constFind(chatId);
    if (it == m_transcripts.constEnd())
        return;
    // A closed tab's turn may still deliver lines and its "Stopped." item; its file was
    // deleted with the tab and must not come back.
    if (!chat(chatId))
        return;
    writeAtomically(transcriptPath(chatId), JsonCoding::encode(JsonCoding::writeList(*it)));
}
