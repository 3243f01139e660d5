#include "shared/text/SnippetHtml.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace SnippetHtml {

namespace {

const QString kHeadBefore = u"<meta charset='utf-8'><style>html,body{margin:0;background:transparent;color:"_s;
const QString kHeadAfter = u";font:14px -apple-system,system-ui;overflow:hidden}</style>"_s;

const QString kKatexBefore = u"<link rel=\"stylesheet\" href=\"katex/katex.min.css\">\n"
                             "<script src=\"katex/katex.min.js\"></script>\n"
                             "<div id=\"m\" style=\"padding:6px 4px;overflow-x:auto\"></div>\n"
                             "<script>\ntry { katex.render("_s;
const QString kKatexBetween = u", document.getElementById('m'), {displayMode:true, throwOnError:false}); }\n"
                              "catch (e) { document.getElementById('m').textContent = "_s;
const QString kKatexAfter = u"; }\n</script>"_s;

const QString kMermaidBefore = u"<div class=\"mermaid\" style=\"display:flex;justify-content:center;padding:8px\">"_s;
const QString kMermaidBeforeTheme = u"</div>\n<script src=\"mermaid.min.js\"></script>\n<script>\n"
                                    "mermaid.initialize({startOnLoad:false, theme:'"_s;
const QString kMermaidAfterTheme =
    u"', themeVariables:{primaryColor:'#19C3E6', fontFamily:'-apple-system'}});\n"
    "mermaid.run().then(() => report()).catch(e => { document.body.textContent = "
    "'Diagram error: ' + e.message; report(); });\n</script>"_s;

// Marked as the library marks what it has drawn.
const QString kMermaidDrawnBefore =
    u"<div class=\"mermaid\" data-processed=\"true\" style=\"display:flex;justify-content:center;padding:8px\">"_s;

const QString kHtmlBefore = u"<div style='padding:8px'>"_s;
const QString kHtmlAfter = u"</div>"_s;

const QString kSizeReport =
    u"<script>\nconst report = () => "
    "window.webkit.messageHandlers.size.postMessage(document.documentElement.scrollHeight);\n"
    "new ResizeObserver(report).observe(document.body); window.addEventListener('load', report);\n"
    "</script>"_s;

} // namespace

namespace {

QString head(bool dark) { return kHeadBefore + (dark ? u"#e6ebf5"_s : u"#1a1f2b"_s) + kHeadAfter; }

} // namespace

QString build(const WebSnippetKind& kind, bool dark)
{
    QString page = head(dark);
    switch (kind.kind) {
    case WebSnippetKind::Case::katex: {
        const QString literal = jsString(kind.text);
        page += kKatexBefore + literal + kKatexBetween + literal + kKatexAfter;
        break;
    }
    case WebSnippetKind::Case::mermaid:
        page += kMermaidBefore + escapeMermaid(kind.text) + kMermaidBeforeTheme
            + (dark ? u"dark"_s : u"neutral"_s) + kMermaidAfterTheme;
        break;
    case WebSnippetKind::Case::html:
        page += kHtmlBefore + kind.text + kHtmlAfter;
        break;
    }
    return page + kSizeReport;
}

QString buildDrawn(const QString& markup, bool dark)
{
    return head(dark) + kMermaidDrawnBefore + markup + u"</div>\n"_s + kSizeReport;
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
