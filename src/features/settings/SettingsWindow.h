#pragma once

#include <QPointer>
#include <QWidget>

class AppStore;
class CloudAccount;
class QTabWidget;

// The application's settings: four panes in tabs (Agents, Workspaces, Appearance,
// Quillmere) in one window of a fixed size. There is one window, made on the first
// request; closing it only hides it, and a later request shows it again in front.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize contentSize{600, 520};

    // Shows the settings window in front, making it on first use. The menu's settings
    // command, the agent status dots and the command palette all call this. Without an
    // account the account pane leaves out signing in and the credit balance.
    static SettingsWindow* present(AppStore& store, CloudAccount* account = nullptr);
    // The window made so far, if any.
    static SettingsWindow* existing();

    SettingsWindow(AppStore& store, CloudAccount* account, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

private:
    void restyle();

    AppStore* m_store;
    QPointer<CloudAccount> m_account;
    QTabWidget* m_tabs;
};
