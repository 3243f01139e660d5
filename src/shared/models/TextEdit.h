#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One replacement inside a file edited by an agent. Stored under the keys "old" and
// "new"; `new` being a keyword, the fields carry a suffix.
struct TextEdit {
    QString oldText{};
    QString newText{};

    QJsonObject toJson() const;
    static std::optional<TextEdit> fromJson(const QJsonValue& value);

    bool operator==(const TextEdit&) const = default;
};

size_t qHash(const TextEdit& edit, size_t seed = 0) noexcept;
