#include "shared/markdown/SyntaxFormats.h"

#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QTextCursor>


ThemeColor SyntaxFormats::color(SyntaxSpan::Role role)
{
    switch (role) {
    case SyntaxSpan::Role::Comment: return Theme::subtle;
    case SyntaxSpan::Role::Key: return Theme::accentAlt;
    case SyntaxSpan::Role::Tag: return Theme::accent;
    case SyntaxSpan::Role::String: return Theme::added;
    case SyntaxSpan::Role::Number: return Theme::warning;
    case SyntaxSpan::Role::Keyword: return Theme::accent;
    case SyntaxSpan::Role::Property: return Theme::accentAlt;
    }
    return {};
}

void SyntaxFormats::insert(QTextCursor& cursor, const SyntaxHighlighter::Result& highlighted,
                           const QTextCharFormat& base, const QWidget* drawnIn)
{
    const QString& text = highlighted.text;
    qsizetype pos = 0;
    for (const SyntaxSpan& span : highlighted.spans) {
        if (span.start > pos)
            cursor.insertText(text.mid(pos, span.start - pos), base);
        QTextCharFormat f = base;
        ThemedFormat::setForeground(f, color(span.role), drawnIn);
        if (span.semibold)
            f.setFont(Fonts::mono(keywordPixels, QFont::DemiBold), QTextCharFormat::FontPropertiesAll);
        cursor.insertText(text.mid(span.start, span.length), f);
        pos = span.start + span.length;
    }
    if (pos < text.size())
        cursor.insertText(text.mid(pos), base);
}
