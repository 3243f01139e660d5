// The composer's cost per typed character: from the key press in the editor to the
// completion list updated, typing "@src/comp" with a file list of 20,000 paths.
#include "features/chat/Composer.h"
#include "features/chat/ComposerEditor.h"
#include "features/suggestions/SuggestionList.h"
#include "core/appstore/AppStore.h"
#include "TestIsolation.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Blocks with no timeout until the command ends. A command that cannot start or that exits with a
// code other than 0 gives false.
bool git(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(u"git"_s, args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// 20,000 files shaped like a large web repository's.
void makeFiles(const QString& root)
{
    const QStringList tops{u"src"_s, u"packages/core/src"_s, u"packages/ui/src"_s, u"apps/web/src"_s, u"tests"_s};
    const QStringList folders{u"components"_s, u"hooks"_s, u"utils"_s, u"services"_s, u"models"_s, u"views"_s};
    const QStringList stems{u"Button"_s, u"index"_s, u"useSession"_s, u"compose"_s, u"client"_s, u"Card"_s};
    // The fixed seed gives the same tree on every run, so figures from two runs compare.
    QRandomGenerator random(2024);
    for (int i = 0; i < 20000; ++i) {
        // The number i / 200 groups the files: file 4321 lands in a folder named 21, under one of
        // 30 random parents.
        const QString folder = root + u'/' + tops[random.bounded(int(tops.size()))] + u'/'
                               + folders[random.bounded(int(folders.size()))] + u'/' + QString::number(i / 200);
        // QFile creates no folders, so the path must exist before the open; mkpath also succeeds
        // when it is already there.
        QDir().mkpath(folder);
        // The index in the name keeps files apart that draw the same folder and stem, as in
        // compose4321.ts.
        QFile f(folder + u'/' + stems[random.bounded(int(stems.size()))] + QString::number(i) + u".ts"_s);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the files");
    }
}

} // namespace

int main(int argc, char** argv)
{
    TestIsolation::enter();
    // The platform plugin is picked while QApplication is constructed, so the default has to be in
    // the environment before that.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir tmp;
    const QString root = tmp.filePath(u"ws"_s);
    QDir().mkpath(root);
    git(root, {u"init"_s, u"-q"_s});
    makeFiles(root);

    AppStore store;
    Workspace workspace;
    workspace.path = root;
    ChatTab chat;
    chat.id = workspace.id;
    Composer composer(store, workspace, chat);
    composer.resize(800, 400);
    composer.show();
    // qWaitFor keeps the event loop running between its checks, which lets the list arrive; typing
    // before that would time a composer without files.
    if (!QTest::qWaitFor([&] { return composer.filesLoaded(); }, 60000))
        qFatal("the file list did not arrive");
    std::printf("files listed: %lld\n", static_cast<long long>(composer.files().size()));

    const QString typed = u"@src/comp"_s;
    constexpr int rounds = 20;
    qint64 total = 0;
    qint64 worst = 0;
    for (int round = 0; round < rounds; ++round) {
        // Every round starts from the same text, outside the timer, so the typed words do not pile
        // up in the draft.
        composer.setDraft(u"Tidy up "_s);
        for (QChar c : typed) {
            QElapsedTimer timer;
            timer.start();
            // keyClick hands the press and the release straight to the editor, so the time covers
            // what its handlers do before they return.
            QTest::keyClick(composer.editor(), c.toLatin1());
            const qint64 ns = timer.nsecsElapsed();
            total += ns;
            worst = std::max(worst, ns);
        }
        // Without this check a round that offered nothing would pass for a fast one.
        if (composer.suggestionList()->items().isEmpty())
            qFatal("no suggestions for the typed word");
    }
    // 20 rounds of 9 characters are 180 key presses; a total of 360,000,000 ns would give 2 ms per
    // character.
    const double perChar = double(total) / double(rounds * typed.size()) / 1e6;
    std::printf("typing \"@src/comp\" with 20,000 files: %.3f ms per character (worst %.3f ms; goal <= 8 ms)\n",
                perChar, double(worst) / 1e6);
    return 0;
}
