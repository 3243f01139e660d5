#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// One block of a Markdown text. Inline syntax stays inside the texts; the views style it.
struct MarkdownBlock {
    struct ListItem {
        QString text;
        int indent = 0;
        std::optional<bool> checked; // absent for a plain item, false "[ ] ", true "[x] "
        // The item's own number when its marker was one; absent for a bullet. A nested run
        // of items takes its kind and first number from its first item.
        std::optional<int> number;
        bool operator==(const ListItem&) const = default;
    };

    struct Heading {
        int level = 1;
        QString text;
        bool operator==(const Heading&) const = default;
    };
    struct Paragraph {
        QString text;
        bool operator==(const Paragraph&) const = default;
    };
    struct List {
        QList<ListItem> items;
        bool ordered = false;
        int start = 1;
        bool operator==(const List&) const = default;
    };
    struct Code {
        QString language; // the fence's info string as written
        QString code;
        bool operator==(const Code&) const = default;
    };
    struct Math {
        QString latex;
        bool operator==(const Math&) const = default;
    };
    struct Quote {
        QString text;
        bool operator==(const Quote&) const = default;
    };
    struct Table {
        QStringList header;
        QList<QStringList> rows;
        bool operator==(const Table&) const = default;
    };
    struct Rule {
        bool operator==(const Rule&) const = default;
    };

    using Value = std::variant<Heading, Paragraph, List, Code, Math, Quote, Table, Rule>;
    Value value;

    template<typename T>
    const T* as() const { return std::get_if<T>(&value); }
    template<typename T>
    bool is() const { return std::holds_alternative<T>(value); }

    bool operator==(const MarkdownBlock&) const = default;

    // A readable one-line form, for test failures and debugging.
    QString debugString() const;
};

// Its values hold only Qt's implicitly shared containers and plain values, which move as
// plain memory: a growing list of blocks need not move each one.
Q_DECLARE_TYPEINFO(MarkdownBlock, Q_RELOCATABLE_TYPE);

size_t qHash(const MarkdownBlock::ListItem& item, size_t seed = 0);
size_t qHash(const MarkdownBlock& block, size_t seed = 0);
