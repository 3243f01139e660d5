#include "features/settings/CreditsSummary.h"

#include "core/failure/Failure.h"
#include "shared/cloud/CloudAccount.h"
#include "shared/components/Spinner.h"
#include "shared/components/UiLog.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/text/MarkdownParser.h"

#include <QJsonObject>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

QString CreditsSummary::failure() { return u"Couldn't load your balance."_s; }

QList<MarkdownBlock> CreditsSummary::blocksOf(const QString& text)
{
    QList<MarkdownBlock> blocks = MarkdownParser::parse(text);
    // A live HTML or SVG preview is a web page that may fetch from anywhere; the service's
    // text shows such a fence as its source instead, so that nothing remote is loaded.
    for (MarkdownBlock& block : blocks) {
        if (MarkdownView::presentationOf(block) != MarkdownView::Presentation::preview)
            continue;
        auto& code = std::get<MarkdownBlock::Code>(block.value);
        code.language += u" source"_s;
    }
    return blocks;
}

CreditsSummary::CreditsSummary(CloudAccount& account, QWidget* parent)
    : QWidget(parent)
    , m_account(&account)
    , m_spinner(new Spinner(Spinner::Size::small, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

void CreditsSummary::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_fetched)
        return;
    m_fetched = true;
    fetch(this, m_account);
}

QCoro::Task<> CreditsSummary::fetch(QPointer<CreditsSummary> self, QPointer<CloudAccount> account)
{
    QString text = failure();
    if (account) {
        // The tool takes the period as a number of days.
        QJsonObject arguments;
        arguments.insert(u"days"_s, 30);
        try {
            text = co_await account->callTool(u"get_credit_balance"_s, arguments);
        } catch (...) {
            Failure::log(std::current_exception(), lcUi(), u"loading the credit balance failed"_s);
        }
    }
    if (self)
        self->setText(text);
}

void CreditsSummary::setText(const QString& text)
{
    m_text = text;
    delete m_spinner;
    m_spinner = nullptr;
    // Images show as their description, and links open in the browser only for web and
    // mail addresses.
    auto* view = new MarkdownView(blocksOf(text), this);
    view->setObjectName(u"balance"_s);
    layout()->addWidget(view);
}
