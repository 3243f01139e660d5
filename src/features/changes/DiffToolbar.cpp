#include "features/changes/DiffToolbar.h"

#include "shared/theme/Appearance.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// One half of the Unified/Split picker: the chosen one on the raised colour in the
// primary text colour, the other in the secondary colour, both inside one outline.
class Segment : public QAbstractButton {
public:
    Segment(const QString& title, bool leading, QWidget* parent)
        : QAbstractButton(parent)
        , m_leading(leading)
    {
        setText(title);
        setCheckable(true);
        setFont(Fonts::ui(11));
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 16, fm.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Each half draws its own corners; the outer edge is rounded, the inner one straight.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape = Squircle::path(r, 5);
        QPainterPath half;
        half.addRect(m_leading ? r.adjusted(r.width() / 2, 0, 0, 0) : r.adjusted(0, 0, -r.width() / 2, 0));
        shape = shape.united(half);
        p.setPen(QPen(Theme::border.resolve(this), 1));
        p.setBrush(isChecked() ? Theme::raised.resolve(this) : QColor(Qt::transparent));
        p.drawPath(shape);
        if (hasFocus()) {
            p.setPen(QPen(Theme::accent.opacity(0.6).resolve(this), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
        p.setPen((isChecked() ? Theme::text : Theme::subtle).resolve(this));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_leading;
};

} // namespace

DiffToolbar::DiffToolbar(QWidget* parent)
    : QWidget(parent)
    , m_unified(new Segment(u"Unified"_s, true, this))
    , m_splitButton(new Segment(u"Split"_s, false, this))
    , m_viewed(new QCheckBox(u"Viewed"_s, this))
    , m_comments(new QToolButton(this))
    , m_menu(new QMenu(this))
    , m_send(new QPushButton(u"Send to Agent"_s, this))
    , m_hint(new QLabel(u"Hover a line to comment"_s, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(10);

    auto* picker = new QHBoxLayout;
    picker->setSpacing(0);
    picker->addWidget(m_unified);
    picker->addWidget(m_splitButton);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_unified);
    group->addButton(m_splitButton);
    m_unified->setChecked(true);
    row->addLayout(picker);
    connect(m_splitButton, &QAbstractButton::toggled, this, &DiffToolbar::splitChosen);

    m_viewed->setFont(Fonts::ui(11.5));
    m_viewed->hide();
    row->addWidget(m_viewed);
    connect(m_viewed, &QCheckBox::clicked, this, &DiffToolbar::viewedToggled);

    row->addStretch(1);

    m_comments->setFont(Fonts::ui(11.5));
    m_comments->setAutoRaise(true);
    m_comments->setPopupMode(QToolButton::InstantPopup);
    m_comments->setMenu(m_menu);
    m_comments->hide();
    row->addWidget(m_comments);

    m_send->setFont(Fonts::ui(11));
    m_send->setAutoDefault(false);
    m_send->hide();
    row->addWidget(m_send);
    connect(m_send, &QPushButton::clicked, this, &DiffToolbar::sendRequested);

    m_hint->setFont(Fonts::ui(10.5));
    m_hint->setTextFormat(Qt::PlainText);
    row->addWidget(m_hint);

    restyle();
    connect(&Appearance::shared(), &Appearance::changed, this, &DiffToolbar::restyle);
}

void DiffToolbar::restyle()
{
    // The prominent button: the accent fill with white text.
    QPalette prominent = palette();
    prominent.setColor(QPalette::Button, Theme::accent.resolve(this));
    prominent.setColor(QPalette::ButtonText, Qt::white);
    m_send->setPalette(prominent);
    QPalette hint = palette();
    hint.setColor(QPalette::WindowText, Theme::subtle.resolve(this));
    m_hint->setPalette(hint);
}

QAbstractButton* DiffToolbar::unifiedButton() const { return m_unified; }
QAbstractButton* DiffToolbar::splitButton() const { return m_splitButton; }

void DiffToolbar::setSplit(bool split)
{
    const QSignalBlocker a(m_unified);
    const QSignalBlocker b(m_splitButton);
    (split ? m_splitButton : m_unified)->setChecked(true);
}

void DiffToolbar::setViewed(std::optional<bool> viewed)
{
    m_viewed->setVisible(viewed.has_value());
    m_viewed->setChecked(viewed.value_or(false));
}

QString DiffToolbar::commentCountTitle(qsizetype count)
{
    return QString::number(count) + u" comment"_s + (count == 1 ? QString() : u"s"_s);
}

QString DiffToolbar::menuText(const DiffComment& comment)
{
    QString text = comment.path + u':' + QString::number(comment.line) + u" \u2014 "_s + comment.text;
    text.replace(u'&', u"&&"_s);
    text.replace(u'\t', u' ');
    return text;
}

void DiffToolbar::setComments(const QList<DiffComment>& comments)
{
    m_menu->clear();
    const bool any = !comments.isEmpty();
    m_comments->setVisible(any);
    m_send->setVisible(any);
    m_hint->setVisible(!any);
    if (!any)
        return;
    m_comments->setText(commentCountTitle(comments.size()));
    for (const DiffComment& c : comments)
        m_menu->addAction(menuText(c));
    m_menu->addSeparator();
    m_menu->addAction(u"Discard Comments"_s, this, &DiffToolbar::discardRequested);
}
