#pragma once

#include <QStringView>

#include <optional>

// Where bare addresses lie in inline Markdown text: web addresses that begin with "www.",
// addresses after "http://", "https://" or "ftp://", and mail addresses. They only read the
// text; whether an address may become a link there (not inside a link's text) is the
// parser's to say.
namespace Autolinks {

// The end of a "www." address that begins at `at`, or -1 when none does.
qsizetype webAddressEnd(QStringView text, qsizetype at);

// An address whose "://" begins at `colon`: its scheme begins at `start`.
struct SchemeAddress {
    qsizetype start;
    qsizetype end;
};
std::optional<SchemeAddress> schemeAddressAt(QStringView text, qsizetype colon);

// The first mail address at or after `from` ("mailto:" or "xmpp:" before it included).
struct MailAddress {
    qsizetype start;
    qsizetype end;
    bool needsMailto; // the address has no protocol of its own
};
std::optional<MailAddress> nextMailAddress(QStringView text, qsizetype from);

} // namespace Autolinks
