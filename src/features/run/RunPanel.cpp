/*
 * Shows one workspace's run state as one of two stacked pages: a setup page while the repo's run
 * script is blank, and otherwise a row of controls above the log. The store holds the state:
 * clicks and Return call into it, and its change signals lead back to a refresh that reads
 * everything anew and picks the page. Both pages must be built before the first refresh, which
 * writes to widgets of each. The log area follows its own signal, apart from that refresh, so
 * output does not rebuild the controls.
 */
#include "features/run/RunPanel.h"

#include "core/appstore/AppStore.h"
#include "core/shell/StreamingProcess.h"
#include "features/run/LogView.h"
#include "shared/components/Divider.h"
#include "shared/components/ElidedLabel.h"
#include "shared/components/EmptyState.h"
#include "shared/components/TextStyles.h"
#include "shared/markdown/RichTextLabel.h"
#include "shared/models/Repo.h"
#include "shared/text/InlineMarkdown.h"
#include "shared/text/Text.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/ButtonKind.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"
#include "shared/webview/WebEngineLoader.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStackedLayout>
#include <QToolButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Button titles show ampersands as written, not as shortcut marks.
QString buttonTitle(QString text) { return text.replace(u'&', u"&&"_s); }

// Takes the title as it should read: "Save & Run" is passed on as "Save && Run", which Qt draws
// with one ampersand. A later setText on such a button bypasses this, so the caller must escape
// the text again, as refresh does for the address.
QPushButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(buttonTitle(title), parent);
    button->setFont(Fonts::ui(11));
    // In a dialog an auto-default button can be clicked by Return, which here belongs to the
    // command field.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Read as inline Markdown, so that the example shows as code.
void fillExplanation(RichTextLabel* label, const QString& repoName)
{
    const QString text = u"Set the command that starts "_s + repoName
        + u", like `npm run dev`. It runs in this workspace, and the first localhost URL it prints opens in Preview."_s;
    QTextCharFormat base;
    base.setFont(TextStyles::font(TextStyle::callout));
    ThemedFormat::setForeground(base, Theme::subtle, label);
    // refresh calls this again and again on the same label, and the text is appended, so the old
    // text has to go first.
    label->clear();
    label->appendInline(InlineMarkdown::parse(text), base);
}

} // namespace

RunPanel::RunPanel(AppStore& store, QUuid workspaceId, OpenPreview onOpenPreview, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
    , m_onOpenPreview(std::move(onOpenPreview))
    , m_pages(new QStackedLayout(this))
{
    const std::optional<Repo> current = repo();
    m_setup = makeSetup(current);
    m_controls = makeControls();
    m_pages->addWidget(m_setup);
    m_pages->addWidget(m_controls);
    // Coming into view: the field starts from the stored script, its spaces included.
    m_field->setText(current ? current->runScript : QString());

    // The repo is found through the workspace, so a change to either list can change what is
    // shown. These two signals are taken without a filter, while those below carry a workspace id
    // and are ignored for other workspaces.
    connect(&m_store, &AppStore::reposChanged, this, &RunPanel::refresh);
    connect(&m_store, &AppStore::workspacesChanged, this, &RunPanel::refresh);
    connect(&m_store, &AppStore::runProcessesChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            refresh();
    });
    connect(&m_store, &AppStore::runURLsChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            refresh();
    });
    AppearanceFollower::follow(this, [this] { restyle(); });
    refresh();
    restyle();
}

// The first project file found decides, so a folder with both package.json and index.html gets
// only the package commands. Among lock files bun goes before pnpm, and npm is the fallback:
// package.json with pnpm-lock.yaml gives "pnpm run dev" and "pnpm start". A folder with none of
// these files gives an empty list, and so no buttons.
QStringList RunPanel::suggestions(const QString& folder)
{
    const auto has = [&folder](const QString& name) { return QFileInfo::exists(folder + u'/' + name); };
    if (has(u"package.json"_s)) {
        const QString runner = has(u"bun.lock"_s) || has(u"bun.lockb"_s) ? u"bun"_s
            : has(u"pnpm-lock.yaml"_s)                                   ? u"pnpm"_s
                                                                         : u"npm"_s;
        return {runner + u" run dev"_s, runner + u" start"_s};
    }
    if (has(u"manage.py"_s))
        return {u"python manage.py runserver"_s};
    if (has(u"Cargo.toml"_s))
        return {u"cargo run"_s};
    if (has(u"index.html"_s))
        return {u"python3 -m http.server 8000"_s};
    return {};
}

