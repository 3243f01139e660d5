/*
 * Builds a one-row bar whose widgets are made once in the constructor; after that the setters only
 * show, hide or relabel them and refill the comments menu. State comes in through the setters and
 * clicks go out as signals, so the owner decides what a click means and passes the result back in.
 * The comments and send buttons trade places with the hint: setComments shows either the pair or
 * the hint.
 */
#include "features/changes/DiffToolbar.h"

#include "shared/components/SegmentedControl.h"
#include "shared/components/Spinner.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/ButtonKind.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

DiffToolbar::DiffToolbar(QWidget* parent)
    : QWidget(parent)
    , m_picker(new SegmentedControl(this))
    , m_viewed(new QCheckBox(u"Viewed"_s, this))
    , m_comments(new QToolButton(this))
    , m_menu(new QMenu(this))
    , m_send(new QPushButton(u"Send to Agent"_s, this))
    , m_hint(new QLabel(u"Hover a line to comment"_s, this))
    , m_spinner(new Spinner(Spinner::Size::small, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(10);

    m_picker->setFont(Fonts::ui(11));
    // The order of these two calls matters: Unified takes index 0 and Split index 1, the numbers
    // that the lambda below and setSplit use.
    m_unified = m_picker->addSegment(u"Unified"_s);
    m_splitButton = m_picker->addSegment(u"Split"_s);
    row->addWidget(m_picker);
    connect(m_picker, &SegmentedControl::chosen, this, [this](int index) { emit splitChosen(index == 1); });

    m_viewed->setFont(Fonts::ui(11.5));
    m_viewed->hide();
    row->addWidget(m_viewed);
    // clicked, unlike toggled, is not emitted by setChecked, so setViewed can update the box
    // without reporting a change back to the owner.
    connect(m_viewed, &QCheckBox::clicked, this, &DiffToolbar::viewedToggled);

    row->addStretch(1);
    m_spinner->hide();
    row->addWidget(m_spinner);

    m_comments->setFont(Fonts::ui(11.5));
    m_comments->setAutoRaise(true);
    m_comments->setPopupMode(QToolButton::InstantPopup);
    m_comments->setMenu(m_menu);
    m_comments->hide();
    row->addWidget(m_comments);

    m_send->setFont(Fonts::ui(11));
    // An auto-default button in a dialog could be pressed by Return typed elsewhere.
    m_send->setAutoDefault(false);
    setButtonKind(m_send, ButtonKind::prominent);
    m_send->hide();
    row->addWidget(m_send);
    connect(m_send, &QPushButton::clicked, this, &DiffToolbar::sendRequested);

    m_hint->setFont(Fonts::ui(10.5));
    m_hint->setTextFormat(Qt::PlainText);
    row->addWidget(m_hint);

    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
}

void DiffToolbar::setBusy(bool busy) { m_spinner->setVisible(busy); }

void DiffToolbar::restyle()
{
    TextColor::set(m_hint, Theme::subtle);
}

QAbstractButton* DiffToolbar::unifiedButton() const { return m_unified; }
QAbstractButton* DiffToolbar::splitButton() const { return m_splitButton; }

void DiffToolbar::setSplit(bool split)
{
    m_picker->setCurrent(split ? 1 : 0);
}

void DiffToolbar::setViewed(std::optional<bool> viewed)
{
    m_viewed->setVisible(viewed.has_value());
    // Without a value the hidden box is also unchecked, so no tick is left over from the previous
    // file.
    m_viewed->setChecked(viewed.value_or(false));
}

QString DiffToolbar::commentCountTitle(qsizetype count)
{
    // Only 1 is singular; 0 gives "0 comments".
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
    // The comment entries are there to be read: no slot is connected to them, unlike the discard
    // entry below.
    for (const DiffComment& c : comments)
        m_menu->addAction(menuText(c));
    m_menu->addSeparator();
    m_menu->addAction(u"Discard Comments"_s, this, &DiffToolbar::discardRequested);
}
