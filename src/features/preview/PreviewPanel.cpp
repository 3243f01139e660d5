/*
 * Shows a file preview, a web page or an empty state in one stacked area, under a header row that
 * suits it. The chosen file, the loaded URL and a reload counter are the state; user actions and
 * the store's run URL change them and then call refresh(), which brings the widgets into line. A
 * file takes precedence over a URL, which is kept meanwhile and shown again once the file is
 * cleared.
 */
#include "features/preview/PreviewPanel.h"

#include "core/appstore/AppStore.h"
#include "features/preview/FilePreview.h"
#include "features/preview/PreviewWebView.h"
#include "platform/Launcher.h"
#include "shared/components/Divider.h"
#include "shared/components/ElidedLabel.h"
#include "shared/components/EmptyState.h"
#include "shared/components/FileIcon.h"
#include "shared/text/Text.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QToolButton* iconButton(const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setIconSize(QSize(14, 14));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

PreviewPanel::PreviewPanel(AppStore& store, QUuid workspaceId, std::optional<QString> file,
                           SetPreviewFile setPreviewFile, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
    , m_file(std::move(file))
    , m_setPreviewFile(std::move(setPreviewFile))
{
    if (const std::optional<Workspace> w = store.workspace(workspaceId))
        m_worktree = w->path;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new Divider(this));
    m_content = new QStackedLayout;
    m_empty = makeEmptyState();
    m_content->addWidget(m_empty);
    column->addLayout(m_content, 1);

    // The signal carries the id of the workspace it is about, so those of other workspaces are
    // passed over.
    connect(&m_store, &AppStore::runURLsChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            syncRunURL();
    });
    AppearanceFollower::follow(this, [this] { restyle(); });
    // The header has to exist by now, since restyle() sets icons on its buttons.
    restyle();
    syncRunURL();
    // syncRunURL() returns early when nothing runs, so the first content is set here in any case.
    refresh();
}

QString PreviewPanel::emptyTitle() { return u"Preview your app"_s; }

std::optional<QUrl> PreviewPanel::normalized(const QString& text)
{
    const QString trimmed = Text::trimBlanks(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    QString address;
    if (trimmed.startsWith(u"http://"_s) || trimmed.startsWith(u"https://"_s)) {
        address = trimmed;
    } else {
        // Whole code points, so that a digit outside the basic plane is tested as one character
        // and not as two surrogates.
        const QList<uint> scalars = trimmed.toUcs4();
        const bool digits = std::all_of(scalars.cbegin(), scalars.cend(), [](uint c) { return Text::isNumber(char32_t(c)); });
        address = (digits ? u"http://localhost:"_s : u"http://"_s) + trimmed;
    }
    // Strict parsing rejects bad input rather than repairing it: "70000" gives a port out of
    // range, and so no URL.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

// Builds both rows once; refresh() shows the one that fits the current state.
QWidget* PreviewPanel::makeHeader()
{
    auto* header = new QWidget(this);
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(0, 0, 0, 0);

    m_urlRow = new QWidget(header);
    auto* url = new QHBoxLayout(m_urlRow);
    url->setContentsMargins(10, 7, 10, 7);
    url->setSpacing(6);
    m_reload = iconButton(QString(), m_urlRow);
    m_reload->setAccessibleName(u"Reload"_s);
    connect(m_reload, &QToolButton::clicked, this, &PreviewPanel::reload);
    url->addWidget(m_reload);
    m_address = new QLineEdit(m_urlRow);
    m_address->setPlaceholderText(u"http://localhost:3000"_s);
    m_address->setFont(Fonts::mono(12));
    connect(m_address, &QLineEdit::returnPressed, this, &PreviewPanel::submitAddress);
    url->addWidget(m_address, 1);
    m_browser = iconButton(u"Open in your browser"_s, m_urlRow);
    connect(m_browser, &QToolButton::clicked, this, [this] {
        if (m_loaded)
            Launcher::shared().openUrl(*m_loaded);
    });
    url->addWidget(m_browser);
    stack->addWidget(m_urlRow);

    m_fileRow = new QWidget(header);
    auto* fileRow = new QHBoxLayout(m_fileRow);
    fileRow->setContentsMargins(10, 7, 10, 7);
    fileRow->setSpacing(6);
    m_back = iconButton(QString(), m_fileRow);
    m_back->setAccessibleName(u"Back"_s);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The inspector owns the file; it hands the change back through setFile().
        if (m_setPreviewFile)
            m_setPreviewFile(std::nullopt);
        else
            setFile(std::nullopt);
    });
    fileRow->addWidget(m_back);
    m_fileIcon = new QLabel(m_fileRow);
    fileRow->addWidget(m_fileIcon);
    m_path = new ElidedLabel(QString(), Qt::ElideMiddle, m_fileRow);
    m_path->setFont(Fonts::mono(12));
    fileRow->addWidget(m_path, 1);
    m_open = iconButton(u"Open in the default app"_s, m_fileRow);
    connect(m_open, &QToolButton::clicked, this, [this] {
        if (m_file)
            Launcher::shared().openFile(filePath());
    });
    fileRow->addWidget(m_open);
    stack->addWidget(m_fileRow);
    return header;
}

