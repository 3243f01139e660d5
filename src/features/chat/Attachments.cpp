#include "features/chat/Attachments.h"

#include "core/failure/Failure.h"
#include "shared/components/FileIcon.h"
#include "shared/components/UiLog.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace fs = std::filesystem;

namespace Attachments {
namespace {

fs::path nativePath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// The folder's path with one "/" after it, so that a prefix test cannot match a sibling
// whose name only begins the same way (orion and orion-2).
QString withSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool contains(const QString& outer, const QString& inner)
{
    return withSlash(inner).startsWith(withSlash(outer));
}

// Whether copying `item` into `destination` would copy a folder into itself. The item is
// compared as written and, unless it is a link (copied as a link, never followed), as it
// resolves, so that a path through a link to an ancestor is caught as well.
bool holds(const QString& item, const QString& destination)
{
    if (contains(QDir::cleanPath(item), QDir::cleanPath(destination)))
        return true;
    const QFileInfo info(item);
    if (info.isSymLink())
        return false;
    const QString real = info.canonicalFilePath();
    const QString realDestination = QFileInfo(destination).canonicalFilePath();
    return !real.isEmpty() && !realDestination.isEmpty() && contains(real, realDestination);
}

QString referenceTo(const QString& fileName)
{
    return kFolder.toString() + u'/' + fileName;
}

} // namespace

QString folder(const Workspace& workspace)
{
    const QString path = withSlash(workspace.path) + kFolder.toString();
    if (!QDir().mkpath(path))
        qCWarning(lcUi) << "could not create the attachments folder" << path;
    return path;
}

QString uniqueURL(const QString& folder, const QString& name)
{
    const QString extension = FileIcon::pathExtension(name);
    const QString base = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    const QString dir = withSlash(folder);
    QString candidate = dir + name;
    for (int n = 2;; ++n) {
        std::error_code error;
        // Not followed: a dangling link still takes its name.
        const fs::file_type type = fs::symlink_status(nativePath(candidate), error).type();
        // Free, or unknowable (an unreadable folder), where the write that follows fails anyway.
        if (type == fs::file_type::not_found || type == fs::file_type::none)
            return candidate;
        candidate = dir + base + u'-' + QString::number(n);
        if (!extension.isEmpty())
            candidate += u'.' + extension;
    }
}

std::optional<QString> importFile(const QUrl& url, const Workspace& workspace)
{
    // A web address's path names no file of ours, even when one happens to exist there.
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    // Without a trailing "/", which would make a link to a folder count as that folder.
    const QString item = QDir::cleanPath(path);
    if (holds(item, workspace.path)) {
        qCWarning(lcUi) << "not attaching a folder that holds the worktree:" << path;
        return std::nullopt;
    }
    const QString root = workspace.path + u'/';
    if (path.startsWith(root))
        return path.mid(root.size());

    const QString name = QFileInfo(item).fileName();
    if (name.isEmpty())
        return std::nullopt;
    try {
        const QString attachments = folder(workspace);
        if (holds(item, attachments)) {
            qCWarning(lcUi) << "not attaching a folder that holds the attachments folder:" << path;
            return std::nullopt;
        }
        const QString target = uniqueURL(attachments, name);
        std::error_code error;
        fs::copy(nativePath(item), nativePath(target), fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 error);
        if (error) {
            qCWarning(lcUi) << "could not copy the attachment" << path << QString::fromStdString(error.message());
            // The name was free before the copy, so whatever is there now is the copy's remains.
            std::error_code ignored;
            fs::remove_all(nativePath(target), ignored);
            return std::nullopt;
        }
        return referenceTo(QFileInfo(target).fileName());
    } catch (...) {
        // The file system layer throws only when memory runs out; the drop goes on without it.
        Failure::log(std::current_exception(), lcUi(), u"could not copy the attachment "_s + path);
        return std::nullopt;
    }
}

std::optional<QString> saveImage(const QImage& image, const Workspace& workspace)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        qCWarning(lcUi) << "could not encode the pasted image as PNG";
        return std::nullopt;
    }
    const QString name = u"pasted-"_s + QString::number(QDateTime::currentSecsSinceEpoch()) + u".png"_s;
    const QString target = uniqueURL(folder(workspace), name);
    QFile file(target);
    // NewOnly: a file that appeared since the name was chosen is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(lcUi) << "could not create" << target << file.errorString();
        return std::nullopt;
    }
    if (file.write(png) != png.size() || !file.flush()) {
        qCWarning(lcUi) << "could not write" << target << file.errorString();
        file.remove();
        return std::nullopt;
    }
    return referenceTo(QFileInfo(target).fileName());
}

QString appendingReferences(const QString& draft, const QStringList& paths)
{
    if (paths.isEmpty())
        return draft;
    QStringList references;
    references.reserve(paths.size());
    for (const QString& path : paths)
        references.append(u'@' + path);
    const bool separated = draft.isEmpty() || draft.endsWith(u' ') || draft.endsWith(u'\n');
    return draft + (separated ? QString() : u" "_s) + references.join(u' ') + u' ';
}

} // namespace Attachments
