/*
 * Lists review comments in a dialog, lets the user resolve or reopen each one and, when opened for
 * a single file, add new ones. Every change goes to the service first; on success the coroutine
 * calls reload(), which fetches the whole list again, and setComments() rebuilds the rows from it.
 * The rows therefore show what the service last answered, not a local guess. The coroutines run
 * their calls through perform() and stop when it gives no result.
 */
#include "features/cloud/sheets/CommentsSheet.h"

#include "features/cloud/sheets/RowList.h"
#include "features/cloud/sheets/SheetInput.h"
#include "shared/text/Text.h"
#include "shared/theme/Card.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// "src/app/main.ts" gives "main.ts"; a path without a slash comes back whole.
QString fileName(const QString& path) { return path.section(u'/', -1); }

} // namespace

// The base class is initialised before m_path, so the title is made from `path` while it still
// holds its value; only then is it moved from.
CommentsSheet::CommentsSheet(MCPClient& client, const QString& projectID, std::optional<QString> path,
                             QWidget* parent)
    : ProjectSheet(client, projectID, kWidth, path ? u"Comments on "_s + fileName(*path) : u"All comments"_s,
                   u"Done"_s, parent)
    , m_path(std::move(path))
{
    setObjectName(u"commentsSheet"_s);
    useDoneButton(true);

    // The title shares its row with the checkbox.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    // The returned layout item belongs to the caller and is deleted; the title label itself
    // survives and goes into the new row.
    delete layout()->replaceWidget(titleLabel(), header);
    headerRow->addWidget(titleLabel());
    headerRow->addStretch(1);
    m_showResolved = new QCheckBox(u"Show resolved"_s, header);
    m_showResolved->setObjectName(u"showResolved"_s);
    headerRow->addWidget(m_showResolved);
    connect(m_showResolved, &QCheckBox::toggled, this, &CommentsSheet::reload);

    m_list = new RowList(260, this);
    body()->addWidget(card(m_list, 8, Theme::surface));

    // Without a path the three entry widgets stay null, so code that touches them must be
    // reachable only with a path or must check it first.
    if (m_path) {
        auto* entry = new QHBoxLayout;
        m_line = new QLineEdit(this);
        m_line->setObjectName(u"line"_s);
        m_line->setPlaceholderText(u"Line"_s);
        m_line->setFixedWidth(70);
        m_body = new QLineEdit(this);
        m_body->setObjectName(u"body"_s);
        m_body->setPlaceholderText(u"Add a comment on "_s + fileName(*m_path));
        m_comment = new QPushButton(u"Comment"_s, this);
        m_comment->setObjectName(u"comment"_s);
        // In a dialog an auto-default button that has the focus would take Return for itself.
        m_comment->setAutoDefault(false);
        m_comment->setEnabled(false);
        entry->addWidget(m_line);
        entry->addWidget(m_body, 1);
        entry->addWidget(m_comment);
        body()->addLayout(entry);
        connect(m_line, &QLineEdit::textChanged, this, &CommentsSheet::updateCommentButton);
        connect(m_body, &QLineEdit::textChanged, this, &CommentsSheet::updateCommentButton);
        connect(m_comment, &QPushButton::clicked, this, &CommentsSheet::add);
    }
    body()->addWidget(statusArea());

    reload();
}

QString CommentsSheet::heading(const QJsonObject& comment)
{
    return CloudTools::string(comment, u"path"_s, u"(deleted file)"_s) + u':' +
           QString::number(CloudTools::integer(comment, u"line"_s)) + u" · "_s +
           CloudTools::string(comment, u"author"_s);
}

// value() yields null for a row out of range, so a bad index gives null and no crash.
QPushButton* CommentsSheet::resolveButton(int row) const
{
    QWidget* w = m_list->rows().value(row);
    return w ? w->findChild<QPushButton*>(u"resolve"_s) : nullptr;
}

