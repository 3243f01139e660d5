#include "features/cloud/CloudEmptyState.h"

#include "shared/components/TextStyles.h"
#include "shared/theme/AccentGlow.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/ImageAssets.h"
#include "shared/theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CloudEmptyState::CloudEmptyState(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"emptyState"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);
    m_art = new QLabel(this);
    m_art->setObjectName(u"noChanges"_s);
    layout->addWidget(m_art, 0, Qt::AlignHCenter);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Fonts::ui(17, QFont::DemiBold));
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    m_hint = new QLabel(
        u"Pick a file to view or edit it. Saves go straight to Quillmere, with version history, like the web editor."_s,
        this);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setFont(TextStyles::font(TextStyle::callout));
    // A centred item loses the label's height-for-width: the wrapped height is set here.
    m_hint->setFixedWidth(380);
    m_hint->setMinimumHeight(m_hint->heightForWidth(380));
    layout->addWidget(m_hint, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    accentGlow(this, 0.1);
    connect(&Appearance::shared(), &Appearance::changed, this, &CloudEmptyState::restyle);
    restyle();
}

QString CloudEmptyState::title() const { return m_title->text(); }

void CloudEmptyState::setTitle(const QString& title) { m_title->setText(title); }

void CloudEmptyState::restyle()
{
    m_art->setPixmap(
        ImageAssets::pixmap(u"NoChanges"_s, QSizeF(130, 130), Appearance::schemeOf(this), devicePixelRatioF()));
    QPalette palette = m_hint->palette();
    palette.setColor(QPalette::WindowText, Theme::subtle.resolve(this));
    m_hint->setPalette(palette);
}
