#pragma once

#include "shared/models/ChatItem.h"
#include "shared/theme/Theme.h"

#include <QString>

#include <optional>

// What a tool card shows of one tool item: every value the card derives from the item,
// in one place so that the card only lays them out. It holds a copy of the item (its
// texts are shared, not duplicated); build it anew from the current item on every draw,
// since an item changes as its output and payload arrive.
// Tool names are matched exactly, letter case included.
class ToolCardModel {
public:
    // Edits smaller than this many characters (old plus new, over all the edits) open by themselves.
    static constexpr qsizetype kAutoExpandLimit = 2400;
    // The output box and the written file show at most this many characters, then "\n…".
    static constexpr qsizetype kOutputLimit = 8000;
    static constexpr qsizetype kWrittenLimit = 20000;

    enum class StatusMark {
        none,
        spinner,  // the result has not arrived yet, and something still runs to bring it
        noResult, // the call ended without a result: its turn is over
        failed,   // "xmark.circle.fill" in Theme::warning
    };

    // Additions and deletions of an edit, as the DiffStat shows them.
    struct LineCounts {
        int additions = 0;
        int deletions = 0;
        bool operator==(const LineCounts&) const = default;
    };

    // One row of the to-do list.
    struct TodoStyle {
        QString symbol;
        ThemeColor symbolColor;
        bool struckThrough = false; // with a Theme::subtle line, the text in Theme::subtle
        bool semibold = false;
        bool operator==(const TodoStyle&) const = default;
    };

    // Open or closed: the user's choice wins over autoExpand once made, so a card that
    // opened by itself stays closed after the user closes it.
    struct Disclosure {
        bool expanded = false;
        bool collapsedByUser = false;

        bool isOpen(bool autoExpand) const { return expanded || (autoExpand && !collapsedByUser); }
        void toggle(bool autoExpand);
    };

    // `resultAwaited`: whether something still runs that can deliver the call's result
    // (AppStore::awaitsResult); a call without output spins only then.
    explicit ToolCardModel(const ChatItem& item, bool resultAwaited = true);

    // The symbol and the past-tense verb of a tool name.
    static QString icon(const QString& toolName);
    static QString label(const QString& toolName);
    QString icon() const { return icon(m_item.text); }
    QString label() const { return label(m_item.text); }

    // Theme::warning for a failed tool, else Theme::accent: the icon tile's tint.
    ThemeColor tint() const;
    // The first line of the detail (empty without one), for the header; for a to-do
    // list, how many of its items are done ("2 of 4 done").
    QString summary() const;
    // A to-do list, or an edit of fewer than kAutoExpandLimit characters.
    bool autoExpand() const;
    // Only for an edit payload: the line counts of all its new and all its old texts.
    std::optional<LineCounts> diffStat() const;
    StatusMark statusMark() const;

    // The output box's text: absent when the card has no box (to-do lists and commands
    // show none, and neither does an absent or empty output), else the output cut to
    // kOutputLimit characters. Drawn in outputColor().
    std::optional<QString> outputBox() const;
    // Theme::warning for a failed tool, else Theme::subtle.
    ThemeColor outputColor() const;
    // Only for a write payload: its content cut to kWrittenLimit characters.
    std::optional<QString> writtenContent() const;

    static TodoStyle todoStyle(const QString& status);

    // 0 for an empty text, else one more than its line feeds (a trailing line feed
    // counts a final empty line).
    static int lineCount(QStringView text);
    // The text whole when it has at most `limit` characters, else its first `limit`
    // characters, a line feed and "…".
    static QString cut(const QString& text, qsizetype limit);

private:
    ChatItem m_item;
    bool m_resultAwaited;
};
