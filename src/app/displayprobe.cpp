#include "app/displayprobe.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLibrary>
#include <QPluginLoader>
#include <QtGui/qtguiglobal.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

// The interface Qt 5's platform plugins declare; QGuiApplication loads only
// plugins of it.
const char platformInterface[] = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3";

QStringList platformKeys(const QJsonObject &metaData)
{
    QStringList keys;
    if (metaData.value(QStringLiteral("IID")).toString() != QLatin1String(platformInterface))
        return keys;
    const QJsonArray array =
        metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
    for (const QJsonValue &key : array)
        keys << key.toString();
    return keys;
}

// Whether something accepts connections on the Unix socket at path, as the
// Wayland client library connects to its compositor.
bool socketListens(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (file.size() >= int(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return true; // No socket to ask with: the plugin will find out.
    const bool listens = ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(socket);
    return listens;
}

} // namespace

DisplayProbe::DisplayProbe(const QStringList &arguments, const QProcessEnvironment &environment)
{
    // QGuiApplication's own order: its default, replaced by the session's
    // window system with the default kept behind it, then QT_QPA_PLATFORM,
    // then -platform. Builds that keep X on a GNOME Wayland session try
    // only part of this list, so that the probe never refuses what they
    // would start on.
#ifdef QT_QPA_DEFAULT_PLATFORM_NAME
    const QString fallback = QStringLiteral(QT_QPA_DEFAULT_PLATFORM_NAME);
#else
    const QString fallback;
#endif
    QString chosen = fallback;
    const QString session = environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    if (session == QLatin1String("x11") && !chosen.contains(QLatin1String("xcb")))
        chosen = QStringLiteral("xcb");
    else if (session == QLatin1String("wayland") && !chosen.contains(QLatin1String("wayland")))
        chosen = QStringLiteral("wayland");
    if (!chosen.contains(fallback))
        chosen += QLatin1Char(';') + fallback;
    const QString fromEnvironment = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (!fromEnvironment.isEmpty())
        chosen = fromEnvironment;
    pluginPath = environment.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"));
    xDisplay = environment.value(QStringLiteral("DISPLAY"));
    for (int i = 1; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        if (argument.startsWith(QLatin1String("--")))
            argument.remove(0, 1);
        const bool valueFollows = i + 1 < arguments.size();
        if (argument == QLatin1String("-platform") && valueFollows)
            chosen = arguments.at(++i);
        else if (argument == QLatin1String("-platformpluginpath") && valueFollows)
            pluginPath = arguments.at(++i);
        else if (argument == QLatin1String("-display") && valueFollows)
            xDisplay = arguments.at(++i); // read by the xcb plugin, before DISPLAY
    }
    // Each entry is a plugin's name with its options after colons.
    for (const QString &entry : chosen.split(QLatin1Char(';')))
        candidates << entry.section(QLatin1Char(':'), 0, 0).toLower();

    waylandDisplay = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    waylandRuntimeDir = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    waylandSocketGiven = !environment.value(QStringLiteral("WAYLAND_SOCKET")).isEmpty();
}

QString DisplayProbe::failure() const
{
    QStringList reasons;
    for (const QString &platform : candidates) {
        QString reason = displayFailure(platform);
        if (reason.isEmpty())
            reason = pluginFailure(platform);
        if (reason.isEmpty())
            return QString();
        reasons << reason;
    }
    return reasons.join(tr(" and "));
}

QString DisplayProbe::displayFailure(const QString &platform) const
{
    if (platform == QLatin1String("xcb"))
        return xcbFailure();
    // wayland, wayland-egl, wayland-xcomposite-glx...: the same client library.
    if (platform.startsWith(QLatin1String("wayland")))
        return waylandFailure();
    // offscreen, minimal, eglfs, linuxfb, vnc: no display server to ask.
    return QString();
}

QString DisplayProbe::xcbFailure() const
{
    if (xDisplay.isEmpty())
        return tr("no X display is named (DISPLAY is not set)");
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(QFile::encodeName(xDisplay).constData(), &screen);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    switch (error) {
    case 0:
        return QString();
    case XCB_CONN_CLOSED_PARSE_ERR:
        return tr("\"%1\" is not an X display name").arg(xDisplay);
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return tr("the X display \"%1\" has no such screen").arg(xDisplay);
    default:
        return tr("the X display \"%1\" does not answer").arg(xDisplay);
    }
}

QString DisplayProbe::waylandFailure() const
{
    // A connection handed down by the compositor cannot be tried without
    // taking it from the plugin.
    if (waylandSocketGiven)
        return QString();
    const QString name = waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : waylandDisplay;
    QString path = name;
    if (!QDir::isAbsolutePath(name)) {
        if (waylandRuntimeDir.isEmpty())
            return tr("the Wayland display \"%1\" cannot be found (XDG_RUNTIME_DIR is not set)").arg(name);
        path = waylandRuntimeDir + QLatin1Char('/') + name;
    }
    if (socketListens(path))
        return QString();
    return tr("the Wayland display \"%1\" does not answer (nothing listens at %2)").arg(name, path);
}

QString DisplayProbe::pluginFailure(const QString &platform) const
{
    QStringList installed;
    for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins()) {
        const QStringList keys = platformKeys(plugin.metaData());
        if (keys.contains(platform, Qt::CaseInsensitive))
            return QString();
        installed << keys;
    }
    // Where QGuiApplication looks: the plugin path it is given, then the
    // platforms folder of every library path.
    QStringList folders;
    if (!pluginPath.isEmpty())
        folders << pluginPath << pluginPath + QLatin1String("/platforms");
    for (const QString &path : QCoreApplication::libraryPaths())
        folders << path + QLatin1String("/platforms");
    QString loadError;
    for (const QString &folder : qAsConst(folders)) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        for (const QFileInfo &file : files) {
            if (!QLibrary::isLibrary(file.fileName()))
                continue;
            // Left loaded: QGuiApplication takes the same library next.
            QPluginLoader plugin(file.absoluteFilePath());
            const QStringList keys = platformKeys(plugin.metaData());
            installed << keys;
            if (!keys.contains(platform, Qt::CaseInsensitive))
                continue;
            if (plugin.load())
                return QString();
            loadError = plugin.errorString();
        }
    }
    if (!loadError.isEmpty())
        return tr("Qt's platform plugin \"%1\" does not load (%2)").arg(platform, loadError);
    installed.removeDuplicates();
    installed.sort();
    if (installed.isEmpty())
        return tr("Qt has no platform plugin \"%1\" (nor any other)").arg(platform);
    return tr("Qt has no platform plugin \"%1\" (it has %2)").arg(platform, installed.join(QLatin1String(", ")));
}
