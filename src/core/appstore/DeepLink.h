#pragma once

#include <QHash>
#include <QString>

#include <optional>

// A link read from its raw text. QUrl folds the scheme and host to lower case and QUrlQuery
// cannot tell "x" from "x=", while links compare both exactly and drop a parameter without
// "=": so the text is split here by hand.
struct DeepLink {
    // The application's own scheme.
    static const QString appScheme;

    QString scheme;
    // The authority's host, percent-decoded; none when the link has no "//" authority.
    std::optional<QString> host;
    // The query parameters that have a value: names and values percent-decoded, "+" kept as
    // it is, the first occurrence of a name winning.
    QHash<QString, QString> parameters;

    std::optional<QString> parameter(const QString& name) const;

    // The text before the first ":" when it is a valid scheme; none otherwise.
    static std::optional<QString> schemeOf(const QString& text);

    // None when the text has no scheme or cannot be split into a URL's parts: a control
    // character, a "%" not followed by two hex digits, a port that is not a number, or a
    // host that does not decode to UTF-8 (a parameter that does not is dropped). Spaces and
    // other characters that a URL should have escaped are taken as they stand.
    static std::optional<DeepLink> parse(const QString& text);
};
