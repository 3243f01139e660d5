/*
 * Checks that the keychain functions replace, delete and return values through an in-memory store
 * installed around each test.
 */
#include "TestRegistry.h"

#include "shared/cloud/InMemorySecretStore.h"
#include "shared/cloud/Keychain.h"

#include <QTest>

using namespace Qt::StringLiterals;

class KeychainTest : public QObject {
    Q_OBJECT

    InMemorySecretStore m_store;

private slots:
    void init() { Keychain::install(&m_store); }
    // The store is a member of this object, so it is taken out again before it can go away.
    void cleanup() { Keychain::install(nullptr); }

    void setReplacesAndNoneDeletes()
    {
        QCOMPARE(Keychain::get(u"access_token"_s), std::nullopt);
        Keychain::set(u"one"_s, u"access_token"_s);
        Keychain::set(u"two"_s, u"access_token"_s);
        QCOMPARE(m_store.count(), 1);
        QCOMPARE(Keychain::get(u"access_token"_s), u"two"_s);

        Keychain::set(std::nullopt, u"access_token"_s);
        // The count shows that the entry itself is gone, not just blanked.
        QCOMPARE(m_store.count(), 0);
        QCOMPARE(Keychain::get(u"access_token"_s), std::nullopt);
        // Deleting what is not there is no failure, and an empty text is a value.
        Keychain::set(std::nullopt, u"refresh_token"_s);
        Keychain::set(QString(), u"refresh_token"_s);
        // An absent entry would be nullopt, which does not equal an empty string.
        QCOMPARE(Keychain::get(u"refresh_token"_s), QString());
    }
};

QM_TEST(KeychainTest)
#include "keychain.moc"
