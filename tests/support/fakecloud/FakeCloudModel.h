#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The fake cloud service's projects and its tools over them, in memory. Every tool checks
// its arguments' JSON types as the service does and answers a tool result object
// ("content", "isError", "structuredContent"). After reset() it holds an own project
// "p1" ("Demo", two files), a shared one "p2" and an archived one "p3".
class FakeCloudModel {
public:
    struct Comment {
        QString id, path, author, body;
        int line = 0;
        bool resolved = false;
    };
    struct Variable {
        QString key, value;
        bool secret = false;
    };
    struct Checkpoint {
        QString id, name, createdAt;
        QMap<QString, QString> files;
    };
    struct Deployment {
        QString environment, status, createdAt, url;
    };
    struct Project {
        QString id, name, description, githubRepo, updatedAt;
        bool shared = false;
        bool archived = false;
        QMap<QString, QStringList> files; // each file's versions, oldest first
        QList<Checkpoint> checkpoints;
        QList<Comment> comments;
        QHash<QString, QList<Variable>> variables; // by environment
        QList<Deployment> deployments;
    };

    FakeCloudModel() { reset(); }

    void reset();

    // The result object of one tool, or none for a tool the service does not have.
    std::optional<QJsonObject> call(const QString& tool, const QJsonObject& arguments);

    QList<Project> projects;
    int creditsLeft = 120;
    // The arguments of every call, in order, to check what the app sent.
    QList<QPair<QString, QJsonObject>> calls;

private:
    struct Call;
    struct Tool;
    // Every tool of the service by its name.
    static const QHash<QString, Tool>& tools();

    Project* find(const QString& id);
    QString nextID(const QString& prefix);
    int m_counter = 0;
};
