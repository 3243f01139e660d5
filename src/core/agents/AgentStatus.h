#pragma once

#include <QString>

// Whether an agent's program is installed and signed in, with one line for the user.
struct AgentStatus {
    bool installed = false;
    bool signedIn = false;
    QString detail{};

    static AgentStatus notInstalled()
    {
        using namespace Qt::StringLiterals;
        return {false, false, u"Not installed"_s};
    }
    static AgentStatus notSignedIn()
    {
        using namespace Qt::StringLiterals;
        return {true, false, u"Not signed in"_s};
    }
    static AgentStatus signedInWith(const QString& detail) { return {true, true, detail}; }

    bool operator==(const AgentStatus&) const = default;
};
