/*
 * Every control writes its change straight into m_repo, so that copy is current at all times and
 * save() only has to pass it on. The constructor builds the controls from the copy, connects them,
 * and starts loadBranches() last. Until the listing answers, the branch picker offers just the
 * stored default; setBranches() then refills it without letting the refill count as an edit. A
 * failed listing is logged and leaves the picker with that one entry.
 */
#include "features/sheets/RepoSettingsSheet.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "core/git/Git.h"
#include "shared/components/TextStyles.h"
#include "shared/components/UiLog.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

QFont scriptFont() { return Fonts::mono(TextStyles::pixels(TextStyle::body)); }

} // namespace

RepoSettingsSheet::RepoSettingsSheet(AppStore& store, Repo repo, QWidget* parent)
    : SheetDialog(parent, kWidth, repo.name, u"Save"_s)
    , m_store(store)
    , m_repo(std::move(repo))
{
    // Closing destroys the sheet, even while the branch listing is still running; that is why
    // loadBranches() is static and holds a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"repoSettingsSheet"_s);

    auto* path = new QLabel(m_repo.path, this);
    path->setObjectName(u"path"_s);
    // A QLabel guesses its format by default; plain text keeps a path that looks like markup
    // literal.
    path->setTextFormat(Qt::PlainText);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setFont(TextStyles::font(TextStyle::caption));
    path->setWordWrap(true);
    TextColor::set(path, Theme::subtle);
    body()->addWidget(path);

    auto* baseRow = new QFormLayout;
    baseRow->setContentsMargins(0, 0, 0, 0);
    m_base = new QComboBox(this);
    m_base->setObjectName(u"defaultBranch"_s);
    // The stored default is the sole entry until the listing arrives, so saving early keeps it.
    m_base->addItem(m_repo.defaultBranch);
    // An emptied picker reports an empty text with index -1; the check keeps that from wiping the
    // default branch.
    connect(m_base, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (m_base->currentIndex() >= 0)
            m_repo.defaultBranch = text;
    });
    baseRow->addRow(u"Default base branch"_s, m_base);
    body()->addLayout(baseRow);

    m_run = new QLineEdit(m_repo.runScript, this);
    m_run->setObjectName(u"runScript"_s);
    m_run->setPlaceholderText(u"npm run dev"_s);
    m_run->setAccessibleName(u"Run script"_s);
    m_run->setFont(scriptFont());
    // Connected after the field got its initial text, so filling it does not count as an edit.
    connect(m_run, &QLineEdit::textChanged, this, [this](const QString& text) { m_repo.runScript = text; });
    addSection(u"Run script"_s, m_run,
               u"Starts your app from the Run tab. The first localhost URL it prints opens in Preview."_s);

    m_extra = new QPlainTextEdit(m_repo.extraActions, this);
    m_extra->setObjectName(u"extraActions"_s);
    m_extra->setFixedHeight(60);
    // Tab moves on through the sheet, as from its one-line scripts; a tab can be pasted.
    m_extra->setTabChangesFocus(true);
    m_extra->setFont(scriptFont());
    m_extra->setAccessibleName(u"More actions"_s);
    // This signal carries no text, unlike the one of QLineEdit, so the whole text is read back
    // from the editor.
    connect(m_extra, &QPlainTextEdit::textChanged, this, [this] { m_repo.extraActions = m_extra->toPlainText(); });
    addSection(u"More actions"_s, m_extra,
               u"One per line as `Name: command`, e.g. `Tests: npm test`. They appear in the Run tab."_s);

    m_archive = new QLineEdit(m_repo.archiveScript, this);
    m_archive->setObjectName(u"archiveScript"_s);
    m_archive->setPlaceholderText(u"docker compose down"_s);
    m_archive->setAccessibleName(u"Archive script"_s);
    m_archive->setFont(scriptFont());
    connect(m_archive, &QLineEdit::textChanged, this, [this](const QString& text) { m_repo.archiveScript = text; });
    addSection(u"Archive script"_s, m_archive, u"Runs in a workspace before it's archived."_s);

    m_setup = new QPlainTextEdit(m_repo.setupScript, this);
    m_setup->setObjectName(u"setupScript"_s);
    m_setup->setFixedHeight(110);
    m_setup->setTabChangesFocus(true);
    m_setup->setFont(scriptFont());
    m_setup->setAccessibleName(u"Setup script"_s);
    connect(m_setup, &QPlainTextEdit::textChanged, this, [this] { m_repo.setupScript = m_setup->toPlainText(); });
    addSection(u"Setup script"_s, m_setup,
               u"Runs in every new workspace, e.g. `npm install` or `cp \"$QUILLMERE_ROOT_PATH/.env\" .` to copy "
               u"files git doesn't track. $QUILLMERE_ROOT_PATH is this repository's folder."_s);

    connect(this, &SheetDialog::actionRequested, this, &RepoSettingsSheet::save);
    // This comes last because a QCoro task starts running at once, and setBranches() needs m_base
    // to exist. The path is passed by value, so the task keeps its own even if the sheet goes
    // away.
    loadBranches(this, m_repo.path);
}

