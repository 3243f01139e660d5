#include "shared/text/SnippetHtml.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace SnippetHtml {

namespace {

const QString kHeadBefore = u"<meta charset='utf-8'><style>html,body{margin:0;background:transparent;color:"_s;
const QString kHeadFont = u";font:14px "_s;
const QString kHeadAfter = u";overflow:hidden}</style>"_s;

const QString kKatexBefore = u"<link rel=\"stylesheet\" href=\"katex/katex.min.css\">\n"
                             "<script src=\"katex/katex.min.js\"></script>\n"
                             "<div id=\"m\" style=\"padding:6px 4px;overflow-x:auto\"></div>\n"
                             "<script>\ntry { katex.render("_s;
const QString kKatexBetween = u", document.getElementById('m'), {displayMode:true, throwOnError:false}); }\n"
                              "catch (e) { document.getElementById('m').textContent = "_s;
const QString kKatexAfter = u"; }\n</script>"_s;

// The diagram's frame, in a page built with it and in one drawn over in place alike.
const QString kDiagramStyle = u"display:flex;justify-content:center;padding:8px"_s;

const QString kMermaidBefore = u"<div class=\"mermaid\" style=\""_s + kDiagramStyle + u"\">"_s;
const QString kMermaidBeforeTheme = u"</div>\n<script src=\"mermaid.min.js\"></script>\n<script>\n"
                                    "mermaid.initialize("_s;
const QString kMermaidAfterTheme =
    u");\n"
    "mermaid.run().then(() => report()).catch(e => { document.body.textContent = "
    "'Diagram error: ' + e.message; report(); });\n</script>"_s;

// A diagram page whose source comes later, by drawSource(markup), the library already run.
const QString kMermaidSpareAfterTheme =
    u");\n"
    "window.drawSource = markup => {\n"
    "document.querySelector('.mermaid').innerHTML = markup;\n"
    "mermaid.run().then(() => report()).catch(e => { document.body.textContent = "
    "'Diagram error: ' + e.message; report(); });\n};\n</script>"_s;

// Defines drawOver(markup, tag, drawn) in a Mermaid page that ran the library, once: the
// drawing shown stays until its successor is ready, drawn out of sight beside it (laid out,
// so that the library can measure, but adding nothing to the page's height), so that the
// snippet neither blanks nor shrinks in between. One drawing at a time, in the order asked,
// and one that fails unexpectedly stops none after it; `tag` names the drawing shown in the
// page's drawing reports.
const QString kDrawOver =
    u"(() => {\n"
    "if (window.drawOver) return;\n"
    "let queue = Promise.resolve();\n"
    "const style = '"_s + kDiagramStyle + u"';\n"
    "const swap = (next, tag) => { next.setAttribute('style', style); document.body.replaceChildren(next); "
    "window.drawnTag = tag; };\n"
    "window.drawOver = (markup, tag, drawn) => queue = queue.then(() => {\n"
    "const next = document.createElement('div');\n"
    "next.className = 'mermaid';\n"
    "next.setAttribute('style', style + ';position:absolute;left:0;right:0;top:0;height:0;overflow:hidden;"
    "visibility:hidden');\n"
    "if (drawn) next.setAttribute('data-processed', 'true');\n"
    "next.innerHTML = markup;\n"
    "document.body.append(next);\n"
    "return (drawn ? Promise.resolve() : mermaid.run({nodes: [next]})).then(() => swap(next, tag))"
    ".catch(e => { document.body.textContent = 'Diagram error: ' + e.message; }).then(() => report());\n"
    "}).catch(e => console.error(e));\n"
    "})();\n"_s;

// Marked as the library marks what it has drawn.
const QString kMermaidDrawnBefore = u"<div class=\"mermaid\" data-processed=\"true\" style=\""_s + kDiagramStyle + u"\">"_s;

const QString kHtmlBefore = u"<div style='padding:8px'>"_s;
const QString kHtmlAfter = u"</div>"_s;

const QString kSizeReport =
    u"<script>\nconst report = () => "
    "window.webkit.messageHandlers.size.postMessage(document.documentElement.scrollHeight);\n"
    "new ResizeObserver(report).observe(document.body); window.addEventListener('load', report);\n"
    "</script>"_s;

} // namespace

