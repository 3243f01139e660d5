#pragma once

#include "platform/Environment.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// Hands addresses, folders and scripts to other programs of the desktop and returns at
// once, without waiting for them. Each request is checked and turned into one command
// line here; only starting that command differs between the real launcher and the
// recording one that tests install. No argument that comes from a request can begin with
// "-", so none can be taken for an option of the program started.
class Launcher {
public:
    virtual ~Launcher() = default;

    // The launcher in use: the system's unless a test installed another.
    static Launcher& shared();
    // Not owned; nullptr restores the system launcher.
    static void setShared(Launcher* launcher);

    // Opens an http, https or mailto address in its default application; other schemes
    // are refused.
    bool openUrl(const QUrl& url);
    // Shows an existing folder in the file manager.
    bool showFolder(const QString& folder);
    // Opens a file with its default application.
    bool openFile(const QString& file);
    // Shows an existing file selected in the file manager (the desktop's FileManager1
    // service on the session bus), else opens the folder that holds it. Returns at once;
    // the fallback follows the service's refusal.
    bool revealFile(const QString& file);
    // Opens an existing folder with an editor's command (its path, as found on the login
    // search path).
    bool openFolderInEditor(const QString& editorProgram, const QString& folder);
    // Runs a script in a new terminal window titled `title` where the emulator allows.
    bool runScriptInTerminal(const QString& script, const QString& title);
    // Opens a new terminal window whose shell starts in an existing folder.
    bool openTerminalAt(const QString& folder);

    static bool isOpenableUrl(const QUrl& url);

    // The command line that runs `script` in a new window: x-terminal-emulator, else
    // $TERMINAL, else the first of gnome-terminal, konsole, xfce4-terminal and xterm found
    // on the PATH of `environment`. None when there is no terminal emulator.
    static std::optional<QStringList> terminalCommand(const QString& script, const QString& title,
                                                      const Environment& environment);
    // The terminal emulator those commands start (the same search), or empty.
    static QString terminalProgram(const Environment& environment);

    // Where terminal emulators and xdg-open are looked for, and what the programs started
    // get (the application's own environment unless set).
    Environment environment() const;
    void setEnvironment(const Environment& environment);

protected:
    // Starts the program detached; false when it could not be started.
    virtual bool launch(const QString& program, const QStringList& arguments) = 0;
    // The same, with the program's working folder set.
    virtual bool launchIn(const QString& program, const QStringList& arguments, const QString& workingDirectory) = 0;

private:
    std::optional<Environment> m_environment;
    // Lets a late D-Bus reply find out whether this launcher still exists.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
