/*
 * Keeps one TerminalView per workspace id and starts its shell once the environment has been read.
 * view() puts the widget into m_views and returns it while startWhenReady() still waits; that
 * coroutine goes on only if the pool still holds the same widget. close() therefore removes the
 * entry before it ends the program, and restart() is a close followed by a signal. Colours and
 * font come from style(), run at creation and again on appearance changes.
 */
#include "features/terminal/TerminalViewPool.h"

#include "core/agents/WorkspaceEnv.h"
#include "core/failure/Failure.h"
#include "core/shell/LoginEnvironment.h"
#include "core/terminal/TerminalPool.h"
#include "features/terminal/TerminalView.h"
#include "shared/components/UiLog.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"

#include <QCoroTask>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// QColor's QRgb constructor ignores the alpha byte, so values written without one come out opaque:
// 0x3B4252 becomes 59, 66, 82 at full alpha.
std::array<QColor, 16> colors(const std::array<QRgb, 16>& values)
{
    std::array<QColor, 16> out;
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = QColor(values[i]);
    return out;
}

// Each set readable on its own background: the dark one lighter, the light one deeper,
// "white" on a light background a mid grey.
constexpr std::array<QRgb, 16> darkAnsi = {0x3B4252, 0xF0616D, 0x4ADE80, 0xE5C07B, 0x61AFEF, 0xC678DD,
                                           0x56D4DD, 0xC8CCD4, 0x6B7385, 0xFF7A85, 0x86EFAC, 0xF5D08B,
                                           0x82C0FF, 0xD89BEA, 0x7EE7EE, 0xFFFFFF};
constexpr std::array<QRgb, 16> lightAnsi = {0x1F2328, 0xC62828, 0x1A7F37, 0x9A6700, 0x0550AE, 0x8250DF,
                                            0x1B7C83, 0x6E7781, 0x57606A, 0xD1242F, 0x2DA44E, 0xBF8700,
                                            0x218BFF, 0xA475F9, 0x3192AA, 0x8C959F};

// Arguments are taken by value because the coroutine outlives the call that began it. The QPointer
// turns null if the widget is deleted during the wait.
QCoro::Task<void> startWhenReady(QPointer<TerminalView> view, Workspace workspace, Repo repo)
{
    try {
        Environment environment = co_await WorkspaceEnv::variables(workspace, repo);
        // Closed (restart, archive) while the environment was read: nothing to start.
        if (!view || !TerminalViewPool::shared().holds(view))
            co_return;
        // Set after the workspace's variables are read, so these two replace any values found
        // there, and before the loop below copies everything into the launch.
        environment.insert(u"TERM"_s, u"xterm-256color"_s);
        environment.insert(u"COLORTERM"_s, u"truecolor"_s);
        const QString shell = environment.value(u"SHELL"_s, LoginEnvironment::loginShell());

        TerminalProcess::Launch launch;
        launch.program = environment.which(shell).value_or(shell);
        // A leading dash in argument zero is the Unix convention for a login shell: /bin/zsh gives
        // "-zsh".
        launch.argument0 = u"-"_s + QFileInfo(shell).fileName();
        launch.arguments = {u"-l"_s};
        for (const QString& name : environment.names())
            launch.environment.append(name + u'=' + environment.value(name));
        launch.workingDirectory = workspace.path;
        view->startProcess(launch);
    } catch (...) {
        // view() drops the task, so an exception has to end here; the terminal stays in the pool
        // without a shell.
        Failure::log(std::current_exception(), lcUi(), u"A terminal's shell was not started"_s);
    }
}

} // namespace

TerminalViewPool& TerminalViewPool::shared()
{
    // Never released: the terminals live as long as the application.
    static TerminalViewPool* pool = new TerminalViewPool;
    return *pool;
}

TerminalViewPool::TerminalViewPool()
{
    TerminalPool::shared().setCloseHandler([](const QUuid& id) { TerminalViewPool::shared().close(id); });
}

TerminalView* TerminalViewPool::view(const Workspace& workspace, const Repo& repo)
{
    // A missing entry and one whose widget was destroyed both read as null, and either leads to a
    // new terminal.
    if (TerminalView* existing = m_views.value(workspace.id))
        return existing;
    auto* view = new TerminalView;
    // The program starts at the view's current size, so the view needs a usable one even before a
    // container lays it out.
    view->resize(600, 400);
    style(*view);
    // Each terminal follows for itself, hidden ones too: a panel only sees the one it shows.
    AppearanceFollower::follow(view, [view] { style(*view); });
    // Must come before startWhenReady(), which gives up on a view that holds() does not find.
    m_views.insert(workspace.id, view);
    startWhenReady(view, workspace, repo);
    return view;
}

void TerminalViewPool::close(const QUuid& workspaceId)
{
    QPointer<TerminalView> view = m_views.take(workspaceId);
    if (!view)
        return;
    view->terminate();
    // With a parent, the widget is left to its container, which may still be showing it.
    if (!view->parentWidget())
        view->deleteLater();
}

void TerminalViewPool::restart(const QUuid& workspaceId)
{
    // Closed before the signal, so a slot that calls view() gets a new terminal and not the old
    // one.
    close(workspaceId);
    emit restarted(workspaceId);
}

bool TerminalViewPool::holds(const TerminalView* view) const
{
    // Entries of destroyed terminals have become null and would match a null argument.
    if (!view)
        return false;
    for (const QPointer<TerminalView>& pooled : m_views) {
        if (pooled == view)
            return true;
    }
    return false;
}

void TerminalViewPool::style(TerminalView& view)
{
    const Palette colors = palette(Appearance::schemeOf(&view) == ColorScheme::dark);
    view.setTerminalFont(Fonts::mono(12.5));
    view.setAnsiColors(colors.ansi);
    view.setColors(colors.foreground, colors.background, colors.caret, colors.selection);
}

TerminalViewPool::Palette TerminalViewPool::palette(bool dark)
{
    const QColor caret = QColor::fromRgbF(0.1f, 0.76f, 0.9f);
    QColor selection = caret;
    selection.setAlphaF(0.3f);
    if (dark)
        return {QColor::fromRgbF(0.02f, 0.03f, 0.075f), QColor::fromRgbF(0.9f, 0.9f, 0.9f), caret, selection,
                colors(darkAnsi)};
    return {QColor::fromRgbF(0.98f, 0.985f, 0.99f), QColor::fromRgbF(0.12f, 0.12f, 0.12f), caret, selection,
            colors(lightAnsi)};
}
