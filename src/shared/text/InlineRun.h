#pragma once

#include <QString>

#include <optional>

// One run of inline Markdown text with its styles; adjacent runs differ in style.
struct InlineRun {
    QString text;
    bool emphasis = false;
    bool strong = false;
    bool strikethrough = false;
    bool code = false;
    std::optional<QString> link; // the target when the run is part of a link (possibly empty)

    bool sameStyle(const InlineRun& o) const
    {
        return emphasis == o.emphasis && strong == o.strong && strikethrough == o.strikethrough && code == o.code
            && link == o.link;
    }
    bool operator==(const InlineRun&) const = default;
};

// Its members move as plain memory, so that a growing list of runs need not move each.
Q_DECLARE_TYPEINFO(InlineRun, Q_RELOCATABLE_TYPE);
