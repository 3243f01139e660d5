#pragma once

#include "shared/theme/ColorScheme.h"

#include <QObject>

#include <functional>

class QWidget;

// Keeps a view styled for the appearance it is drawn in. The restyle function runs when
// the application's appearance changes (its scheme or its accent) and when the view comes
// to draw in another scheme than it last did: it gets another parent, or an ancestor is
// forced into another appearance (which hands the subtree a new palette).
class AppearanceFollower : public QObject {
    Q_OBJECT
public:
    // Lives as long as `view`. It does not restyle now: a view styles itself once when made.
    static void follow(QWidget* view, std::function<void()> restyle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppearanceFollower(QWidget* view, std::function<void()> restyle);
    void restyle();

    QWidget* m_view;
    std::function<void()> m_restyle;
    ColorScheme m_scheme;
};
