#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// One project of the user's cloud list, as the service's project list describes it.
// Members the service leaves out or sends with another type take fixed defaults, so a
// project always has a row; `updatedAt` is the service's text, never parsed.
struct CloudProject {
    QString id;
    QString name = QStringView(u"Untitled").toString();
    std::optional<QString> description;
    std::optional<QString> status;
    std::optional<QString> githubRepo;
    QString updatedAt;
    bool shared = false;

    bool operator==(const CloudProject&) const = default;

    static CloudProject fromJson(const QJsonObject& object);
};

size_t qHash(const CloudProject& project, size_t seed = 0);
