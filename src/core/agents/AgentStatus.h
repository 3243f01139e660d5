#pragma once

#include <QString>

// Whether an agent's program is installed and signed in, with one line for the user.
struct AgentStatus {
    bool installed = false;
    bool signedIn = false;
    QString detail{};

    static AgentStatus notInstalled() { return {false, false, QStringLiteral("Not installed")}; }
    static AgentStatus notSignedIn() { return {true, false, QStringLiteral("Not signed in")}; }
    static AgentStatus signedInWith(const QString& detail) { return {true, true, detail}; }

    bool operator==(const AgentStatus&) const = default;
};
