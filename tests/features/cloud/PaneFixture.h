#pragma once

#include "CloudFixture.h"
#include "EventWait.h"
#include "TestIsolation.h"

#include "core/appstore/AppStore.h"
#include "features/cloud/CloudEditorHeader.h"
#include "features/cloud/CloudFileList.h"
#include "features/cloud/CloudProjectView.h"
#include "features/cloud/CodeEditor.h"
#include "shared/components/AlertBox.h"

#include <QApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>

namespace CloudFixture {

// The alert open over the widget's window, if any.
inline AlertBox* openAlert()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        for (AlertBox* box : w->findChildren<AlertBox*>()) {
            if (box->isVisible())
                return box;
        }
        if (auto* box = qobject_cast<AlertBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace CloudFixture

// A project pane on the fake service's project "p1", whose files a test sets first.
namespace PaneFixture {

inline FakeCloudModel::Project& demo()
{
    return CloudFixture::service().model().projects[0];
}

inline void setFiles(const QMap<QString, QString>& files)
{
    demo().files.clear();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        demo().files.insert(it.key(), {it.value()});
}

inline int calls(const QString& tool)
{
    int count = 0;
    for (const auto& [name, arguments] : CloudFixture::service().model().calls)
        count += name == tool;
    return count;
}

// Requests of a tool that reached the service, answered by the model or canned.
inline int requested(const QString& tool)
{
    using namespace Qt::StringLiterals;
    int count = 0;
    for (const QString& line : CloudFixture::service().mcpLog())
        count += line.startsWith(u"tools/call "_s) && line.section(u' ', 2, 2) == tool;
    return count;
}

// Runs one reload to its end.
inline void reload(CloudProjectView& view)
{
    bool done = false;
    auto run = [](CloudProjectView* view, bool* done) -> QCoro::Task<> {
        co_await view->reloadFiles();
        *done = true;
    };
    run(&view, &done);
    QTRY_VERIFY_WITH_TIMEOUT(done, EventWait::defaultTimeoutMs);
}

inline QStringList writes(const QString& path)
{
    using namespace Qt::StringLiterals;
    QStringList out;
    for (const auto& [name, arguments] : CloudFixture::service().model().calls) {
        if (name == u"write_file"_s && arguments.value(u"path"_s).toString() == path)
            out.append(arguments.value(u"content"_s).toString());
    }
    return out;
}

inline QJsonObject result(const QString& text, const QJsonObject& structured = {}, bool isError = false)
{
    using namespace Qt::StringLiterals;
    QJsonObject item{{u"type"_s, u"text"_s}, {u"text"_s, text}};
    QJsonObject out{{u"content"_s, QJsonArray{item}}};
    if (!structured.isEmpty())
        out.insert(u"structuredContent"_s, structured);
    if (isError)
        out.insert(u"isError"_s, true);
    return out;
}

// The list loaded, the store's record of the project too when asked.
inline void waitForFiles(CloudProjectView& view, qsizetype count)
{
    QTRY_COMPARE_WITH_TIMEOUT(view.files().size(), count, EventWait::defaultTimeoutMs);
}

inline void loadProjects(CloudFixture::Account& account)
{
    account.cloud.loadProjects();
    QTRY_VERIFY_WITH_TIMEOUT(!account.cloud.projects().isEmpty(), EventWait::defaultTimeoutMs);
}

// Chooses the file and waits until the editor holds it.
inline void open(CloudProjectView& view, const QString& path)
{
    view.select(path);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isLoadingFile() && view.openPath() == path, EventWait::defaultTimeoutMs);
}

// Types at the end of the editor's text, as a user does.
inline void type(CloudProjectView& view, const QString& text)
{
    view.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view.editor(), text);
}

// Waits for the alert and presses its button.
inline QString answer(const QString& button)
{
    AlertBox* box = nullptr;
    if (!QTest::qWaitFor([&] { return (box = CloudFixture::openAlert()) != nullptr; }, EventWait::defaultTimeoutMs))
        return QString();
    const QString text = box->text();
    for (int i = 0; box->buttonAt(i); ++i) {
        if (box->buttonAt(i)->text() == button)
            box->buttonAt(i)->click();
    }
    return text;
}

} // namespace PaneFixture
