#include "shared/components/AlertBox.h"

#include "platform/gui/DialogAwait.h"
#include "shared/theme/ButtonKind.h"
#include "shared/theme/Fonts.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The width a label's text takes on one line per paragraph.
int naturalWidth(const QLabel* label)
{
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : label->text().split(u'\n'))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    const QMargins margins = label->contentsMargins();
    return widest + margins.left() + margins.right() + 2 * label->margin() + 2;
}

// Qt gives the informative line a label of its own that does not follow setTextFormat().
// The heading is bold and the message under it regular, a little smaller.
//
// Left alone, the box takes the narrowest width its wrapping message allows, the longest
// word, and a sentence runs down four lines under an elided title: each text is as wide as
// it needs on one line, within the box's bounds, and wraps past the widest.
void makePlain(QMessageBox* box)
{
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        const bool heading = label->objectName() == u"qt_msgbox_label"_s;
        const bool informative = label->objectName() == u"qt_msgbox_informativelabel"_s;
        if (heading)
            label->setFont(Fonts::ui(14, QFont::DemiBold));
        else if (informative)
            label->setFont(Fonts::ui(12.5));
        if (heading || informative)
            label->setMinimumWidth(std::clamp(naturalWidth(label), AlertBox::kMinTextWidth, AlertBox::kMaxTextWidth));
    }
}

} // namespace

AlertBox::AlertBox(QWidget* anchor, const QString& message, const QString& informative,
                   const QStringList& buttons)
    : QMessageBox(hostFor(anchor))
{
    setWindowModality(Qt::WindowModal);
    // The window manager names the box after the app, not after whatever it finds.
    setWindowTitle(u"Quillmere"_s);
    setTextFormat(Qt::PlainText);
    setIcon(QMessageBox::NoIcon);
    setMessage(message);
    setInformative(informative);
    for (int i = 0; i < buttons.size(); ++i) {
        const QString& title = buttons.at(i);
        const ButtonRole role = title == u"Cancel"_s ? RejectRole : i == 0 ? AcceptRole : ActionRole;
        QPushButton* button = addButton(title, role);
        m_buttons.append(button);
        if (role == RejectRole)
            setEscapeButton(button);
    }
    if (!m_buttons.isEmpty())
        setDefaultButton(m_buttons.first());
}

QWidget* AlertBox::hostFor(QWidget* anchor)
{
    QWidget* host = anchor ? anchor->window() : nullptr;
    QWidget* modal = QApplication::activeModalWidget();
    if (!host || !modal || modal == host)
        return host;
    // Only a modal window that stands over the anchor's own window counts.
    for (QWidget* w = modal->parentWidget(); w; w = w->parentWidget()) {
        if (w->window() == host)
            return modal;
    }
    return host;
}

void AlertBox::setMessage(const QString& message)
{
    setText(message);
    makePlain(this);
}

void AlertBox::setInformative(const QString& informative)
{
    setInformativeText(informative);
    makePlain(this);
}

void AlertBox::setDestructive(int index)
{
    QPushButton* button = buttonAt(index);
    if (!button)
        return;
    setButtonKind(button, ButtonKind::destructive);
    // Return must not destroy anything: the safe button becomes the default, the one
    // Escape presses when there is one, else the first other button.
    if (defaultButton() != button)
        return;
    QPushButton* safe = qobject_cast<QPushButton*>(escapeButton());
    for (int i = 0; !safe && i < m_buttons.size(); ++i) {
        if (i != index)
            safe = m_buttons.at(i);
    }
    if (safe)
        setDefaultButton(safe);
}

QPushButton* AlertBox::buttonAt(int index) const { return m_buttons.value(index); }

QCoro::Task<std::optional<int>> AlertBox::answer()
{
    QPointer<AlertBox> self(this);
    open();
    co_await awaitDialog(this);
    if (!self)
        co_return std::nullopt;
    const int index = m_buttons.indexOf(qobject_cast<QPushButton*>(clickedButton()));
    if (index < 0)
        co_return std::nullopt;
    co_return index;
}

QCoro::Task<std::optional<int>> AlertBox::ask(QWidget* anchor, QString message, QString informative,
                                              QStringList buttons)
{
    QPointer<AlertBox> box = new AlertBox(anchor, message, informative, buttons);
    const std::optional<int> chosen = co_await box->answer();
    if (box)
        box->deleteLater();
    co_return chosen;
}
