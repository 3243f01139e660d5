#pragma once

#include "shared/cloud/CloudProject.h"
#include "shared/theme/SidebarGrid.h"

#include <QPointer>
#include <QWidget>

class AppStore;
class CloudStore;
class ErrorCard;
class NewCloudProjectSheet;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class Spinner;

// The sidebar's collapsible list of the signed-in user's cloud projects. Signed out it
// offers the sign-in; signed in with an empty list while a load runs it shows a spinner;
// otherwise one painted row per project. A row makes its project the window's detail (and
// no workspace); the header's menu creates a project, reloads the list, opens the service's
// web site and signs out. The store's last failure shows under the header on an error card
// until its close button clears it. When the store signs itself out (the service refused to
// renew the sign-in), the project shown goes, as after "Sign Out".
//
// The list loads when the section is shown with an empty list, and once more when the
// store signs itself in later on its own (tokens read late from the keyring).
class CloudSidebarSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileSide = SidebarGrid::kTileSide;
    static constexpr qreal kTileRadius = 7;

    CloudSidebarSection(AppStore& store, CloudStore& cloud, QWidget* parent = nullptr);

    static QString subtitle(const CloudProject& project);
    static qreal tileOpacity(const CloudProject& project);

    bool isExpanded() const;
    void setExpanded(bool expanded);

    QToolButton* header() const { return m_header; }
    // Present only while signed in.
    QToolButton* menuButton() const { return m_menuButton; }
    QMenu* menu() const { return m_menu; }
    QPushButton* signInButton() const { return m_signIn; }
    Spinner* spinner() const { return m_spinner; }
    QListView* list() const { return m_list; }
    // The store's failure, under its heading in words.
    ErrorCard* errorCard() const { return m_errorCard; }
    // The store's notice, when there is no failure.
    QLabel* noticeLabel() const { return m_notice; }
    QToolButton* errorCloseButton() const { return m_errorClose; }
    NewCloudProjectSheet* newProjectSheet() const;

    // The menu's actions.
    void showNewProjectSheet();
    void refresh();
    void openOnTheWeb();
    void signOut();
    // Makes the project the detail, as a click on its row does.
    void choose(const QString& projectID);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeaderRow();
    QToolButton* buildMenuButton(QWidget* row);
    QWidget* buildErrorRow();
    QWidget* buildBody();
    QListView* buildProjectList();
    void connectControls();
    void connectStores();
    void loadIfEmpty();
    void updateContent();
    void updateRows();
    void markSelection();
    void updateError();
    void restyle();

    AppStore& m_store;
    CloudStore& m_cloud;
    QToolButton* m_header;
    QToolButton* m_menuButton;
    QMenu* m_menu;
    QWidget* m_errorRow;
    ErrorCard* m_errorCard;
    QLabel* m_notice;
    QToolButton* m_errorClose;
    QWidget* m_body;
    QPushButton* m_signIn;
    Spinner* m_spinner;
    QListView* m_list;
    QStandardItemModel* m_model;
    QPointer<NewCloudProjectSheet> m_sheet;
};
