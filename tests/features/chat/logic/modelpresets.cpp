/*
 * Checks which model names are offered for an agent, given what the user defaults hold under that
 * agent's key. Claude has three presets, with a stored name of its own put in front; codex offers
 * nothing but its stored name. The defaults outlive a single row, so cleanup removes both keys
 * after each one.
 */
#include "TestRegistry.h"

#include "features/chat/ModelPresets.h"
#include "platform/UserDefaults.h"

#include <QTest>

using namespace Qt::StringLiterals;

class ModelPresetsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        UserDefaults::standard().remove(u"claudeModel"_s);
        UserDefaults::standard().remove(u"codexModel"_s);
    }

    void models_data()
    {
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<QVariant>("stored"); // invalid: not stored
        QTest::addColumn<QStringList>("models");
        const QStringList presets{u"opus"_s, u"sonnet"_s, u"haiku"_s};
        QTest::newRow("claude, nothing stored") << AgentKind::claude << QVariant() << presets;
        // A stored name is added only when no preset equals it.
        QTest::newRow("claude, own model first") << AgentKind::claude << QVariant(u"opus-4"_s)
                                                 << QStringList{u"opus-4"_s} + presets;
        QTest::newRow("claude, a preset") << AgentKind::claude << QVariant(u"sonnet"_s) << presets;
        // The comparison is case-sensitive, so "Sonnet" stands beside the preset "sonnet" instead
        // of replacing it.
        QTest::newRow("claude, a preset in other case") << AgentKind::claude << QVariant(u"Sonnet"_s)
                                                        << QStringList{u"Sonnet"_s} + presets;
        QTest::newRow("claude, stored empty") << AgentKind::claude << QVariant(u""_s) << presets;
        QTest::newRow("codex, nothing stored") << AgentKind::codex << QVariant() << QStringList{};
        QTest::newRow("codex, own model") << AgentKind::codex << QVariant(u"gpt-5"_s) << QStringList{u"gpt-5"_s};
    }

    void models()
    {
        QFETCH(AgentKind, agent);
        QFETCH(QVariant, stored);
        QFETCH(QStringList, models);
        const QString key = agent == AgentKind::codex ? u"codexModel"_s : u"claudeModel"_s;
        // An invalid variant leaves the key unset, which is a different case from storing an empty
        // string.
        if (stored.isValid())
            UserDefaults::standard().setValue(key, stored);
        QCOMPARE(ModelPresets::models(agent), models);
        // The other agent's setting plays no part.
        const QString other = agent == AgentKind::codex ? u"claudeModel"_s : u"codexModel"_s;
        // Written only after the first comparison, so the same list must come back with both keys
        // set.
        UserDefaults::standard().setValue(other, u"elsewhere"_s);
        QCOMPARE(ModelPresets::models(agent), models);
    }
};

QM_TEST(ModelPresetsTest)
#include "modelpresets.moc"
