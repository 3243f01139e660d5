/*
 * Shows the whole inspector over a repository with edited, removed and new files and grabs it as
 * an image, once for each appearance and layout. A pass sets the appearance and the split setting
 * first, then builds a new inspector, waits for its data and only then selects a file and grabs.
 * Appearance, setting and stored comments outlive the inspector, so each pass sets or clears what
 * the next one would otherwise inherit.
 */
#include "TestRegistry.h"

#include "ChangesFixture.h"

#include "features/changes/DiffCommentBox.h"
#include "features/changes/DiffTextView.h"
#include "features/inspector/InspectorView.h"
#include "shared/theme/AppearanceMode.h"

#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ChangesFixture;

// Draws the inspector's Changes tab over a real repository, unified with an open comment
// box and split, in both appearances; with QUILLMERE_SCREENSHOTS set, the pictures are
// saved there for a person to look at.
class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void changesTab()
    {
        // Empty when the variable is unset; all the steps and checks still run, and only the
        // saving is skipped.
        const QString out = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        Setup s = make({{u"src/server.js"_s,
                         "import http from 'node:http';\n\nconst port = 3000;\n\n"
                         "function handle(req, res) {\n\tres.writeHead(200);\n\tres.end('ok');\n}\n\n"
                         "http.createServer(handle).listen(port);\n"},
                        {u"docs/old-notes.md"_s, "# Notes\n\nTo be removed.\n"}});
        s.write(u"src/server.js"_s,
                "import http from 'node:http';\n\nconst port = Number(process.env.PORT ?? 3000);\n\n"
                "function handle(req, res) {\n\tif (req.url === '/health') {\n"
                "\t\tres.writeHead(204);\n\t\treturn res.end();\n\t}\n"
                "\tres.writeHead(200, { 'content-type': 'text/plain' });\n\tres.end('ok');\n}\n\n"
                "http.createServer(handle).listen(port, () => console.log(`listening on ${port}`));\n");
        s.remove(u"docs/old-notes.md"_s);
        s.write(u"src/routes/health.test.js"_s,
                "test('health', async () => {\n  expect(await get('/health')).toBe(204);\n});\n");
        s.write(u"a/very/deep/folder/structure/that/does/not/fit/config.json"_s, "{ \"port\": 3000 }\n");

        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            for (bool split : {false, true}) {
                // Stored before the inspector is built, so that the new view finds the layout of
                // this pass.
                UserDefaults::standard().setValue(ChangesView::splitDiffKey(), split);
                InspectorView inspector(*s.store, s.workspace.id);
                inspector.resize(split ? 900 : 520, 760);
                inspector.show();
                QVERIFY(QTest::qWaitForWindowExposed(&inspector));
                auto* view = qobject_cast<ChangesView*>(inspector.panel());
                QVERIFY(view);
                QVERIFY(reloaded(*view));
                view->select(u"src/server.js"_s);
                // The diff's rows are read next, so this waits until the view really shows the
                // chosen file.
                QTRY_COMPARE(view->shownPath(), u"src/server.js"_s);
                if (!split) {
                    DiffTextView* diff = view->diffView();
                    int removed = 0;
                    // The loop has no bound of its own. It relies on the edit above replacing the
                    // "const port" line, which gives the diff a removed row; a changed fixture
                    // must keep one.
                    while (diff->rows().at(removed).sign != DiffText::minusSign)
                        ++removed;
                    QTest::mouseMove(diff->viewport(), diff->rowRect(removed + 3).center());
                    // The second move, 3 pixels on, changes the position even if the pointer
                    // already rested on the first point from an earlier pass.
                    QTest::mouseMove(diff->viewport(), diff->rowRect(removed + 3).center() + QPoint(3, 0));
                    diff->openComment(removed);
                    // Typed but not submitted, so the picture shows the box open with text in it,
                    // along with the comment added next.
                    QTest::keyClicks(diff->commentBox()->field(), u"Keep the default when PORT is empty"_s);
                    view->addComment(7, u"Tabs & spaces"_s);
                }
                // Keeps the event loop running so that pending layout and painting are done before
                // the grab.
                QTest::qWait(300);
                const QImage shot = inspector.grab().toImage();
                QVERIFY(!shot.isNull());
                const QString name = u"changes-%1-%2.png"_s.arg(mode.rawValue(), split ? u"split"_s : u"unified"_s);
                // The folder must already exist: saving does not create it, and a failed save
                // fails the test.
                if (!out.isEmpty())
                    QVERIFY(shot.save(QDir(out).filePath(name)));
                // Comments are kept in the store under the workspace, not in the inspector. Left
                // there, they would turn up in the split picture and in the next appearance.
                s.store->setDiffComments(s.workspace.id, {});
            }
        }
        // The loop ends in light, and the appearance belongs to the whole application, so it is
        // put back to dark for whatever runs next.
        AppearanceMode(AppearanceMode::dark).apply();
    }

    void emptyState()
    {
        const QString out = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        // Made without files and left unedited, so there is no change to list.
        Setup s = make();
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            InspectorView inspector(*s.store, s.workspace.id);
            inspector.resize(440, 520);
            inspector.show();
            QVERIFY(QTest::qWaitForWindowExposed(&inspector));
            auto* view = qobject_cast<ChangesView*>(inspector.panel());
            QVERIFY(reloaded(*view));
            // Means something only after the reload above, as a view that has not loaded yet has
            // nothing to list either.
            QVERIFY(view->showsEmptyState());
            QTest::qWait(100);
            const QImage shot = inspector.grab().toImage();
            if (!out.isEmpty())
                QVERIFY(shot.save(QDir(out).filePath(u"changes-%1-empty.png"_s.arg(mode.rawValue()))));
        }
        AppearanceMode(AppearanceMode::dark).apply();
    }
};

QM_TEST(ScreenshotTest)
#include "screenshot.moc"
