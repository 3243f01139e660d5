#pragma once

#include "shared/models/ToolPayload.h"

#include <QString>

#include <optional>
#include <type_traits>
#include <variant>

// The cases of AgentEvent.
namespace AgentEventCase {

// The agent's session id, by which the next turn resumes the conversation.
struct Session {
    QString id{};
    bool operator==(const Session&) const = default;
};
// Text the agent wrote.
struct Text {
    QString text{};
    bool operator==(const Text&) const = default;
};
// A tool call began, or its description was completed; one id may come again.
struct Tool {
    QString id{};
    QString title{};
    QString detail{};
    std::optional<ToolPayload> payload{};
    bool operator==(const Tool&) const = default;
};
// The result of the tool call with that id.
struct ToolOutput {
    QString id{};
    QString output{};
    bool failed = false;
    bool operator==(const ToolOutput&) const = default;
};
struct Notice {
    QString text{};
    bool operator==(const Notice&) const = default;
};
struct Error {
    QString text{};
    bool operator==(const Error&) const = default;
};
// The turn finished, with the agent's summary line when it gave one.
struct Finished {
    std::optional<QString> summary{};
    bool operator==(const Finished&) const = default;
};

} // namespace AgentEventCase

// One parsed event of an agent's output stream; held in memory only.
struct AgentEvent {
    using Session = AgentEventCase::Session;
    using Text = AgentEventCase::Text;
    using Tool = AgentEventCase::Tool;
    using ToolOutput = AgentEventCase::ToolOutput;
    using Notice = AgentEventCase::Notice;
    using Error = AgentEventCase::Error;
    using Finished = AgentEventCase::Finished;

    using Value = std::variant<Session, Text, Tool, ToolOutput, Notice, Error, Finished>;
    Value value;

    AgentEvent() = default;
    template <typename Case, typename = std::enable_if_t<std::is_constructible_v<Value, Case&&>>>
    AgentEvent(Case&& c) : value(std::forward<Case>(c)) {}

    template <typename Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    // The case's values, or null when the event is another case.
    template <typename Case>
    const Case* get() const { return std::get_if<Case>(&value); }

    bool operator==(const AgentEvent&) const = default;
};
