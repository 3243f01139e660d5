#include "core/github/Check.h"

#include "shared/models/JsonValues.h"

#include <QRegularExpression>

namespace GitHub {

std::optional<QString> Check::runID() const
{
    if (!url)
        return std::nullopt;
    static const QRegularExpression runs(QStringLiteral("/actions/runs/(\\d+)"));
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

    if (field("__typename") == QStringLiteral("StatusContext")) {
        check.name = field("context").value_or(QStringLiteral("Status"));
        check.url = field("targetUrl");
        const QString state = field("state").value_or(QString()).toLower();
        if (state == QLatin1String("success"))
            check.outcome = QStringLiteral("success");
        else if (state == QLatin1String("pending") || state == QLatin1String("expected"))
            check.outcome = QStringLiteral("pending");
        else
            check.outcome = QStringLiteral("failure");
        return check;
    }

    check.name = field("name").value_or(QStringLiteral("Check"));
    check.workflow = field("workflowName");
    check.url = field("detailsUrl");
    const QString status = field("status").value_or(QString()).toUpper();
    const QString conclusion = field("conclusion").value_or(QString()).toUpper();
    if (status != QLatin1String("COMPLETED"))
        check.outcome = QStringLiteral("pending");
    else if (conclusion == QLatin1String("SUCCESS"))
        check.outcome = QStringLiteral("success");
    else if (conclusion == QLatin1String("SKIPPED"))
        check.outcome = QStringLiteral("skipped");
    else if (conclusion == QLatin1String("NEUTRAL"))
        check.outcome = QStringLiteral("neutral");
    else
        check.outcome = QStringLiteral("failure");
    return check;
}

size_t qHash(const Check& check, size_t seed)
{
    const auto opt = [](const std::optional<QString>& s) { return s ? QStringLiteral("1") + *s : QString(); };
    return qHashMulti(seed, check.name, opt(check.workflow), check.outcome, opt(check.url));
}

} // namespace GitHub
