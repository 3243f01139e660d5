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
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kCodePixels = 12;
constexpr qreal kLineSpacing = 2;
constexpr int kPadding = 12;

RichTextLabel* newTextView()
{
    auto* text = new RichTextLabel;
    text->setWrapping(false);
    text->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    text->setFont(Fonts::mono(kCodePixels));
    text->setLineSpacing(kLineSpacing);
    return text;
}

// What each further line and character adds to a code view's laid-out text, measured once
// per font on a probe made as a code view is, so that code of printable ASCII in a monospaced
// font is sized by counting instead of by shaping it.
struct CodeMetrics {
    QSizeF base;        // one line with nothing on it
    qreal line = 0;     // each further line
    qreal advance = 0;  // each character of the widest line
    bool counted = false;   // every printable character as wide and as tall as the others
    bool semibold = false;  // keywords' semibold as wide and as tall
};

CodeMetrics measureCode(const QFont& font)
{
    const std::unique_ptr<RichTextLabel> probe(newTextView());
    probe->setFont(font);
    const auto size = [&](const QString& text, const QList<SyntaxSpan>& spans = {}) {
        probe->clear();
        QTextCursor cursor = probe->endCursor();
        SyntaxFormats::insert(cursor, {text, spans}, QTextCharFormat(), probe.get());
        probe->contentChanged();
        probe->ensureLaidOut();
        return probe->document()->size();
    };
    const QSizeF one = size(u"x"_s);
    const QSizeF two = size(u"x\nxx"_s);
    CodeMetrics metrics;
    metrics.line = two.height() - one.height();
    metrics.advance = two.width() - one.width();
    metrics.base = QSizeF(one.width() - metrics.advance, one.height());
    QString printable;
    for (char16_t c = u'!'; c <= u'~'; ++c)
        printable += QChar(c);
    printable.insert(printable.size() / 2, u' ');
    metrics.counted = size(printable) == QSizeF(metrics.base.width() + printable.size() * metrics.advance, one.height());
    SyntaxSpan keyword;
    keyword.start = 1;
    keyword.length = 1;
    keyword.role = SyntaxSpan::Role::Keyword;
    keyword.semibold = true;
    metrics.semibold = size(u"xx"_s, {keyword}) == QSizeF(two.width(), one.height());
    return metrics;
}

// A header's label or button whose size hints are kept for the process by what they
// depend on here (text, font, icon size): each measures its text afresh in every block,
// three times for a label, while a few languages and the button's two words head nearly
// all blocks.
template <typename Base>
class SharedHints : public Base {
public:
    using Base::Base;
    // While measuring, the base's hints answer: a button's minimum asks for its size.
    QSize sizeHint() const override { return m_measuring ? Base::sizeHint() : hints().first; }
    QSize minimumSizeHint() const override { return m_measuring ? Base::minimumSizeHint() : hints().second; }

private:
    struct Hints {
        QString text;
        QFont font;
        QSize icon;
        QSize size;
        QSize minimum;
    };

    std::pair<QSize, QSize> hints() const
    {
        static QList<Hints> known;
        this->ensurePolished();
        QSize icon;
        if constexpr (std::is_base_of_v<QAbstractButton, Base>)
            icon = this->iconSize();
        const QString text = this->text();
        const QFont font = this->font();
        for (const Hints& h : std::as_const(known)) {
            if (h.text == text && h.icon == icon && h.font == font)
                return {h.size, h.minimum};
        }
        m_measuring = true;
        const Hints measured{text, font, icon, Base::sizeHint(), Base::minimumSizeHint()};
        m_measuring = false;
        if (known.size() >= 64)
            known.removeFirst();
        known.append(measured);
        return {measured.size, measured.minimum};
    }

    mutable bool m_measuring = false;
};

// The size a code view will lay `code` out at, where counting tells it.
std::optional<QSize> countedSize(const SyntaxHighlighter::Result& code, const RichTextLabel& view)
{
    static QHash<QString, CodeMetrics> known;
    const QString key = view.font().key();
    auto it = known.constFind(key);
    if (it == known.cend())
        it = known.insert(key, measureCode(view.font()));
    const CodeMetrics& metrics = *it;
    if (!metrics.counted)
        return std::nullopt;
    if (!metrics.semibold && std::any_of(code.spans.cbegin(), code.spans.cend(), [](const SyntaxSpan& s) { return s.semibold; }))
        return std::nullopt;
    qsizetype lines = 1;
    qsizetype widest = 0;
    qsizetype length = 0;
    for (const QChar c : code.text) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            widest = qMax(widest, length);
            length = 0;
            ++lines;
        } else if (u < u' ' || u > u'~') {
            return std::nullopt; // tabs, other fonts, other scripts: laid out as they are
        } else {
            ++length;
        }
    }
    widest = qMax(widest, length);
    const QMargins m = view.contentsMargins();
    const qreal width = metrics.base.width() + qreal(widest) * metrics.advance;
    const qreal height = metrics.base.height() + qreal(lines - 1) * metrics.line;
    return QSize(int(std::ceil(width)) + m.left() + m.right(), int(std::ceil(height)) + m.top() + m.bottom());
}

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
    m_label = new SharedHints<QLabel>(m_header);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(label());
    row->addWidget(m_label);
    row->addStretch(1);
    m_copyButton = new SharedHints<QToolButton>(m_header);
    m_copyButton->setAutoRaise(true);
    m_copyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyButton->setCursor(Qt::PointingHandCursor);
    m_copyButton->setFocusPolicy(Qt::NoFocus);
    connect(m_copyButton, &QToolButton::clicked, this, &CodeBlock::copy);
    row->addWidget(m_copyButton);
    column->addWidget(m_header);

    m_text = newTextView();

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
    const SyntaxHighlighter::Result highlighted = SyntaxHighlighter::highlight(m_code, highlightLanguage());
    SyntaxFormats::insert(cursor, highlighted, QTextCharFormat(), this);
    m_text->contentChanged();
    // Code below the window is measured but not shaped until it is painted.
    if (const std::optional<QSize> size = countedSize(highlighted, *m_text))
        m_text->setPlannedSize(*size);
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

void CodeBlock::paintEvent(QPaintEvent* event)
{
    CardHeader::paintFrame(this, m_header->geometry(), event->rect());
}
