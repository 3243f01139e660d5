/*
 * Runs a text search through a cloud tool and shows the hits as rows that can be clicked or opened
 * by key. Return or the button leads to search(), which counts the request and starts the
 * coroutine searchTask(); its reply goes to setMatches(), which builds one row per hit. A row
 * knows its hit by index into m_matches, so the hits and the rows have to be replaced together.
 * The count of running searches decides, with the query's text, whether the button is enabled.
 */
#include "features/cloud/sheets/SearchSheet.h"

#include "features/cloud/sheets/RowList.h"
#include "shared/text/Text.h"
#include "shared/theme/Card.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A hit: the whole row takes the click, and Return or Space while it has the focus.
class HitRow : public QWidget {
public:
    HitRow(std::function<void()> activate, QWidget* parent = nullptr)
        : QWidget(parent), m_activate(std::move(activate))
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press that is dragged off the row and released outside it does not activate the hit.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_activate();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            m_activate();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_activate;
};

// Return here searches and goes no further: the sheet's default button is "Done", and a
// search must not close the sheet it fills.
class QueryField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The base class runs first, so returnPressed is still emitted and starts the search;
        // accepting afterwards keeps the key from travelling on to the parent.
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
    }
};

} // namespace

SearchSheet::SearchSheet(MCPClient& client, const QString& projectID, std::function<void(QString)> onOpen,
                         QWidget* parent)
    : ProjectSheet(client, projectID, kWidth, u"Search project"_s, u"Done"_s, parent)
    , m_onOpen(std::move(onOpen))
{
    setObjectName(u"searchSheet"_s);
    useDoneButton(true);

    auto* row = new QHBoxLayout;
    m_query = new QueryField(this);
    m_query->setObjectName(u"query"_s);
    m_query->setPlaceholderText(u"Text to find"_s);
    m_search = new QPushButton(u"Search"_s, this);
    m_search->setObjectName(u"search"_s);
    // Without this the button could become the default one on gaining focus and take Return away
    // from "Done".
    m_search->setAutoDefault(false);
    m_search->setEnabled(false);
    row->addWidget(m_query, 1);
    row->addWidget(m_search);
    body()->addLayout(row);
    connect(m_query, &QLineEdit::textChanged, this, &SearchSheet::updateSearchButton);
    connect(m_query, &QLineEdit::returnPressed, this, &SearchSheet::search);
    connect(m_search, &QPushButton::clicked, this, &SearchSheet::search);

    m_list = new RowList(320, this);
    body()->addWidget(card(m_list, 8, Theme::surface));
    body()->addWidget(statusArea());
}

QString SearchSheet::location(const QJsonObject& match)
{
    return CloudTools::string(match, u"path"_s) + u':' + QString::number(CloudTools::integer(match, u"line"_s));
}

void SearchSheet::updateSearchButton()
{
    m_search->setEnabled(!Text::isBlankField(m_query->text()) && m_searching == 0);
}

// The count goes up before the task starts, because the task lowers it again when it ends. Two
// overlapping searches bring it to 2, and the button comes back after the second reply. The task
// takes its project and query by value, so typing on does not alter a search under way.
void SearchSheet::search()
{
    ++m_searching;
    updateSearchButton();
    searchTask(this, projectID(), m_query->text());
}

void SearchSheet::open(int row)
{
    // value() gives an empty object for a row out of range, so a bad index ends at the string
    // check and the sheet stays open.
    const QJsonValue path = m_matches.value(row).value(u"path"_s);
    if (!path.isString())
        return;
    if (m_onOpen)
        m_onOpen(path.toString());
    dismiss();
}

void SearchSheet::setMatches(QList<QJsonObject> matches)
{
    m_matches = std::move(matches);
    QList<QWidget*> rows;
    for (int i = 0; i < m_matches.size(); ++i) {
        const QJsonObject& match = m_matches.at(i);
        // The click handler captures the index, not the hit, and open() looks it up in the list
        // stored above. The row has no parent yet; the list's layout gives it one.
        auto* row = new HitRow([this, i] { open(i); });
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(label(location(match), Fonts::mono(11.5, QFont::Medium), Theme::accent, row));
        QLabel* snippet = label(CloudTools::string(match, u"snippet"_s), Fonts::mono(12), std::nullopt, row);
        snippet->setWordWrap(true);
        // Caps a wrapped snippet at two lines: a line spacing of 15 pixels gives a height of 30.
        snippet->setMaximumHeight(QFontMetrics(snippet->font()).lineSpacing() * 2);
        column->addWidget(snippet);
        rows.append(row);
    }
    m_list->setRows(rows);
}

QCoro::Task<> SearchSheet::searchTask(QPointer<SearchSheet> sheet, QString projectID, QString query)
{
    const std::optional<ToolResult> result = co_await perform(sheet.data(), CloudTools::searchFiles(projectID, query));
    // The sheet may have been destroyed during the wait, so the pointer is tested before any
    // member is touched.
    if (!sheet)
        co_return;
    // Without a result the hits of the previous search stay in place.
    if (result) {
        const QJsonObject structured = result->structured;
        sheet->setMatches(CloudTools::objects(structured, u"matches"_s));
        // Only a JSON true counts as truncated; a missing or differently typed value clears the
        // status like a complete result.
        if (sheet->m_matches.isEmpty())
            sheet->setStatus(u"No matches."_s);
        else if (structured.value(u"truncated"_s) == QJsonValue(true))
            sheet->setStatus(u"Showing the first matches; narrow the search for more."_s);
        else
            sheet->setStatus(std::nullopt);
    }
    // Runs after a failure too, or the button would stay disabled. The signal comes last, so its
    // receivers see the final count and button state.
    --sheet->m_searching;
    sheet->updateSearchButton();
    emit sheet->searched();
}
