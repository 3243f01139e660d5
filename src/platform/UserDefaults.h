#pragma once

#include <QObject>
#include <QSettings>
#include <QVariant>

#include <memory>

// The user's settings, stored under their own key names in an INI file at
// $XDG_CONFIG_HOME/Quillmere/Quillmere.conf. Every write is flushed at once so that
// the next reader, in this process or another, sees it.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);

    // The application's one instance, over the file in the user's config folder.
    static UserDefaults& standard();

    QString filePath() const;

    bool contains(const QString& key) const;
    QVariant value(const QString& key, const QVariant& fallback = {}) const;

    // Typed reads: a missing key, or one whose stored text does not convert, gives the fallback.
    bool boolValue(const QString& key, bool fallback = false) const;
    int intValue(const QString& key, int fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0) const;
    QString stringValue(const QString& key, const QString& fallback = {}) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

signals:
    void changed(const QString& key);

private:
    // Writes to the file at once, and says so when the file cannot be written.
    void sync();

    std::unique_ptr<QSettings> m_settings;
};
