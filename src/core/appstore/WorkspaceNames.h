#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Names of new workspaces: the star-name pool and the slug of a typed name.
namespace WorkspaceNames {

// The 34 star names a new workspace is named after, in their fixed order.
const QStringList& pool();

// Lower case; every character that is neither a letter nor a number (judged by its first
// scalar, any script) becomes "-"; runs of "-" collapse and none is left at either end.
// No length limit; the result may be empty.
QString slug(const QString& text);

// A pool name that is not taken, drawn at random; when all are, "<pool name>-<n>" for
// n = 2, 3, … with a fresh random pool name at every attempt.
QString next(const QSet<QString>& taken);

} // namespace WorkspaceNames
