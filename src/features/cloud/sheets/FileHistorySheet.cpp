/*
 * Asks for the version list as soon as the sheet is built and for one version's text on demand,
 * both through getFileHistory, which gets a version number only in the second case. Each fetch is
 * a static coroutine that checks its QPointer after the await, then hands the text to setList or
 * setPreview. The preview stored there is the text loadIntoEditor passes on, so a version has to
 * be shown before it can be loaded.
 */
#include "features/cloud/sheets/FileHistorySheet.h"

#include "features/cloud/sheets/MarkdownCard.h"
#include "features/cloud/sheets/SheetInput.h"
#include "shared/cloud/ToolOutcome.h"
#include "shared/markdown/CodeBlock.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Takes what follows the last slash: "src/app/main.js" gives "main.js", and a path without a slash
// comes back whole.
QString fileName(const QString& path) { return path.section(u'/', -1); }

} // namespace

// The title reads `path` in the base initializer, which runs before m_path moves the string away.
// The body must therefore use m_path.
FileHistorySheet::FileHistorySheet(MCPClient& client, const QString& projectID, QString path,
                                   std::function<void(QString)> onRestore, QWidget* parent)
    : ProjectSheet(client, projectID, kWidth, u"History of "_s + fileName(path), u"Done"_s, parent)
    , m_path(std::move(path))
    , m_onRestore(std::move(onRestore))
{
    setObjectName(u"fileHistorySheet"_s);
    useDoneButton(true);

    m_listCard = new MarkdownCard(8, 10, 180, 180, this);
    m_listCard->setMarkdown(u"Loading…"_s);
    body()->addWidget(m_listCard);

    auto* row = new QHBoxLayout;
    m_version = new QLineEdit(this);
    m_version->setObjectName(u"version"_s);
    m_version->setPlaceholderText(u"Version number"_s);
    m_version->setFixedWidth(140);
    m_show = new QPushButton(u"Show"_s, this);
    m_show->setObjectName(u"show"_s);
    m_show->setAutoDefault(false);
    // The field starts empty and textChanged fires only on a change, so the button has to start
    // disabled here.
    m_show->setEnabled(false);
    m_load = new QPushButton(u"Load into Editor"_s, this);
    m_load->setObjectName(u"loadIntoEditor"_s);
    m_load->setAutoDefault(false);
    m_load->setToolTip(u"Puts this version in the editor; press Save to keep it"_s);
    m_load->hide();
    row->addWidget(m_version);
    row->addWidget(m_show);
    row->addStretch(1);
    row->addWidget(m_load);
    body()->addLayout(row);
    connect(m_version, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_show->setEnabled(SheetInput::wholeNumber(text).has_value()); });
    connect(m_show, &QPushButton::clicked, this, &FileHistorySheet::showVersion);
    connect(m_load, &QPushButton::clicked, this, &FileHistorySheet::loadIntoEditor);

    fetchList(this, &client, projectID, m_path);
}

void FileHistorySheet::showVersion()
{
    // Parsed again because this method is public and can be called while the button is disabled.
    const std::optional<qint64> version = SheetInput::wholeNumber(m_version->text());
    if (!version)
        return;
    fetchVersion(this, client(), projectID(), m_path, *version);
}

void FileHistorySheet::loadIntoEditor()
{
    if (!m_preview)
        return;
    // The callback gets its text before the sheet closes; an empty callback is skipped and the
    // sheet just closes.
    if (m_onRestore)
        m_onRestore(*m_preview);
    dismiss();
}

void FileHistorySheet::setList(const QString& list)
{
    m_list = list;
    m_listCard->setMarkdown(list.isEmpty() ? u"Loading…"_s : list);
    emit listChanged();
}

void FileHistorySheet::setPreview(const std::optional<QString>& preview)
{
    m_preview = preview;
    // No preview hides the button again, so after a failed fetch the version shown before can't be
    // loaded.
    m_load->setVisible(preview.has_value());
    if (preview) {
        // The block is built for the first text that arrives and reused for later ones. A failed
        // fetch only hides it.
        if (!m_previewBlock) {
            // The path as the block's title: its header shows it and its extension picks the colours.
            m_previewBlock = new CodeBlock(*preview, QString(), m_path, this);
            m_previewBlock->setObjectName(u"preview"_s);
            m_previewBlock->setMaximumBlockHeight(260);
            body()->addWidget(m_previewBlock);
        } else {
            m_previewBlock->setCode(*preview, QString());
        }
    }
    if (m_previewBlock)
        m_previewBlock->setVisible(preview.has_value());
    emit previewSettled();
}

QCoro::Task<> FileHistorySheet::fetchList(QPointer<FileHistorySheet> sheet, MCPClient* client, QString projectID,
                                          QString path)
{
    const ToolCall call = CloudTools::getFileHistory(projectID, path);
    const ToolOutcome outcome = co_await ToolOutcome::of(client, call);
    if (!sheet || !sheet->isOpen())
        co_return;
    sheet->setList(outcome.ok() ? outcome.text() : u"Couldn't load history."_s);
}

QCoro::Task<> FileHistorySheet::fetchVersion(QPointer<FileHistorySheet> sheet, MCPClient* client, QString projectID,
                                             QString path, qint64 version)
{
    const ToolCall call = CloudTools::getFileHistory(projectID, path, version);
    const ToolOutcome outcome = co_await ToolOutcome::of(client, call);
    if (!sheet)
        co_return;
    // A failure becomes an empty preview, which still goes through setPreview so that
    // previewSettled is emitted either way.
    sheet->setPreview(outcome.ok() ? std::optional<QString>(outcome.text()) : std::nullopt);
}
