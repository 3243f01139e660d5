/*
 * Points the web module at a path in a "nowhere" folder under the test root and checks what the
 * preview falls back to: a read-only CodeEditor in the CloudEditorBody, filled with the file's
 * text. One view previews two files in turn.
 */
#include "TestRegistry.h"

#include "../PaneFixture.h"

#include "EventWait.h"
#include "TestIsolation.h"
#include "features/cloud/CloudEditorBody.h"
#include "features/cloud/CodeEditor.h"
#include "shared/websnippet/SizedWebSnippet.h"

#include <QFile>
#include <QToolButton>

using namespace Qt::StringLiterals;
using CloudFixture::Account;
using namespace PaneFixture;

// Without the web engine, an HTML file's preview shows the page's source rather than an empty area.
class CloudWebUnavailableTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Set before the service and the view exist, so the path is in place whenever the module
        // is looked up.
        qputenv("QUILLMERE_WEB_MODULE", QFile::encodeName(TestIsolation::root() + u"/nowhere/libquillmere_web.so"_s));
        CloudFixture::service();
    }

    void previewShowsTheSource()
    {
        CloudFixture::service().reset();
        setFiles({{u"index.html"_s, u"<h1>Hi</h1>"_s}, {u"logo.svg"_s, u"<svg/>"_s}});
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        waitForFiles(view, 2);
        auto* body = qobject_cast<CloudEditorBody*>(view.body());
        QVERIFY(body);
        open(view, u"index.html"_s);
        view.editorHeader()->previewButton()->click();

        // webSource() may still be null after the click, so the wait tests the pointer before its
        // visibility.
        QVERIFY(EventWait::until([&] { return body->webSource() && body->webSource()->isVisible(); },
                                 EventWait::defaultTimeoutMs));
        CodeEditor* source = body->webSource();
        QVERIFY(source->isReadOnly());
        // The web preview object still exists at this point; it is merely hidden.
        QVERIFY(!view.webPreview()->isVisible());
        QCOMPARE(source->text(), u"<h1>Hi</h1>"_s);

        open(view, u"logo.svg"_s);
        view.setShowPreview(true);
        // The same editor serves the second file: its pointer is unchanged and its text is
        // replaced.
        QCOMPARE(body->webSource(), source);
        QCOMPARE(source->text(), u"<svg/>"_s);
        QVERIFY(source->isVisible());
    }
};

QM_TEST(CloudWebUnavailableTest)
#include "unavailable.moc"
