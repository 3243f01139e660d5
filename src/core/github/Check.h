#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace GitHub {

// One status check of a pull request: a check run of a workflow, or a commit status.
struct Check {
    QString name;
    std::optional<QString> workflow; // check runs only
    QString outcome;                 // "success", "pending", "failure", "skipped" or "neutral"
    std::optional<QString> url;      // the page of the check's details

    bool operator==(const Check&) const = default;

    // Lists tell checks apart by name and address together.
    QString id() const { return name + url.value_or(QString()); }

    // The GitHub Actions run the check belongs to, from its details address.
    std::optional<QString> runID() const;

    // One element of gh's "statusCheckRollup".
    static Check fromRollup(const QJsonObject& element);
};

size_t qHash(const Check& check, size_t seed = 0);

} // namespace GitHub
