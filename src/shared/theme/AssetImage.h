#pragma once

#include <QWidget>

// One of the application's illustrations, scaled to fit a fixed frame with its aspect
// ratio kept and centred in it; redrawn in the colours of the current appearance.
class AssetImage : public QWidget {
    Q_OBJECT
public:
    AssetImage(QString name, QSize frame, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    QSize m_frame;
};