// Looked up afresh at each call, and empty when the workspace or its repo is not in the store. The
// result is a copy: a change to it reaches the store only through updateRepo.
std::optional<Repo> RunPanel::repo() const
{
    const std::optional<Workspace> w = m_store.workspace(m_workspaceId);
    return w ? m_store.repo(w->repoID) : std::nullopt;
}

bool RunPanel::showsSetup() const { return m_pages->currentWidget() == m_setup; }

QWidget* RunPanel::makeSetup(const std::optional<Repo>& repo)
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* title = new QLabel(u"Run your app"_s, page);
    title->setFont(Fonts::ui(15, QFont::DemiBold));
    column->addWidget(title);

    auto* text = new RichTextLabel(page);
    text->setObjectName(u"explanation"_s);
    text->setWrapping(true);
    fillExplanation(text, repo ? repo->name : QString());
    column->addWidget(text);

    m_field = new QLineEdit(page);
    m_field->setPlaceholderText(u"npm run dev"_s);
    m_field->setFont(Fonts::mono(TextStyles::pixels(TextStyle::body)));
    column->addWidget(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, &RunPanel::saveAndRun);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // The folder is looked at once, as the page is built; files added later do not change the
    // buttons.
    const std::optional<Workspace> w = m_store.workspace(m_workspaceId);
    for (const QString& command : suggestions(w ? w->path : QString())) {
        QPushButton* button = smallButton(command, page);
        button->setFont(Fonts::mono(11));
        // Fills the field; running is left to Save & Run.
        connect(button, &QPushButton::clicked, this, [this, command] { m_field->setText(command); });
        m_suggestionButtons.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    m_saveAndRun = smallButton(u"Save & Run"_s, page);
    m_saveAndRun->setObjectName(u"saveAndRun"_s);
    row->addWidget(m_saveAndRun);
    connect(m_saveAndRun, &QPushButton::clicked, this, &RunPanel::saveAndRun);
    // Connected before the constructor fills the field, so a stored script that is not blank
    // enables the button through this same path.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& script) { m_saveAndRun->setEnabled(!Text::isBlankField(script)); });
    // Matches the field, which is still empty here; setting an empty text later emits no change
    // that would do it.
    m_saveAndRun->setEnabled(false);
    column->addLayout(row);
    column->addStretch(1);
    return page;
}

QWidget* RunPanel::makeControls()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_command = new ElidedLabel(QString(), Qt::ElideRight, page);
    m_command->setFont(Fonts::mono(12));
    row->addWidget(m_command, 1);

    m_address = smallButton(QString(), page);
    m_address->setObjectName(u"address"_s);
    connect(m_address, &QPushButton::clicked, this, [this] {
        // The callback may be empty, in which case a click does nothing.
        if (m_onOpenPreview)
            m_onOpenPreview();
    });
    row->addWidget(m_address);

    m_actions = new QToolButton(page);
    m_actions->setText(u"Actions"_s);
    m_actions->setFont(Fonts::ui(11));
    m_actions->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_actions->setPopupMode(QToolButton::InstantPopup);
    // The button does not take ownership in setMenu, so the menu gets it as parent. This one menu
    // stays for the panel's life and refreshActions refills it.
    m_actions->setMenu(new QMenu(m_actions));
    row->addWidget(m_actions);

    m_run = smallButton(u"Run"_s, page);
    m_run->setObjectName(u"run"_s);
    connect(m_run, &QPushButton::clicked, this, &RunPanel::runOrStop);
    row->addWidget(m_run);

    column->addLayout(row);
    column->addWidget(new Divider(page));
    // Until something has run, the log's place holds the empty state.
    m_logPages = new QStackedWidget(page);
    m_log = new LogView(m_store, m_workspaceId, m_logPages);
    m_logEmpty = new EmptyState(EmptyState::Glyph{u"play.circle.fill"_s}, LogView::emptyText(), QString(), m_logPages);
    m_logPages->addWidget(m_logEmpty);
    m_logPages->addWidget(m_log);
    column->addWidget(m_logPages, 1);
    const auto showLog = [this] {
        // The cast gives both branches one type, as the two pages are pointers to different
        // classes.
        m_logPages->setCurrentWidget(m_store.runLog(m_workspaceId).isEmpty() ? static_cast<QWidget*>(m_logEmpty) : m_log);
    };
    // The store may already hold a log when the panel is built, and no signal would tell of it.
    showLog();
    connect(&m_store, &AppStore::runLogsChanged, m_logPages, [this, showLog](const QUuid& id) {
        if (id == m_workspaceId)
            showLog();
    });
    return page;
}

