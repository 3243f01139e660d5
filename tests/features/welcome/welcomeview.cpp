/*
 * Checks the welcome view's layout and its two buttons, using stores that run no probes. The
 * layout tests show the view at a fixed size, wait until it is exposed, then measure widgets found
 * by type or object name. The default agent lives in the shared user defaults rather than in the
 * store, so it is removed after each test function to keep one row from leaking into the next.
 */
#include "TestRegistry.h"

#include "core/appstore/AppStore.h"
#include "features/agents/AgentCard.h"
#include "features/welcome/WelcomeView.h"
#include "platform/UserDefaults.h"
#include "shared/theme/AppearanceMode.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A store starts no probe by itself: the cards stay at "Checking…", which is all the
// layout needs.
std::unique_ptr<AppStore> quietStore()
{
    return std::make_unique<AppStore>();
}

} // namespace

class WelcomeViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }
    // Runs after each data row, failed ones included, so it also covers the row that set nothing.
    void cleanup() { UserDefaults::standard().remove(u"defaultAgent"_s); }

    void bothCardsClaudeFirst_data()
    {
        QTest::addColumn<QString>("defaultAgent");
        QTest::newRow("no default") << QString();
        QTest::newRow("codex by default") << u"codex"_s;
    }
    void bothCardsClaudeFirst()
    {
        QFETCH(QString, defaultAgent);
        // Set before the store and view exist, so both are built with the default in place.
        if (!defaultAgent.isEmpty())
            UserDefaults::standard().setValue(u"defaultAgent"_s, defaultAgent);
        const auto store = quietStore();
        WelcomeView view(*store, {}, {});
        view.resize(900, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<AgentCard*> cards = view.findChildren<AgentCard*>();
        QCOMPARE(cards.size(), 2);
        // The order findChildren returns says nothing about the place on screen, so the cards are
        // sorted by their y.
        AgentCard* top = cards[0]->y() < cards[1]->y() ? cards[0] : cards[1];
        AgentCard* bottom = top == cards[0] ? cards[1] : cards[0];
        QCOMPARE(top->agent(), AgentKind::claude);
        QCOMPARE(bottom->agent(), AgentKind::codex);
    }

    void buttonsCallTheirActions()
    {
        const auto store = quietStore();
        int added = 0;
        int cloned = 0;
        // The callbacks hold references to the counters, which are declared before the view and so
        // outlive it.
        WelcomeView view(*store, [&] { ++added; }, [&] { ++cloned; });
        view.show();
        view.findChild<QPushButton*>(u"openRepository"_s)->click();
        // Comparing the pair also catches a button that calls the other one's action.
        QCOMPARE(std::pair(added, cloned), std::pair(1, 0));
        view.findChild<QPushButton*>(u"cloneRepository"_s)->click();
        view.findChild<QPushButton*>(u"cloneRepository"_s)->click();
        QCOMPARE(std::pair(added, cloned), std::pair(1, 2));
    }

    // Wide, the texts and cards keep their widths, centred; narrower than the cards plus
    // the padding, the cards narrow and the texts wrap, still centred.
    void narrowsAndWraps_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cardsWidth");
        QTest::addColumn<int>("introWidth");
        QTest::newRow("wide") << 1000 << WelcomeView::kCardsWidth << WelcomeView::kTextWidth;
        // 500 less the 80 taken off below leaves 420, for the cards and the introduction alike.
        QTest::newRow("500") << 500 << 420 << 420;
    }
    void narrowsAndWraps()
    {
        QFETCH(int, width);
        QFETCH(int, cardsWidth);
        QFETCH(int, introWidth);
        const auto store = quietStore();
        WelcomeView view(*store, {}, {});
        view.resize(width, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QWidget* content = view.widget();
        // It all fits in that height: nothing to scroll.
        QCOMPARE(view.verticalScrollBar()->maximum(), 0);
        // Retried because the content may get its final width a little after the window is
        // exposed; the measurements below depend on it.
        QTRY_COMPARE(content->width(), view.viewport()->width());
        const int inner = content->width() - 80;
        auto* cards = view.findChild<QWidget*>(u"agentCards"_s);
        auto* intro = view.findChild<QLabel*>(u"intro"_s);
        QCOMPARE(cards->width(), std::min(cardsWidth, inner));
        QCOMPARE(intro->width(), std::min(introWidth, inner));
        // Halving whole pixel widths can put a centre off by one, so one pixel of difference is
        // accepted.
        for (QWidget* w : {static_cast<QWidget*>(cards), static_cast<QWidget*>(intro)})
            QVERIFY(qAbs(w->mapTo(content, w->rect().center()).x() - content->width() / 2) <= 1);
        for (AgentCard* card : view.findChildren<AgentCard*>())
            QCOMPARE(card->width(), cards->width());

        // Narrower, the introduction wraps into as many lines as it needs, all shown.
        QCOMPARE(intro->height(), intro->heightForWidth(intro->width()));
        // Text in a narrower label needs at least as many lines as at its full width, so it can't
        // be shorter.
        QVERIFY(intro->height() >= intro->heightForWidth(WelcomeView::kTextWidth));
        QCOMPARE(content->width(), view.viewport()->width()); // nothing scrolls sideways
    }
};

QM_TEST(WelcomeViewTest)
#include "welcomeview.moc"
