#pragma once

#include "shared/text/WebSnippetKind.h"

#include <QString>

// Builds the page text of a web snippet: a head with the text colour, the body of the
// kind, and the script that reports the document's height under the message name "size".
namespace SnippetHtml {

// The application's look in one appearance, as CSS values: its interface font, and the
// colours that diagrams draw with (empty ones are left to the library).
struct Look {
    QString fontFamily;
    QString text;
    QString subtle;
    // What the page lies on, behind the drawing.
    QString backdrop;
    QString fill;
    QString border;
    QString accent;
};

QString build(const WebSnippetKind& kind, bool dark, const Look& look = {});

// A Mermaid page of this look without its source, loaded ahead: drawScript(source) run in
// it shows what build() shows for that source.
QString buildSpare(bool dark, const Look& look = {});
QString drawScript(const QString& source);

// Run in a Mermaid page that ran the library (built or loaded ahead) once it has drawn: draws
// `source` in place of its diagram, or shows the `markup` of one drawn before, the old
// drawing staying until the new one is ready; the page's drawing reports then name `tag`.
QString drawOverScript(const QString& source, const QString& tag);
QString showOverScript(const QString& markup, const QString& tag);

// A Mermaid page whose diagram is already drawn: the same head, frame and height report,
// with the drawing's markup in place of the source and the library.
QString buildDrawn(const QString& markup, bool dark, const Look& look = {});

// The text as a JavaScript string literal, quotes included, with "/" written as "\/" so
// that "</script>" inside it cannot end the script element.
QString jsString(const QString& text);

// Mermaid reads its source from the element's text: "&", "<" and ">" become entities.
QString escapeMermaid(QString source);

} // namespace SnippetHtml
