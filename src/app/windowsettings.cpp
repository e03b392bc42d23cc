/*
 * Keeps the window's folder and column widths in QSettings. Each method opens its own short-lived
 * object with the same organization and application names, which is how a reader finds what a
 * writer stored.
 */
#include "app/windowsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char *const settingsOrganization = "Morvex";
const char *const settingsApplication = "morvex";
const char *const folderKey = "dialogs/lastFolder";
// The width of the control column, as the user last dragged it.
const char *const splitterKey = "window/splitter";

} // namespace

QString WindowSettings::startFolder()
{
    const QSettings settings{QLatin1String(settingsOrganization), QLatin1String(settingsApplication)};
    const QString last = settings.value(QLatin1String(folderKey)).toString();
    // The remembered folder may have been deleted or its drive removed since; isDir() is false
    // then, and the search goes on to Pictures.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void WindowSettings::rememberFolder(const QString &fileName)
{
    QSettings settings{QLatin1String(settingsOrganization), QLatin1String(settingsApplication)};
    // Stores the folder without the file's name: "/a/b/c.png" leaves "/a/b". Being absolute, it
    // holds in a later run with another working directory.
    settings.setValue(QLatin1String(folderKey), QFileInfo(fileName).absolutePath());
}

QByteArray WindowSettings::columns()
{
    const QSettings settings{QLatin1String(settingsOrganization), QLatin1String(settingsApplication)};
    // A key never written gives an invalid QVariant, which converts to an empty array.
    return settings.value(QLatin1String(splitterKey)).toByteArray();
}

void WindowSettings::rememberColumns(const QByteArray &splitterState)
{
    QSettings settings{QLatin1String(settingsOrganization), QLatin1String(settingsApplication)};
    settings.setValue(QLatin1String(splitterKey), splitterState);
}
