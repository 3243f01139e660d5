#include "shared/theme/AppearanceFollower.h"

#include "shared/theme/Appearance.h"

#include <QEvent>
#include <QWidget>

AppearanceFollower::AppearanceFollower(QWidget* view, std::function<void()> restyle)
    : QObject(view)
    , m_view(view)
    , m_restyle(std::move(restyle))
    , m_scheme(Appearance::schemeOf(view))
{
    view->installEventFilter(this);
    connect(&Appearance::shared(), &Appearance::changed, this, &AppearanceFollower::restyle);
}

void AppearanceFollower::follow(QWidget* view, std::function<void()> restyle)
{
    new AppearanceFollower(view, std::move(restyle));
}

void AppearanceFollower::restyle()
{
    m_scheme = Appearance::schemeOf(m_view);
    m_restyle();
}

bool AppearanceFollower::eventFilter(QObject* watched, QEvent* event)
{
    // Both arrive often for reasons that leave the scheme alone (a palette tweak, a move
    // between layouts): only a change of scheme is worth a restyle.
    if (watched == m_view && (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        && Appearance::schemeOf(m_view) != m_scheme)
        restyle();
    return QObject::eventFilter(watched, event);
}
