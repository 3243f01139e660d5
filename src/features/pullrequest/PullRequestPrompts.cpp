/*
 * Builds the panel's prompts and dialog texts by joining fixed wording with the values passed in,
 * and keeps nothing between calls. The CI prompt takes three steps: logExcerpt() shortens one log,
 * logText() joins the excerpts, and ci() puts the result between code fences.
 */
#include "features/pullrequest/PullRequestPrompts.h"

#include "features/pullrequest/MergeMethod.h"

using namespace Qt::StringLiterals;

namespace PullRequestPrompts {

namespace {
const QString fence = u"```"_s;
} // namespace

// A final line feed leaves an empty last piece that counts too: 300 lines ending in one split into
// 301 pieces, so the cut starts at index 51 and keeps 249 lines and the empty piece. A shorter log
// is kept whole.
QString logExcerpt(const QString& log)
{
    const QStringList pieces = log.split(u'\n');
    return pieces.mid(std::max<qsizetype>(0, pieces.size() - kLogLines)).join(u'\n');
}

QString logText(const QStringList& excerpts)
{
    if (excerpts.isEmpty())
        return u"(Couldn't read the logs; check the workflow configuration and recent changes.)"_s;
    return excerpts.join(u"\n\n---\n\n"_s);
}

// The parameter hides the function logText() in here, so the caller passes text that is already
// joined.
QString ci(const QStringList& checkNames, const QString& logText)
{
    return u"CI is failing on this pull request ("_s + checkNames.join(u", "_s)
        + u"). Find the cause and fix it, then summarise what you changed.\n\nFailing log output:\n"_s + fence
        + u'\n' + logText + u'\n' + fence;
}

QString review(const QString& base)
{
    return u"Review the changes on this branch compared with "_s + base + u" (git diff "_s + base
        + u"...HEAD plus uncommitted work) like a careful senior engineer: correctness bugs first, then risky edge "
          "cases, security, and missing tests. Cite file:line. Don't change any files."_s;
}

QString feedback(int number, const QString& feedback)
{
    return u"Address this review feedback on PR #"_s + QString::number(number)
        + u". Make the changes, then summarise what you did for each point.\n\n"_s + feedback;
}

QString conflicts(const QString& base, const QString& files)
{
    return u"Merging origin/"_s + base + u" into this branch hit conflicts in:\n"_s + files
        + u"\n\nResolve them keeping both sides' intent, run the project's checks if there are any, and complete "
          "the merge commit."_s;
}

QString noComments() { return u"There are no review comments to address."_s; }

QString uncommitted(const QString& base)
{
    return u"Commit or discard your changes first, then update from "_s + base + u'.';
}

QString mergeQuestion(int number, const QString& base)
{
    return u"Merge #"_s + QString::number(number) + u" into "_s + base + u'?';
}

QString mergeDetail(const QString& method) { return u"Uses a "_s + MergeMethod::phrase(method) + u" on GitHub."_s; }

} // namespace PullRequestPrompts
