/*
 * Runs the gh command line tool in a repository's folder and turns what it prints into pull
 * requests, list items and text. Calls reach gh through runToEnd, which looks the program up
 * first; run adds that an unsuccessful result is thrown as a GitError. Creating a pull request
 * goes round run, because there the printed address decides. Output that gh delivers but that
 * lacks the expected JSON shape gives an empty or absent result instead of an error. Values that
 * could be taken for options are checked before they become arguments.
 */
#include "core/github/GitHub.h"

#include "core/git/Git.h"
#include "core/git/GitError.h"
#include "core/git/GitLog.h"
#include "core/github/PullRequestOutput.h"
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

// A missing value and an empty text look the same in the result; code that needs the difference
// calls string() itself.
QString field(const QJsonObject& o, const char* key)
{
    return string(o.value(QLatin1StringView(key))).value_or(QString());
}

int number(const QJsonObject& o, const char* key)
{
    const auto n = integer(o.value(QLatin1StringView(key)));
    // The range is checked before the cast, so a value too large for an int gives 0, as a missing
    // one does, and not a truncated number.
    return n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max() ? int(*n) : 0;
}

// The output's top level when it is an array of objects.
std::optional<QList<QJsonObject>> objectList(const QString& output)
{
    const QJsonDocument doc = QJsonDocument::fromJson(output.toUtf8());
    // Text that does not parse gives a null document, which is no array either, so both cases end
    // here.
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
        // Without this skip, the line feed after the last page would be parsed as one more page
        // and spoil the whole result.
        while (at < data.size() && QChar::isSpace(uchar(data.at(at))))
            ++at;
        if (at >= data.size())
            break;
        // Views, not copies: a long thread has many pages.
        const QByteArray rest = QByteArray::fromRawData(data.constData() + at, data.size() - at);
        QJsonParseError error;
        QJsonDocument page = QJsonDocument::fromJson(rest, &error);
        qsizetype used = rest.size();
        // The parser reads one document and reports what follows as garbage, with the offset where
        // that starts. For "[1][2]" the first round reports offset 3, so the first 3 bytes are
        // parsed again on their own and the next round starts at the second "[".
        if (error.error == QJsonParseError::GarbageAtEnd && error.offset > 0) {
            used = error.offset;
            page = QJsonDocument::fromJson(QByteArray::fromRawData(rest.constData(), used), &error);
        }
        if (error.error != QJsonParseError::NoError || !page.isArray())
            return std::nullopt;
        for (const QJsonValue& v : page.array())
            joined.append(v);
        sawPage = true;
        // At least one byte is used in each round that gets here, so the loop ends.
        at += used;
    }
    // Blank output is no page at all and gives none, while a lone "[]" is a page and gives an
    // empty array.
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

// gh run to its end, whatever its exit status.
QCoro::Task<ShellResult> runToEnd(QStringList arguments, QString folder)
{
    const std::optional<QString> gh = co_await Shell::which(u"gh"_s);
    if (!gh)
        throw GitError(u"This needs the GitHub CLI. Install it with `sudo apt install gh`, "
                       u"then run `gh auth login`."_s);
    co_return co_await Shell::run(*gh, arguments, folder);
}

} // namespace

QCoro::Task<QString> run(QStringList arguments, QString folder)
{
    const ShellResult result = co_await runToEnd(arguments, folder);
    if (result.succeeded())
        co_return result.stdout;
    // Only the first two arguments name the command in the message, such as "gh pr view"; field
    // lists and the like stay out of it.
    const QString command = u"gh "_s + arguments.mid(0, 2).join(u' ');
    throw GitError(Git::failureMessage(result.stderr, command));
}

// Answers at once instead of as a task, for callers that cannot await.
bool isInstalled() { return Shell::whichNow(u"gh"_s).has_value(); }

