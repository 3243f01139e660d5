#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A git repository the user added, with its scripts.
struct Repo {
    // One entry of the run panel's action list.
    struct RunAction {
        QString name{};
        QString command{};
        bool operator==(const RunAction&) const = default;
    };

    QUuid id = QUuid::createUuid();
    QString name{};
    // Absolute path of the main working tree.
    QString path{};
    QString defaultBranch{};
    QString setupScript{};
    QString runScript{};
    // One "Name: command" per line.
    QString extraActions{};
    QString archiveScript{};

    // ("Run", runScript) when it is not blank, then each well-formed extra action.
    QList<RunAction> runActions() const;

    // Always all eight keys.
    QJsonObject toJson() const;
    // The four scripts may be missing or null and then read as empty.
    static std::optional<Repo> fromJson(const QJsonValue& value);

    bool operator==(const Repo&) const = default;
};

size_t qHash(const Repo& repo, size_t seed = 0) noexcept;
