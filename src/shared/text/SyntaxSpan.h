#pragma once

#include <QtGlobal>

// A painted range of highlighted code: UTF-16 positions, a theme role and whether the
// keyword font (semibold) applies.
struct SyntaxSpan {
    enum class Role {
        Comment,  // subtle
        Key,      // accentAlt: JSON keys
        Tag,      // accent: markup tags
        String,   // added
        Number,   // warning
        Keyword,  // accent
        Property, // accentAlt: style-sheet properties
    };

    qsizetype start = 0;
    qsizetype length = 0;
    Role role = Role::Comment;
    bool semibold = false;

    bool operator==(const SyntaxSpan&) const = default;
};
