#pragma once

#include "shared/text/MarkdownBlock.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class CloudAccount;
class Spinner;

// The account's credit balance as the service words it: a spinner until the answer
// arrives, then the answer's Markdown, or a sentence when it could not be had. It asks
// once, the first time it is shown; a new balance takes a new summary. An answer that
// arrives after the summary is gone is dropped.
class CreditsSummary : public QWidget {
    Q_OBJECT
public:
    explicit CreditsSummary(CloudAccount& account, QWidget* parent = nullptr);

    // None until the answer has arrived.
    std::optional<QString> text() const { return m_text; }

    static QString failure();
    // What the summary draws of the service's text: its Markdown, with HTML and SVG fences
    // as code rather than live pages.
    static QList<MarkdownBlock> blocksOf(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> fetch(QPointer<CreditsSummary> self, QPointer<CloudAccount> account);
    void setText(const QString& text);

    QPointer<CloudAccount> m_account;
    std::optional<QString> m_text;
    bool m_fetched = false;
    Spinner* m_spinner;
};
