/*
 * Builds the inspector column and keeps its tab bar and its one panel in step with the store and
 * the user. Clicks, arrow keys, the panels' preview requests and a new run address all switch tabs
 * through setTab(), which marks the buttons, refits the titles, has showPanel() swap the panel and
 * only then emits tabChanged. The store's signals carry a workspace id, and those for other
 * workspaces are ignored.
 */
#include "features/inspector/InspectorView.h"

#include "core/appstore/AppStore.h"
#include "features/changes/ChangesView.h"
#include "features/preview/PreviewPanel.h"
#include "features/run/RunPanel.h"
#include "features/inspector/InspectorTabButton.h"
#include "features/pullrequest/PullRequestPanel.h"
#include "features/terminal/TerminalPanel.h"
#include "shared/components/Divider.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kBarPadding = 8;
} // namespace

InspectorView::InspectorView(AppStore& store, QUuid workspaceId, InspectorTab tab, PanelFactory panels,
                             QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
    , m_tab(tab)
    , m_panels(std::move(panels))
    , m_runURL(store.runURL(workspaceId))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    m_bar = bar;
    bar->setContentsMargins(10, kBarPadding, 10, kBarPadding);
    bar->setSpacing(4);
    // The enum's order is the order of the tabs in the bar, and step() relies on the same order.
    for (InspectorTab t : allCases<InspectorTab>()) {
        auto* button = new InspectorTabButton(t, this);
        button->setSelected(t == m_tab);
        connect(button, &QAbstractButton::clicked, this, [this, t] { setTab(t); });
        connect(button, &InspectorTabButton::stepRequested, this, &InspectorView::step);
        m_buttons.insert(t, button);
        bar->addWidget(button);
    }
    bar->addStretch(1);
    m_column->addLayout(bar);
    m_column->addWidget(new Divider(this));

    connect(&m_store, &AppStore::diffStatsChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            refreshCounts();
    });
    connect(&m_store, &AppStore::runProcessesChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            refreshDot();
    });
    connect(&m_store, &AppStore::runURLsChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            runAddressChanged();
    });
    AppearanceFollower::follow(this, [this] { update(); });
    // Both look their button up in m_buttons, so they have to follow the loop that fills it.
    refreshCounts();
    refreshDot();
    // Left to the end because the factory is handed this object and may read its store, workspace
    // id and preview file.
    showPanel();
}

InspectorView::~InspectorView() = default;

InspectorView::PanelFactory InspectorView::defaultPanels()
{
    return [](InspectorTab tab, InspectorView& inspector) -> QWidget* {
        if (tab == InspectorTab::changes) {
            // A guarded pointer, so that a callback arriving after the inspector is gone does
            // nothing.
            QPointer<InspectorView> owner(&inspector);
            return new ChangesView(inspector.store(), inspector.workspaceId(), [owner](const QString& path) {
                if (owner)
                    owner->previewPath(path);
            });
        }
        if (tab == InspectorTab::pr)
            return new PullRequestPanel(inspector.store(), inspector.workspaceId());
        if (tab == InspectorTab::terminal)
            return new TerminalPanel(inspector.store(), inspector.workspaceId());
        if (tab == InspectorTab::run) {
            QPointer<InspectorView> owner(&inspector);
            return new RunPanel(inspector.store(), inspector.workspaceId(), [owner] {
                if (owner)
                    owner->previewRunningApp();
            });
        }
        if (tab == InspectorTab::preview) {
            QPointer<InspectorView> owner(&inspector);
            auto* panel = new PreviewPanel(inspector.store(), inspector.workspaceId(), inspector.previewFile(),
                                           [owner](std::optional<QString> file) {
                                               if (owner)
                                                   owner->setPreviewFile(std::move(file));
                                           });
            // The file may change while the tab is shown (Preview chosen on another file).
            QObject::connect(&inspector, &InspectorView::previewFileChanged, panel, [owner, panel] {
                // The panel is the connection's context object, so the connection ends with the
                // panel and the raw pointer is not used after that.
                if (owner)
                    panel->setFile(owner->previewFile());
            });
            return panel;
        }
        return placeholder(tab);
    };
}

QWidget* InspectorView::placeholder(InspectorTab tab)
{
    auto* label = new QLabel(rawValue(tab));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Fonts::ui(13));
    TextColor::set(label, Theme::subtle);
    return label;
}

std::optional<Workspace> InspectorView::workspace() const { return m_store.workspace(m_workspaceId); }

void InspectorView::setTab(InspectorTab tab)
{
    // Choosing the tab already shown keeps its panel, and with it any state the panel holds.
    if (tab == m_tab)
        return;
    m_tab = tab;
    // The focus goes with the selection, so that no other tab keeps a focus ring.
    const bool focused = std::any_of(m_buttons.cbegin(), m_buttons.cend(),
                                     [](const InspectorTabButton* button) { return button->hasFocus(); });
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setSelected(it.key() == tab);
    // Moved only when a tab button had the focus, so a switch made from elsewhere does not take
    // the keyboard from the widget in use.
    if (focused)
        m_buttons.value(tab)->setFocus(Qt::TabFocusReason);
    fitTabs();
    showPanel();
    emit tabChanged(tab);
}