void RepoSettingsSheet::addSection(const QString& header, QWidget* control, const QString& footer)
{
    auto* section = new QVBoxLayout;
    section->setSpacing(4);
    auto* title = new QLabel(header, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(TextStyles::font(TextStyle::subheadline, QFont::DemiBold));
    auto* note = new QLabel(footerHtml(footer), this);
    note->setTextFormat(Qt::RichText);
    note->setWordWrap(true);
    note->setFont(TextStyles::font(TextStyle::footnote));
    TextColor::set(note, Theme::subtle);
    section->addWidget(title);
    section->addWidget(control);
    section->addWidget(note);
    body()->addLayout(section);
}

QString RepoSettingsSheet::footerHtml(const QString& text)
{
    // Split first and escape each piece, so that nothing in the text can become markup.
    const QStringList pieces = text.split(u'`');
    QString html;
    // Splitting at back quotes puts the quoted parts at odd positions: "a `b` c" gives "a ", "b",
    // " c", and piece 1 becomes code. An odd piece that is also the last had no closing quote, so
    // "a `b" stays plain and gets its back quote put back.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString escaped = pieces[i].toHtmlEscaped();
        const bool code = i % 2 == 1 && i + 1 < pieces.size();
        if (code)
            html += u"<code style=\"font-family: '"_s + Fonts::monoFamily().toHtmlEscaped() + u"'\">"_s + escaped +
                    u"</code>"_s;
        else
            html += (i % 2 == 1 ? u"`"_s : QString()) + escaped;
    }
    return html;
}

void RepoSettingsSheet::setBranches(QStringList branches)
{
    // The default may be absent from the listing, and the list is empty after a failure. Adding it
    // in front keeps the user's setting selectable and means the indexOf() below always finds it.
    if (!branches.contains(m_repo.defaultBranch))
        branches.prepend(m_repo.defaultBranch);
    m_branches = branches;
    // Set after a failed listing too: it says that the attempt has ended, not that it succeeded.
    m_branchesLoaded = true;
    // Filling an empty picker selects its first entry. With branches "dev" and "main" and the
    // default "main", the handler would store "dev" before the right index is set. Only the picker
    // is silenced; the sheet's own branchesChanged() still goes out.
    QSignalBlocker blocker(m_base);
    m_base->clear();
    m_base->addItems(branches);
    m_base->setCurrentIndex(int(branches.indexOf(m_repo.defaultBranch)));
    emit branchesChanged();
}

void RepoSettingsSheet::save()
{
    // The store gets the copy before dismiss(), since closing leads to the deletion of the sheet
    // and m_repo with it.
    m_store.updateRepo(m_repo);
    dismiss();
}

QCoro::Task<> RepoSettingsSheet::loadBranches(QPointer<RepoSettingsSheet> sheet, QString path)
{
    QStringList branches;
    try {
        branches = co_await Git::branches(path);
    } catch (...) {
        // The failure ends here, so the code below still runs, with an empty list.
        Failure::log(std::current_exception(), lcUi(), u"listing branches for the repository settings failed"_s);
    }
    // The sheet may have been closed and deleted during the wait; the pointer is then null and the
    // answer is dropped.
    if (sheet)
        sheet->setBranches(std::move(branches));
}
