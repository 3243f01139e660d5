/*
 * Writes each theme colour twice on a character format: resolved for a widget as the brush Qt
 * paints with, and unresolved under a user property that Qt carries along without interpreting.
 * refresh reads the property back, resolves it for the widget it is given and merges a new brush
 * where the two differ. Text without these properties is left alone.
 */
#include "shared/theme/ThemedFormat.h"

#include <QList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace ThemedFormat {

namespace {

// The two keys must differ, or the background's theme colour would overwrite the foreground's on
// the same format.
constexpr int kForeground = QTextFormat::UserProperty + 0x100;
constexpr int kBackground = QTextFormat::UserProperty + 0x101;

} // namespace

void setForeground(QTextCharFormat& format, const ThemeColor& color, const QWidget* drawnIn)
{
    format.setProperty(kForeground, QVariant::fromValue(color));
    format.setForeground(color.resolve(drawnIn));
}

void setBackground(QTextCharFormat& format, const ThemeColor& color, const QWidget* drawnIn)
{
    format.setProperty(kBackground, QVariant::fromValue(color));
    format.setBackground(color.resolve(drawnIn));
}

bool refresh(QTextDocument* document, const QWidget* drawnIn)
{
    struct Change {
        int start, length;
        QTextCharFormat format;
    };
    // Collected first: merging formats while walking the fragments would split them under us.
    QList<Change> changes;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            // Holds just the brushes that changed, so the merge leaves the font and the stored
            // theme colours as they were.
            QTextCharFormat update;
            bool changed = false;
            if (format.hasProperty(kForeground)) {
                const QColor c = format.property(kForeground).value<ThemeColor>().resolve(drawnIn);
                if (format.foreground().color() != c) {
                    update.setForeground(c);
                    changed = true;
                }
            }
            if (format.hasProperty(kBackground)) {
                const QColor c = format.property(kBackground).value<ThemeColor>().resolve(drawnIn);
                if (format.background().color() != c) {
                    update.setBackground(c);
                    changed = true;
                }
            }
            if (changed)
                changes.append({f.position(), f.length(), update});
        }
    }
    for (const Change& change : changes) {
        QTextCursor c(document);
        c.setPosition(change.start);
        // A fragment at 10 with length 5 selects positions 10 to 15. Merging formats moves no
        // text, so the positions collected for later changes still hold.
        c.setPosition(change.start + change.length, QTextCursor::KeepAnchor);
        c.mergeCharFormat(change.format);
    }
    return !changes.isEmpty();
}

} // namespace ThemedFormat
