#pragma once

#include "EventWait.h"

#include "shared/theme/Appearance.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

// A real top-level window on the test display holding one sized snippet, and the means to
// wait for its page and to ask the page questions.
struct SnippetHarness {
    std::unique_ptr<QWidget> window;
    SizedWebSnippet* sized = nullptr;
    QList<double> reports;

    explicit SnippetHarness(WebSnippetKind kind, double initialHeight = 24, bool dark = false)
        : window(std::make_unique<QWidget>())
    {
        Appearance::force(window.get(), dark ? ColorScheme::dark : ColorScheme::light);
        auto* layout = new QVBoxLayout(window.get());
        sized = new SizedWebSnippet(std::move(kind), initialHeight, window.get());
        layout->addWidget(sized);
        layout->addStretch();
        QObject::connect(snippet(), &WebSnippet::heightReported, [this](double h) { reports << h; });
        window->resize(480, 2200);
        window->show();
    }

    WebSnippet* snippet() const { return sized->snippet(); }
    QWebEngineView* view() const { return qobject_cast<QWebEngineView*>(snippet()->view()); }
    QWebEnginePage* page() const { return view() ? view()->page() : nullptr; }

    // Waits until the page has loaded and reported a height at least once.
    bool waitReady(int timeoutMs = EventWait::defaultTimeoutMs)
    {
        return EventWait::until(snippet(), &WebSnippet::heightReported, [this] { return !reports.isEmpty(); },
                                timeoutMs);
    }

    bool waitReport(const std::function<bool(double)>& match, int timeoutMs = EventWait::defaultTimeoutMs)
    {
        return EventWait::until(
            snippet(), &WebSnippet::heightReported,
            [&] { return std::any_of(reports.cbegin(), reports.cend(), match); }, timeoutMs);
    }

    QVariant js(const QString& code, int timeoutMs = EventWait::defaultTimeoutMs) const { return evalJs(page(), code, timeoutMs); }

    // The callback may outlive this call (on a time-out): it writes through a shared state.
    static QVariant evalJs(QWebEnginePage* page, const QString& code, int timeoutMs = EventWait::defaultTimeoutMs)
    {
        struct Result {
            QVariant value;
            bool done = false;
        };
        auto result = std::make_shared<Result>();
        page->runJavaScript(code, [result](const QVariant& value) {
            result->value = value;
            result->done = true;
        });
        (void)EventWait::until([&] { return result->done; }, timeoutMs);
        return result->value;
    }

    // A real mouse click at the centre of the element that the selector finds.
    bool clickElement(const QString& selector) const
    {
        using namespace Qt::StringLiterals;
        const QString code = u"(() => { const r = document.querySelector(%1).getBoundingClientRect();"
                             " return [r.left + r.width / 2, r.top + r.height / 2]; })()"_s;
        const QVariantList rect = js(code.arg(WebSnippet::jsString(selector))).toList();
        if (rect.size() != 2)
            return false;
        QWidget* target = view()->focusProxy();
        if (!target)
            return false;
        const QPoint at(qRound(rect[0].toDouble()), qRound(rect[1].toDouble()));
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        return true;
    }
};
