/*
 * Builds and drives the card of one chat item. A click on the header reaches toggle, which flips
 * the disclosure, stores it when there is a state store and lets applyOpen show or hide the body.
 * Construction and item changes go through applyOpen too, without animation, and it is the one
 * place that starts building the detail. clearDetail drops the body together with the pointers
 * into it. Those pointers double as a record of what was built, which updateDetail reads to decide
 * what to refresh.
 */
#include "features/chat/ToolCard.h"

#include "features/chat/ChatRowStates.h"
#include "features/chat/InlineDiff.h"
#include "features/chat/OutputScroll.h"
#include "shared/components/SymbolView.h"
#include "features/chat/TerminalBlock.h"
#include "features/chat/ToolCardHeader.h"
#include "shared/markdown/CodeBlock.h"
#include "shared/markdown/RichTextLabel.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kCardRadius = 10;
constexpr qreal kOutputRadius = 8;
constexpr int kOutputPadding = 8;
constexpr qreal kTodoPixels = 12.5;
constexpr qreal kMonoPixels = 12;

// The divider between the header and the detail.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    // The colour is resolved at each paint, so a repaint is enough after the appearance changed.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::border.resolve(this)); }
};

// The output box's rounded code-coloured frame.
class CodeBox : public QWidget {
public:
    explicit CodeBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Squircle::path(QRectF(rect()), kOutputRadius), Theme::codeBackground.resolve(this));
    }
};

// A layout without wrapping parts answers heightForWidth() with -1, which would be useless as the
// end of an animation, so such widgets give their size hint instead.
int heightAt(QWidget* widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// The format carries the font, colour and strike line and goes in together with the text, so a
// later change of text has to pass a format again, as updateDetail does.
RichTextLabel* plainLabel(const QString& text, const QFont& font, const ThemeColor& color, QWidget* parent,
                          bool struckThrough = false)
{
    auto* label = new RichTextLabel(parent);
    label->setFont(font);
    QTextCharFormat format;
    format.setFont(font);
    format.setFontStrikeOut(struckThrough);
    ThemedFormat::setForeground(format, color, label);
    label->setPlainText(text, format);
    return label;
}

// The icons and labels are children of the list, so deleting the list frees them all. Nothing
// updates a row later: a changed payload makes a new list.
QWidget* makeTodoList(const QList<TodoItem>& items, QWidget* parent)
{
    auto* list = new QWidget(parent);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const TodoItem& todo : items) {
        const ToolCardModel::TodoStyle style = ToolCardModel::todoStyle(todo.status);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new SymbolView(style.symbol, style.symbolColor, kTodoPixels, Icons::Weight::regular, list),
                       0, Qt::AlignVCenter);
        // The strike line takes the text's colour, which is subtle for done items.
        const QFont font = Fonts::ui(kTodoPixels, style.semibold ? QFont::DemiBold : QFont::Normal);
        // The stretch of 1 gives the text all the width the icon leaves, so that long items have
        // room before they wrap.
        row->addWidget(plainLabel(todo.text, font, style.struckThrough ? Theme::subtle : Theme::text, list,
                                  style.struckThrough),
                       1);
        column->addLayout(row);
    }
    return list;
}

QWidget* makeFileList(const QStringList& paths, QWidget* parent)
{
    auto* list = new QWidget(parent);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const QString& path : paths) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        // Aligned to the top, so the icon stays beside the first line when a long path takes
        // several.
        row->addWidget(new SymbolView("doc"_sf, Theme::text, kMonoPixels, Icons::Weight::regular, list), 0,
                       Qt::AlignTop);
        row->addWidget(plainLabel(path, Fonts::mono(kMonoPixels), Theme::text, list), 1);
        column->addLayout(row);
    }
    return list;
}

} // namespace

ToolCard::ToolCard(const ChatItem& item, ChatRowStates* states, QWidget* parent)
    : Card(kCardRadius, Theme::surface, parent), m_item(item), m_states(states)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new ToolCardHeader(column);
    layout->addWidget(m_header);
    setContent(column);
    connect(m_header, &QAbstractButton::clicked, this, &ToolCard::toggle);

    // The disclosure has to be read before applyOpen below, which builds the detail at once when
    // the card was left open.
    if (m_states)
        m_disclosure = m_states->disclosure(m_item.id);
    m_header->show(ToolCardModel(m_item, m_resultAwaited));
    applyOpen(false);
}

