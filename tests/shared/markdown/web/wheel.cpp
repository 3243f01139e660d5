#include "TestRegistry.h"

#include "EventWait.h"

#include "shared/markdown/MarkdownView.h"
#include "shared/math/MathBlockView.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

void turnWheel(QWidget* target, QPoint angle)
{
    const QPointF local(5, 5);
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

} // namespace

class WheelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }

    // The web view inside a formula's snippet takes wheel turns itself; vertical ones
    // must move the transcript around it instead.
    void verticalWheelOverASnippetScrollsTheTranscript()
    {
        QString text;
        for (int k = 0; k < 20; ++k)
            text += u"Paragraph %1.\n\n"_s.arg(k);
        // \tag is beyond the native typesetter, so the formula goes to the web snippet.
        text += u"$$\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2} \\tag{1}$$\n\nEnd."_s;
        QScrollArea transcript;
        transcript.setWidgetResizable(true);
        auto* view = new MarkdownView(MarkdownParser::parse(text));
        transcript.setWidget(view);
        transcript.resize(500, 300);
        transcript.show();
        QVERIFY(QTest::qWaitForWindowExposed(&transcript));
        auto* block = qobject_cast<MathBlockView*>(view->blockView(20));
        QVERIFY(block && block->snippet());
        transcript.ensureWidgetVisible(block);
        QVERIFY(EventWait::until([&] { return block->snippet()->snippet()->view(); }));
        QWidget* web = block->snippet()->snippet()->view();
        // The engine's own input widget comes a little later.
        QVERIFY(EventWait::until([&] { return web->focusProxy(); }));
        QWidget* input = web->focusProxy();

        QScrollBar* bar = transcript.verticalScrollBar();
        const int before = bar->value();
        QVERIFY(before > 0);
        turnWheel(input, QPoint(0, 120));
        QVERIFY2(bar->value() < before, qPrintable(u"%1 -> %2"_s.arg(before).arg(bar->value())));

        // A sideways turn stays with the page.
        const int now = bar->value();
        turnWheel(input, QPoint(-120, 0));
        QCOMPARE(bar->value(), now);
    }
};

QM_TEST(WheelTest)
#include "wheel.moc"
