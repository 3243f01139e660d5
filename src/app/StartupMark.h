#pragma once

#include <QObject>
#include <QString>

class QWidget;

// For the start-up benchmark: after the window's first paint, one line with the time
// (milliseconds since the epoch) is appended to the file that QUILLMERE_STARTUP_MARK names.
class StartupMark : public QObject {
    Q_OBJECT
public:
    // Does nothing unless the variable is set.
    static void watch(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StartupMark(QWidget* window, QString path);
    QString m_path;
};