// An equal item returns early, so repeated updates cost one comparison. Another id or a changed
// payload drops the detail, and applyOpen builds it again only if the card is open. Any other
// change, such as a new output, keeps the widgets and refreshes them in place.
void ToolCard::setItem(const ChatItem& item)
{
    const bool otherItem = item.id != m_item.id;
    if (!otherItem && item == m_item)
        return;
    // Compared before m_item is overwritten, as the old payload is gone afterwards.
    const bool payloadChanged = item.payload != m_item.payload;
    m_item = item;
    if (otherItem) {
        m_disclosure = m_states ? m_states->disclosure(m_item.id) : ToolCardModel::Disclosure{};
        clearDetail();
    } else if (payloadChanged) {
        clearDetail();
    }
    m_header->show(ToolCardModel(m_item, m_resultAwaited));
    // False after clearDetail, so a detail that was just dropped is not refreshed here.
    if (m_detailBuilt)
        updateDetail();
    // The payload can make the card open or close by itself.
    applyOpen(false);
    updateGeometry();
}

// Only the header's status mark depends on this, so the detail and the height of the body are left
// alone.
void ToolCard::setResultAwaited(bool awaited)
{
    if (awaited == m_resultAwaited)
        return;
    m_resultAwaited = awaited;
    m_header->show(ToolCardModel(m_item, m_resultAwaited));
}

bool ToolCard::isOpen() const
{
    return m_disclosure.isOpen(ToolCardModel(m_item).autoExpand());
}

bool ToolCard::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

// Flips what is on screen now, which is why the automatic state is passed in: the first click on a
// card that opened by itself closes it.
void ToolCard::toggle()
{
    m_disclosure.toggle(ToolCardModel(m_item).autoExpand());
    if (m_states)
        m_states->setDisclosure(m_item.id, m_disclosure);
    applyOpen(true);
}

// Brings the header and body in line with isOpen(). It can be called at any time, also in the
// middle of an animation, which it stops before it sets the new state.
void ToolCard::applyOpen(bool animate)
{
    const bool open = isOpen();
    m_header->setOpen(open);
    if (open && !m_detailBuilt)
        buildDetail();
    // A closed card that was never opened has no body, so there is nothing to hide.
    if (!m_body)
        return;
    if (m_animation)
        m_animation->stop();
    // An invisible card has nothing to animate. The height limit is lifted because a stopped
    // animation leaves its last value behind, which would keep the body cut off.
    if (!animate || !isVisible()) {
        m_body->setMaximumHeight(QWIDGETSIZE_MAX);
        m_body->setVisible(open);
        updateGeometry();
        return;
    }
    // Starting from the present height lets a click during an animation reverse it smoothly: a
    // body closing from 200 and caught at 120 opens again from 120. A newly built body is hidden
    // and starts at 0.
    const int start = m_body->isVisible() ? m_body->height() : 0;
    const int end = open ? heightAt(m_body, width()) : 0;
    m_body->setMaximumHeight(start);
    // The body is shown for closing as well, and finishAnimation hides it once it has shrunk to 0.
    m_body->show();
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kAnimationMs);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        // The animation is made once and used again, so the step reads m_body anew each time
        // instead of capturing it. The body may have been rebuilt since, and clearDetail stops the
        // animation before m_body becomes null.
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_body->setMaximumHeight(value.toInt());
            updateGeometry();
        });
        connect(m_animation, &QVariantAnimation::finished, this, &ToolCard::finishAnimation);
    }
    m_animation->setStartValue(start);
    m_animation->setEndValue(end);
    m_animation->start();
}

// Runs when an animation reaches its end, not when it is stopped midway. Lifting the limit lets an
// open body grow again when more output arrives.
void ToolCard::finishAnimation()
{
    m_body->setMaximumHeight(QWIDGETSIZE_MAX);
    m_body->setVisible(isOpen());
    updateGeometry();
}

// Deleting the body deletes all the detail widgets through their parents, so each pointer to them
// must be reset here. A new detail widget kept in a member needs its own line below. The animation
// is stopped first because its steps use m_body.
void ToolCard::clearDetail()
{
    if (m_animation)
        m_animation->stop();
    delete m_body;
    m_body = nullptr;
    m_detailLayout = nullptr;
    m_detailBuilt = false;
    m_diffs.clear();
    m_written = nullptr;
    m_terminal = nullptr;
    m_todos = nullptr;
    m_files = nullptr;
    m_detailText = nullptr;
    m_outputBox = nullptr;
    m_output = nullptr;
}

