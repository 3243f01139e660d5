#pragma once

#include <QtGlobal>

// For requests that overlap when only the newest one's reply counts: each request takes
// next() and applies its reply only while isCurrent(), that is while no later request has
// started. Taking next() without a request drops every reply still on its way.
class ReplyTicket {
public:
    quint64 next() { return ++m_newest; }
    bool isCurrent(quint64 ticket) const { return ticket == m_newest; }

private:
    quint64 m_newest = 0;
};
