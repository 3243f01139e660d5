/*
 * Builds a composer once per appearance, brings it into the states worth seeing and grabs a
 * picture of each. One fixture serves both passes, so a turn and queue begun in the first are
 * still there for the second. Without the environment variable the same steps and checks run, but
 * nothing is written.
 */
#include "TestRegistry.h"

#include "ComposerFixture.h"

#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Theme.h"

#include <QPalette>

using namespace Qt::StringLiterals;

// Draws the composer idle with the completion list open, and running with a queued
// message, in both appearances; with QUILLMERE_SCREENSHOTS set, the pictures are saved
// there for a person to look at.
class ComposerScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void composer()
    {
        const QString out = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        ComposerFixture f(AgentKind::claude,
                          {u"src/components/Composer.tsx"_s, u"src/components/ComposerControls.tsx"_s,
                           u"packages/very/deep/folder/structure/src/components/compact.ts"_s, u"README.md"_s});
        f.agent->steps({u"wait"_s});
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            auto composer = f.composer();
            composer->setAutoFillBackground(true);
            QPalette pal = composer->palette();
            // The canvas colour is resolved against this composer after the appearance is applied,
            // and auto-fill paints it behind the grabbed widget.
            pal.setColor(QPalette::Window, Theme::canvas.resolve(composer.get()));
            composer->setPalette(pal);
            composer->resize(720, 320);
            QVERIFY(QTest::qWaitForWindowExposed(composer.get()));
            composer->editor()->setFocus();
            // Three of the four paths contain "comp"; README.md does not.
            composer->setDraft(u"Tidy up @comp"_s);
            press(composer->editor(), Qt::Key_Down);
            QTest::qWait(250);
            const QString name = mode == AppearanceMode::dark ? u"dark"_s : u"light"_s;
            if (!out.isEmpty())
                composer->grab().save(out + u"/composer-idle-"_s + name + u".png"_s);

            // A turn kept from the pass before must not be sent to again: both texts would then
            // join the queue and break the count of one below.
            if (!composer->isRunning()) {
                composer->setDraft(u"Make the build faster"_s);
                composer->send();
                // Wait for the first message to occupy the agent, so that the second send queues.
                QVERIFY(f.agent->waiting(1));
                composer->setDraft(u"Then add a test for the cache\nand update the docs"_s);
                composer->send();
            }
            QTRY_COMPARE(composer->queuedRows().size(), 1);
            composer->setDraft(u"and one more thing"_s);
            QTest::qWait(250);
            if (!out.isEmpty())
                composer->grab().save(out + u"/composer-running-"_s + name + u".png"_s);
        }
        // Released only after both passes, as each needs the turn still running.
        f.agent->release(1);
    }
};

QM_TEST(ComposerScreenshotTest)
#include "screenshot.moc"
