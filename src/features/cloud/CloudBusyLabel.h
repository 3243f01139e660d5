#pragma once

#include <QWidget>

class QLabel;

// The cloud pane's floating status while a save or a deploy runs: the cloud symbol and a
// short text on a capsule, centred on the pane's top edge. It takes no clicks.
class CloudBusyLabel : public QWidget {
    Q_OBJECT
public:
    explicit CloudBusyLabel(QWidget* parent);

    QString text() const;
    void setText(const QString& text);

    // Centres itself 8 pixels below the parent's top edge.
    void place();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void restyle();

    QLabel* m_icon;
    QLabel* m_text;
};
