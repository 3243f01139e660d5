#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The body of an OAuth token request. Keys are written as they are; in values only
// letters, marks and digits (Unicode L, M, N) stay, and every other character becomes
// "%XX" per UTF-8 byte, "-", ".", "_" and "~" included, which the standard URL encoder
// would keep.
namespace FormEncoding {

using Pairs = QList<QPair<QString, QString>>;

QByteArray encode(const Pairs& pairs);

// One value alone.
QByteArray encodeValue(const QString& value);

} // namespace FormEncoding
