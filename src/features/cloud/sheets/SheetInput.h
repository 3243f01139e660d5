#pragma once

#include <QString>

#include <optional>

// How the cloud sheets read what is typed into their fields.
namespace SheetInput {

// An optional sign and ASCII digits, nothing else (no surrounding space), within qint64.
// QString::toLongLong alone would take surrounding spaces and other digit forms.
std::optional<qint64> wholeNumber(const QString& text);

} // namespace SheetInput
