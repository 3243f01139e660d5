#pragma once

#include "shared/models/InspectorTab.h"
#include "shared/models/Workspace.h"

#include <QMap>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppStore;
class InspectorTabButton;
class QHBoxLayout;
class QVBoxLayout;

// The column beside a workspace's chat: a bar of the five tabs, with the Changes tab's
// line counts and the Run tab's running dot, above the panel of the selected tab. Only
// that panel exists: each switch discards it and makes the next one afresh, so what must
// outlive a switch lives in the store, the settings or the terminal pool.
//
// The inspector owns the file that the Preview tab shows (none: the running app), routes
// the panels' preview requests there, and leaves the Run tab for Preview by itself when
// the run script reports a new local address.
class InspectorView : public QWidget {
    Q_OBJECT
public:
    // Makes the panel of a tab for an inspector; the inspector takes ownership.
    using PanelFactory = std::function<QWidget*(InspectorTab tab, InspectorView& inspector)>;

    InspectorView(AppStore& store, QUuid workspaceId, InspectorTab tab = InspectorTab::changes,
                  PanelFactory panels = defaultPanels(), QWidget* parent = nullptr);
    ~InspectorView() override;

    // The changes view on Changes, the pull request on PR, the terminal on Terminal, the run
    // panel on Run and the preview on Preview. A tab for which a factory makes no panel shows
    // its title (placeholder).
    static PanelFactory defaultPanels();
    static QWidget* placeholder(InspectorTab tab);
    // The tab bar's height down to and with its bottom rule: a header beside the inspector
    // takes it too, so that the two rules make one line.
    static int barHeight();

    AppStore& store() const { return m_store; }
    QUuid workspaceId() const { return m_workspaceId; }
    // The record as the store holds it now; none once it is gone.
    std::optional<Workspace> workspace() const;

    InspectorTab tab() const { return m_tab; }
    // Shows that tab's panel at once (a tab set from a menu or the command palette too).
    void setTab(InspectorTab tab);
    // Gives the keyboard to the shown panel's control that a command for its tab is
    // about: the Run tab's script field while it asks for a script. The terminal takes
    // the focus by itself; the other panels have no such control. Deferred, so that a
    // panel just made is on screen first.
    void focusPanel();

    // Worktree-relative path of the file the Preview tab shows; none for the running app.
    std::optional<QString> previewFile() const { return m_previewFile; }
    void setPreviewFile(std::optional<QString> path);
    // The changes view's Preview: that file, in the Preview tab.
    void previewPath(const QString& path);
    // The run panel's Open Preview: the running app, in the Preview tab.
    void previewRunningApp();

    QWidget* panel() const { return m_panel; }
    InspectorTabButton* tabButton(InspectorTab tab) const { return m_buttons.value(tab); }

    QSize minimumSizeHint() const override;

signals:
    void tabChanged(InspectorTab tab);
    void previewFileChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPanel();
    // Which tabs show their titles; the others keep their symbols and badges.
    void fitTabs();
    int barWidth(bool titled) const;
    void step(int by);
    void refreshCounts();
    void refreshDot();
    void runAddressChanged();

    AppStore& m_store;
    QUuid m_workspaceId;
    InspectorTab m_tab;
    PanelFactory m_panels;
    std::optional<QString> m_previewFile;
    // The run address last seen: only a change of it switches tabs.
    std::optional<QUrl> m_runURL;
    QMap<InspectorTab, InspectorTabButton*> m_buttons;
    QVBoxLayout* m_column;
    QHBoxLayout* m_bar;
    QPointer<QWidget> m_panel;
};
