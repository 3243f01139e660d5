/*
 * Collects a commit message and a push choice, then runs git in a coroutine that can outlive the
 * dialog. The button and the Return key both lead to actionRequested, whose handler starts
 * commit() unless a run is under way or the message is blank. The static commitIn() does the work
 * through copies and a guarded pointer, so closing the sheet midway stops neither git nor the
 * report to the store.
 */
#include "features/workspace/CommitSheet.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "core/git/Git.h"
#include "features/workspace/CommitMessageEdit.h"
#include "shared/components/TextStyles.h"
#include "shared/components/UiLog.h"
#include "shared/text/Text.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

CommitSheet::CommitSheet(AppStore& store, Workspace workspace, QWidget* parent)
    : SheetDialog(parent, kWidth, u"Commit changes"_s, actionTitle(true))
    , m_store(store)
    , m_workspace(std::move(workspace))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"commitSheet"_s);

    auto* line = new QLabel(
        u"Commits everything in "_s + m_workspace.name + u" to "_s + m_workspace.branch + u"."_s, this);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFont(TextStyles::font(TextStyle::body));
    TextColor::set(line, Theme::subtle);
    body()->addWidget(line);

    m_message = new CommitMessageEdit(this);
    m_message->setObjectName(u"message"_s);
    m_message->setPlaceholderText(u"Commit message"_s);
    body()->addWidget(m_message);

    m_push = new QCheckBox(u"Push to origin"_s, this);
    // Agrees with the actionTitle(true) given to the base class; toggled is connected further
    // down, so this call does not touch the title.
    m_push->setChecked(true);
    body()->addWidget(m_push);

    connect(m_message, &QPlainTextEdit::textChanged, this, &CommitSheet::refreshAction);
    connect(m_message, &CommitMessageEdit::submitted, this, [this] {
        if (actionButton()->isEnabled())
            emit actionRequested();
    });
    connect(m_push, &QCheckBox::toggled, this,
            [this](bool on) { actionButton()->setText(actionTitle(on)); });
    connect(this, &SheetDialog::actionRequested, this, [this] {
        if (!m_working && !Text::isBlankField(message()))
            commit();
    });
    // An empty field has sent no textChanged yet, so the action is disabled here by hand.
    refreshAction();
    m_message->setFocus();
}

QString CommitSheet::actionTitle(bool push)
{
    // "&&": a single ampersand would mark a mnemonic.
    return push ? u"Commit && Push"_s : u"Commit"_s;
}

QString CommitSheet::message() const { return m_message->toPlainText(); }

bool CommitSheet::push() const { return m_push->isChecked(); }

void CommitSheet::refreshAction() { setActionEnabled(!m_working && !Text::isBlankField(message())); }

void CommitSheet::setWorking(bool working)
{
    m_working = working;
    refreshAction();
}

QCoro::Task<> CommitSheet::commit() { return commitIn(&m_store, this, m_workspace, message(), push()); }

// Static and with parameters by value: they live in the coroutine frame, while a member coroutine
// would resume on a deleted sheet. The store is a plain pointer and must outlive the task.
QCoro::Task<> CommitSheet::commitIn(AppStore* store, QPointer<CommitSheet> sheet, Workspace workspace,
                                    QString message, bool push)
{
    // Runs before the first suspension, so a second Return already finds m_working set.
    if (sheet)
        sheet->setWorking(true);
    std::optional<QString> failure;
    try {
        co_await Git::commitAllAndPush(workspace.path, message, workspace.branch, push);
    } catch (...) {
        failure = Failure::sentence(std::current_exception(), lcUi(), u"git commit failed"_s);
    }
    if (failure) {
        store->setLastError(u"Couldn't commit: "_s + *failure);
    } else {
        // Reported even when the sheet is gone.
        store->bumpChanges(workspace.id);
        if (sheet)
            sheet->dismiss();
    }
    if (sheet)
        sheet->setWorking(false);
}
