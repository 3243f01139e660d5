#pragma once

#include "features/settings/SettingsForm.h"
#include "shared/models/AgentKind.h"

#include <QCoroTask>
#include <QHash>

class AppStore;
class QLineEdit;

// The Agents pane: each agent's card, the agent preselected for new workspaces, and per
// agent the model and program to use. Every control writes its setting as the user
// changes it and follows the setting when it changes elsewhere.
class AgentsSettings : public SettingsForm {
    Q_OBJECT
public:
    explicit AgentsSettings(AppStore& store, QWidget* parent = nullptr);

    static QString cardsFooter();
    // What a "CLI path" field shows while empty: the program found on the login PATH.
    static QString notFound();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> lookUpPrograms(QPointer<AgentsSettings> self);

    AppStore& m_store;
    QHash<AgentKind, QLineEdit*> m_pathFields;
};
