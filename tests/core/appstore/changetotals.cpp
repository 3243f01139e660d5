#include "TestRegistry.h"

#include "EventWait.h"
#include "StoreFixture.h"
#include "TurnFixture.h"

#include "core/appstore/AppStore.h"
#include "core/appstore/ChangeTotals.h"
#include "core/git/Git.h"

#include <QCoroSignal>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A read of one workspace's changes that waits until the test answers it.
class Reply : public QObject {
    Q_OBJECT
public:
    QString dir;
    QList<FileChange> files;
    bool failed = false;
    bool answered = false;
    void answer(QList<FileChange> list)
    {
        files = std::move(list);
        answered = true;
        emit done();
    }
signals:
    void done();
};
using Replies = std::shared_ptr<QList<Reply*>>;

QCoro::Task<QList<FileChange>> held(Replies replies, QString dir)
{
    auto* reply = new Reply;
    reply->dir = dir;
    replies->append(reply);
    co_await qCoro(reply, &Reply::done);
    co_return reply->files;
}

FileChange change(qint64 additions, qint64 deletions)
{
    return {u"f.txt"_s, FileChange::Status::modified, additions, deletions};
}

AppStore::LineTotals totals(const AppStore& store, const Workspace& w)
{
    return store.diffStat(w.id).value_or(AppStore::LineTotals{-1, -1});
}

} // namespace

class ChangeTotalsTest : public QObject {
    Q_OBJECT

