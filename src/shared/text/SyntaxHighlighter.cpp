/*
 * Maps a language name to a group and cuts the text. It then runs a fixed sequence of passes over
 * one Painter, which keeps a role and flags for each UTF-16 unit. The order of the passes is their
 * precedence: a match that earlier passes painted completely is left alone, so numbers and words
 * inside comments or strings keep the outer colour. At the end the per-unit roles are folded into
 * spans. The compiled patterns and the keyword set are built once and shared by all calls.
 */
#include "shared/text/SyntaxHighlighter.h"

#include "shared/text/Text.h"

#include <QRegularExpression>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Role = SyntaxSpan::Role;

// Chooses the line-comment marker and the extra passes. Json, Markup, Style and Other all use "//"
// and differ only in their extra passes.
enum class Group { Plain, Json, Hash, DoubleDash, Markup, Style, Other };

// Expects a name already in lower case. A name not in the table gives Other, while an empty one
// gives Plain and so no colours.
Group groupOf(const QString& lowerName)
{
    static const QHash<QString, Group> groups = [] {
        QHash<QString, Group> g;
        for (const char* n : {"", "text", "txt", "log", "output"})
            g.insert(QString::fromLatin1(n), Group::Plain);
        for (const char* n : {"json", "jsonc"})
            g.insert(QString::fromLatin1(n), Group::Json);
        for (const char* n : {"py", "python", "sh", "bash", "zsh", "shell", "rb", "ruby", "yaml", "yml", "toml",
                              "dockerfile", "r"})
            g.insert(QString::fromLatin1(n), Group::Hash);
        for (const char* n : {"sql", "lua", "hs"})
            g.insert(QString::fromLatin1(n), Group::DoubleDash);
        for (const char* n : {"html", "xml", "svg", "vue", "svelte"})
            g.insert(QString::fromLatin1(n), Group::Markup);
        for (const char* n : {"css", "scss", "less"})
            g.insert(QString::fromLatin1(n), Group::Style);
        return g;
    }();
    return groups.value(lowerName, Group::Other);
}

// The patterns compile once. Repetitions whose alternatives cannot overlap are written
// possessive: the matches are the same, and long strings no longer exhaust the matcher's
// stack on its backtracking path.
struct Patterns {
    QRegularExpression jsonKey, hashComment, dashComment, slashComment, tag, string, number, word, property;

    Patterns()
    {
        const auto o = QRegularExpression::UseUnicodePropertiesOption;
        // The lookahead leaves the colon out of the match, but blanks between the closing quote
        // and the colon are painted with the key.
        jsonKey = QRegularExpression(uR"re("(?:[^"\\]++|\\.)*+"\s*+(?=:))re"_s, o);
        hashComment = QRegularExpression(uR"re((?m)#.*$)re"_s, o);
        dashComment = QRegularExpression(uR"re((?m)--.*$)re"_s, o);
        slashComment = QRegularExpression(uR"re((?m)//.*$)re"_s, o);
        // Takes "<" or "</" and the name, not the attributes or the closing ">". A letter must
        // follow directly, so "a < b" has no tag.
        tag = QRegularExpression(uR"re(</?[A-Za-z][\w:-]*)re"_s, o);
        // Quoted strings stop at a line break, so a stray quote cannot colour the following lines;
        // backtick strings may span lines.
        string = QRegularExpression(
            uR"re("(?:[^"\\\n]++|\\.)*+"|'(?:[^'\\\n]++|\\.)*+'|`(?:[^`\\]++|\\.)*+`)re"_s, o);
        // The boundaries at both ends make "3.14" one match and leave "v2" and "10px" without any.
        number = QRegularExpression(uR"re(\b\d+(?:\.\d+)?\b)re"_s, o);
        word = QRegularExpression(uR"re(\b[A-Za-z_][A-Za-z0-9_]*\b)re"_s, o);
        // Tried only where a run starts: from inside it, the same run would be read to its
        // end again for every character.
        property = QRegularExpression(uR"re((?<![\w-])[\w-]++(?=\s*+:))re"_s, o);
        for (QRegularExpression* re :
             {&jsonKey, &hashComment, &dashComment, &slashComment, &tag, &string, &number, &word, &property})
            re->optimize();
    }
};

const Patterns& patterns()
{
    static const Patterns p;
    return p;
}

// Holds one entry per UTF-16 unit in each array, so match positions index them directly. It refers
// to the text without copying it, so the text must outlive the painter and stay unchanged.
class Painter {
public:
    explicit Painter(const QString& text)
        : text(text), painted(size_t(text.size()), false), roles(size_t(text.size()), -1),
          bold(size_t(text.size()), false)
    {
    }

    void pass(const QRegularExpression& re, Role role)
    {
        if (!re.isValid())
            return;
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype b = m.capturedStart(0), e = m.capturedEnd(0);
            paint(b, e, role);
        }
    }

    // Comments between fixed delimiters, the nearest close after each open. Found by
    // plain search: once no close follows, no later open can have one either.
    void delimitedPass(QStringView open, QStringView close, Role role)
    {
        qsizetype from = 0;
        for (;;) {
            const qsizetype b = QStringView(text).indexOf(open, from);
            if (b < 0)
                return;
            const qsizetype c = QStringView(text).indexOf(close, b + open.size());
            if (c < 0)
                return;
            const qsizetype e = c + close.size();
            paint(b, e, role);
            from = e;
        }
    }

    // Looks each word up in the one set used for every language. The lookup is case-sensitive:
    // "select" and "SELECT" match, "Select" does not.
    void keywordPass(const QRegularExpression& re)
    {
        if (!re.isValid())
            return;
        const QSet<QString>& words = SyntaxHighlighter::keywords();
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype b = m.capturedStart(0), e = m.capturedEnd(0);
            if (b >= e || allPainted(b, e) || !words.contains(m.captured(0)))
                continue;
            // The painted flags stay unset here, so the later property pass can still give these
            // positions its own role.
            for (qsizetype i = b; i < e; ++i) {
                roles[size_t(i)] = int(Role::Keyword);
                bold[size_t(i)] = true;
            }
        }
    }

    // Joins neighbouring units of equal role and weight, skipping those without a role. For "a"1,
    // quotes included, this gives a String span at 0 of length 3 and a Number span at 3 of length
    // 1.
    QList<SyntaxSpan> spans() const
    {
        QList<SyntaxSpan> out;
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            if (roles[size_t(i)] < 0) {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && roles[size_t(j)] == roles[size_t(i)] && bold[size_t(j)] == bold[size_t(i)])
                ++j;
            out.append(SyntaxSpan{i, j - i, Role(roles[size_t(i)]), bool(bold[size_t(i)])});
            i = j;
        }
        return out;
    }

private:
    const QString& text;
    std::vector<bool> painted;
    // -1 means no role; other values are SyntaxSpan::Role as int.
    std::vector<int> roles;
    std::vector<bool> bold;

