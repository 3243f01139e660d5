#include "TestRegistry.h"

#include "EventWait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// What the window manager's start-up command prints.
constexpr char startedLine[] = "quillmere-desktop-started";

// A small desktop of its own: a virtual screen of the given size with a window manager
// that frames its windows, as a light desktop session does.
class Desktop {
public:
    explicit Desktop(const QSize& size)
    {
        m_server.setProgram(u"Xvfb"_s);
        m_server.setArguments({u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                               u"%1x%2x24"_s.arg(size.width()).arg(size.height())});
        m_server.start();
        if (!m_server.waitForStarted(-1)) {
            m_failure = "Xvfb did not start: " + m_server.errorString().toUtf8();
            return;
        }
        QByteArray number;
        const bool told = QTest::qWaitFor(
            [&] {
                number += m_server.readAllStandardOutput();
                return number.contains('\n') || m_server.state() == QProcess::NotRunning;
            },
            EventWait::defaultTimeoutMs);
        if (!told || !number.contains('\n')) {
            m_failure = told ? "Xvfb ended without telling its display" : "Xvfb never told its display";
            return;
        }
        m_display = u":"_s + QString::fromLatin1(number.trimmed());
        m_x = xcb_connect(m_display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_x)) {
            m_failure = "no connection to the virtual screen";
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_display);
        m_manager.setProcessEnvironment(environment);
        m_manager.setProgram(u"openbox"_s);
        // The manager claims the screen early in its start, but a window mapped before the
        // start is over is never framed: its map request is lost. The start-up command runs
        // once the manager takes new windows, and tells so on the manager's output.
        m_manager.setArguments({u"--sm-disable"_s, u"--startup"_s, u"echo %1"_s.arg(QLatin1StringView(startedLine))});
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start();
        if (!m_manager.waitForStarted(-1)) {
            m_failure = "openbox did not start: " + m_manager.errorString().toUtf8();
            return;
        }
        QByteArray said;
        const auto started = [&] { return said.split('\n').contains(QByteArray(startedLine)); };
        const bool ended = QTest::qWaitFor(
            [&] {
                said += m_manager.readAllStandardOutput();
                return started() || m_manager.state() == QProcess::NotRunning;
            },
            EventWait::defaultTimeoutMs);
        if (!ended || !started()) {
            m_failure = ended ? "openbox ended before its start-up was over" : "openbox's start-up never ended";
            return;
        }
        m_ready = property(m_root, "_NET_SUPPORTING_WM_CHECK").has_value();
        if (!m_ready)
            m_failure = "openbox started but does not manage the screen";
    }

    ~Desktop()
    {
        if (m_x)
            xcb_disconnect(m_x);
        for (QProcess* process : {&m_manager, &m_server}) {
            process->kill();
            process->waitForFinished(-1);
        }
    }

    bool ready() const { return m_ready; }
    // Why the desktop is not ready.
    const char* failure() const { return m_failure.constData(); }
    QString display() const { return m_display; }

    // The part of the screen that panels leave free, as the manager says.
    QRect workArea()
    {
        const std::optional<QList<quint32>> area = property(m_root, "_NET_WORKAREA");
        if (area && area->size() >= 4)
            return QRect(int(area->at(0)), int(area->at(1)), int(area->at(2)), int(area->at(3)));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    }

    // The frame of a window of the application, once the manager has framed it: the
    // first one of the class, or the one whose title starts with `title`.
    std::optional<QRect> frameOf(const QByteArray& windowClass, const QByteArray& title = {})
    {
        const std::optional<xcb_window_t> window = framedWindow(m_root, windowClass, title);
        if (!window)
            return std::nullopt;
        const std::optional<QList<quint32>> extents = property(*window, "_NET_FRAME_EXTENTS");
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, *window), nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(m_x, xcb_translate_coordinates(m_x, *window, m_root, 0, 0), nullptr));
        if (!extents || extents->size() < 4 || !geometry || !origin)
            return std::nullopt;
        const int left = int(extents->at(0));
        const int right = int(extents->at(1));
        const int top = int(extents->at(2));
        const int bottom = int(extents->at(3));
        return QRect(origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
                     geometry->height + top + bottom);
    }

    // Types `key` with Control held into the application's window of the class, as the
    // keyboard would while that window has the focus.
    bool pressWithControl(const QByteArray& windowClass, const QByteArray& title, xcb_keysym_t key)
    {
        const std::optional<xcb_window_t> window = framedWindow(m_root, windowClass, title);
        const std::optional<xcb_keycode_t> code = keycodeOf(key);
        if (!window || !code)
            return false;
        for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t event{};
            event.response_type = type;
            event.detail = *code;
            event.time = XCB_CURRENT_TIME;
            event.root = m_root;
            event.event = *window;
            event.child = XCB_NONE;
            event.same_screen = 1;
            event.state = XCB_MOD_MASK_CONTROL;
            xcb_send_event(m_x, 0, *window, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&event));
        }
        xcb_flush(m_x);
        return true;
    }

    // Whether the manager holds the application's window of the class maximised both ways.
    bool maximized(const QByteArray& windowClass)
    {
        const std::optional<xcb_window_t> window = framedWindow(m_root, windowClass, {});
        const std::optional<QList<quint32>> state = window ? property(*window, "_NET_WM_STATE") : std::nullopt;
        return state && state->contains(atom("_NET_WM_STATE_MAXIMIZED_VERT"))
            && state->contains(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }

    // Asks the manager to maximise the window, as its title bar's button does.
    bool maximize(const QByteArray& windowClass)
    {
        const std::optional<xcb_window_t> window = framedWindow(m_root, windowClass, {});
        if (!window)
            return false;
        // 1: add; the last 1: asked by an application.
        send(m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, *window, "_NET_WM_STATE",
             {1, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1});
        return true;
    }

    // Asks the application to close the window, as its title bar's close button does.
    bool close(const QByteArray& windowClass)
    {
        const std::optional<xcb_window_t> window = framedWindow(m_root, windowClass, {});
        if (!window)
            return false;
        send(*window, XCB_EVENT_MASK_NO_EVENT, *window, "WM_PROTOCOLS", {atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME});
        return true;
    }

private:
    // A client message about `window` of the given type and data, sent to `to`.
    void send(xcb_window_t to, uint32_t mask, xcb_window_t window, const char* type, std::array<uint32_t, 5> data)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(type);
        std::copy(data.begin(), data.end(), event.data.data32);
        xcb_send_event(m_x, 0, to, mask, reinterpret_cast<const char*>(&event));
        xcb_flush(m_x);
    }

    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 1, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::optional<QList<quint32>> property(xcb_window_t window, const char* name)
    {
        const xcb_atom_t named = atom(name);
        if (named == XCB_ATOM_NONE)
            return std::nullopt;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, named, XCB_ATOM_ANY, 0, 64), nullptr));
        if (!reply || reply->format != 32 || reply->value_len == 0)
            return std::nullopt;
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
        return QList<quint32>(values, values + reply->value_len);
    }

    QByteArray windowClass(xcb_window_t window)
    {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr));
        if (!reply)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    bool viewable(xcb_window_t window)
    {
        Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t key)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_x);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
            m_x, xcb_get_keyboard_mapping(m_x, setup->min_keycode, uint8_t(count)), nullptr));
        if (!map)
            return std::nullopt;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int code = 0; code < count; ++code) {
            if (symbols[code * map->keysyms_per_keycode] == key)
                return xcb_keycode_t(setup->min_keycode + code);
        }
        return std::nullopt;
    }

    QByteArray title(xcb_window_t window)
    {
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 1, 12, "_NET_WM_NAME"), nullptr));
        if (!atom || atom->atom == XCB_ATOM_NONE)
            return {};
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, atom->atom, XCB_ATOM_ANY, 0, 256), nullptr));
        if (!reply)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // A viewable window of the class below a frame of the manager (not on the root itself).
    std::optional<xcb_window_t> framedWindow(xcb_window_t parent, const QByteArray& wanted, const QByteArray& named,
                                             int depth = 0)
    {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_x, xcb_query_tree(m_x, parent), nullptr));
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t child = children[i];
            if (depth > 0 && windowClass(child).split('\0').contains(wanted) && viewable(child)
                && title(child).startsWith(named))
                return child;
            if (depth < 3) {
                if (const std::optional<xcb_window_t> found = framedWindow(child, wanted, named, depth + 1))
                    return found;
            }
        }
        return std::nullopt;
    }

    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_root = 0;
    bool m_ready = false;
    QByteArray m_failure;
};

