#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace GitHub {

// An open pull request or issue of a repository, offered as the start of a new workspace.
// Lists tell items apart by `number`.
struct ListItem {
    int number = 0;
    QString title;
    // A pull request's "<head> · <author>", an issue's labels joined by ", ".
    QString detail;
    std::optional<QString> head; // pull requests only
    std::optional<QString> base; // pull requests only
    std::optional<QString> body; // issues only
    QString url;
    bool crossRepo = false; // a pull request from a fork

    bool operator==(const ListItem&) const = default;
};

size_t qHash(const ListItem& item, size_t seed = 0);

} // namespace GitHub