// Brings everything but the command field and the log in line with the store. The field is left
// alone on purpose: a store signal arriving while someone types must not overwrite the text.
void RunPanel::refresh()
{
    const std::optional<Repo> current = repo();
    // Without a repo this is false, so the controls show with an empty command rather than a setup
    // page that could not save.
    const bool setup = current && Text::isBlankField(current->runScript);
    m_pages->setCurrentWidget(setup ? m_setup : m_controls);
    if (auto* text = m_setup->findChild<RichTextLabel*>(u"explanation"_s))
        fillExplanation(text, current ? current->name : QString());

    // On one line: a script of several lines reads with spaces between them.
    QString command = current ? current->runScript : QString();
    m_command->setText(command.replace(u'\n', u' '));
    const std::optional<QUrl> url = m_store.runURL(m_workspaceId);
    m_address->setVisible(url.has_value());
    if (url)
        m_address->setText(buttonTitle(url->toString()));
    refreshActions(current);

    const bool running = m_store.runProcess(m_workspaceId) != nullptr;
    m_run->setText(running ? u"Stop"_s : u"Run"_s);
    // restyle reads this property to choose icon and button kind, so it has to be set before the
    // call below.
    m_run->setProperty("running", running);
    restyle();
}

void RunPanel::refreshActions(const std::optional<Repo>& repo)
{
    const QList<Repo::RunAction> actions = repo ? repo->runActions() : QList<Repo::RunAction>();
    // With no action or just one the button is hidden; from two on it shows. The menu is refilled
    // either way.
    m_actions->setVisible(actions.size() >= 2);
    QMenu* menu = m_actions->menu();
    menu->clear();
    for (const Repo::RunAction& action : actions) {
        // Copied for the lambda, since the list the action belongs to is gone once this method
        // returns.
        const QString command = action.command;
        menu->addAction(buttonTitle(action.name), this, [this, command] { m_store.startRun(m_workspaceId, command); });
    }
}

void RunPanel::runOrStop()
{
    // Asks the store rather than the button's label, so the click acts on the process as it is
    // now.
    if (m_store.runProcess(m_workspaceId)) {
        m_store.stopRun(m_workspaceId);
        return;
    }
    m_store.startRun(m_workspaceId);
}

// Reached by the button and by Return in the field. Return works even while the button is
// disabled, hence the blank check here as well.
void RunPanel::saveAndRun()
{
    std::optional<Repo> current = repo();
    if (!current)
        return;
    const QString script = m_field->text();
    if (Text::isBlankField(script))
        return;
    // Kept just as typed, outer spaces included.
    current->runScript = script;
    // Stored before the start, because startRun is handed only the workspace id here, not the
    // command.
    m_store.updateRepo(*current);
    m_store.startRun(m_workspaceId);
}

// Icons are made with a colour already resolved, so they must be made again when the appearance
// changes as well as when a run starts or stops. The running state comes from the button's
// property, which is unset, and so false, until the first refresh.
void RunPanel::restyle()
{
    const bool running = m_run->property("running").toBool();
    m_run->setIcon(running ? Icons::icon("stop.fill"_sf, Theme::text.resolve(this))
                           : Icons::icon("play.fill"_sf, QColor(Qt::white)));
    setButtonKind(m_run, running ? ButtonKind::plain : ButtonKind::prominent);
    setButtonKind(m_saveAndRun, ButtonKind::prominent);
    m_address->setIcon(Icons::icon(u"safari"_s, Theme::text.resolve(this)));
    m_actions->setIcon(Icons::icon(u"list.bullet"_s, Theme::text.resolve(this)));
}

// Tied to showing rather than to construction, so a panel that is built but never shown does not
// ask for the web engine.
void RunPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A running app's preview is likely next.
    WebEngineLoader::preload();
}
