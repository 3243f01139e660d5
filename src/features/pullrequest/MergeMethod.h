#pragma once

#include <QList>
#include <QString>

// The merge methods the panel offers, kept in the setting "mergeMethod" that every panel
// shares. The stored word is handed on unchanged; gh reads it as "--<word>".
namespace MergeMethod {

QString settingKey();
// The stored method, "squash" when none is stored.
QString current();

// The offered values in the picker's order: "squash", "merge", "rebase".
QList<QString> values();
QString label(const QString& method);
// How the confirmation names it: anything but squash and merge reads as a rebase.
QString phrase(const QString& method);

} // namespace MergeMethod