namespace {

// The family first, then the desktop's interface font: never the engine's serif default.
QString fontStack(const Look& look)
{
    QString stack;
    if (!look.fontFamily.isEmpty())
        stack = jsString(look.fontFamily) + u',';
    return stack + u"system-ui,sans-serif"_s;
}

QString head(bool dark, const Look& look)
{
    const QString text = !look.text.isEmpty() ? look.text : dark ? u"#e6ebf5"_s : u"#1a1f2b"_s;
    return kHeadBefore + text + kHeadFont + fontStack(look) + kHeadAfter;
}

// Mermaid's own themes draw in its serif default with grey label boxes; its base theme takes
// the application's font and colours instead, and derives the rest from them.
QString mermaidOptions(bool dark, const Look& look)
{
    QJsonObject variables{{u"darkMode"_s, dark}, {u"fontFamily"_s, fontStack(look)}, {u"fontSize"_s, u"14px"_s}};
    const auto set = [&](std::initializer_list<const char*> names, const QString& value) {
        if (value.isEmpty())
            return;
        for (const char* name : names)
            variables.insert(QLatin1StringView(name), value);
    };
    set({"background", "edgeLabelBackground", "tertiaryColor"}, look.backdrop);
    set({"primaryColor", "mainBkg", "secondaryColor", "noteBkgColor", "actorBkg", "labelBoxBkgColor"}, look.fill);
    set({"primaryTextColor", "secondaryTextColor", "tertiaryTextColor", "textColor", "titleColor", "noteTextColor",
         "actorTextColor", "labelTextColor", "signalTextColor"},
        look.text);
    set({"primaryBorderColor", "nodeBorder", "noteBorderColor", "actorBorder", "labelBoxBorderColor"}, look.accent);
    set({"lineColor", "signalColor", "actorLineColor"}, look.subtle);
    set({"clusterBkg"}, look.backdrop);
    set({"clusterBorder", "secondaryBorderColor", "tertiaryBorderColor"}, look.border);
    const QJsonObject options{{u"startOnLoad"_s, false}, {u"theme"_s, u"base"_s}, {u"themeVariables"_s, variables}};
    QString json = QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact));
    // As in jsString: no "</script>" can come out of a value.
    return json.replace(u'/', u"\\/"_s);
}

} // namespace

QString build(const WebSnippetKind& kind, bool dark, const Look& look)
{
    QString page = head(dark, look);
    switch (kind.kind) {
    case WebSnippetKind::Case::katex: {
        const QString literal = jsString(kind.text);
        page += kKatexBefore + literal + kKatexBetween + literal + kKatexAfter;
        break;
    }
    case WebSnippetKind::Case::mermaid:
        page += kMermaidBefore + escapeMermaid(kind.text) + kMermaidBeforeTheme + mermaidOptions(dark, look)
            + kMermaidAfterTheme;
        break;
    case WebSnippetKind::Case::html:
        page += kHtmlBefore + kind.text + kHtmlAfter;
        break;
    }
    return page + kSizeReport;
}

QString buildSpare(bool dark, const Look& look)
{
    return head(dark, look) + kMermaidBefore + kMermaidBeforeTheme + mermaidOptions(dark, look)
        + kMermaidSpareAfterTheme + kSizeReport;
}

QString drawScript(const QString& source) { return u"drawSource("_s + jsString(escapeMermaid(source)) + u')'; }

QString drawOverScript(const QString& source, const QString& tag)
{
    return kDrawOver + u"drawOver("_s + jsString(escapeMermaid(source)) + u", "_s + jsString(tag) + u", false)"_s;
}

QString showOverScript(const QString& markup, const QString& tag)
{
    return kDrawOver + u"drawOver("_s + jsString(markup) + u", "_s + jsString(tag) + u", true)"_s;
}

QString buildDrawn(const QString& markup, bool dark, const Look& look)
{
    return head(dark, look) + kMermaidDrawnBefore + markup + u"</div>\n"_s + kSizeReport;
}

QString jsString(const QString& text)
{
    QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    if (json.size() < 2)
        return u"\"\""_s;
    // Qt's writer leaves "/" alone; outside strings the array holds none, so every "/"
    // here is inside the one string and "\/" is a valid escape for it.
    json.replace("/", "\\/");
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString escapeMermaid(QString source)
{
    return source.replace(u'&', u"&amp;"_s)
        .replace(u'<', u"&lt;"_s)
        .replace(u'>', u"&gt;"_s);
}

} // namespace SnippetHtml