EmptyState* PreviewPanel::makeEmptyState()
{
    auto* page = new EmptyState(
        EmptyState::Glyph{u"safari"_s}, emptyTitle(),
        u"Start it from the Run tab, or type a local URL above. Right-click a changed file and choose Preview to render HTML, Markdown, images or PDFs."_s,
        this);
    page->setTextWidth(280);
    return page;
}

// The file is relative to the worktree: "/w/app" and "docs/a.md" give "/w/app/docs/a.md".
QString PreviewPanel::filePath() const { return m_worktree + u'/' + m_file.value_or(QString()); }

void PreviewPanel::setFile(std::optional<QString> file)
{
    // Setting the same file again leaves its preview as it is.
    if (file == m_file)
        return;
    m_file = std::move(file);
    refresh();
}

void PreviewPanel::syncRunURL()
{
    const std::optional<QUrl> run = m_store.runURL(m_workspaceId);
    // When the run has no URL, the page already loaded stays.
    if (!run)
        return;
    // A page on another host is not replaced by the run's. With localhost:3000 loaded, a run on
    // localhost:5173 is followed, since the port is not compared; with example.com loaded, it is
    // ignored.
    if (m_loaded && m_loaded->host() != run->host())
        return;
    m_loaded = run;
    m_address->setText(run->toString());
    refresh();
}

void PreviewPanel::submitAddress()
{
    // An address that does not parse clears the loaded URL, so refresh() falls back to the empty
    // state while the text stays in the field.
    m_loaded = normalized(m_address->text());
    refresh();
}

void PreviewPanel::reload()
{
    // The URL stays the same on a reload, so the counter is what tells it from an ordinary
    // refresh.
    ++m_reloadToken;
    refresh();
}

// Safe to repeat: a view that already fits the state is kept, and one that does not is deleted,
// which also takes it out of the stacked layout.
void PreviewPanel::refresh()
{
    m_fileRow->setVisible(m_file.has_value());
    m_urlRow->setVisible(!m_file);
    m_browser->setVisible(m_loaded.has_value());

    if (m_file) {
        delete m_web.data();
        m_path->setText(*m_file);
        // The icon in the file row depends on the file's name.
        restyle();
        const QString path = filePath();
        auto* current = qobject_cast<FilePreview*>(m_fileView.data());
        // Rebuilt for another path alone, so a run URL that arrives while a file is shown does not
        // restart its preview.
        if (!current || current->path() != path) {
            delete m_fileView.data();
            m_fileView = new FilePreview(path, this);
            m_content->addWidget(m_fileView);
        }
        m_content->setCurrentWidget(m_fileView);
        return;
    }
    delete m_fileView.data();
    if (!m_loaded) {
        delete m_web.data();
        m_content->setCurrentWidget(m_empty);
        return;
    }
    if (m_web) {
        m_web->apply(*m_loaded, m_reloadToken);
    } else {
        // Made with the current counter, so that it does not reload on its first update.
        m_web = new PreviewWebView(*m_loaded, m_reloadToken, this);
        m_content->addWidget(m_web);
    }
    m_content->setCurrentWidget(m_web);
}

// Runs on appearance changes as well as for a new file, because the icons are drawn in colours
// resolved at that moment.
void PreviewPanel::restyle()
{
    const QColor text = Theme::text.resolve(this);
    m_reload->setIcon(Icons::icon(u"arrow.clockwise"_s, text));
    m_browser->setIcon(Icons::icon(u"safari"_s, text));
    m_back->setIcon(Icons::icon(u"chevron.left"_s, text));
    m_open->setIcon(Icons::icon(u"arrow.up.forward.app"_s, text));
    if (m_file)
        m_fileIcon->setPixmap(Icons::pixmap(FileIcon::symbol(*m_file), Theme::subtle.resolve(this), 14));
}
