#pragma once

#include "core/github/ListItem.h"
#include "shared/components/SheetDialog.h"
#include "shared/models/AgentKind.h"
#include "shared/models/RawEnum.h"
#include "shared/models/ReplyTicket.h"
#include "shared/models/Repo.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

class AppStore;
class ErrorCard;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;
class QWidget;
class SegmentedControl;

// The sheet that starts a workspace in one repository: from a new branch (a name the user
// may leave to the store, and the branch to cut it from), from an open pull request, or
// from an open issue. It only gathers the choice and hands it to the store, which selects
// the new workspace and reports any failure in AppStore::lastError().
//
// Made for each presentation: new NewWorkspaceSheet(store, repo, window)->present(). It
// deletes itself when closed. The branch list loads at once; switching to "Pull Request"
// or "Issue" loads that list again. Create closes the sheet once the store has answered;
// Cancel or Escape closes it at once, and a creation already started still finishes.
class NewWorkspaceSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    enum class Source { branch, pr, issue };

    NewWorkspaceSheet(AppStore& store, Repo repo, QWidget* parent = nullptr);

    const Repo& repo() const { return m_repo; }
    QLineEdit* nameField() const { return m_name; }

    Source source() const { return m_source; }
    // As choosing a segment does: a pull request or issue source starts its load.
    void setSource(Source source);

    AgentKind agent() const { return m_agent; }
    void setAgent(AgentKind agent);
    QString name() const;
    void setName(const QString& name);
    QString base() const { return m_base; }
    QStringList branches() const { return m_branches; }

    QList<GitHub::ListItem> items() const { return m_items; }
    std::optional<int> picked() const { return m_picked; }
    // Picks the listed pull request or issue with that number, as a click on its row does.
    void pick(int number);
    bool isLoadingItems() const { return m_loadingItems; }
    std::optional<QString> itemsError() const { return m_itemsError; }
    // What the list's area shows when it has no rows: the spinner's text, the failure, or
    // "No open pull requests." / "No open issues.".
    QString itemsMessage() const;
    // What failed, in words, while a failure of the listing shows.
    QString itemsErrorHeading() const;
    bool isCreating() const { return m_creating; }
    bool branchesLoaded() const { return m_branchesLoaded; }

    // Hands the choice to the store and closes when it has answered.
    void create();

signals:
    void branchesChanged();
    void itemsChanged();

private:
    // Loads and creations outlive a closed sheet; each checks the sheet after every wait.
    static QCoro::Task<> loadBranches(QPointer<NewWorkspaceSheet> sheet, QString path);
    static QCoro::Task<> loadItems(QPointer<NewWorkspaceSheet> sheet, quint64 ticket, Source source, QString path);
    static QCoro::Task<> createIn(AppStore* store, QPointer<NewWorkspaceSheet> sheet, Source source, Repo repo,
                                  AgentKind agent, std::optional<QString> base, std::optional<QString> name,
                                  std::optional<GitHub::ListItem> item);

    void buildSourcePicker();
    void buildBranchForm();
    void buildItemsArea();
    void setBranches(QStringList branches);
    void startItemsLoad(Source source);
    void finishItemsLoad(quint64 ticket, QList<GitHub::ListItem> items, std::optional<QString> error);
    void showItems();
    void showPage(int page);
    void updateAction();

    AppStore& m_store;
    Repo m_repo;
    Source m_source = Source::branch;
    AgentKind m_agent;
    QString m_base;
    QStringList m_branches;
    bool m_branchesLoaded = false;
    QList<GitHub::ListItem> m_items;
    std::optional<int> m_picked;
    bool m_loadingItems = false;
    std::optional<QString> m_itemsError;
    bool m_creating = false;
    // Each pull-request or issue load is numbered; only the latest may fill the list, so a
    // slow answer for an earlier source can never hand an item of the wrong kind to Create.
    ReplyTicket m_itemsTicket;

    SegmentedControl* m_segments;
    QFormLayout* m_agentForm = nullptr;
    QComboBox* m_agentPicker;
    QWidget* m_branchForm;
    QLineEdit* m_name;
    QComboBox* m_basePicker;
    QWidget* m_itemsArea;
    QList<QWidget*> m_pages;
    int m_page = 0;
    QLabel* m_loadingText;
    ErrorCard* m_errorCard;
    QLabel* m_emptyText;
    QListView* m_list;
    QStandardItemModel* m_model;
};

template <>
struct RawEnumTable<NewWorkspaceSheet::Source> {
    static constexpr std::array<std::pair<NewWorkspaceSheet::Source, const char*>, 3> cases{{
        {NewWorkspaceSheet::Source::branch, "Branch"},
        {NewWorkspaceSheet::Source::pr, "Pull Request"},
        {NewWorkspaceSheet::Source::issue, "Issue"},
    }};
};
