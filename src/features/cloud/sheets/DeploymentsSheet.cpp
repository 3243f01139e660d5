/*
 * Fetches a project's deployments once and shows them as rows in a dialog. The constructor puts up
 * a spinner and starts load(); when the call ends, setDeployments() swaps the spinner for the list
 * and emits loaded(). Each row's look follows from its status text: stateOf() reduces it to one of
 * three states, from which symbol() and color() pick the icon. An "Open" button appears only where
 * link() accepts the address.
 */
#include "features/cloud/sheets/DeploymentsSheet.h"

#include "features/cloud/sheets/CloudValues.h"
#include "features/window/RelativeDate.h"

#include "features/cloud/sheets/RowList.h"
#include "platform/Launcher.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/components/Spinner.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/Card.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// "READY" counts as ready, and "BUILD_ERROR" as failed because "error" may stand anywhere in the
// text. Whatever matches nothing, such as "BUILDING" or an empty status, is pending.
DeploymentsSheet::State DeploymentsSheet::stateOf(const QString& status)
{
    const QString lower = status.toLower();
    if (lower == u"ready"_s || lower == u"success"_s)
        return State::ready;
    if (lower.contains(u"error"_s) || lower == u"failed"_s)
        return State::failed;
    return State::pending;
}

QString DeploymentsSheet::symbol(State state)
{
    // There is no default case, so compilers can warn when a new State is not handled here.
    // Pending leaves the switch for the return below it.
    switch (state) {
    case State::ready: return "checkmark.circle.fill"_sf;
    case State::failed: return "xmark.circle.fill"_sf;
    case State::pending: break;
    }
    return "clock"_sf;
}

ThemeColor DeploymentsSheet::color(State state)
{
    switch (state) {
    case State::ready: return Theme::added;
    case State::failed: return Theme::removed;
    case State::pending: break;
    }
    return Theme::warning;
}

std::optional<QUrl> DeploymentsSheet::link(const QJsonObject& deployment)
{
    const QJsonValue value = deployment.value(u"url"_s);
    if (!value.isString())
        return std::nullopt;
    // Strict mode rejects a malformed address, where the default mode would try to repair it.
    const QUrl url(value.toString(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A host name sent without a scheme parses as a plain path: its host is empty and the row gets
    // no link.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s))
        return std::nullopt;
    return url;
}

DeploymentsSheet::DeploymentsSheet(MCPClient& client, const QString& projectID, QWidget* parent)
    : ProjectSheet(client, projectID, kWidth, u"Deployments"_s, u"Done"_s, parent)
{
    setObjectName(u"deploymentsSheet"_s);
    useDoneButton(true);

    m_spinner = new Spinner(Spinner::Size::regular, this);
    body()->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = label(u"No deployments yet. Use Deploy in the toolbar."_s, TextStyles::font(TextStyle::body), Theme::subtle,
                    this);
    m_empty->setWordWrap(true);
    m_empty->hide();
    body()->addWidget(m_empty);
    m_list = new RowList(300, this);
    m_listCard = card(m_list, 8, Theme::surface);
    // List and empty text both stay hidden until the call ends, so "No deployments yet" does not
    // show while the answer is still open.
    m_listCard->hide();
    body()->addWidget(m_listCard);
    body()->addWidget(statusArea());

    load(this, projectID);
}

QPushButton* DeploymentsSheet::openButton(int row) const
{
    QWidget* w = m_list->rows().value(row);
    return w ? w->findChild<QPushButton*>(u"open"_s) : nullptr;
}

void DeploymentsSheet::setDeployments(QList<QJsonObject> deployments)
{
    // From here on deployments() holds a value, even if the list is empty; that tells "none found"
    // from "not loaded yet".
    m_deployments = std::move(deployments);
    m_spinner->hide();
    m_empty->setVisible(m_deployments->isEmpty());
    m_listCard->show();
    QList<QWidget*> rows;
    for (const QJsonObject& deployment : std::as_const(*m_deployments)) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const QString status = CloudTools::string(deployment, u"status"_s);
        const State state = stateOf(status);
        auto* icon = new QLabel(row);
        icon->setObjectName(symbol(state));
        const qreal side = Icons::boxForTextSize(14);
        // The colour is fixed in the pixmap once drawn, so the same closure is run now and also
        // given to AppearanceFollower. It captures by value because it outlives this loop pass.
        const auto paint = [icon, state, side] {
            icon->setPixmap(Icons::pixmap(symbol(state), color(state).resolve(icon), side));
        };
        paint();
        AppearanceFollower::follow(icon, paint);
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QStringList heading{CloudTools::string(deployment, u"environment"_s), CloudValues::words(status)};
        // Drops empty parts, so a missing environment gives "Ready" and not " · Ready". A null
        // QString equals an empty one, so both kinds go.
        heading.removeAll(QString());
        texts->addWidget(label(heading.join(u" · "_s), Fonts::ui(12.5, QFont::Medium), std::nullopt, row));
        const QString created = CloudTools::string(deployment, u"created_at"_s);
        QLabel* when = label(CloudValues::when(created, RelativeDate::now()), TextStyles::font(TextStyle::caption),
                             Theme::subtle, row);
        when->setToolTip(CloudValues::exactly(created));
        texts->addWidget(when);
        line->addLayout(texts, 1);
        if (const std::optional<QUrl> url = link(deployment)) {
            auto* open = new QPushButton(u"Open"_s, row);
            // openButton() looks the button up by this name and finds none in a row without a
            // link.
            open->setObjectName(u"open"_s);
            open->setFlat(true);
            open->setAutoDefault(false);
            open->setCursor(Qt::PointingHandCursor);
            open->setToolTip(url->toDisplayString());
            TextColor::set(open, Theme::accent);
            const QUrl address = *url;
            connect(open, &QPushButton::clicked, this, [address] { Launcher::shared().openUrl(address); });
            line->addWidget(open);
        }
        rows.append(row);
    }
    m_list->setRows(rows);
    emit loaded();
}

// An empty result can mean a failed call or a sheet that has gone, so the sheet is tested here
// before use. A failure is passed on as an empty list: the spinner still goes away and loaded() is
// still emitted.
QCoro::Task<> DeploymentsSheet::load(QPointer<DeploymentsSheet> sheet, QString projectID)
{
    const std::optional<ToolResult> result = co_await perform(sheet.data(), CloudTools::listDeployments(projectID));
    if (!sheet || !sheet->isOpen())
        co_return;
    sheet->setDeployments(result ? CloudTools::objects(result->structured, u"deployments"_s) : QList<QJsonObject>());
}
