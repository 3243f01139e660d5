/*
 * Switches one stack between a spinner, an empty state, a Markdown preview, a web preview and a
 * code editor. showFile() picks the page from the path's extension and the preview flag, and keeps
 * the last text given to each preview so that it can skip needless work. The web view is created
 * on first use, and if it reports itself unavailable, showWebSource() puts a read-only editor in
 * its place on the same page.
 */
#include "features/cloud/CloudEditorBody.h"

#include "features/cloud/CloudEmptyState.h"
#include "features/cloud/CloudFilePaths.h"
#include "features/cloud/CodeEditor.h"
#include "shared/components/Spinner.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/text/MarkdownParser.h"
#include "shared/websnippet/SizedWebSnippet.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CloudEditorBody::CloudEditorBody(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(u"editorBody"_s);

    m_spinnerPage = new QWidget(this);
    auto* spinnerLayout = new QVBoxLayout(m_spinnerPage);
    spinnerLayout->addWidget(new Spinner(Spinner::Size::regular, m_spinnerPage), 0, Qt::AlignCenter);
    addWidget(m_spinnerPage);

    m_markdownPage = new QScrollArea(this);
    m_markdownPage->setObjectName(u"markdownPreview"_s);
    m_markdownPage->setWidgetResizable(true);
    m_markdownPage->setFrameShape(QFrame::NoFrame);
    m_markdownPage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_markdownPage->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget() below hands ownership to the scroll area.
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* markdownLayout = new QVBoxLayout(holder);
    markdownLayout->setContentsMargins(24, 24, 24, 24);
    m_markdown = new MarkdownView({}, holder);
    markdownLayout->addWidget(m_markdown);
    markdownLayout->addStretch(1);
    m_markdownPage->setWidget(holder);
    addWidget(m_markdownPage);

    m_webPage = new QWidget(this);
    m_webPage->setObjectName(u"webPreview"_s);
    auto* webLayout = new QVBoxLayout(m_webPage);
    webLayout->setContentsMargins(0, 0, 0, 0);
    addWidget(m_webPage);

    m_editor = new CodeEditor(this);
    addWidget(m_editor);

    m_empty = new CloudEmptyState(this);
    addWidget(m_empty);
    // A stacked widget starts on the first page added, which here is the spinner.
    setCurrentWidget(m_empty);
}

void CloudEditorBody::showLoading() { setCurrentWidget(m_spinnerPage); }

void CloudEditorBody::showEmpty() { setCurrentWidget(m_empty); }

void CloudEditorBody::showFile(const QString& path, const QString& text, bool preview)
{
    // Without the preview flag every path goes to the editor, "notes.md" included.
    const CloudFilePaths::Preview kind = preview ? CloudFilePaths::previewOf(path) : CloudFilePaths::Preview::none;
    if (kind == CloudFilePaths::Preview::markdown) {
        // A repeated call with the same text leaves the shown blocks alone. Arriving from another
        // page parses again even if the text is the same, which also covers a first file that is
        // empty.
        if (m_markdownText != text || currentWidget() != m_markdownPage) {
            m_markdownText = text;
            m_markdown->setBlocks(MarkdownParser::parse(text));
        }
        setCurrentWidget(m_markdownPage);
    } else if (kind == CloudFilePaths::Preview::web) {
        if (!m_web) {
            m_web = new SizedWebSnippet(WebSnippetKind::html(text), 600, m_webPage);
            m_webPage->layout()->addWidget(m_web);
            connect(m_web, &SizedWebSnippet::unavailable, this, &CloudEditorBody::showWebSource);
        } else if (m_webText != text) {
            m_web->setKind(WebSnippetKind::html(text));
        }
        // Stored after the comparison above, which needs the old text; showWebSource() reads it
        // later to fill its editor.
        m_webText = text;
        // Once the fallback exists it has to follow each new text too, since it is what the page
        // shows.
        if (m_webSource)
            m_webSource->setText(text);
        setCurrentWidget(m_webPage);
    } else {
        m_editor->setLanguage(CloudFilePaths::extension(path));
        m_editor->setText(text);
        setCurrentWidget(m_editor);
    }
}

void CloudEditorBody::showWebSource()
{
    // The signal may arrive more than once; a second pass would add another editor to the page.
    if (m_webSource)
        return;
    // Without the web engine the page's source is what there is to see; edits stay in the editor.
    m_webSource = new CodeEditor(m_webPage);
    m_webSource->setObjectName(u"webSource"_s);
    m_webSource->setReadOnly(true);
    m_webSource->setText(m_webText);
    // The web view is hidden, not deleted, because showFile() goes on using m_web and would
    // otherwise create a new one.
    m_web->hide();
    m_webPage->layout()->addWidget(m_webSource);
}
