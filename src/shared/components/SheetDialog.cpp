#include "shared/components/SheetDialog.h"

#include "shared/components/TextStyles.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Tells the sheet whenever anything in it changed size, appeared or went away. (A row
// shown in an open sheet activates the layout directly, without a layout request event.)
class SheetDialog::Layout : public QVBoxLayout {
public:
    explicit Layout(SheetDialog* sheet) : QVBoxLayout(sheet), m_sheet(sheet) {}

    void invalidate() override
    {
        QVBoxLayout::invalidate();
        m_sheet->scheduleFit();
    }

private:
    SheetDialog* m_sheet;
};

SheetDialog::SheetDialog(QWidget* parent, int width, const QString& title, const QString& actionTitle)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(width);

    auto* layout = new Layout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);

    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(TextStyles::font(TextStyle::title3, QFont::DemiBold));
    layout->addWidget(m_title);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(kSpacing);
    layout->addLayout(m_body);

    auto* closing = m_closing = new QHBoxLayout;
    closing->setSpacing(8);
    closing->addStretch(1);
    // "Cancel" is drawn as the default while it has the focus, as Return then presses it.
    m_cancel = new QPushButton(u"Cancel"_s, this);
    m_action = new QPushButton(actionTitle, this);
    m_action->setAutoDefault(false);
    m_action->setDefault(true);
    closing->addWidget(m_cancel);
    closing->addWidget(m_action);
    layout->addLayout(closing);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_action, &QPushButton::clicked, this, &SheetDialog::actionRequested);
}

void SheetDialog::setActionEnabled(bool enabled) { m_action->setEnabled(enabled); }

void SheetDialog::present()
{
    fitHeight();
    open();
}

void SheetDialog::setVisible(bool visible)
{
    const bool opening = visible && !isVisible();
    // QDialog hands the focus to the default button when the focus chain starts with a
    // button: a space typed into a name would press it.
    QDialog::setVisible(visible);
    if (!opening || !isVisible())
        return;
    // Tab goes in reading order: the closing row is made before the sheet's own rows, so
    // it moves to the end of the chain, behind what the sheet added.
    QWidget* last = previousInFocusChain();
    while (last == m_cancel || last == m_action)
        last = last->previousInFocusChain();
    if (last != this) {
        setTabOrder(last, m_cancel);
        setTabOrder(m_cancel, m_action);
    }
    if (QWidget* field = firstTextField(this))
        field->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void SheetDialog::keyPressEvent(QKeyEvent* event)
{
    // A button a sheet does not make its default (autoDefault off) lets Return through to
    // here, where QDialog would press the action instead of the button that has the focus.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = event->modifiers() == Qt::NoModifier
                       || (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // A check box or a radio button is a choice in the form, not a command: Return there
    // still submits it.
    if (isReturn && plain && button && isAncestorOf(button) && button->isEnabled()
        && !qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button)) {
        button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

QWidget* SheetDialog::firstTextField(QWidget* root)
{
    const auto takesText = [](QWidget* w) {
        if (auto* line = qobject_cast<QLineEdit*>(w))
            return !line->isReadOnly();
        if (auto* text = qobject_cast<QTextEdit*>(w))
            return !text->isReadOnly();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            return !plain->isReadOnly();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo->isEditable();
        return qobject_cast<QAbstractSpinBox*>(w) != nullptr;
    };
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        // An editable combo box's own line edit is reached through the box.
        if (qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        if (w->window() == root->window() && w->isVisibleTo(root) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus) && takesText(w))
            return w;
    }
    return nullptr;
}

void SheetDialog::dismiss()
{
    if (isVisible())
        accept();
}

void SheetDialog::scheduleFit()
{
    // Once per turn of the event loop, after the change that asked for it is complete.
    if (m_fitPending)
        return;
    m_fitPending = true;
    QMetaObject::invokeMethod(this, &SheetDialog::fitHeight, Qt::QueuedConnection);
}

void SheetDialog::fitHeight()
{
    m_fitPending = false;
    QLayout* l = layout();
    if (!l)
        return;
    const int height = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
    if (height != this->height() || minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}
