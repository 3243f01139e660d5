/*
 * Lays a painted accent bar beside a RichText, which does the parsing, wrapping and selection.
 * Text and width changes are passed on to that label, the width less what the bar and the gap take
 * up.
 */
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

constexpr int kBarWidth = 3;

class QuoteBar : public QWidget {
public:
    explicit QuoteBar(QWidget* parent) : QWidget(parent)
    {
        setFixedWidth(kBarWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        // The colour is resolved at each paint, so a repaint is enough to follow the theme.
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
    QTextCharFormat base;
    base.setFont(Fonts::ui(textSize), QTextCharFormat::FontPropertiesAll);
    // The format must be complete before the label is built, because its constructor already lays
    // the runs in with it.
    ThemedFormat::setForeground(base, Theme::subtle, this);
    m_text = new RichText(text, textSize, base, this);
    layout->addWidget(m_text, 1);
}

void QuoteBlock::setText(const QString& text) { m_text->setSource(text); }

void QuoteBlock::setExpectedWidth(int width)
{
    const QMargins m = layout()->contentsMargins();
    // The text gets what the bar and spacing leave: with zero margins, a width of 400 gives 400 -
    // 3 - 10 = 387.
    m_text->setExpectedWidth(width - m.left() - m.right() - kBarWidth - layout()->spacing());
}
