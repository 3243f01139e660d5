/*
 * Checks how a failure turns into a sentence for the user and a warning in the log, through
 * Failure::sentence, Failure::log and Failure::detach. The data tables name a failure by a Thrown
 * value, make() turns that into an exception, and LogCapture collects the warnings written
 * meanwhile. For the detached case, afterGate() is a coroutine that stays suspended until the test
 * opens its Gate, so it can only fail after the caller has let go of it.
 */
#include "TestRegistry.h"

#include "core/failure/Failure.h"
#include "core/git/GitError.h"
#include "EventWait.h"
#include "shared/cloud/CloudError.h"

#include <QCoroSignal>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The category name is the prefix of the captured lines, so the expected texts in the tables
// depend on it.
Q_LOGGING_CATEGORY(lcFailureTest, "quillmere.failuretest")

enum class Thrown { git, cloud, standard, other };

// Builds the exception without throwing it. The int stands for anything not derived from
// std::exception: it has no what() to read a reason from.
std::exception_ptr make(Thrown kind)
{
    switch (kind) {
    case Thrown::git:
        return std::make_exception_ptr(GitError(u"fatal: not a git repository"_s));
    case Thrown::cloud:
        return std::make_exception_ptr(CloudError(u"The project is gone."_s));
    case Thrown::standard:
        return std::make_exception_ptr(std::runtime_error("vector::_M_range_check"));
    case Thrown::other:
        return std::make_exception_ptr(42);
    }
    return {};
}

// The warnings written while it lives, each as "category: text".
class LogCapture {
public:
    // A message handler is a plain function with no object behind it, so the lines are static and
    // must be cleared of what an earlier capture left. Two captures alive at once would share
    // them.
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Nothing is passed on to the previous handler, and a warning of any category is kept, so
        // an unrelated one makes the exact comparisons fail.
        if (type == QtWarningMsg)
            s_lines.append(QString::fromUtf8(context.category) + u": "_s + text);
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Something a task waits for, let go by the test.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Gate and flag are held by pointer and must outlive the coroutine. The flag is set before the
// throw, so the test sees the task resume whether it fails or succeeds.
QCoro::Task<int> afterGate(Gate* gate, std::optional<Thrown> thrown, bool* resumed)
{
    // QCoro tasks start at once, so by the time the caller holds the task it is already listening
    // for the signal; an earlier emit would be lost.
    co_await qCoro(gate, &Gate::opened);
    *resumed = true;
    if (thrown)
        std::rethrow_exception(make(*thrown));
    co_return 1;
}

} // namespace

// QTest keeps table cells by metatype. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Thrown)
Q_DECLARE_METATYPE(std::optional<Thrown>)

class FailureTest : public QObject {
    Q_OBJECT

private slots:
    void sentence_data()
    {
        QTest::addColumn<Thrown>("thrown");
        QTest::addColumn<QString>("shown");
        // A pattern for the single warning expected; an empty one means that nothing may be
        // logged.
        QTest::addColumn<QString>("logged");
        QTest::newRow("git error as is") << Thrown::git << u"fatal: not a git repository"_s << QString();
        QTest::newRow("cloud error as is") << Thrown::cloud << u"The project is gone."_s << QString();
        // A programmer's text never reaches the user; the log keeps it.
        QTest::newRow("std::exception") << Thrown::standard << u"The action failed."_s
                                        << u"^quillmere.failuretest: .*The action failed.*_M_range_check$"_s;
        QTest::newRow("anything else") << Thrown::other << u"The action failed."_s
                                       << u"^quillmere.failuretest: .*The action failed"_s;
    }

    void sentence()
    {
        QFETCH(Thrown, thrown);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        QString got;
        QStringList lines;
        {
            // The inner scope puts the previous handler back before the comparisons, so the lines
            // are copied out first.
            LogCapture capture;
            got = Failure::sentence(make(thrown), lcFailureTest(), u"The action failed."_s);
            lines = capture.lines();
        }
        QCOMPARE(got, shown);
        if (logged.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            QCOMPARE(lines.size(), 1);
            // A match may start anywhere, so the patterns carry their own ^ and, where the end
            // matters, $.
            QVERIFY2(QRegularExpression(logged).match(lines.first()).hasMatch(), qPrintable(lines.first()));
        }
    }

    void logNamesWhatFailedAndWhy_data()
    {
        QTest::addColumn<Thrown>("thrown");
        QTest::addColumn<QString>("logged");
        QTest::newRow("git") << Thrown::git << u"quillmere.failuretest: archiving failed: fatal: not a git repository"_s;
        QTest::newRow("cloud") << Thrown::cloud << u"quillmere.failuretest: archiving failed: The project is gone."_s;
        QTest::newRow("std::exception") << Thrown::standard
                                        << u"quillmere.failuretest: archiving failed: vector::_M_range_check"_s;
        // With no reason to give, the line ends after what failed, without a colon.
        QTest::newRow("anything else") << Thrown::other << u"quillmere.failuretest: archiving failed"_s;
    }

    void logNamesWhatFailedAndWhy()
    {
        QFETCH(Thrown, thrown);
        QFETCH(QString, logged);
        LogCapture capture;
        Failure::log(make(thrown), lcFailureTest(), u"archiving failed"_s);
        QCOMPARE(capture.lines(), QStringList{logged});
    }

    void detachedTaskLogsWhatItThrowsLater_data()
    {
        QTest::addColumn<std::optional<Thrown>>("thrown");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("failed") << std::optional(Thrown::git)
                                << QStringList{u"quillmere.failuretest: archiving failed: fatal: not a git repository"_s};
        QTest::newRow("anything else") << std::optional(Thrown::other)
                                       << QStringList{u"quillmere.failuretest: archiving failed"_s};
        QTest::newRow("succeeded") << std::optional<Thrown>() << QStringList();
    }

    // Nobody awaits the task: the caller is long gone when it fails, and nothing escapes.
    void detachedTaskLogsWhatItThrowsLater()
    {
        QFETCH(std::optional<Thrown>, thrown);
        QFETCH(QStringList, logged);
        LogCapture capture;
        Gate gate;
        bool resumed = false;
        Failure::detach(afterGate(&gate, thrown, &resumed), lcFailureTest(), u"archiving failed"_s);
        // The task is still suspended at the gate, so nothing can have been logged yet.
        QCOMPARE(capture.lines(), QStringList());
        emit gate.opened();
        // The task goes on from the event loop, and ends in the same turn.
        QVERIFY(QTest::qWaitFor([&] { return resumed; }, EventWait::defaultTimeoutMs));
        QCOMPARE(capture.lines(), logged);
    }
};

QM_TEST(FailureTest)
#include "sentence.moc"
