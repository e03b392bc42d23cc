/*
 * Starts the program in two stages. A short-lived core application first answers the command line
 * and probes the display; only if a window is wanted does main build QApplication and the main
 * window and enter the event loop. The exit status is 0 after help or version, 2 without a usable
 * display, and otherwise the event loop's own.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTextStream>

#include "generator/imagegenerator.h"
#include "generator/memorybudget.h"
#include "app/displayprobe.h"
#include "app/mainwindow.h"

namespace {

enum class Start { Window, Done, NoDisplay };

// --help and --version are answered, and a display that cannot be reached
// reported, before QApplication exists: without a display it would abort
// the process.
Start answerWithoutWindow(int argc, char *argv[])
{
    // Qt allows one application object at a time: this local one is destroyed on return, before
    // main builds QApplication.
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
    // Help is tested before version, so it wins when both are given, and neither needs a display.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        out << parser.helpText();
        return Start::Done;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << QStringLiteral("morvex %1\n").arg(QCoreApplication::applicationVersion());
        return Start::Done;
    }
    const QString failure =
        DisplayProbe(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment()).failure();
    if (!failure.isEmpty()) {
        QTextStream(stderr) << QCoreApplication::translate(
            "main", "morvex: cannot open the window: %1; start it on a desktop, or under a virtual "
                    "display with xvfb-run morvex, or use morvex-cli\n").arg(failure);
        return Start::NoDisplay;
    }
    return Start::Window;
}

} // namespace

int main(int argc, char *argv[])
{
    MemoryBudget::spareAddressSpace();
    switch (answerWithoutWindow(argc, argv)) {
    case Start::Done:
        return 0;
    case Start::NoDisplay:
        return 2;
    case Start::Window:
        break;
    }
    QApplication application(argc, argv);
    // The window takes ownership of the generator. Declared after the application, it is destroyed
    // first, as widgets must not outlive QApplication.
    MainWindow window(new ImageGenerator);
    window.showMaximized();
    return application.exec();
}