// The real application on the virtual desktop, ended with the test. Its settings live in
// `config`: each start that should not remember an earlier one has a folder of its own.
class AppOnDesktop {
public:
    AppOnDesktop(const Desktop& desktop, const QString& config)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, desktop.display());
        environment.insert(u"XDG_CONFIG_HOME"_s, config);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QString::fromUtf8(QUILLMERE_APP), {});
    }
    ~AppOnDesktop()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(EventWait::defaultTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }
    bool started() { return m_process.waitForStarted(-1); }
    bool finished() { return m_process.waitForFinished(EventWait::defaultTimeoutMs); }

private:
    QProcess m_process;
};

QString outside(const std::optional<QRect>& frame, const QRect& area, const QString& none)
{
    if (!frame)
        return none;
    return u"frame %1,%2 %3x%4 outside %5x%6"_s.arg(frame->x()).arg(frame->y()).arg(frame->width())
        .arg(frame->height()).arg(area.width()).arg(area.height());
}

} // namespace

// The real application on a small screen under a window manager that frames it.
class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void theFirstWindowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("shrunk");
        QTest::newRow("1024 x 700") << QSize(1024, 700) << true;
        QTest::newRow("1280 x 720") << QSize(1280, 720) << true;
        // Room for the default size and its frame: nothing changes.
        QTest::newRow("1600 x 1200") << QSize(1600, 1200) << false;
    }

    void theFirstWindowFitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, shrunk);
        Desktop desktop(screen);
        QVERIFY2(desktop.ready(), desktop.failure());

        QTemporaryDir config;
        AppOnDesktop app(desktop, config.path());
        QVERIFY(app.started());

        const QRect area = desktop.workArea();
        std::optional<QRect> frame;
        // Framed, placed and fitted: the manager's moves and the window's own settle.
        const bool fits = QTest::qWaitFor(
            [&] {
                frame = desktop.frameOf("quillmere");
                return frame && area.contains(*frame);
            },
            EventWait::defaultTimeoutMs);
        QVERIFY2(fits, qPrintable(outside(frame, area, u"no framed window"_s)));
        // It still uses the screen: the frame fills the free height when it had to shrink.
        if (shrunk)
            QCOMPARE(frame->height(), area.height());
        else
            QVERIFY(frame->height() < area.height());

    }

    void theSettingsWindowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1024 x 700") << QSize(1024, 700);
        QTest::newRow("1280 x 720") << QSize(1280, 720);
        // Room enough: the window manager puts it flush with the bottom edge.
        QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    }

    void theSettingsWindowFitsTheScreen()
    {
        QFETCH(QSize, screen);
        Desktop desktop(screen);
        QVERIFY2(desktop.ready(), desktop.failure());

        QTemporaryDir config;
        AppOnDesktop app(desktop, config.path());
        QVERIFY(app.started());

        const QRect area = desktop.workArea();
        QVERIFY(QTest::qWaitFor([&] { return desktop.frameOf("quillmere").has_value(); },
                                EventWait::defaultTimeoutMs));
        // Ctrl+, as the user types it; again until the main window has the focus to take it.
        std::optional<QRect> frame;
        QElapsedTimer sinceKey;
        const bool fits = QTest::qWaitFor(
            [&] {
                frame = desktop.frameOf("quillmere", "Settings");
                if (!frame && (!sinceKey.isValid() || sinceKey.elapsed() > 1000)) {
                    desktop.pressWithControl("quillmere", "Quillmere", XK_comma);
                    sinceKey.start();
                }
                return frame && area.contains(*frame);
            },
            EventWait::defaultTimeoutMs);
        QVERIFY2(fits, qPrintable(outside(frame, area, u"no framed settings window"_s)));

    }

    // Left maximised, the window is maximised at the next start; left smaller than the
    // screen, it comes back as large and where it was.
    void theWindowComesBackAsItWasLeft()
    {
        Desktop desktop(QSize(1600, 1000));
        QVERIFY2(desktop.ready(), desktop.failure());
        QTemporaryDir config;
        std::optional<QRect> first;
        {
            AppOnDesktop app(desktop, config.path());
            QVERIFY(app.started());
            QVERIFY(QTest::qWaitFor([&] { return (first = desktop.frameOf("quillmere")).has_value(); },
                                    EventWait::defaultTimeoutMs));
            QVERIFY(desktop.close("quillmere"));
            QVERIFY(app.finished());
        }
        {
            AppOnDesktop app(desktop, config.path());
            QVERIFY(app.started());
            std::optional<QRect> again;
            QVERIFY(QTest::qWaitFor([&] { return (again = desktop.frameOf("quillmere")) == first; },
                                    EventWait::defaultTimeoutMs));
            QVERIFY(!desktop.maximized("quillmere"));
            QVERIFY(desktop.maximize("quillmere"));
            QVERIFY(QTest::qWaitFor([&] { return desktop.maximized("quillmere"); }, EventWait::defaultTimeoutMs));
            QVERIFY(desktop.close("quillmere"));
            QVERIFY(app.finished());
        }
        AppOnDesktop app(desktop, config.path());
        QVERIFY(app.started());
        QVERIFY(QTest::qWaitFor([&] { return desktop.maximized("quillmere"); }, EventWait::defaultTimeoutMs));
    }
};

QM_TEST(WindowFitTest)
#include "windowfit.moc"
