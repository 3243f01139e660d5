#pragma once

#include <QObject>
#include <QSettings>
#include <QVariant>

#include <atomic>
#include <memory>

class QThreadPool;

// The user's settings, stored under their own key names in an INI file at
// $XDG_CONFIG_HOME/Quillmere/Quillmere.conf. Every write is flushed at once so that
// the next reader, in this process or another, sees it; setValueSoon's are flushed by a
// thread of their own.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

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
    // As setValue, but the file is written by a pool thread: this process reads the value
    // at once, other processes a moment later (and at quit at the latest). For values
    // written on every click or keystroke of a hot path, where the write's lock and two syncs to disk
    // would stall the interface.
    void setValueSoon(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Waits for the writes setValueSoon started.
    void waitForWrites();

signals:
    void changed(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Writes to the file at once, and says so when the file cannot be written.
    void sync();

    std::unique_ptr<QSettings> m_settings;
    // One thread, so that the writes land in the order they were asked for.
    QThreadPool* m_writer = nullptr;
    std::shared_ptr<std::atomic_bool> m_writeWaiting = std::make_shared<std::atomic_bool>(false);
};
