/*
 * Follows the desktop's colour scheme and accent colour through the settings portal on D-Bus.
 * start() subscribes to changes and then asks for the current values without blocking; the reply
 * and later change signals both go through apply(), which decodes a value, stores it and tells
 * whether it differs from the one held. changed() is emitted only for a real difference, so a
 * signal that repeats what the first read brought stays silent.
 */
#include "platform/DesktopAppearance.h"

#include "platform/PlatformLog.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.portal.Desktop"_s;
const QString kPath = u"/org/freedesktop/portal/desktop"_s;
const QString kInterface = u"org.freedesktop.portal.Settings"_s;
const QString kNamespace = u"org.freedesktop.appearance"_s;
const QString kColorScheme = u"color-scheme"_s;
const QString kAccent = u"accent-color"_s;

using SettingsMap = QMap<QString, QVariantMap>;

// Older portals wrap the value of Read() in a second variant; take off every layer.
QVariant unwrap(QVariant v)
{
    while (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

} // namespace

DesktopAppearance::DesktopAppearance(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    qDBusRegisterMetaType<SettingsMap>();
    // The bus finds the change slot's parameter types by name, which QDBusVariant has only
    // once registered; before that the subscription fails and the desktop is never followed.
    qRegisterMetaType<QDBusVariant>();
}

void DesktopAppearance::start()
{
    // A second call would subscribe again and handle each change twice.
    if (m_started)
        return;
    m_started = true;
    if (!m_bus.isConnected()) {
        // With no bus there is nothing to wait for: the question counts as answered and the
        // defaults stay.
        m_answered = true;
        return;
    }
    // Subscribe before reading so that a change between the two is not lost.
    if (!m_bus.connect(kService, kPath, kInterface, u"SettingChanged"_s, this,
                       SLOT(onSettingChanged(QString,QString,QDBusVariant))))
        qCWarning(lcPlatform) << "Can't follow the desktop's colour scheme:" << m_bus.lastError().message();

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       u"ReadAll"_s);
    call << QStringList{kNamespace};
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<SettingsMap> reply = *w;
        // Set before the error check, because a failed read is an answer too.
        m_answered = true;
        if (reply.isError()) {
            // Without a desktop portal the application follows its own light default.
            qCWarning(lcPlatform) << "The desktop's colour scheme is unknown:" << reply.error().message();
            return;
        }
        const QVariantMap values = reply.value().value(kNamespace);
        bool any = false;
        for (const QString& key : {kColorScheme, kAccent}) {
            // apply() stands first so that it runs for both keys; with `any` on the left, a
            // changed scheme would short-circuit and the accent would be skipped.
            if (values.contains(key))
                any = apply(key, values.value(key)) || any;
        }
        if (any)
            emit changed();
    });
}

void DesktopAppearance::onSettingChanged(const QString& nameSpace, const QString& key,
                                         const QDBusVariant& value)
{
    // The portal sends this signal for other settings namespaces as well.
    if (nameSpace != kNamespace)
        return;
    if (apply(key, value.variant()))
        emit changed();
}

// Returns true only when the stored value changed. A value that can't be decoded is stored as no
// preference or no accent, so it clears an earlier one and counts as a change.
bool DesktopAppearance::apply(const QString& key, const QVariant& value)
{
    if (key == kColorScheme) {
        const Scheme s = schemeFrom(value);
        if (s == m_scheme)
            return false;
        m_scheme = s;
        return true;
    }
    if (key == kAccent) {
        const auto a = accentFrom(value);
        if (a == m_accent)
            return false;
        m_accent = a;
        return true;
    }
    return false;
}

DesktopAppearance::Scheme DesktopAppearance::schemeFrom(const QVariant& value)
{
    const QVariant v = unwrap(value);
    bool ok = false;
    const uint n = v.toUInt(&ok);
    if (!ok)
        return Scheme::noPreference;
    switch (n) {
    case 1: return Scheme::dark;
    case 2: return Scheme::light;
    // 0 and numbers not known here both mean that the desktop states no preference.
    default: return Scheme::noPreference;
    }
}

std::optional<quint32> DesktopAppearance::accentFrom(const QVariant& value)
{
    const QVariant v = unwrap(value);
    double rgb[3];
    // A structure inside a variant arrives still marshalled and has to be read out by hand; the
    // signature is checked first because the reads below expect exactly three doubles.
    if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto arg = qvariant_cast<QDBusArgument>(v);
        if (arg.currentSignature() != u"(ddd)")
            return std::nullopt;
        arg.beginStructure();
        arg >> rgb[0] >> rgb[1] >> rgb[2];
        arg.endStructure();
    } else {
        // A value already unpacked into a list of three numbers is accepted as well.
        const QVariantList list = v.toList();
        if (list.size() != 3)
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            rgb[i] = list.at(i).toDouble();
    }
    quint32 out = 0;
    for (double c : rgb) {
        // One component out of range rejects the whole colour rather than being clamped.
        if (!(c >= 0.0 && c <= 1.0)) // also rejects NaN
            return std::nullopt;
        // Packs the components as 0xRRGGBB, red first: (1.0, 0.5, 0.0) gives 255, 128 and 0, so
        // `out` goes 0xFF, 0xFF80, 0xFF8000.
        out = (out << 8) | quint32(std::lround(c * 255.0));
    }
    return out;
}
