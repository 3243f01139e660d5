/*
 * Shows one State at a time in a row of widgets that are all created up front and then shown or
 * hidden. setState() is the single way in: it stores the state and updates each widget from it,
 * while restyle() redraws the icon and colours from the stored copy. User actions go out as
 * signals and change nothing here, so the owner must answer with a new State. Whether a path is
 * set decides between the file controls and the description.
 */
#include "features/cloud/CloudEditorHeader.h"

#include "shared/components/ElidedLabel.h"
#include "shared/components/FileIcon.h"
#include "shared/components/SegmentedControl.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/ButtonKind.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// A 7-pixel filled circle whose colour is resolved at each paint, so it needs no restyle step of
// its own.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::warning.resolve(this));
        p.drawEllipse(rect());
    }
};

QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(Fonts::ui(11.5));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CloudEditorHeader::CloudEditorHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"editorHeader"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(8);

    m_icon = new QLabel(this);
    layout->addWidget(m_icon);
    m_path = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    m_path->setObjectName(u"editorPath"_s);
    m_path->setFont(Fonts::mono(12));
    m_path->setElidesAsPath(true);
    layout->addWidget(m_path, 0);
    m_dot = new Dot(this);
    m_dot->setToolTip(u"Unsaved changes"_s);
    layout->addWidget(m_dot);
    m_description = new QLabel(this);
    m_description->setObjectName(u"projectDescription"_s);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setFont(TextStyles::font(TextStyle::callout));
    m_description->setMinimumWidth(0);
    // With its width hint ignored, a long description cannot force the header, and so the pane, to
    // grow wider; it takes what space is left.
    m_description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_description, 1);
    // While the description is hidden, this stretch is what pushes the picker and the buttons to
    // the right.
    layout->addStretch(1);

    m_picker = new SegmentedControl(this);
    m_picker->setObjectName(u"previewPicker"_s);
    m_picker->setFont(Fonts::ui(11.5));
    m_edit = m_picker->addSegment(u"Edit"_s);
    m_preview = m_picker->addSegment(u"Preview"_s);
    layout->addWidget(m_picker);

    m_history = smallButton(u"History"_s, this);
    m_history->setObjectName(u"history"_s);
    m_comments = smallButton(u"Comments"_s, this);
    m_comments->setObjectName(u"comments"_s);
    m_save = smallButton(u"Save"_s, this);
    m_save->setObjectName(u"save"_s);
    m_save->setDefault(false);
    // In a QDialog, push buttons are auto-default, and Return could then trigger Save; turning it
    // off prevents that.
    m_save->setAutoDefault(false);
    m_save->setToolTip(u"Save (Ctrl+S)"_s);
    setButtonKind(m_save, ButtonKind::prominent);
    layout->addWidget(m_history);
    layout->addWidget(m_comments);
    layout->addWidget(m_save);

    // Index 1 is Preview because it is the second segment added above. Changing the order of the
    // segments means changing this test and the one in setState().
    connect(m_picker, &SegmentedControl::chosen, this, [this](int index) { emit previewChosen(index == 1); });
    connect(m_history, &QPushButton::clicked, this, &CloudEditorHeader::historyRequested);
    connect(m_comments, &QPushButton::clicked, this, &CloudEditorHeader::commentsRequested);
    connect(m_save, &QPushButton::clicked, this, &CloudEditorHeader::saveRequested);
    AppearanceFollower::follow(this, [this] { restyle(); });

    // The same height with a file and without one.
    setMinimumHeight(m_save->sizeHint().height() + layout->contentsMargins().top() + layout->contentsMargins().bottom());
    m_state.description = u"-"_s; // differs from the first state, so it is applied
    setState(State{});
    // Needed although setState() was just called: neither the initial state nor State{} has a
    // path, so setState() sees no path change and skips restyle().
    restyle();
}

void CloudEditorHeader::setState(const State& state)
{
    // Compared before m_state is overwritten, or the change would go unnoticed and the old file's
    // icon would stay.
    const bool pathChanged = state.path != m_state.path;
    m_state = state;
    // Presence counts, not content: a path that is set but empty still shows the file controls.
    const bool file = state.path.has_value();
    m_icon->setVisible(file);
    m_path->setVisible(file);
    m_path->setText(state.path.value_or(QString()));
    // The dot and the picker need a file as well as their own flag, so flags left set in a state
    // without a path show nothing.
    m_dot->setVisible(file && state.unsaved);
    m_picker->setVisible(file && state.hasPreview);
    m_picker->setCurrent(state.preview ? 1 : 0);
    m_history->setVisible(file);
    m_comments->setVisible(file);
    m_save->setVisible(file);
    m_save->setEnabled(state.canSave);
    m_description->setVisible(!file);
    m_description->setText(state.description);
    // The icon depends on the path alone, so a change of the other fields, such as `unsaved`
    // turning true, does not redraw it. restyle() reads m_state and must run after the assignment
    // above.
    if (pathChanged)
        restyle();
}

void CloudEditorHeader::restyle()
{
    const QString symbol = FileIcon::symbol(m_state.path.value_or(QString()));
    m_icon->setPixmap(Icons::pixmap(symbol, Theme::accent.resolve(this), Icons::boxForTextSize(12),
                                    Icons::Weight::regular, devicePixelRatioF()));
    TextColor::set(m_description, Theme::subtle);
}
