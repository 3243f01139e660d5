/*
 * Reduces an element of gh's status rollup to one shape with a lowercase outcome, though commit
 * statuses and check runs carry different fields. A finished check whose result is not recognised
 * counts as a failure, so an unfamiliar value cannot pass for success. The run id is not stored
 * but read from the details address when asked for.
 */
#include "core/github/Check.h"

#include "shared/models/JsonValues.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace GitHub {

std::optional<QString> Check::runID() const
{
    if (!url)
        return std::nullopt;
    // An address with "/actions/runs/123/job/456" in it gives "123".
    static const QRegularExpression runs(u"/actions/runs/(\\d+)"_s);
    const QRegularExpressionMatch match = runs.match(*url);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

Check Check::fromRollup(const QJsonObject& element)
{
    using namespace JsonValues;
    const auto field = [&](const char* key) { return string(element.value(QLatin1StringView(key))); };
    Check check;

    if (field("__typename") == u"StatusContext"_s) {
        check.name = field("context").value_or(u"Status"_s);
        check.url = field("targetUrl");
        const QString state = field("state").value_or(QString()).toLower();
        if (state == u"success"_s)
            check.outcome = u"success"_s;
        else if (state == u"pending"_s || state == u"expected"_s)
            check.outcome = u"pending"_s;
        else
            check.outcome = u"failure"_s;
        return check;
    }

    check.name = field("name").value_or(u"Check"_s);
    check.workflow = field("workflowName");
    check.url = field("detailsUrl");
    const QString status = field("status").value_or(QString()).toUpper();
    const QString conclusion = field("conclusion").value_or(QString()).toUpper();
    // The conclusion counts only once the check is completed; a missing status reads as empty and
    // so as pending.
    if (status != u"COMPLETED"_s)
        check.outcome = u"pending"_s;
    else if (conclusion == u"SUCCESS"_s)
        check.outcome = u"success"_s;
    else if (conclusion == u"SKIPPED"_s)
        check.outcome = u"skipped"_s;
    else if (conclusion == u"NEUTRAL"_s)
        check.outcome = u"neutral"_s;
    else
        check.outcome = u"failure"_s;
    return check;
}

size_t qHash(const Check& check, size_t seed)
{
    // The "1" in front keeps a present but empty text apart from an absent one, as operator==
    // does.
    const auto opt = [](const std::optional<QString>& s) { return s ? u"1"_s + *s : QString(); };
    return qHashMulti(seed, check.name, opt(check.workflow), check.outcome, opt(check.url));
}

} // namespace GitHub