// Makes the widgets for the payload's kind and leaves the body hidden, so that applyOpen decides
// how it appears. Without a payload of a known kind the plain detail text is shown.
void ToolCard::buildDetail()
{
    clearDetail();
    m_detailBuilt = true;
    QWidget* column = content();
    m_body = new QWidget(column);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(new Hairline(m_body));
    auto* detail = new QWidget(m_body);
    m_detailLayout = new QVBoxLayout(detail);
    m_detailLayout->setContentsMargins(12, 10, 12, 12);
    m_detailLayout->setSpacing(8);
    bodyLayout->addWidget(detail);

    const ToolCardModel model(m_item);
    bool outputBox = true;
    const ToolPayload* payload = m_item.payload ? &*m_item.payload : nullptr;
    if (const auto* edit = payload ? payload->edit() : nullptr) {
        for (const TextEdit& e : edit->edits) {
            auto* diff = new InlineDiff(edit->path, e.oldText, e.newText, detail);
            m_diffs.append(diff);
            m_detailLayout->addWidget(diff);
        }
    } else if (const auto* write = payload ? payload->write() : nullptr) {
        m_written = new CodeBlock(model.writtenContent().value_or(QString()), QString(), write->path, detail);
        m_written->setMaximumBlockHeight(kWrittenMaximumHeight);
        m_detailLayout->addWidget(m_written);
    } else if (const auto* todos = payload ? payload->todos() : nullptr) {
        m_detailLayout->setSpacing(6);
        m_todos = makeTodoList(todos->items, detail);
        m_detailLayout->addWidget(m_todos);
        // To-do lists and commands get no output box, in agreement with
        // ToolCardModel::outputBox(). The terminal block shows a command's output itself.
        outputBox = false;
    } else if (const auto* command = payload ? payload->command() : nullptr) {
        m_terminal = new TerminalBlock(command->command, m_item.output, m_item.failed, detail);
        m_detailLayout->addWidget(m_terminal);
        outputBox = false;
    } else if (const auto* files = payload ? payload->files() : nullptr) {
        m_detailLayout->setSpacing(4);
        m_files = makeFileList(files->paths, detail);
        m_detailLayout->addWidget(m_files);
    } else {
        m_detailText = plainLabel(m_item.detail.value_or(QString()), Fonts::mono(kMonoPixels), Theme::text, detail);
        // An empty label is hidden instead of left out, so updateDetail can fill it when a detail
        // text arrives later.
        m_detailText->setVisible(m_item.detail && !m_item.detail->isEmpty());
        m_detailLayout->addWidget(m_detailText);
    }
    if (outputBox) {
        m_outputBox = new CodeBox(detail);
        auto* boxLayout = new QVBoxLayout(m_outputBox);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        m_output = new OutputScroll(kOutputMaximumHeight, m_outputBox);
        m_output->setPadding(kOutputPadding);
        boxLayout->addWidget(m_output);
        m_detailLayout->addWidget(m_outputBox);
    }
    // Fills the output box and sets its visibility, which the code above leaves open.
    updateDetail();
    // The cast relies on the constructor having given the content widget a QVBoxLayout.
    static_cast<QVBoxLayout*>(column->layout())->addWidget(m_body);
    // applyOpen takes a hidden body as height 0, so the first opening slides from nothing.
    m_body->setVisible(false);
}

// Refreshes what can change while the payload stays the same: the output, the failure state and
// the detail text. Diffs, written files and lists come from the payload alone and are not touched.
void ToolCard::updateDetail()
{
    const ToolCardModel model(m_item);
    if (m_terminal && m_item.payload && m_item.payload->command())
        m_terminal->set(m_item.payload->command()->command, m_item.output, m_item.failed);
    if (m_detailText) {
        const QString detail = m_item.detail.value_or(QString());
        // Text that did not change is not set again, so a new output or status leaves this label
        // alone.
        if (detail != m_detailText->toPlainText()) {
            QTextCharFormat format;
            format.setFont(Fonts::mono(kMonoPixels));
            ThemedFormat::setForeground(format, Theme::text, m_detailText);
            m_detailText->setPlainText(detail, format);
        }
        m_detailText->setVisible(!detail.isEmpty());
    }
    if (m_outputBox) {
        const std::optional<QString> text = model.outputBox();
        if (text)
            m_output->setText(*text, Fonts::mono(11.5), model.outputColor());
        // Without text the whole frame is hidden, as an empty box would still show its padding.
        m_outputBox->setVisible(text.has_value());
    }
}

int ToolCard::heightForWidth(int width) const
{
    // Rows without wrapping text have a fixed height, which the layout gives as -1 here.
    const int height = QWidget::heightForWidth(width);
    return height >= 0 ? height : sizeHint().height();
}
