#include "core/github/GitHub.h"

#include "core/git/Git.h"
#include "core/git/GitError.h"
#include "core/git/GitLog.h"
#include "core/shell/Shell.h"
#include "shared/models/JsonValues.h"
#include "shared/text/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace GitHub {

namespace {

using namespace JsonValues;

// The "login" text of an object's "author" object.
std::optional<QString> authorLogin(const QJsonObject& o)
{
    const QJsonValue author = o.value(u"author"_s);
    if (!author.isObject())
        return std::nullopt;
    return string(author.toObject().value(u"login"_s));
}

QString field(const QJsonObject& o, const char* key)
{
    return string(o.value(QLatin1StringView(key))).value_or(QString());
}

int number(const QJsonObject& o, const char* key)
{
    const auto n = integer(o.value(QLatin1String(key)));
    return n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max() ? int(*n) : 0;
}

// The output's top level when it is an array of objects.
std::optional<QList<QJsonObject>> objectList(const QString& output)
{
    const QJsonDocument doc = QJsonDocument::fromJson(output.toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    return objects(doc.array());
}

// `gh api --paginate` prints each page as a JSON document of its own, back to back
// ("[…][…]"); reads them all and joins their elements. None when any page is not an array.
std::optional<QJsonArray> joinedPages(const QByteArray& data)
{
    QJsonArray joined;
    bool sawPage = false;
    qsizetype at = 0;
    while (true) {
        while (at < data.size() && QChar::isSpace(uchar(data.at(at))))
            ++at;
        if (at >= data.size())
            break;
        // Views, not copies: a long thread has many pages.
        const QByteArray rest = QByteArray::fromRawData(data.constData() + at, data.size() - at);
        QJsonParseError error;
        QJsonDocument page = QJsonDocument::fromJson(rest, &error);
        qsizetype used = rest.size();
        if (error.error == QJsonParseError::GarbageAtEnd && error.offset > 0) {
            used = error.offset;
            page = QJsonDocument::fromJson(QByteArray::fromRawData(rest.constData(), used), &error);
        }
        if (error.error != QJsonParseError::NoError || !page.isArray())
            return std::nullopt;
        for (const QJsonValue& v : page.array())
            joined.append(v);
        sawPage = true;
        at += used;
    }
    if (!sawPage)
        return std::nullopt;
    return joined;
}

// gh prints an empty login for a deleted account; that names nobody.
QString loginOr(const QJsonObject& o, const QString& fallback)
{
    const auto login = authorLogin(o);
    return login && !login->isEmpty() ? *login : fallback;
}

} // namespace

QCoro::Task<QString> run(QStringList arguments, QString folder)
{
    const std::optional<QString> gh = co_await Shell::which(QStringLiteral("gh"));
    if (!gh)
        throw GitError(QStringLiteral("This needs the GitHub CLI. Install it with `sudo apt install gh`, "
                                      "then run `gh auth login`."));
    const ShellResult result = co_await Shell::run(*gh, arguments, folder);
    if (result.succeeded())
        co_return result.stdout;
    const QString command = QStringLiteral("gh ") + arguments.mid(0, 2).join(QLatin1Char(' '));
    throw GitError(Git::failureMessage(result.stderr, command));
}

QCoro::Task<QList<ListItem>> openPullRequests(QString folder)
{
    const QStringList arguments{QStringLiteral("pr"), QStringLiteral("list"), QStringLiteral("--state"),
                                QStringLiteral("open"), QStringLiteral("--limit"), QStringLiteral("40"),
                                QStringLiteral("--json"),
                                QStringLiteral("number,title,headRefName,baseRefName,author,url,isCrossRepository")};
    const QString output = co_await run(arguments, folder);
    QList<ListItem> items;
    const auto list = objectList(output);
    if (!list)
        co_return items;
    for (const QJsonObject& o : *list) {
        ListItem item;
        item.number = number(o, "number");
        item.title = field(o, "title");
        item.head = string(o.value(u"headRefName"_s));
        item.base = string(o.value(u"baseRefName"_s));
        // A branch named like an option would reach git as one when a workspace is made from it.
        if ((item.head && item.head->startsWith(QLatin1Char('-')))
            || (item.base && item.base->startsWith(QLatin1Char('-'))))
            continue;
        item.detail = item.head.value_or(QString()) + QStringLiteral(" · ") + authorLogin(o).value_or(QString());
        item.url = field(o, "url");
        item.crossRepo = boolean(o.value(QLatin1String("isCrossRepository"))).value_or(false);
        items.append(item);
    }
    co_return items;
}

QCoro::Task<QList<ListItem>> openIssues(QString folder)
{
    const QStringList arguments{QStringLiteral("issue"), QStringLiteral("list"), QStringLiteral("--state"),
                                QStringLiteral("open"),  QStringLiteral("--limit"), QStringLiteral("40"),
                                QStringLiteral("--json"), QStringLiteral("number,title,body,url,labels")};
    const QString output = co_await run(arguments, folder);
    QList<ListItem> items;
    const auto list = objectList(output);
    if (!list)
        co_return items;
    for (const QJsonObject& o : *list) {
        ListItem item;
        item.number = number(o, "number");
        item.title = field(o, "title");
        QStringList names;
        for (const QJsonObject& label : objects(o.value(QLatin1String("labels"))).value_or(QList<QJsonObject>())) {
            if (const auto name = string(label.value(u"name"_s)))
                names.append(*name);
        }
        item.detail = names.join(QStringLiteral(", "));
        item.body = string(o.value(u"body"_s));
        item.url = field(o, "url");
        items.append(item);
    }
    co_return items;
}

QCoro::Task<std::optional<PullRequest>> pullRequest(QString branch, QString folder)
{
    // gh would take a name beginning with "-" for an option.
    Git::checkRef(branch, QStringLiteral("branch"));
    const QStringList arguments{QStringLiteral("pr"), QStringLiteral("view"), branch, QStringLiteral("--json"),
                                QStringLiteral("number,url,title,state,isDraft,mergeable,reviewDecision,"
                                               "statusCheckRollup,comments")};
    QString output;
    try {
        output = co_await run(arguments, folder);
    } catch (const GitError& error) {
        if (error.message().contains(QLatin1String("no pull requests found"))
            || error.message().contains(QLatin1String("no open pull requests")))
            co_return std::nullopt;
        throw;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(output.toUtf8());
    if (!doc.isObject())
        co_return std::nullopt;
    co_return parsePR(doc.object());
}

PullRequest parsePR(const QJsonObject& o)
{
    PullRequest pr;
    pr.number = number(o, "number");
    pr.url = field(o, "url");
    pr.title = field(o, "title");
    pr.state = field(o, "state");
    pr.isDraft = boolean(o.value(QLatin1String("isDraft"))).value_or(false);
    pr.mergeable = string(o.value(u"mergeable"_s)).value_or(QStringLiteral("UNKNOWN"));
    pr.reviewDecision = field(o, "reviewDecision");
    for (const QJsonObject& element :
         objects(o.value(QLatin1String("statusCheckRollup"))).value_or(QList<QJsonObject>()))
        pr.checks.append(Check::fromRollup(element));
    const QJsonValue comments = o.value(QLatin1String("comments"));
    pr.commentCount = comments.isArray() ? int(comments.toArray().size()) : 0;
    return pr;
}

QCoro::Task<> merge(int number, QString method, QString folder)
{
    static const QStringList methods{QStringLiteral("merge"), QStringLiteral("squash"), QStringLiteral("rebase")};
    if (!methods.contains(method))
        throw GitError(QStringLiteral("“%1” is not a merge method: use merge, squash or rebase.").arg(method));
    const QStringList arguments{QStringLiteral("pr"), QStringLiteral("merge"), QString::number(number),
                                QStringLiteral("--") + method};
    co_await run(arguments, folder);
}

QCoro::Task<> markReady(int number, QString folder)
{
    const QStringList arguments{QStringLiteral("pr"), QStringLiteral("ready"), QString::number(number)};
    co_await run(arguments, folder);
}

QCoro::Task<> rerunFailed(QString runID, QString folder)
{
    if (runID.startsWith(QLatin1Char('-')))
        throw GitError(QStringLiteral("“%1” is not a valid run id.").arg(runID));
    const QStringList arguments{QStringLiteral("run"), QStringLiteral("rerun"), runID, QStringLiteral("--failed")};
    co_await run(arguments, folder);
}

QCoro::Task<QString> reviewFeedback(int number, QString folder)
{
    const QString n = QString::number(number);
    const QStringList viewArguments{QStringLiteral("pr"), QStringLiteral("view"), n, QStringLiteral("--json"),
                                    QStringLiteral("comments,reviews")};
    const QString output = co_await run(viewArguments, folder);
    const QJsonDocument doc = QJsonDocument::fromJson(output.toUtf8());
    if (!doc.isObject())
        co_return QString();
    const QJsonObject view = doc.object();
    const QList<QJsonObject> none;

    QStringList pieces;
    for (const QJsonObject& review : objects(view.value(QLatin1String("reviews"))).value_or(none)) {
        const QString body = Text::trimWhitespace(field(review, "body"));
        if (body.isEmpty())
            continue;
        pieces.append(QStringLiteral("Review (") + field(review, "state").toLower() + QStringLiteral(") by ")
                      + loginOr(review, QStringLiteral("reviewer")) + QStringLiteral(":\n") + body);
    }
    for (const QJsonObject& comment : objects(view.value(QLatin1String("comments"))).value_or(none)) {
        const QString body = Text::trimWhitespace(field(comment, "body"));
        if (body.isEmpty())
            continue;
        pieces.append(QStringLiteral("Comment by ") + loginOr(comment, QStringLiteral("someone"))
                      + QStringLiteral(":\n") + body);
    }

    // Inline comments are a bonus: without them (no API access, odd output) the rest still goes out.
    std::optional<QJsonArray> inlineComments;
    try {
        const QStringList apiArguments{QStringLiteral("api"),
                                       QStringLiteral("repos/{owner}/{repo}/pulls/") + n + QStringLiteral("/comments"),
                                       QStringLiteral("--paginate")};
        const QString pages = co_await run(apiArguments, folder);
        inlineComments = joinedPages(pages.toUtf8());
        if (!inlineComments)
            qCWarning(lcGit) << "gh api gave inline comments of PR" << number << "that do not read as pages";
    } catch (const GitError& error) {
        qCWarning(lcGit) << "inline comments of PR" << number << "left out:" << error.message();
    }
    if (inlineComments) {
        if (const auto list = objects(*inlineComments)) {
            for (const QJsonObject& comment : *list) {
                const QString body = Text::trimWhitespace(field(comment, "body"));
                if (body.isEmpty())
                    continue;
                QString piece = QStringLiteral("On ")
                    + string(comment.value(u"path"_s)).value_or(QStringLiteral("a file"));
                if (const auto line = integer(comment.value(QLatin1String("line"))))
                    piece += QLatin1Char(':') + QString::number(*line);
                pieces.append(piece + QStringLiteral(":\n") + body);
            }
        }
    }
    co_return pieces.join(QStringLiteral("\n\n"));
}

} // namespace GitHub
