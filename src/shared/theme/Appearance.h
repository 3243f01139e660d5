#pragma once

#include "shared/theme/AppearanceMode.h"
#include "shared/theme/ColorScheme.h"

#include <QColor>
#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

class DesktopAppearance;
class QWidget;

// The appearance in effect: the chosen mode, the desktop's preference when that mode
// is "Match System", and the accent colour. Views repaint on changed(); the terminal
// restyles itself from it.
class Appearance : public QObject {
    Q_OBJECT
public:
    static Appearance& shared();
    ~Appearance() override;

    AppearanceMode mode() const { return m_mode; }
    ColorScheme scheme() const { return m_scheme; }

    // The desktop's accent colour when it offers one, else the platform blue of the scheme.
    QColor accent(ColorScheme scheme) const;

    // The appearance that a widget draws in: the nearest forced one among the widget and
    // its ancestors, else the application's.
    static ColorScheme schemeOf(const QWidget* widget);
    // Forces a widget and its children to one appearance, whatever the application uses.
    static void force(QWidget* widget, ColorScheme scheme);

    // Puts a mode into effect: palette, style and every open window's background.
    void setMode(AppearanceMode mode);

    // Follows the desktop portal on this bus (the session bus unless a test says otherwise).
    void listenTo(const QDBusConnection& bus);

signals:
    void changed();

private:
    Appearance();
    void refresh();
    ColorScheme desiredScheme() const;

    AppearanceMode m_mode = AppearanceMode::dark;
    ColorScheme m_scheme = ColorScheme::dark;
    std::optional<QColor> m_systemAccent;
    std::unique_ptr<DesktopAppearance> m_desktop;
};
