#include "shared/markdown/SyntaxFormats.h"

#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QTextCursor>
#include <QVarLengthArray>

#include <algorithm>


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
    // One format per role and weight, made at its first span: a block of code repeats a few
    // of them many times, and a format kept whole is also quicker for the document to find.
    struct Made {
        SyntaxSpan::Role role;
        bool semibold;
        QTextCharFormat format;
    };
    QVarLengthArray<Made, 8> made;
    // One edit: outside one, every insertion looks for the cursor's place in a layout that
    // is not made yet.
    cursor.beginEditBlock();
    qsizetype pos = 0;
    for (const SyntaxSpan& span : highlighted.spans) {
        if (span.start > pos)
            cursor.insertText(text.mid(pos, span.start - pos), base);
        auto it = std::find_if(made.begin(), made.end(),
                               [&](const Made& m) { return m.role == span.role && m.semibold == span.semibold; });
        if (it == made.end()) {
            QTextCharFormat f = base;
            ThemedFormat::setForeground(f, color(span.role), drawnIn);
            if (span.semibold)
                f.setFont(Fonts::mono(keywordPixels, QFont::DemiBold), QTextCharFormat::FontPropertiesAll);
            made.append({span.role, span.semibold, f});
            it = made.end() - 1;
        }
        cursor.insertText(text.mid(span.start, span.length), it->format);
        pos = span.start + span.length;
    }
    if (pos < text.size())
        cursor.insertText(text.mid(pos), base);
    cursor.endEditBlock();
}