QCoro::Task<QList<ListItem>> openPullRequests(QString folder)
{
    const QStringList arguments{u"pr"_s, u"list"_s, u"--state"_s,
                                u"open"_s, u"--limit"_s, u"40"_s,
                                u"--json"_s,
                                u"number,title,headRefName,baseRefName,author,url,isCrossRepository"_s};
    const QString output = co_await run(arguments, folder);
    QList<ListItem> items;
    const auto list = objectList(output);
    // Failures of gh have already been thrown by run, so an empty list here means output that is
    // not a list of objects.
    if (!list)
        co_return items;
    for (const QJsonObject& o : *list) {
        ListItem item;
        item.number = number(o, "number");
        item.title = field(o, "title");
        item.head = string(o.value(u"headRefName"_s));
        item.base = string(o.value(u"baseRefName"_s));
        // A branch named like an option would reach git as one when a workspace is made from it.
        if ((item.head && item.head->startsWith(u'-'))
            || (item.base && item.base->startsWith(u'-')))
            continue;
        // A part that is missing (an author whose account is gone) leaves no dangling separator.
        QStringList parts{item.head.value_or(QString()), authorLogin(o).value_or(QString())};
        // A null QString equals an empty one, so this drops both kinds: the head "fix" without an
        // author gives "fix", with no separator after it.
        parts.removeAll(QString());
        item.detail = parts.join(u" · "_s);
        item.url = field(o, "url");
        // Without the field, the pull request counts as coming from the same repository.
        item.crossRepo = boolean(o.value(u"isCrossRepository"_s)).value_or(false);
        items.append(item);
    }
    co_return items;
}

QCoro::Task<QList<ListItem>> openIssues(QString folder)
{
    const QStringList arguments{u"issue"_s, u"list"_s, u"--state"_s,
                                u"open"_s,  u"--limit"_s, u"40"_s,
                                u"--json"_s, u"number,title,body,url,labels"_s};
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
        // Missing labels are treated as none, which leaves the detail empty.
        for (const QJsonObject& label : objects(o.value(u"labels"_s)).value_or(QList<QJsonObject>())) {
            if (const auto name = string(label.value(u"name"_s)))
                names.append(*name);
        }
        item.detail = names.join(u", "_s);
        // Kept optional, so an issue without a body text can be told from one whose body is empty.
        item.body = string(o.value(u"body"_s));
        item.url = field(o, "url");
        items.append(item);
    }
    co_return items;
}

