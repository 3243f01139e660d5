#include "features/window/ErrorAlert.h"

#include "core/appstore/AppStore.h"
#include "shared/components/AlertBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::StringLiterals;

ErrorAlert::ErrorAlert(AppStore& store, QWidget* window)
    : QObject(window)
    , m_store(store)
    , m_window(window)
{
    connect(&store, &AppStore::lastErrorChanged, this, &ErrorAlert::sync);
    if (store.lastError())
        QMetaObject::invokeMethod(this, &ErrorAlert::sync, Qt::QueuedConnection);
}

ErrorAlert::Parts ErrorAlert::parts(const QString& error)
{
    const QString text = error.trimmed();
    const qsizetype colon = text.indexOf(u": "_s);
    if (text.startsWith(u"Couldn't "_s) && colon > 0 && !text.left(colon).contains(u'\n'))
        return {text.left(colon) + u'.', text.mid(colon + 2).trimmed()};
    const bool sentence = !text.contains(u'\n') && (text.endsWith(u'.') || text.endsWith(u'?'));
    if (sentence)
        return {text, QString()};
    return {u"Something went wrong."_s, text};
}

void ErrorAlert::sync()
{
    const std::optional<QString> error = m_store.lastError();
    if (!error) {
        if (m_box)
            m_box->close();
        return;
    }
    if (m_box)
        setText(*error);
    else
        present(QPointer<ErrorAlert>(this));
}

void ErrorAlert::setText(const QString& text)
{
    if (!m_box || !m_text)
        return;
    const Parts shown = parts(text);
    m_text->setText(shown.text);
    m_area->setVisible(!shown.text.isEmpty());
    if (shown.text.isEmpty()) {
        m_box->setMessage(shown.heading);
        return;
    }
    // As wide as the text's longest line within the alerts' bounds, and as tall as the text
    // at that width, up to a limit past which it scrolls.
    const QFontMetrics metrics(m_text->font());
    int widest = 0;
    for (const QString& line : shown.text.split(u'\n'))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    const int scrollBar = m_area->verticalScrollBar()->sizeHint().width();
    const int width = std::clamp(widest + scrollBar + 2, AlertBox::kMinTextWidth, AlertBox::kMaxTextWidth);
    m_area->setFixedWidth(width);
    const int textHeight = m_text->heightForWidth(width - scrollBar);
    m_area->setFixedHeight(qMin(textHeight, kMaxTextHeight));
    m_area->setVerticalScrollBarPolicy(textHeight > kMaxTextHeight ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The box fixes its own size whenever its message is set.
    m_box->setMessage(shown.heading);
}

QCoro::Task<> ErrorAlert::present(QPointer<ErrorAlert> self)
{
    while (self) {
        if (!self->m_store.lastError())
            co_return;
        QPointer<AlertBox> box = new AlertBox(self->m_window, QString(), QString(), {u"OK"_s});
        box->setObjectName(u"errorAlert"_s);
        // The message box's own text line does not scroll: the error goes into a scroll area
        // where its informative line would be.
        auto* area = new QScrollArea(box);
        area->setObjectName(u"errorText"_s);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->viewport()->setAutoFillBackground(false);
        auto* text = new QLabel;
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setContentsMargins(0, 7, 0, 7);
        area->setWidget(text);
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
            grid->addWidget(area, 1, 1, 1, 1);
        self->m_box = box;
        self->m_area = area;
        self->m_text = text;
        self->setText(*self->m_store.lastError());

        co_await box->answer();
        if (!self)
            co_return;
        self->m_box = nullptr;
        // Destroyed without an answer: the sheet it stood on closed. The error is still
        // unread, so it shows again over whatever is in front now.
        if (!box)
            continue;
        box->deleteLater();
        if (self->m_store.lastError())
            self->m_store.setLastError(std::nullopt);
        co_return;
    }
}