    Repo r = StoreFixture::repo(u"r"_s);
    QList<Workspace> ws;

private slots:
    void init()
    {
        StoreFixture::reset();
        ws.clear();
        for (const QString& name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
            ws << StoreFixture::workspace(r, name, 1);
        ws[3].archived = true;
        StoreFixture::writeState({r}, ws);
    }

    // Two reads at a time; bumps of a waiting workspace are one read, a bump during a read
    // is one more read after it, whose answer is the one that stays.
    void atMostTwoReadsAndBumpsCoalesce()
    {
        AppStore store;
        auto replies = std::make_shared<QList<Reply*>>();
        store.changeTotals().setReader([replies](QString dir, QString) { return held(replies, dir); });

        store.changeTotals().refreshAll();
        // Reads start once their worktree is stamped, so two at once in either order.
        const auto dirs = [&replies](qsizetype from) {
            QStringList list;
            for (qsizetype i = from; i < replies->size(); ++i)
                list << replies->at(i)->dir;
            list.sort();
            return list;
        };
        const auto latest = [&replies](const QString& dir) {
            for (qsizetype i = replies->size() - 1; i >= 0; --i) {
                if (replies->at(i)->dir == dir)
                    return replies->at(i);
            }
            return static_cast<Reply*>(nullptr);
        };
        QTRY_COMPARE(replies->size(), 2);
        QCOMPARE(dirs(0), (QStringList{u"/ws/a"_s, u"/ws/b"_s}));
        QTRY_COMPARE(store.changeTotals().waiting(), 1); // c; the archived d is not read
        store.bumpChanges(ws[2].id);
        store.bumpChanges(ws[2].id);
        store.bumpChanges(ws[0].id);
        store.bumpChanges(ws[0].id);
        QCOMPARE(replies->size(), 2);
        QCOMPARE(store.changeTotals().waiting(), 1);

        Reply* firstA = latest(u"/ws/a"_s);
        latest(u"/ws/b"_s)->answer({change(3, 1), change(2, 0)});
        QTRY_COMPARE(totals(store, ws[1]), (AppStore::LineTotals{5, 1}));
        QTRY_COMPARE(replies->size(), 3);
        QCOMPARE(dirs(2), QStringList{u"/ws/c"_s});

        // a's first answer is already stale: a is read again right after it.
        firstA->answer({change(1, 0)});
        QTRY_COMPARE(replies->size(), 4);
        QCOMPARE(dirs(3), QStringList{u"/ws/a"_s});
        QCOMPARE(store.changeTotals().running(), 2);
        replies->at(3)->answer({change(7, 7)});
        latest(u"/ws/c"_s)->answer({});
        QTRY_COMPARE(totals(store, ws[0]), (AppStore::LineTotals{7, 7}));
        QTRY_COMPARE(totals(store, ws[2]), (AppStore::LineTotals{0, 0}));
        QCOMPARE(store.changeTotals().running(), 0);
        QCOMPARE(replies->size(), 4);
        QCOMPARE(totals(store, ws[3]), (AppStore::LineTotals{-1, -1}));
        qDeleteAll(*replies);
    }

    // Totals are kept with the worktree's stamp: a start reads with git only the worktrees
    // that changed since, whether by an edit in place, a new file, a removal or a commit.
    void aStartReadsOnlyWorktreesThatChanged()
    {
        QTemporaryDir dir;
        QList<Workspace> real;
        for (const QString& name : {u"same"_s, u"edit"_s, u"new"_s, u"remove"_s, u"commit"_s}) {
            Workspace w = StoreFixture::workspace(r, name, 1);
            w.path = dir.filePath(name);
            TurnFixture::makeRepo(w.path);
            TurnFixture::writeText(w.path + u"/a.txt"_s, u"uno\ndos\ntres\n"_s);
            real << w;
        }
        StoreFixture::writeState({r}, real);
        // A stamp taken within a second of a change never matches: a later change could
        // carry the same ctime. Past that, only the stamp can tell.
        const auto settle = [] { QTest::qWait(2100); };
        settle();

        QStringList read;
        const auto start = [&read] {
            read.clear();
            auto store = std::make_unique<AppStore>();
            store->changeTotals().setReader([&read](QString dir, QString base) {
                read << QFileInfo(dir).fileName();
                return Git::changes(std::move(dir), std::move(base));
            });
            store->changeTotals().refreshAll();
            return store;
        };
        const AppStore::LineTotals edited{3, 1};
        {
            const std::unique_ptr<AppStore> store = start();
            QTRY_VERIFY_WITH_TIMEOUT(store->changeTotals().isIdle(), EventWait::defaultTimeoutMs);
            for (const Workspace& w : real)
                QCOMPARE(totals(*store, w), edited);
        }
        QCOMPARE(read.size(), real.size());
        QVERIFY(QFile::exists(ChangeTotals::cacheFile()));

        // Nothing changed: nothing is read, and the kept totals show.
        {
            const std::unique_ptr<AppStore> store = start();
            QTRY_VERIFY_WITH_TIMEOUT(store->changeTotals().isIdle(), EventWait::defaultTimeoutMs);
            QCOMPARE(read, QStringList());
            for (const Workspace& w : real)
                QCOMPARE(totals(*store, w), edited);
        }

        // Changes outside the app.
        TurnFixture::writeText(real[1].path + u"/a.txt"_s, u"uno\ndos\n"_s);
        TurnFixture::writeText(real[2].path + u"/sub.txt"_s, u"x\n"_s);
        QVERIFY(QFile::remove(real[3].path + u"/a.txt"_s));
        TurnFixture::git(real[4].path, {u"commit"_s, u"-qam"_s, u"second"_s});
        settle();
        {
            const std::unique_ptr<AppStore> store = start();
            QTRY_VERIFY_WITH_TIMEOUT(store->changeTotals().isIdle(), EventWait::defaultTimeoutMs);
            read.sort();
            QCOMPARE(read, (QStringList{u"commit"_s, u"edit"_s, u"new"_s, u"remove"_s}));
            QCOMPARE(totals(*store, real[0]), edited);
            QCOMPARE(totals(*store, real[1]), (AppStore::LineTotals{2, 1}));
            QCOMPARE(totals(*store, real[2]), (AppStore::LineTotals{4, 1}));
            QCOMPARE(totals(*store, real[3]), (AppStore::LineTotals{0, 1}));
            QCOMPARE(totals(*store, real[4]), (AppStore::LineTotals{0, 0}));
        }
    }
};

QM_TEST(ChangeTotalsTest)
#include "changetotals.moc"
