#include "shared/theme/Fonts.h"

#include "platform/gui/FontListPreload.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

QString firstInstalled(const QStringList& wanted, QFontDatabase::SystemFont fallback)
{
    // Asked of fontconfig first: Qt's list of families is read whole at its first use, which
    // at start happens on a thread of its own meanwhile. Not through hasFamily(): that first
    // resolves the name as an alias through the whole fontconfig rule set.
    for (const QString& f : wanted) {
        const std::optional<bool> installed = FontListPreload::hasFamily(f);
        if (installed ? *installed : QFontDatabase::families().contains(f, Qt::CaseInsensitive))
            return f;
    }
    return QFontDatabase::systemFont(fallback).family();
}

QFont sized(const QString& family, qreal pixels, QFont::Weight weight)
{
    QFont f(family);
    // Fractional pixel sizes (a badge symbol of 10.56) only survive as point sizes, so
    // convert with the screen's logical resolution instead of QFont::setPixelSize.
    qreal dpi = 96.0;
    if (auto* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    f.setPointSizeF(pixels * 72.0 / dpi);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace

QString Fonts::uiFamily()
{
    static const QString family = firstInstalled({u"Inter"_s}, QFontDatabase::GeneralFont);
    return family;
}

QString Fonts::monoFamily()
{
    static const QString family =
        firstInstalled({u"JetBrains Mono"_s}, QFontDatabase::FixedFont);
    return family;
}

QFont Fonts::ui(qreal pixels, QFont::Weight weight) { return sized(uiFamily(), pixels, weight); }

QFont Fonts::mono(qreal pixels, QFont::Weight weight)
{
    QFont f = sized(monoFamily(), pixels, weight);
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    return f;
}

void Fonts::installApplicationFont()
{
    static bool done = false;
    if (done || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    done = true;
    QApplication::setFont(ui(13));
}
