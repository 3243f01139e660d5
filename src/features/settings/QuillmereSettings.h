#pragma once

#include "features/settings/SettingsForm.h"

#include <QPointer>
#include <QUrl>

class AppStore;
class CloudAccount;
class CreditsSummary;
class QLabel;
class QPushButton;
class SettingsSection;

// The account pane: signing in to the cloud service and out, the service's MCP endpoint
// with a button per agent that registers it with the agent's own program, the credit
// balance while signed in, and links to the service's web pages. Without an account
// (none given) only the connector and the links are shown; they need no sign-in.
class QuillmereSettings : public SettingsForm {
    Q_OBJECT
public:
    QuillmereSettings(AppStore& store, CloudAccount* account, QWidget* parent = nullptr);

    // The service's pages the links open.
    static QUrl webPage();
    static QUrl billingPage();
    static QUrl docsPage();

    CreditsSummary* credits() const;

private:
    void showAccount();

    AppStore& m_store;
    QPointer<CloudAccount> m_account;
    QLabel* m_accountIcon = nullptr;
    QLabel* m_accountText = nullptr;
    QPushButton* m_accountButton = nullptr;
    SettingsSection* m_links = nullptr;
    QPointer<SettingsSection> m_credits;
};
