#include "shared/markdown/CodeBlock.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/components/CardHeader.h"
#include "shared/components/FileIcon.h"
#include "shared/markdown/RichTextLabel.h"
#include "shared/markdown/SyntaxFormats.h"
#include "shared/text/SyntaxHighlighter.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kCodePixels = 12;
constexpr qreal kLineSpacing = 2;
constexpr int kPadding = 12;

} // namespace

CodeBlock::CodeBlock(const QString& code, const QString& language, const std::optional<QString>& title,
                     QWidget* parent)
    : QWidget(parent), m_code(code), m_language(language), m_title(title)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new CardHeader(this, 8);
    QHBoxLayout* row = m_header->row();
    m_label = new QLabel(m_header);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(label());
    row->addWidget(m_label);
    row->addStretch(1);
    m_copyButton = new QToolButton(m_header);
    m_copyButton->setAutoRaise(true);
    m_copyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyButton->setCursor(Qt::PointingHandCursor);
    m_copyButton->setFocusPolicy(Qt::NoFocus);
    connect(m_copyButton, &QToolButton::clicked, this, &CodeBlock::copy);
    row->addWidget(m_copyButton);
    column->addWidget(m_header);

    m_text = new RichTextLabel;
    m_text->setWrapping(false);
    m_text->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_text->setFont(Fonts::mono(kCodePixels));
    m_text->setLineSpacing(kLineSpacing);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // It takes the focus to scroll; a reader hears which block it is.
    m_scroll->setAccessibleName(label());
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_text);
    m_text->setAutoFillBackground(false);
    column->addWidget(m_scroll);

    fillText();
    restyle();
    AppearanceFollower::follow(this, [this] {
        restyle();
        m_text->refreshThemeColors();
    });
}

void CodeBlock::setCode(const QString& code, const QString& language)
{
    if (code == m_code && language == m_language)
        return;
    m_code = code;
    m_language = language;
    m_label->setText(label());
    m_scroll->setAccessibleName(label());
    fillText();
}

void CodeBlock::fillText()
{
    m_text->clear();
    QTextCursor cursor = m_text->endCursor();
    SyntaxFormats::insert(cursor, SyntaxHighlighter::highlight(m_code, highlightLanguage()), QTextCharFormat(), this);
    m_text->contentChanged();
    m_text->setMinimumSize(m_text->sizeHint());
    sizeScroll();
}

void CodeBlock::setMaximumBlockHeight(int pixels)
{
    if (pixels == m_maximumHeight)
        return;
    m_maximumHeight = qMax(0, pixels);
    sizeScroll();
}

void CodeBlock::sizeScroll()
{
    const int textHeight = m_text->sizeHint().height();
    int height = textHeight;
    if (m_maximumHeight > 0)
        height = qMin(textHeight, qMax(0, m_maximumHeight - m_header->sizeHint().height()));
    // Only a capped block scrolls up and down; sideways the lines scroll as before.
    m_scroll->setVerticalScrollBarPolicy(height < textHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(height);
}

QString CodeBlock::label() const
{
    if (m_title)
        return *m_title;
    return m_language.isEmpty() ? u"code"_s : m_language;
}

QString CodeBlock::highlightLanguage() const
{
    if (!m_language.isEmpty())
        return m_language;
    if (m_title)
        return FileIcon::pathExtension(*m_title).toLower();
    return {};
}

void CodeBlock::restyle()
{
    const qreal pixels = CardHeader::textPixels;
    m_label->setFont(m_title ? Fonts::mono(pixels, QFont::Medium) : Fonts::ui(pixels, QFont::Medium));
    TextColor::set(m_label, Theme::subtle);

    m_copyButton->setFont(Fonts::ui(pixels));
    styleCopyButton();
    if (m_maximumHeight > 0)
        sizeScroll();

    update();
}

void CodeBlock::copy()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_code);
    setCopied(true);
    // Every press schedules its own reset; none is cancelled.
    QTimer::singleShot(copiedMilliseconds, this, [this] { setCopied(false); });
}

void CodeBlock::setCopied(bool copied)
{
    if (m_copied == copied)
        return;
    m_copied = copied;
    styleCopyButton();
    emit copiedChanged(m_copied);
}

void CodeBlock::styleCopyButton()
{
    const ThemeColor tint = m_copied ? Theme::added : Theme::subtle;
    const QColor color = tint.resolve(this);
    m_copyButton->setText(m_copied ? tr("Copied") : tr("Copy"));
    m_copyButton->setIcon(m_copied ? Icons::icon("checkmark"_sf, color) : Icons::icon("doc.on.doc"_sf, color));
    const int box = qRound(Icons::boxForTextSize(CardHeader::textPixels));
    m_copyButton->setIconSize(QSize(box, box));
    TextColor::set(m_copyButton, tint);
}

void CodeBlock::paintEvent(QPaintEvent*)
{
    CardHeader::paintFrame(this, m_header->geometry());
}
