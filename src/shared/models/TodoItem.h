#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One step of an agent's to-do list. The status is kept as the agent gave it; the
// application itself produces "pending", "in_progress" and "completed".
struct TodoItem {
    QString text{};
    QString status{};

    QJsonObject toJson() const;
    static std::optional<TodoItem> fromJson(const QJsonValue& value);

    bool operator==(const TodoItem&) const = default;
};

size_t qHash(const TodoItem& item, size_t seed = 0) noexcept;
