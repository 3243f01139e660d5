/*
 * Derives the run panel's actions from a repository's scripts, and converts the repository to
 * JSON, back again and to a hash. Reading goes through one JsonReader that remembers any failure,
 * so the fields are read first and judged together.
 */
#include "shared/models/Repo.h"

#include "shared/models/JsonReader.h"
#include "shared/models/ModelHash.h"
#include "shared/text/Text.h"

using namespace Qt::StringLiterals;

QList<Repo::RunAction> Repo::runActions() const
{
    QList<RunAction> actions;
    // Trimming serves only the test; the action carries the script as written.
    if (!Text::trimBlanks(runScript).isEmpty())
        actions.append({u"Run"_s, runScript});

    const auto lines = QStringView(extraActions).split(u'\n', Qt::SkipEmptyParts);
    for (QStringView line : lines) {
        // Leading colons are skipped so that the name starts after them: ":Test: make" has start 1
        // and colon 5, giving "Test" and "make". A line of colons alone finds no further colon and
        // is dropped.
        qsizetype start = 0;
        while (start < line.size() && line[start] == u':')
            ++start;
        // Only this colon splits the line; later ones stay in the command, as in "Build: make
        // a:b".
        const qsizetype colon = line.indexOf(u':', start);
        if (colon < 0 || colon + 1 == line.size())
            continue;
        const QString command = Text::trimBlanks(line.mid(colon + 1));
        if (command.isEmpty())
            continue;
        actions.append({Text::trimBlanks(line.mid(start, colon - start)), command});
    }
    return actions;
}

QJsonObject Repo::toJson() const
{
    return QJsonObject{
        {u"id"_s, JsonCoding::uuidText(id)},
        {u"name"_s, name},
        {u"path"_s, path},
        {u"defaultBranch"_s, defaultBranch},
        {u"setupScript"_s, setupScript},
        {u"runScript"_s, runScript},
        {u"extraActions"_s, extraActions},
        {u"archiveScript"_s, archiveScript},
    };
}

std::optional<Repo> Repo::fromJson(const QJsonValue& value)
{
    JsonReader r(value);
    Repo repo{
        .id = r.uuid("id"_L1),
        .name = r.string("name"_L1),
        .path = r.string("path"_L1),
        .defaultBranch = r.string("defaultBranch"_L1),
        .setupScript = r.optionalString("setupScript"_L1).value_or(QString()),
        .runScript = r.optionalString("runScript"_L1).value_or(QString()),
        .extraActions = r.optionalString("extraActions"_L1).value_or(QString()),
        .archiveScript = r.optionalString("archiveScript"_L1).value_or(QString()),
    };
    // A script of the wrong type also reads as empty through value_or, and only this test rejects
    // it.
    if (!r.ok())
        return std::nullopt;
    return repo;
}

size_t qHash(const Repo& repo, size_t seed) noexcept
{
    return ModelHash::all(seed, repo.id, repo.name, repo.path, repo.defaultBranch, repo.setupScript,
                          repo.runScript, repo.extraActions, repo.archiveScript);
}
