#pragma once

#include "shared/text/MarkdownBlock.h"
#include "shared/text/SyntaxHighlighter.h"

#include <QImage>
#include <QList>
#include <QString>

// What the file preview shows for one file of a worktree, decided by the file's extension
// (lower-cased; ".env" has none) and its bytes, with everything the view needs already
// read and parsed. Reading blocks: run it off the GUI thread.
//
// A file is never read whole past the caps: Markdown is rendered up to 1 MB, text shown
// up to 5 MB; a larger file gets the card. Only plain files are read at all: a FIFO, a
// device or a link to one gets the card without being opened for a read.
struct FileReading {
    enum class Rendering {
        markdown, // blocks
        web, // the web view, served from the file's folder
        pdf, // pages drawn by the PDF helper
        source, // text (UTF-8) coloured as `language`
        image, // an image decoded here (formats the web view cannot show)
        latin1Text, // text that is not UTF-8 but has no NUL byte, read as Latin-1
        card, // the file's name, size and type, and Open
    };

    static constexpr qint64 markdownCap = 1 << 20;
    static constexpr qint64 textCap = 5 << 20;

    Rendering rendering = Rendering::card;
    QList<MarkdownBlock> blocks;
    QString text;
    QString language;
    SyntaxHighlighter::Result highlighted;
    QImage image;
    // In bytes; -1 when the file cannot be found.
    qint64 size = -1;

    static const QStringList& markdownExtensions();
    static const QStringList& webExtensions();
    // The lower-cased extension that decides; empty when there is none.
    static QString extension(const QString& path);

    static FileReading read(const QString& path);
};