QCoro::Task<std::optional<PullRequest>> pullRequest(QString branch, QString folder)
{
    // gh would take a name beginning with "-" for an option.
    Git::checkRef(branch, u"branch"_s);
    const QStringList arguments{u"pr"_s, u"view"_s, branch, u"--json"_s,
                                u"number,url,title,state,isDraft,mergeable,reviewDecision,"
                                u"statusCheckRollup,comments"_s};
    QString output;
    try {
        output = co_await run(arguments, folder);
    } catch (const GitError& error) {
        // gh reports a branch without a pull request as a failure, so the case can be told only by
        // its words in the message that run builds. A change to that message must keep them.
        if (error.message().contains(u"no pull requests found"_s)
            || error.message().contains(u"no open pull requests"_s))
            co_return std::nullopt;
        // Other failures, such as a missing gh, must not look like a branch without a pull
        // request.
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
    pr.isDraft = boolean(o.value(u"isDraft"_s)).value_or(false);
    // A missing value becomes "UNKNOWN", so it is not mistaken for a conflict or for a clean
    // merge.
    pr.mergeable = string(o.value(u"mergeable"_s)).value_or(u"UNKNOWN"_s);
    pr.reviewDecision = field(o, "reviewDecision");
    for (const QJsonObject& element :
         objects(o.value(u"statusCheckRollup"_s)).value_or(QList<QJsonObject>()))
        pr.checks.append(Check::fromRollup(element));
    const QJsonValue comments = o.value(u"comments"_s);
    // The comments are fetched whole but only counted; their text is read by reviewFeedback.
    pr.commentCount = comments.isArray() ? int(comments.toArray().size()) : 0;
    return pr;
}

QCoro::Task<> merge(int number, QString method, QString folder)
{
    static const QStringList methods{u"merge"_s, u"squash"_s, u"rebase"_s};
    // The method is turned into an option below, so only listed words may pass: "squash" becomes
    // "--squash", while "admin" would become "--admin" and is refused. The comparison is
    // case-sensitive.
    if (!methods.contains(method))
        throw GitError(u"“%1” is not a merge method: use merge, squash or rebase."_s.arg(method));
    const QStringList arguments{u"pr"_s, u"merge"_s, QString::number(number),
                                u"--"_s + method};
    co_await run(arguments, folder);
}

QCoro::Task<> markReady(int number, QString folder)
{
    const QStringList arguments{u"pr"_s, u"ready"_s, QString::number(number)};
    co_await run(arguments, folder);
}

QCoro::Task<> rerunFailed(QString runID, QString folder)
{
    // gh would read an id that begins with "-" as an option.
    if (runID.startsWith(u'-'))
        throw GitError(u"“%1” is not a valid run id."_s.arg(runID));
    // With --failed, jobs that succeeded are not all run again.
    const QStringList arguments{u"run"_s, u"rerun"_s, runID, u"--failed"_s};
    co_await run(arguments, folder);
}

QCoro::Task<QString> failedRunLog(QString runID, QString folder)
{
    if (runID.startsWith(u'-'))
        throw GitError(u"“%1” is not a valid run id."_s.arg(runID));
    // Limits the log to the failed steps.
    const QStringList arguments{u"run"_s, u"view"_s, runID, u"--log-failed"_s};
    co_return co_await run(arguments, folder);
}

QCoro::Task<QString> createPullRequest(QString folder, QString base, QString head, QString commitMessage)
{
    // This has to come first: given --head, gh does not push the branch itself, and --fill takes
    // the title and body from the commits. If the commit or push throws, no pull request is
    // created.
    co_await Git::commitAllAndPush(folder, commitMessage, head);
    const QStringList arguments{u"pr"_s, u"create"_s, u"--fill"_s, u"--base"_s, base, u"--head"_s, head};
    // Not run(), which would throw on an unsuccessful exit before the output could be searched for
    // an address. Both streams are searched, and only a missing address is a failure.
    const ShellResult result = co_await runToEnd(arguments, folder);
    const std::optional<QString> address = PullRequestOutput::address(result.stdout, result.stderr);
    if (!address)
        throw GitError(PullRequestOutput::failure(result.stderr));
    co_return *address;
}

QCoro::Task<QString> reviewFeedback(int number, QString folder)
{
    const QString n = QString::number(number);
    const QStringList viewArguments{u"pr"_s, u"view"_s, n, u"--json"_s,
                                    u"comments,reviews"_s};
    const QString output = co_await run(viewArguments, folder);
    const QJsonDocument doc = QJsonDocument::fromJson(output.toUtf8());
    if (!doc.isObject())
        co_return QString();
    const QJsonObject view = doc.object();
    const QList<QJsonObject> none;

    // Gathered in a fixed order: reviews, then general comments, then comments on lines of code.
    QStringList pieces;
    for (const QJsonObject& review : objects(view.value(u"reviews"_s)).value_or(none)) {
        const QString body = Text::trimWhitespace(field(review, "body"));
        // A review can carry just a verdict, such as a plain approval; without text it adds
        // nothing here.
        if (body.isEmpty())
            continue;
        // The state is lowered, so "APPROVED" without a usable login starts the piece with "Review
        // (approved) by reviewer:".
        pieces.append(u"Review ("_s + field(review, "state").toLower() + u") by "_s
                      + loginOr(review, u"reviewer"_s) + u":\n"_s + body);
    }
    for (const QJsonObject& comment : objects(view.value(u"comments"_s)).value_or(none)) {
        const QString body = Text::trimWhitespace(field(comment, "body"));
        if (body.isEmpty())
            continue;
        pieces.append(u"Comment by "_s + loginOr(comment, u"someone"_s)
                      + u":\n"_s + body);
    }

    // Inline comments are a bonus: without them (no API access, odd output) the rest still goes out.
    std::optional<QJsonArray> inlineComments;
    try {
        // gh itself fills in {owner} and {repo} from the repository in the folder; only the number
        // is put in here.
        const QStringList apiArguments{u"api"_s,
                                       u"repos/{owner}/{repo}/pulls/"_s + n + u"/comments"_s,
                                       u"--paginate"_s};
        const QString pages = co_await run(apiArguments, folder);
        inlineComments = joinedPages(pages.toUtf8());
        // One unreadable page drops the inline comments as a whole, not just that page.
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
                QString piece = u"On "_s
                    + string(comment.value(u"path"_s)).value_or(u"a file"_s);
                // The line can be null, as for a comment on code that has since changed; then the
                // piece starts "On src/a.cpp:" instead of "On src/a.cpp:12:".
                if (const auto line = integer(comment.value(u"line"_s)))
                    piece += u':' + QString::number(*line);
                pieces.append(piece + u":\n"_s + body);
            }
        }
    }
    // With no pieces this is an empty string, the same answer as for output that is not an object.
    co_return pieces.join(u"\n\n"_s);
}

} // namespace GitHub
