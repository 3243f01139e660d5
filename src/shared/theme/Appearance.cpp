/*
 * Works out the scheme and accent in effect from the chosen mode and the desktop's settings, and
 * pushes them into the running application. setMode(), listenTo() and the desktop's change signal
 * all lead to refresh(), which recomputes the state, restyles the application and its windows, and
 * then emits changed(). A widget can be forced to a scheme through a dynamic property, which
 * schemeOf() looks up and refresh() respects.
 */
#include "shared/theme/Appearance.h"

#include "platform/DesktopAppearance.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemeStyle.h"

#include <QApplication>
#include <QWidget>

namespace {
const char* const kForcedScheme = "quillmereColorScheme";
// Whether any widget was ever given a scheme of its own: until then no colour needs the
// walk up its parents, each asking a dynamic property by name.
bool g_anyForced = false;
}

Appearance& Appearance::shared()
{
    // Never deleted, so it stays valid for widgets that are destroyed late in shutdown.
    static Appearance* instance = new Appearance;
    return *instance;
}

Appearance::Appearance() = default;
Appearance::~Appearance() = default;

QColor Appearance::accent(ColorScheme scheme) const
{
    if (m_systemAccent)
        return *m_systemAccent;
    return scheme == ColorScheme::dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
}

ColorScheme Appearance::schemeOf(const QWidget* widget)
{
    for (const QWidget* w = g_anyForced ? widget : nullptr; w; w = w->parentWidget()) {
        const QVariant forced = w->property(kForcedScheme);
        if (forced.isValid())
            return forced.toBool() ? ColorScheme::dark : ColorScheme::light;
    }
    return shared().scheme();
}

void Appearance::force(QWidget* widget, ColorScheme scheme)
{
    // The flag and the property come before the palette: setting the palette sends change events
    // on which followers call schemeOf(), and that must already find the new scheme.
    g_anyForced = true;
    widget->setProperty(kForcedScheme, scheme == ColorScheme::dark);
    widget->setPalette(Theme::palette(scheme));
    widget->update();
}

void Appearance::listenTo(const QDBusConnection& bus)
{
    m_desktop = std::make_unique<DesktopAppearance>(bus);
    connect(m_desktop.get(), &DesktopAppearance::changed, this, &Appearance::refresh);
    m_desktop->start();
    refresh();
}

void Appearance::setMode(AppearanceMode mode)
{
    m_mode = mode;
    // The first call starts following the session bus, and listenTo() refreshes by itself. A bus
    // chosen earlier through listenTo() is kept.
    if (!m_desktop)
        listenTo(QDBusConnection::sessionBus());
    else
        refresh();
}

ColorScheme Appearance::desiredScheme() const
{
    switch (m_mode.value()) {
    case AppearanceMode::dark: return ColorScheme::dark;
    case AppearanceMode::light: return ColorScheme::light;
    case AppearanceMode::system: break;
    }
    // Without a portal, or with no preference, the desktop is taken to be light.
    return m_desktop && m_desktop->prefersDark() ? ColorScheme::dark : ColorScheme::light;
}

void Appearance::refresh()
{
    m_scheme = desiredScheme();
    // Cleared first, so that when the desktop stops offering an accent, accent() falls back to the
    // platform blue.
    m_systemAccent.reset();
    if (m_desktop && m_desktop->accentRgb())
        m_systemAccent = QColor::fromRgb(*m_desktop->accentRgb());

    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app) {
        if (!qobject_cast<ThemeStyle*>(QApplication::style()))
            QApplication::setStyle(new ThemeStyle);
        Fonts::installApplicationFont();
        QApplication::setPalette(Theme::palette(m_scheme));
        // Windows with a palette of their own would not follow the application's.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->property(kForcedScheme).isValid())
                continue;
            QPalette p = w->palette();
            p.setColor(QPalette::Window, Theme::canvas.resolve(m_scheme));
            w->setPalette(p);
            w->update();
        }
    }
    // Comes last, so that listeners resolve their colours against the new scheme, accent and
    // palette.
    emit changed();
}
