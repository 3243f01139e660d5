#pragma once

#include "core/appstore/AppStore.h"
#include "shared/theme/SidebarGrid.h"
#include "shared/theme/ThemeColor.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class AgentBadge;

// The sidebar's row of one active workspace: the agent's badge (pulsing while a turn
// runs, pinned mark at its corner), the name with an unread dot, and a second line with
// the repository name (in status groups), then one of "Working…", "PR open" or the
// creation date, then the size of its changes; a mark at the end while its run script runs.
//
// The row reads the store when refresh() is called; the sidebar calls it for signals
// about this workspace, so other rows stay untouched. It has no actions of its own: it
// reports clicks and menu requests, and the sidebar selects and builds the menu.
//
// A sidebar shows tens of rows before its first frame, so a row draws its texts and marks
// itself; only the badge, which animates, and the rare pin over its corner are widgets.
class WorkspaceRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBadgeSize = SidebarGrid::kTileSide;

    WorkspaceRow(AppStore& store, const QUuid& workspaceId, bool showRepo, QWidget* parent = nullptr);

    QUuid workspaceId() const { return m_id; }

    bool showsRepo() const { return m_showRepo; }
    void setShowRepo(bool showRepo);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The selected row carries the sidebar's focus ring while the keyboard is in the sidebar.
    void setFocusShown(bool shown);
    bool showsFocus() const { return m_focusShown && m_selected; }

    // Reads the workspace's values from the store again. A workspace no longer in the
    // store leaves the row as it was; the sidebar removes it with the next rebuild.
    void refresh();
    // Says the creation date's age again, when that is what the second line shows.
    void refreshAge();
    // The creation time stamp whose age the second line shows; none while it shows another
    // state.
    std::optional<double> shownAge() const;

    // What the second line says after the repository name: "Working…", "PR open" or the
    // relative creation date.
    QString stateText() const { return m_stateText; }
    // The colour that text is drawn in.
    QColor stateColor() const;
    // The workspace's name as the first line shows it.
    QString workspaceName() const { return m_name; }
    // The second line's repository name; empty when it is not shown.
    QString repoText() const { return m_repo; }
    bool showsUnread() const { return m_unread; }
    bool showsPin() const;
    bool showsRunMark() const { return m_run; }
    // The change counts, or none while none are shown.
    std::optional<AppStore::LineTotals> shownCounts() const { return m_counts; }
    AgentBadge* badge() const { return m_badge; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();
    void menuRequested(const QPoint& globalPosition);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class State { age, working, pullRequest };

    // Where each part sits at the row's current size.
    struct Places {
        QRect name, unread, repo, icon, state, counts, run;
        int badgeTop = 0;
    };
    Places places() const;
    // The widths the second line's parts ask for, measured once per text.
    int nameAdvance() const;
    int repoWidth() const;
    int stateWidth() const;
    QSize countsSize() const;
    // Where the badge (and the pin over its corner) sit for the current height.
    void placeBadge();

    // The selection's or the pointer's wash, clear otherwise; and the row's colour under it.
    QColor wash() const;
    QColor background() const;
    // A coloured state's text as it reads on the row at 4.5:1.
    ThemeColor readableOnRow(const ThemeColor& colour) const;

    AppStore& m_store;
    QUuid m_id;
    bool m_showRepo;
    bool m_selected = false;
    bool m_focusShown = false;
    bool m_unread = false;
    bool m_run = false;
    double m_createdAt = 0;
    State m_state = State::age;

    QString m_name;
    QString m_repo;
    QString m_stateText;
    // Text advances, -1 until measured.
    mutable int m_nameAdvance = -1;
    mutable int m_repoAdvance = -1;
    mutable int m_stateAdvance = -1;
    std::optional<AppStore::LineTotals> m_counts;

    AgentBadge* m_badge;
    QWidget* m_pin = nullptr; // made when the workspace is first pinned
};
