#include "shared/components/SheetDialog.h"

#include "shared/components/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
    m_cancel = new QPushButton(u"Cancel"_s, this);
    // Return belongs to the action even while "Cancel" has the focus.
    m_cancel->setAutoDefault(false);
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
