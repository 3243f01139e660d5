/*
 * Saves pictures of the command palette over a dimmed backdrop, in dark and light, unfiltered and
 * filtered by "term". Each row applies the appearance first, then writes the state, opens the
 * store and the palette, and grabs the backdrop with the palette as its child. The checks cover
 * just that the window is exposed and the picture saved; nothing is compared with an earlier
 * image.
 */
#include "TestRegistry.h"

#include "Screenshots.h"
#include "StoreFixture.h"
#include "TestIsolation.h"

#include "features/palette/CommandPalette.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Theme.h"

#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The main window's dimmed backdrop, so the panel's edge and shadow show.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::canvas.resolve(this));
        // Black at an alpha of 90 out of 255, about 35 percent, laid over the canvas colour.
        p.fillRect(rect(), QColor(0, 0, 0, 90));
    }
};

} // namespace

class PaletteScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void palette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("query");
        QTest::newRow("dark") << true << QString();
        QTest::newRow("light") << false << QString();
        QTest::newRow("dark filtered") << true << u"term"_s;
        QTest::newRow("light filtered") << false << u"term"_s;
    }
    void palette()
    {
        QFETCH(bool, dark);
        QFETCH(QString, query);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        StoreFixture::reset();
        const Repo web = StoreFixture::repo(u"widgets-web"_s);
        Workspace login = StoreFixture::workspace(web, u"fix-login-redirect"_s, 300);
        Workspace docs = StoreFixture::workspace(web, u"terminal-docs"_s, 200);
        docs.agent = AgentKind::codex;
        StoreFixture::writeState({web}, {login, docs});
        AppStore store;
        store.select(docs.id);

        Backdrop backdrop;
        backdrop.resize(700, 620);
        // The backdrop is the parent, so it owns and deletes the palette, and its grab() includes
        // it.
        auto* palette = new CommandPalette(store, {}, &backdrop);
        palette->move(70, 40);
        palette->setQuery(query);
        // Moves the highlight from the first entry to the second. It must follow setQuery(),
        // because a changed query puts the highlight back on the first.
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
        QTest::qWait(100);
        // For example, the query "term" in dark gives palette-filtered-dark.png; the four rows get
        // four different names.
        const QString name = u"palette-"_s + (query.isEmpty() ? QString() : u"filtered-"_s) + (dark ? u"dark"_s : u"light"_s);
        QVERIFY(backdrop.grab().save(screenshotFolder() + u'/' + name + u".png"_s));
    }
};

QM_TEST(PaletteScreenshotTest)
#include "screenshot.moc"
