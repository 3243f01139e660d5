#pragma once

#include "shared/models/AgentKind.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// A further chat of a workspace, beside its main chat, with its own agent and session.
struct ChatTab {
    QUuid id = QUuid::createUuid();
    QString title{};
    AgentKind agent = AgentKind::claude;
    std::optional<QString> sessionID{};
    std::optional<QString> model{};
    // Put once in front of the next prompt after a revert, then cleared.
    std::optional<QString> revertNote{};

    QJsonObject toJson() const;
    static std::optional<ChatTab> fromJson(const QJsonValue& value);

    bool operator==(const ChatTab&) const = default;
};

size_t qHash(const ChatTab& tab, size_t seed = 0) noexcept;