    void paint(qsizetype b, qsizetype e, Role role)
    {
        // Only a fully painted range is refused; a partly painted one is repainted whole. With
        // "a//b" in quotes at a line's end, the comment pass takes the part from "//", then the
        // string pass turns the whole literal into String.
        if (b < e && allPainted(b, e))
            return;
        if (!onScalarBoundary(b) || !onScalarBoundary(e))
            return;
        for (qsizetype i = b; i < e; ++i) {
            roles[size_t(i)] = int(role);
            painted[size_t(i)] = true;
        }
    }

    bool allPainted(qsizetype b, qsizetype e) const
    {
        for (qsizetype i = b; i < e; ++i) {
            if (!painted[size_t(i)])
                return false;
        }
        return true;
    }

    // False only between the two halves of a surrogate pair, so that no span starts or ends inside
    // one character. Both ends of the text count as boundaries.
    bool onScalarBoundary(qsizetype p) const
    {
        return p <= 0 || p >= text.size() || !text[p].isLowSurrogate() || !text[p - 1].isHighSurrogate();
    }
};

} // namespace

const QSet<QString>& SyntaxHighlighter::keywords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {"const", "let", "var", "function", "return", "if", "else", "for", "while", "do", "switch", "case",
              "break", "continue", "new", "class", "extends", "import", "export", "from", "default", "async",
              "await", "try", "catch", "finally", "throw", "typeof", "instanceof", "in", "of", "interface", "type",
              "enum", "implements", "public", "private", "protected", "static", "readonly", "true", "false", "null",
              "undefined", "this", "super", "yield", "as", "func", "struct", "protocol", "extension", "guard",
              "self", "Self", "nil", "init", "deinit", "where", "some", "any", "fn", "impl", "pub", "mut", "use",
              "mod", "match", "loop", "trait", "crate", "package", "go", "defer", "chan", "def", "lambda", "pass",
              "None", "True", "False", "and", "or", "not", "is", "with", "elif", "except", "raise", "global",
              "then", "fi", "done", "esac", "echo", "select", "insert", "update", "delete", "create", "table",
              "alter", "drop", "SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "TABLE", "WHERE", "FROM", "JOIN",
              "INTO", "VALUES", "AND", "OR", "NOT"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

SyntaxHighlighter::Result SyntaxHighlighter::highlight(const QString& input, const QString& language)
{
    Result result;
    // Cutting first bounds the work of every pass, and the span positions refer to this cut text.
    result.text = Text::prefix(input, maxCharacters);
    const Group group = groupOf(language.toLower());
    if (group == Group::Plain)
        return result;

    const Patterns& p = patterns();
    Painter painter(result.text);
    // Keys come before strings, whose pattern matches them too but then finds them painted.
    if (group == Group::Json)
        painter.pass(p.jsonKey, Role::Key);
    painter.delimitedPass(u"/*", u"*/", Role::Comment);
    // Runs before the string and number passes, so quotes and digits inside a comment stay in the
    // comment's colour.
    painter.pass(group == Group::Hash ? p.hashComment
                 : group == Group::DoubleDash ? p.dashComment
                                              : p.slashComment,
                 Role::Comment);
    if (group == Group::Markup) {
        painter.delimitedPass(u"<!--", u"-->", Role::Comment);
        painter.pass(p.tag, Role::Tag);
    }
    painter.pass(p.string, Role::String);
    painter.pass(p.number, Role::Number);
    painter.keywordPass(p.word);
    // Comes last and repaints keywords that are part of a property name, such as "type" in
    // "content-type:".
    if (group == Group::Style)
        painter.pass(p.property, Role::Property);
    result.spans = painter.spans();
    return result;
}
