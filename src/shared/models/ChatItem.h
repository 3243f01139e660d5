#pragma once

#include "shared/models/RawEnum.h"
#include "shared/models/TimeStamp.h"
#include "shared/models/ToolPayload.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of a chat's transcript.
struct ChatItem {
    enum class Kind { user, assistant, tool, notice, error, summary };

    // Later events of a tool call find their item by it.
    QUuid id = QUuid::createUuid();
    Kind kind = Kind::user;
    // The message, the agent's Markdown, a tool's title, a notice, an error or the
    // turn's summary line, by kind.
    QString text{};
    // Tool items: one line describing the call.
    std::optional<QString> detail{};
    // Tool items: the call's result, once it arrives.
    std::optional<QString> output{};
    // Tool items: the agent's own id of the call.
    std::optional<QString> toolID{};
    // Tool items only: the call ended in failure.
    bool failed = false;
    // Seconds since 2001-01-01 UTC.
    double date = TimeStamp::now();
    // User items: the checkpoint commit taken before the agent saw the message.
    std::optional<QString> checkpoint{};
    std::optional<ToolPayload> payload{};

    QJsonObject toJson() const;
    static std::optional<ChatItem> fromJson(const QJsonValue& value);

    bool operator==(const ChatItem&) const = default;
};

template <>
struct RawEnumTable<ChatItem::Kind> {
    static constexpr std::array<std::pair<ChatItem::Kind, const char*>, 6> cases{{
        {ChatItem::Kind::user, "user"},
        {ChatItem::Kind::assistant, "assistant"},
        {ChatItem::Kind::tool, "tool"},
        {ChatItem::Kind::notice, "notice"},
        {ChatItem::Kind::error, "error"},
        {ChatItem::Kind::summary, "summary"},
    }};
};

// Its values hold only Qt's implicitly shared containers, std::optional and std::variant of
// them and plain values, which move as plain memory: a chat's list of 50,000 items that grows
// by one need not move each item on the GUI thread.
Q_DECLARE_TYPEINFO(ChatItem, Q_RELOCATABLE_TYPE);

size_t qHash(const ChatItem& item, size_t seed = 0) noexcept;
