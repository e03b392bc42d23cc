#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstring>

#include "generator/imagegenerator.h"
#include "app/mainwindow.h"

namespace {

enum class Start { Window, Done, NoDisplay };

// Whether Qt will find a platform to open the window on: a display named in
// the environment, or a platform chosen for it.
bool displayChosen(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// --help and --version are answered, and a missing display reported, before
// QApplication exists: without a display it would abort the process.
Start answerWithoutWindow(int argc, char *argv[])
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVEX_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "main", "Synthesises colour images from random coloured points with an F-transform, damages "
                "them and repairs them, in a window. Qt's own options (such as -platform) are "
                "passed on; morvex-cli does the same without a window."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Qt's options are the window's to read, so unknown ones are no error.
    parser.parse(QCoreApplication::arguments());
    QTextStream out(stdout);
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        out << parser.helpText();
        return Start::Done;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << QStringLiteral("morvex %1\n").arg(QCoreApplication::applicationVersion());
        return Start::Done;
    }
    if (!displayChosen(argc, argv)) {
        QTextStream(stderr) << QCoreApplication::translate(
            "main", "morvex: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not "
                    "set); start it on a desktop, or under a virtual display with xvfb-run morvex, "
                    "or use morvex-cli\n");
        return Start::NoDisplay;
    }
    return Start::Window;
}

} // namespace

int main(int argc, char *argv[])
{
    switch (answerWithoutWindow(argc, argv)) {
    case Start::Done:
        return 0;
    case Start::NoDisplay:
        return 2;
    case Start::Window:
        break;
    }
    QApplication application(argc, argv);
    MainWindow window(new ImageGenerator);
    window.showMaximized();
    return application.exec();
}
