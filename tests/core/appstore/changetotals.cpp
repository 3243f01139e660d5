#include "TestRegistry.h"

#include "StoreFixture.h"

#include "core/appstore/AppStore.h"
#include "core/appstore/ChangeTotals.h"

#include <QCoroSignal>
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
        QCOMPARE(replies->size(), 2);
        QCOMPARE(replies->at(0)->dir, u"/ws/a"_s);
        QCOMPARE(replies->at(1)->dir, u"/ws/b"_s);
        QCOMPARE(store.changeTotals().waiting(), 1); // c; the archived d is not read
        store.bumpChanges(ws[2].id);
        store.bumpChanges(ws[2].id);
        store.bumpChanges(ws[0].id);
        store.bumpChanges(ws[0].id);
        QCOMPARE(replies->size(), 2);
        QCOMPARE(store.changeTotals().waiting(), 1);

        replies->at(1)->answer({change(3, 1), change(2, 0)});
        QTRY_COMPARE(totals(store, ws[1]), (AppStore::LineTotals{5, 1}));
        QCOMPARE(replies->size(), 3);
        QCOMPARE(replies->at(2)->dir, u"/ws/c"_s);

        // a's first answer is already stale: a is read again right after it.
        replies->at(0)->answer({change(1, 0)});
        QTRY_COMPARE(replies->size(), 4);
        QCOMPARE(replies->at(3)->dir, u"/ws/a"_s);
        QCOMPARE(store.changeTotals().running(), 2);
        replies->at(3)->answer({change(7, 7)});
        replies->at(2)->answer({});
        QTRY_COMPARE(totals(store, ws[0]), (AppStore::LineTotals{7, 7}));
        QTRY_COMPARE(totals(store, ws[2]), (AppStore::LineTotals{0, 0}));
        QCOMPARE(store.changeTotals().running(), 0);
        QCOMPARE(replies->size(), 4);
        QCOMPARE(totals(store, ws[3]), (AppStore::LineTotals{-1, -1}));
        qDeleteAll(*replies);
    }
};

QM_TEST(ChangeTotalsTest)
#include "changetotals.moc"
