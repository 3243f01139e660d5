/*
 * Drives one CloudProjectView against the shared fixture service and checks which text its web
 * preview is handed. The files are set on the service before the view is built, and the test waits
 * until both are listed. An HTML file is then previewed with an edit in it and an SVG file as
 * stored, the second on the view that the first left behind.
 */
#include "TestRegistry.h"

#include "../PaneFixture.h"

#include "shared/theme/AppearanceMode.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"

#include <QStackedWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;
using CloudFixture::Account;
using namespace PaneFixture;

// HTML and SVG files preview in a web snippet of the editor's current text, unsaved edits
// included, 600 pixels tall until the page reports its height.
class CloudWebPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        CloudFixture::service();
    }

    void previewsTheEditorsText()
    {
        CloudFixture::service().reset();
        setFiles({{u"index.html"_s, u"<h1>Hi</h1>"_s}, {u"logo.SVG"_s, u"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"_s}});
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        waitForFiles(view, 2);
        open(view, u"index.html"_s);
        // The typed paragraph lands after the stored heading, so the snippet is compared with the
        // two joined.
        type(view, u"<p>draft</p>"_s);
        view.editorHeader()->previewButton()->click();
        QVERIFY(view.webPreview());
        QCOMPARE(view.body()->currentWidget()->objectName(), u"webPreview"_s);
        QCOMPARE(view.webPreview()->initialHeight(), 600.0);
        QCOMPARE(view.webPreview()->snippet()->kind(), WebSnippetKind::html(u"<h1>Hi</h1><p>draft</p>"_s));
        QVERIFY(view.hasUnsavedChanges());

        view.editorHeader()->editButton()->click();
        // Brings the text back to what the service holds, so the draft is gone before another file
        // is opened.
        view.setContent(u"<h1>Hi</h1>"_s);
        // The upper-case ending must count as SVG too.
        open(view, u"logo.SVG"_s);
        view.setShowPreview(true);
        QCOMPARE(view.webPreview()->snippet()->kind(),
                 WebSnippetKind::html(u"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"_s));
    }
};

QM_TEST(CloudWebPreviewTest)
#include "preview.moc"
