/*
 * Builds the page text for a formula, a diagram or an HTML fragment by joining fixed pieces around
 * the snippet's own text. The text is escaped for the place it lands in: as a script string for a
 * formula, as element text for a diagram, and not at all for HTML, which goes in as markup. Each
 * page ends with the script that posts its height.
 */
#include "shared/websnippet/WebSnippetPage.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace WebSnippetPage {

namespace {

const QLatin1String kHeadBefore(
    "<meta charset='utf-8'><style>html,body{margin:0;background:transparent;color:");
const QLatin1String kHeadAfter(";font:14px -apple-system,system-ui;overflow:hidden}</style>");

// The library addresses are relative, so the page needs a base address that leads to the
// libraries.
const QLatin1String kKatexBefore(
    "<link rel=\"stylesheet\" href=\"katex/katex.min.css\">\n"
    "<script src=\"katex/katex.min.js\"></script>\n"
    "<div id=\"m\" style=\"padding:6px 4px;overflow-x:auto\"></div>\n"
    "<script>\ntry { katex.render(");
// KaTeX draws parse errors itself with throwOnError off; the catch shows the source as plain text
// when something else throws, such as the library being absent.
const QLatin1String kKatexBetween(
    ", document.getElementById('m'), {displayMode:true, throwOnError:false}); }\n"
    "catch (e) { document.getElementById('m').textContent = ");
const QLatin1String kKatexAfter("; }\n</script>");

const QLatin1String kMermaidBefore(
    "<div class=\"mermaid\" style=\"display:flex;justify-content:center;padding:8px\">");
const QLatin1String kMermaidBeforeTheme(
    "</div>\n<script src=\"mermaid.min.js\"></script>\n<script>\n"
    "mermaid.initialize({startOnLoad:false, theme:'");
// The height is posted after success and failure alike; report comes from kSizeReport, so both
// pieces must be in the page.
const QLatin1String kMermaidAfterTheme(
    "', themeVariables:{primaryColor:'#19C3E6', fontFamily:'-apple-system'}});\n"
    "mermaid.run().then(() => report()).catch(e => { document.body.textContent = "
    "'Diagram error: ' + e.message; report(); });\n</script>");

const QLatin1String kHtmlBefore("<div style='padding:8px'>");
const QLatin1String kHtmlAfter("</div>");

const QLatin1String kSizeReport(
    "<script>\nconst report = () => "
    "window.webkit.messageHandlers.size.postMessage(document.documentElement.scrollHeight);\n"
    "new ResizeObserver(report).observe(document.body); window.addEventListener('load', report);\n"
    "</script>");

} // namespace

QString build(const WebSnippetKind& kind, bool dark)
{
    QString page = kHeadBefore + (dark ? QLatin1String("#e6ebf5") : QLatin1String("#1a1f2b")) + kHeadAfter;
    switch (kind.kind) {
    case WebSnippetKind::Case::katex: {
        const QString literal = jsString(kind.text);
        page += kKatexBefore + literal + kKatexBetween + literal + kKatexAfter;
        break;
    }
    case WebSnippetKind::Case::mermaid:
        page += kMermaidBefore + escapeMermaid(kind.text) + kMermaidBeforeTheme
            + (dark ? QLatin1String("dark") : QLatin1String("neutral")) + kMermaidAfterTheme;
        break;
    case WebSnippetKind::Case::html:
        page += kHtmlBefore + kind.text + kHtmlAfter;
        break;
    }
    // Comes last because its script observes the body, which must exist by then.
    return page + kSizeReport;
}

// Wrapping the text in an array lets the JSON writer do the quoting; the brackets are then cut
// off. For a/b the array has 7 bytes, 8 once the slash is escaped, and the middle 6 are the quoted
// literal. The escaped slash keeps a closing script tag in the text from ending the script
// element.
QString jsString(const QString& text)
{
    QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    if (json.size() < 2)
        return QStringLiteral("\"\"");
    // Qt's writer leaves "/" alone; outside strings the array holds none, so every "/"
    // here is inside the one string and "\/" is a valid escape for it.
    json.replace("/", "\\/");
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// The ampersand goes first: done later, it would escape the ampersands of the entities made for
// the angle brackets.
QString escapeMermaid(QString source)
{
    return source.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

} // namespace WebSnippetPage
