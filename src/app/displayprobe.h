#ifndef DISPLAYPROBE_H
#define DISPLAYPROBE_H

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Whether QApplication will find a window system to open the window on.
//
// QApplication loads the platform plugins that the arguments and the
// environment choose, in turn, and ends the process with abort() when none
// of them starts: an X display that does not answer, a Wayland socket with
// no compositor behind it, or a platform Qt has no plugin for. That cannot
// be caught once QApplication is being built, so the program asks the same
// displays first, before QApplication exists, and can say which one failed.
class DisplayProbe
{
    Q_DECLARE_TR_FUNCTIONS(DisplayProbe)

public:
    // Reads the choice as Qt 5.15 makes it: `-platform` (or `--platform`)
    // in the arguments, else QT_QPA_PLATFORM, else the session type
    // (XDG_SESSION_TYPE) before Qt's default platform; `-display` in the
    // arguments or DISPLAY names the X display, WAYLAND_DISPLAY and
    // XDG_RUNTIME_DIR the Wayland socket, and `-platformpluginpath` or
    // QT_QPA_PLATFORM_PLUGIN_PATH a folder of plugins besides Qt's own
    // library paths. The arguments start with the program's name, as argv.
    DisplayProbe(const QStringList &arguments, const QProcessEnvironment &environment);

    // The platform plugins Qt will try, in its order ("xcb", "wayland",
    // "offscreen"...), without their options.
    QStringList platforms() const { return candidates; }

    // Empty when one of the platforms may start: its display accepts a
    // connection (an X server for xcb, a listening socket for Wayland) or
    // it needs none (offscreen, minimal, framebuffers), and its plugin is
    // installed and loads. Otherwise why none can, as sentences without a
    // final full stop that name each display or plugin tried.
    QString failure() const;

private:
    QString displayFailure(const QString &platform) const;
    QString xcbFailure() const;
    QString waylandFailure() const;
    QString pluginFailure(const QString &platform) const;

    QStringList candidates;
    QString xDisplay;
    QString waylandDisplay;
    QString waylandRuntimeDir;
    bool waylandSocketGiven = false;
    QString pluginPath;
};

#endif // DISPLAYPROBE_H
