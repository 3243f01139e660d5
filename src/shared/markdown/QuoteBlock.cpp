#include "shared/markdown/QuoteBlock.h"

#include "shared/markdown/RichText.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

class QuoteBar : public QWidget {
public:
    explicit QuoteBar(QWidget* parent) : QWidget(parent)
    {
        setFixedWidth(3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        AppearanceFollower::follow(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Squircle::path(rect(), 2), Theme::accent.opacity(0.6).resolve(this));
    }
};

} // namespace

QuoteBlock::QuoteBlock(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new QuoteBar(this));
    m_text = new RichText(text, textSize, this);
    QTextCharFormat base;
    base.setFont(Fonts::ui(textSize), QTextCharFormat::FontPropertiesAll);
    ThemedFormat::setForeground(base, Theme::subtle, this);
    m_text->setBaseFormat(base);
    layout->addWidget(m_text, 1);
}

void QuoteBlock::setText(const QString& text) { m_text->setSource(text); }
