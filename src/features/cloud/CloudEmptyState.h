#pragma once

#include <QWidget>

class QLabel;

// What the cloud pane shows while no file is open: the illustration, the project's name
// and how to begin, centred on a faint accent glow.
class CloudEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit CloudEmptyState(QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);

private:
    void restyle();

    QLabel* m_art;
    QLabel* m_title;
    QLabel* m_hint;
};