void CommentsSheet::updateCommentButton()
{
    m_comment->setEnabled(SheetInput::wholeNumber(m_line->text()) && !Text::isBlankField(m_body->text()));
}

void CommentsSheet::reload() { load(this, projectID(), m_path, m_showResolved->isChecked()); }

// Public, so the button's state is no guarantee. The path is checked first because m_line and
// m_body are null without one.
void CommentsSheet::add()
{
    if (!m_path)
        return;
    const std::optional<qint64> line = SheetInput::wholeNumber(m_line->text());
    if (!line || Text::isBlankField(m_body->text()))
        return;
    addTask(this, projectID(), *m_path, *line, m_body->text());
}

// Rows are made in the order of m_comments, so a row's index is also the index of its comment.
// Each row starts without a parent and is handed over to the list by setRows(); everything inside
// it has the row as parent.
void CommentsSheet::setComments(QList<QJsonObject> comments)
{
    m_comments = std::move(comments);
    QList<QWidget*> rows;
    for (const QJsonObject& comment : std::as_const(m_comments)) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        const bool resolved = CloudTools::boolean(comment, u"resolved"_s);
        texts->addWidget(label(heading(comment), Fonts::mono(11), Theme::subtle, row));
        QFont bodyFont = Fonts::ui(13);
        bodyFont.setStrikeOut(resolved);
        QLabel* text = label(CloudTools::string(comment, u"body"_s), bodyFont, std::nullopt, row);
        text->setWordWrap(true);
        texts->addWidget(text);
        line->addLayout(texts, 1);
        auto* button = new QPushButton(resolved ? u"Reopen"_s : u"Resolve"_s, row);
        // resolveButton() finds the button by this name, whichever text it shows.
        button->setObjectName(u"resolve"_s);
        button->setAutoDefault(false);
        // The id and the state are copied into the handler, which asks for the opposite of the
        // state the row was built with. It does not depend on m_comments, which may have been
        // replaced by then.
        const QString id = CloudTools::string(comment, u"id"_s);
        connect(button, &QPushButton::clicked, this,
                [this, id, resolved] { resolveTask(this, projectID(), id, !resolved); });
        line->addWidget(button, 0, Qt::AlignTop);
        rows.append(row);
    }
    m_list->setRows(rows);
}

// The code after the wait uses the sheet without testing it, so it relies on perform() giving a
// result only while the sheet exists. The signal comes last, when the new rows are in place.
QCoro::Task<> CommentsSheet::load(QPointer<CommentsSheet> sheet, QString projectID, std::optional<QString> path,
                                  bool includeResolved)
{
    const std::optional<ToolResult> result =
        co_await perform(sheet.data(), CloudTools::listFileComments(projectID, includeResolved, path));
    if (!result)
        co_return;
    sheet->setComments(CloudTools::objects(result->structured, u"comments"_s));
    emit sheet->settled();
}

// Fetches the list again instead of changing the row, since with "Show resolved" off a comment
// just resolved no longer belongs in it.
QCoro::Task<> CommentsSheet::resolveTask(QPointer<CommentsSheet> sheet, QString projectID, QString commentID,
                                         bool resolved)
{
    const std::optional<ToolResult> result =
        co_await perform(sheet.data(), CloudTools::resolveFileComment(projectID, commentID, resolved));
    if (result)
        sheet->reload();
}

QCoro::Task<> CommentsSheet::addTask(QPointer<CommentsSheet> sheet, QString projectID, QString path, qint64 line,
                                     QString body)
{
    const std::optional<ToolResult> result =
        co_await perform(sheet.data(), CloudTools::addFileComment(projectID, path, line, body));
    // A failed add leaves the typed text alone, ready for another try. After a success only the
    // body is cleared, which also turns the button off through textChanged; the line number stays
    // for a further comment there.
    if (!result)
        co_return;
    sheet->setStatus(result->text);
    sheet->m_body->clear();
    sheet->reload();
}
