#ifndef WINDOWSETTINGS_H
#define WINDOWSETTINGS_H

#include <QByteArray>
#include <QString>

// What the window remembers between runs, in the user's settings (QSettings
// under Morvex/morvex): the folder a file dialog last used and the width of
// the control column as the user last dragged it.
class WindowSettings
{
public:
    // Where file dialogs open: the folder last used in one (kept between
    // runs), else the user's Pictures folder, else the home folder; never
    // the program's own folder, where a user cannot write.
    static QString startFolder();
    // Makes the folder of fileName the one the next dialog opens in.
    static void rememberFolder(const QString &fileName);

    // The splitter's state as saveState() gave it last, empty before.
    static QByteArray columns();
    static void rememberColumns(const QByteArray &splitterState);
};

#endif // WINDOWSETTINGS_H
