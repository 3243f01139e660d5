#pragma once

#include "shared/models/TextEdit.h"
#include "shared/models/TodoItem.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <variant>

// The cases of ToolPayload.
namespace ToolPayloadCase {

// The file at `path` was changed by these replacements, in order.
struct Edit {
    QString path{};
    QList<TextEdit> edits{};
    bool operator==(const Edit&) const = default;
};
// The file at `path` was written whole.
struct Write {
    QString path{};
    QString content{};
    bool operator==(const Write&) const = default;
};
// The agent's current to-do list.
struct Todos {
    QList<TodoItem> items{};
    bool operator==(const Todos&) const = default;
};
// A shell command the agent ran.
struct Command {
    QString command{};
    bool operator==(const Command&) const = default;
};
// The files a change touched.
struct Files {
    QStringList paths{};
    bool operator==(const Files&) const = default;
};

size_t qHash(const Edit& c, size_t seed = 0) noexcept;
size_t qHash(const Write& c, size_t seed = 0) noexcept;
size_t qHash(const Todos& c, size_t seed = 0) noexcept;
size_t qHash(const Command& c, size_t seed = 0) noexcept;
size_t qHash(const Files& c, size_t seed = 0) noexcept;

} // namespace ToolPayloadCase

// The structured detail of an agent's tool call, from which the tool cards draw diffs,
// file contents and checklists. Stored as an object with one key, the case's name.
struct ToolPayload {
    using Edit = ToolPayloadCase::Edit;
    using Write = ToolPayloadCase::Write;
    using Todos = ToolPayloadCase::Todos;
    using Command = ToolPayloadCase::Command;
    using Files = ToolPayloadCase::Files;

    using Value = std::variant<Edit, Write, Todos, Command, Files>;
    Value value;

    ToolPayload() = default;
    template <typename Case, typename = std::enable_if_t<std::is_constructible_v<Value, Case&&>>>
    ToolPayload(Case&& c) : value(std::forward<Case>(c)) {}

    template <typename Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    // The case's values, or null when the payload is another case.
    template <typename Case>
    const Case* get() const { return std::get_if<Case>(&value); }

    const Edit* edit() const { return get<Edit>(); }
    const Write* write() const { return get<Write>(); }
    const Todos* todos() const { return get<Todos>(); }
    const Command* command() const { return get<Command>(); }
    const Files* files() const { return get<Files>(); }

    QJsonObject toJson() const;
    // Fails unless exactly one of the five case keys is present (other keys are ignored)
    // and its object holds every value of the case with the right type.
    static std::optional<ToolPayload> fromJson(const QJsonValue& value);

    bool operator==(const ToolPayload&) const = default;
};

size_t qHash(const ToolPayload& payload, size_t seed = 0) noexcept;
