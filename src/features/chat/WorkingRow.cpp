/*
 * Lays out a badge, animated dots and a text label in one row, with a stretch keeping them to the
 * left. setAgent() drives both the badge and the label, so the two cannot name different agents,
 * and text() reads back what the label shows. Colour is kept apart in restyle().
 */
#include "features/chat/WorkingRow.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/AgentBadge.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"
#include "shared/theme/WorkingDots.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

WorkingRow::WorkingRow(AgentKind agent, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"workingRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(10);
    m_badge = new AgentBadge(agent, 22, true, this);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addWidget(new WorkingDots(this), 0, Qt::AlignVCenter);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(TextStyles::font(TextStyle::callout));
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Badge and label must both exist by now, since setAgent() writes to both; the label was
    // created without text.
    setAgent(agent);
    AppearanceFollower::follow(this, [this] { restyle(); });
    restyle();
}

void WorkingRow::setAgent(AgentKind agent)
{
    m_badge->setAgent(agent);
    m_label->setText(agentDisplayName(agent) + u" is working"_s);
}

QString WorkingRow::text() const
{
    return m_label->text();
}

void WorkingRow::restyle()
{
    TextColor::set(m_label, Theme::subtle);
}
