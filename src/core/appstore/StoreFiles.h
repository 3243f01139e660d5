#pragma once

#include "shared/models/ChatItem.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QFileDevice;
struct TranscriptLayout;

// The store's files in the support folder: state.json and one transcript file per chat.
// A missing file reads as nothing. A file whose bytes do not decode reads as nothing too,
// and is moved aside first, so that the next write cannot destroy what it holds. A file
// that cannot be opened or read stays where it is and reads as nothing, with the reason;
// the store then writes nothing over it. Writing replaces a file atomically, readable by
// the user alone; a failure is logged and the next change writes again. Transcripts are
// written through TranscriptWriter, off the GUI thread.
namespace StoreFiles {

struct State {
    QList<Repo> repos;
    QList<Workspace> workspaces;
};

// Replaces the file atomically, readable by the user alone; a failure is logged and leaves
// the file as it was. Safe on any thread: it touches nothing but the file.
bool writeAtomically(const QString& path, const QByteArray& bytes);
// The same for bytes written a piece at a time into `file` with writeAll; `fill` returns false
// to give up, with `reason` set when writing failed (left empty, the giving up is not logged).
bool writeAtomically(const QString& path, const std::function<bool(QFileDevice& file, QString& reason)>& fill);
// Writes every byte at the file's end, past any buffer of the device; `reason` says why it
// could not: the device gives no text for a write the system cut short.
bool writeAll(QFileDevice& file, QByteArrayView bytes, QString& reason);
// Deletes the file, if there is one; a failure is logged.
void removeFile(const QString& path);

QString statePath();
// "transcripts/<UUID>.json" in the support folder.
QString transcriptPath(const QUuid& chatId);
// "transcripts/<UUID>.turn": there from the start of the chat's turn to its end, so that
// a turn whose end the application never saw (it quit or died meanwhile) is known as such
// at the next start.
QString turnMarkPath(const QUuid& chatId);

// `readError`, when given, receives why an existing file could not be opened or read.
std::optional<State> readState(QString* readError = nullptr);
// Starts reading and decoding the state file on a thread of its own; the next readState()
// of the same file takes what it read, and alone moves an undecodable file aside. Only for a
// process that holds the data folder already, so that nothing writes the file meanwhile.
void preloadState();
void writeState(const QList<Repo>& repos, const QList<Workspace>& workspaces);

// `layout`, when given, receives where each item lies in the file read and the file's stamp,
// when the file is an array of items that can be found one by one.
QList<ChatItem> readTranscript(const QUuid& chatId, QString* readError = nullptr, TranscriptLayout* layout = nullptr);

} // namespace StoreFiles
