#pragma once

#include <QString>

// What a web snippet shows: a display formula (KaTeX), a diagram (Mermaid), or an HTML or
// SVG fragment inserted unchanged.
struct WebSnippetKind {
    enum class Case { katex, mermaid, html };

    Case kind = Case::html;
    QString text;

    static WebSnippetKind katex(QString latex) { return {Case::katex, std::move(latex)}; }
    static WebSnippetKind mermaid(QString source) { return {Case::mermaid, std::move(source)}; }
    static WebSnippetKind html(QString fragment) { return {Case::html, std::move(fragment)}; }

    bool operator==(const WebSnippetKind&) const = default;
};