void InspectorView::focusPanel()
{
    // The inspector as context cancels the call if it is destroyed first. A panel replaced in the
    // meantime is either deleted, which empties the QPointer, or still waiting for deletion and
    // hidden, which fails the isVisible() test.
    QTimer::singleShot(0, this, [panel = QPointer<QWidget>(m_panel)] {
        if (auto* run = qobject_cast<RunPanel*>(panel.data()); run && run->isVisible() && run->showsSetup())
            run->scriptField()->setFocus(Qt::ShortcutFocusReason);
    });
}

void InspectorView::setPreviewFile(std::optional<QString> path)
{
    if (m_previewFile == path)
        return;
    m_previewFile = std::move(path);
    emit previewFileChanged();
}

void InspectorView::previewPath(const QString& path)
{
    // The file is set first because the factory reads it when it makes the Preview panel. If
    // Preview is already shown, setTab() returns early and previewFileChanged alone updates the
    // panel.
    setPreviewFile(path);
    setTab(InspectorTab::preview);
}

void InspectorView::previewRunningApp()
{
    setPreviewFile(std::nullopt);
    setTab(InspectorTab::preview);
}

void InspectorView::showPanel()
{
    if (m_panel) {
        // Later, not now: the request may come from inside the old panel's own handler.
        m_panel->hide();
        // The old panel lives until control returns to the event loop, so it is taken out of the
        // layout here to leave the column to the new one.
        m_column->removeWidget(m_panel);
        m_panel->deleteLater();
    }
    // An empty factory and one that returns null both end in the placeholder, so m_panel is set
    // when this method returns.
    QWidget* made = m_panels ? m_panels(m_tab, *this) : nullptr;
    m_panel = made ? made : placeholder(m_tab);
    // Adding it to the layout also makes the inspector its parent, which is how ownership passes
    // from the factory.
    m_column->addWidget(m_panel, 1);
    m_panel->show();
}

void InspectorView::refreshCounts()
{
    const std::optional<AppStore::LineTotals> totals = m_store.diffStat(m_workspaceId);
    std::optional<InspectorTabButton::Counts> counts;
    // Totals of zero are treated like no totals: 0 and 0 clear the badge, while 0 additions and 3
    // deletions show it.
    if (totals && totals->additions + totals->deletions >= 1)
        counts = InspectorTabButton::Counts{totals->additions, totals->deletions};
    m_buttons.value(InspectorTab::changes)->setCounts(counts);
    // The badge changes the width of its button, so titles that fitted may no longer fit, or the
    // reverse.
    fitTabs();
}

void InspectorView::refreshDot()
{
    m_buttons.value(InspectorTab::run)->setDot(m_store.runProcess(m_workspaceId) != nullptr);
    fitTabs();
}

void InspectorView::step(int by)
{
    const auto tabs = allCases<InspectorTab>();
    // Counted from the selected tab, not from the button that sent the signal. The ends do not
    // wrap: -1 from the first tab gives index -1, +1 from the last gives the number of tabs, and
    // both are ignored.
    const auto at = std::find(tabs.begin(), tabs.end(), m_tab) - tabs.begin() + by;
    if (at >= 0 && at < std::ssize(tabs))
        setTab(tabs.at(std::size_t(at)));
}

int InspectorView::barHeight()
{
    // A temporary button without badges gives the height, so no inspector has to exist. With a
    // hint of 28 the result is 8 + 28 + 8 + 1 = 45, the last 1 being the divider.
    const InspectorTabButton probe(InspectorTab::changes);
    return kBarPadding + probe.sizeHint().height() + kBarPadding + 1;
}

int InspectorView::barWidth(bool titled) const
{
    const QMargins margins = m_bar->contentsMargins();
    // There is one gap fewer than there are buttons: five buttons have 4 gaps of 4, which with
    // side margins of 10 each makes 36 before any button is added.
    int width = margins.left() + margins.right() + m_bar->spacing() * int(m_buttons.size() - 1);
    // Each button is asked for its width in the given form without being switched to it, so both
    // forms can be compared before one is applied.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        width += it.value()->sizeHint(!titled).width();
    return width;
}

void InspectorView::fitTabs()
{
    // Every title while they all fit, else none: the tabs stay where the pointer aims
    // whichever of them is selected.
    const bool titled = barWidth(true) <= width();
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setIconOnly(!titled);
}

// Measured without titles whatever the bar shows now; a minimum that included them could keep the
// column from ever getting narrow enough for fitTabs() to drop them.
QSize InspectorView::minimumSizeHint() const
{
    // The tabs can always drop their titles; the panel below fits itself.
    return {barWidth(false), QWidget::minimumSizeHint().height()};
}

void InspectorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTabs();
}

void InspectorView::runAddressChanged()
{
    const std::optional<QUrl> url = m_store.runURL(m_workspaceId);
    if (url == m_runURL)
        return;
    // Stored before the tab is tested, so an address that arrives while another tab is shown
    // counts as seen and does not switch tabs when Run is opened later. A cleared address is
    // stored too, so the same one coming back counts as new.
    m_runURL = url;
    if (!url || m_tab != InspectorTab::run)
        return;
    previewRunningApp();
}

void InspectorView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::surface.resolve(this));
}
