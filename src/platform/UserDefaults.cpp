#include "platform/UserDefaults.h"

#include "platform/AppFolders.h"
#include "platform/PlatformLog.h"

#include <QDir>

using namespace Qt::StringLiterals;

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* instance =
        new UserDefaults(QDir(AppFolders::config()).filePath(u"Quillmere.conf"_s));
    return *instance;
}

QString UserDefaults::filePath() const { return m_settings->fileName(); }

bool UserDefaults::contains(const QString& key) const { return m_settings->contains(key); }

QVariant UserDefaults::value(const QString& key, const QVariant& fallback) const
{
    return m_settings->value(key, fallback);
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const
{
    if (!contains(key))
        return fallback;
    const QVariant v = m_settings->value(key);
    // INI stores everything as text; only the two spellings QSettings writes count.
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return fallback;
}

int UserDefaults::intValue(const QString& key, int fallback) const
{
    bool ok = false;
    const int v = m_settings->value(key).toInt(&ok);
    return ok ? v : fallback;
}

double UserDefaults::doubleValue(const QString& key, double fallback) const
{
    bool ok = false;
    const double v = m_settings->value(key).toDouble(&ok);
    return ok ? v : fallback;
}

QString UserDefaults::stringValue(const QString& key, const QString& fallback) const
{
    return contains(key) ? m_settings->value(key).toString() : fallback;
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    if (contains(key) && m_settings->value(key) == value)
        return;
    m_settings->setValue(key, value);
    sync();
    emit changed(key);
}

void UserDefaults::remove(const QString& key)
{
    if (!contains(key))
        return;
    m_settings->remove(key);
    sync();
    emit changed(key);
}

void UserDefaults::sync()
{
    // The value stays in memory for this run; only the next start would miss it.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        qCWarning(lcPlatform) << "Could not save the settings to" << m_settings->fileName();
    else
        AppFolders::makePrivateFile(m_settings->fileName());
}
