#include "platform/UserDefaults.h"

#include "platform/AppFolders.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QThreadPool>

using namespace Qt::StringLiterals;

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    // QSettings writes its changes by itself a turn of the event loop later, on this
    // thread; every write here is written on purpose, at once or by the writer thread.
    m_settings->installEventFilter(this);
}

UserDefaults::~UserDefaults()
{
    waitForWrites();
}

bool UserDefaults::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_settings.get() && event->type() == QEvent::UpdateRequest)
        return true;
    return QObject::eventFilter(watched, event);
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

void UserDefaults::setValueSoon(const QString& key, const QVariant& value)
{
    if (contains(key) && m_settings->value(key) == value)
        return;
    // Every QSettings over the file in this process shares what is not written yet, so a
    // settings object of the writer's own writes this change.
    m_settings->setValue(key, value);
    emit changed(key);
    if (!m_writer) {
        m_writer = new QThreadPool(this);
        m_writer->setMaxThreadCount(1);
        if (QCoreApplication* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, &UserDefaults::waitForWrites);
    }
    // One write waiting is enough: it takes every change made until it starts.
    if (m_writeWaiting->exchange(true))
        return;
    m_writer->start([path = m_settings->fileName(), waiting = m_writeWaiting] {
        waiting->store(false);
        QSettings settings(path, QSettings::IniFormat);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            qCWarning(lcPlatform) << "Could not save the settings to" << path;
        else
            AppFolders::makePrivateFile(path);
    });
}

void UserDefaults::waitForWrites()
{
    if (m_writer)
        m_writer->waitForDone();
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
    waitForWrites();
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        qCWarning(lcPlatform) << "Could not save the settings to" << m_settings->fileName();
    else
        AppFolders::makePrivateFile(m_settings->fileName());
}
