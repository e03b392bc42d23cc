/*
 * Checks how the window program behaves where a display is missing, in two ways. One test runs the
 * built program as a child process and looks at its exit code and output; the other asks
 * DisplayProbe directly which platforms it tries and whether one of them would open. Both get
 * their surroundings from environmentWith, which removes the desktop of the machine running the
 * test, and their dead X display from unusedDisplay.
 */
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include "app/displayprobe.h"

namespace {

// An X display with no server behind it: no socket and no lock file for its
// number. The count starts well above xvfb-run -a's (99), so that a virtual
// display started beside the test does not take the number in between.
QString unusedDisplay()
{
    // Either file alone rules a number out, since a lock may be there without its socket and the
    // other way round. With neither file for 600 the result is ":600".
    for (int number = 600;; ++number) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
}

// No display of any kind, as on a machine without a desktop, and then the
// rows' own settings ("NAME=value").
QProcessEnvironment environmentWith(const QStringList &settings)
{
    // Starting from the real environment keeps what the child needs to run at all, such as library
    // paths. Only the variables that choose a display or platform go, or a developer's own desktop
    // would decide the outcome.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    // The name ends at the first '=' and the value is all that follows, further '=' signs
    // included: "A=b=c" sets A to "b=c".
    for (const QString &setting : settings)
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    return environment;
}

} // namespace

// The window program's answers that need no window: --help and --version
// anywhere, and one line instead of an abort where no display can be
// reached.
class TestAppStart : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot without that ending once
    // for each row.
    void shouldAnswerWithoutOpeningWindow_data();
    void shouldAnswerWithoutOpeningWindow();
    void shouldTryThePlatformsQtWill_data();
    void shouldTryThePlatformsQtWill();

private:
    // Where no Wayland compositor listens.
    QTemporaryDir runtimeDir;
};

void TestAppStart::shouldAnswerWithoutOpeningWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    // What the one line on stderr says; none: stderr stays empty.
    QTest::addColumn<QStringList>("err");

    const QString display = unusedDisplay();
    // The message has to show the display in quotes, so the rows look for it together with them.
    const QString quoted = QLatin1Char('"') + display + QLatin1Char('"');
    // Expected in every failing row: each refusal must also point to the two ways of working
    // without a display.
    const QStringList advice{ "xvfb-run morvex", "morvex-cli" };
    // This folder is new and empty, so a Wayland socket looked up by name in it is not found, even
    // if the machine runs a compositor.
    const QString runtime = QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir.path();

    QTest::newRow("help") << QStringList{ "--help" } << QStringList() << 0 << "--version" << QStringList();
    QTest::newRow("version") << QStringList{ "--version" } << QStringList() << 0 << "morvex 2.0\n" << QStringList();
    QTest::newRow("no display") << QStringList() << QStringList() << 2 << QString()
                                << QStringList{ "DISPLAY" } + advice;
    QTest::newRow("X display without a server") << QStringList() << QStringList{ "DISPLAY=" + display } << 2
                                                << QString() << QStringList{ quoted } + advice;
    // The environment names no display here, so the name in the message can only come from the
    // argument.
    QTest::newRow("X display without a server, named by -display")
        << QStringList{ "-display", display } << QStringList() << 2 << QString() << QStringList{ quoted } + advice;
    QTest::newRow("platform Qt has no plugin for")
        << QStringList() << QStringList{ "QT_QPA_PLATFORM=nosuchplatform", "DISPLAY=" + display } << 2
        << QString() << QStringList{ "\"nosuchplatform\"", "offscreen" } + advice;
    QTest::newRow("Wayland display without a compositor")
        << QStringList() << QStringList{ "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=morvex-nothing", runtime }
        << 2 << QString() << QStringList{ "\"morvex-nothing\"" } + advice;
    // WAYLAND_DISPLAY is not set, so the message must fall back on the name "wayland-0". It must
    // also name the X display tried after it, both in the same line.
    QTest::newRow("Wayland session, then X, neither there")
        << QStringList() << QStringList{ "XDG_SESSION_TYPE=wayland", runtime, "DISPLAY=" + display } << 2
        << QString() << QStringList{ "\"wayland-0\"", quoted } + advice;
}

void TestAppStart::shouldAnswerWithoutOpeningWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QStringList, err);
    QVERIFY(runtimeDir.isValid());

    QProcess app;
    app.setProcessEnvironment(environmentWith(environment));
    // MORVEX_APP must be a string literal holding the program's path, as QStringLiteral does not
    // take a variable.
    app.start(QStringLiteral(MORVEX_APP), arguments);
    // False if the program did not start, and also if it is still running after 30 seconds, as it
    // would be with a window open.
    QVERIFY(app.waitForFinished(30000));
    // An abort would end it by a signal.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), exitCode);
    const QString stdOut = QString::fromUtf8(app.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(app.readAllStandardError());
    QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    if (err.isEmpty()) {
        QCOMPARE(stdErr, QString());
    } else {
        // One line break in all, so a warning printed by Qt beside the program's own line fails
        // the row too.
        QVERIFY2(stdErr.startsWith(QLatin1String("morvex: ")) && stdErr.count(QLatin1Char('\n')) == 1,
                 qPrintable(stdErr));
        // The parts may come in any order. qAsConst keeps the loop from detaching the list.
        for (const QString &part : qAsConst(err))
            QVERIFY2(stdErr.contains(part), qPrintable(part + QStringLiteral(" in: ") + stdErr));
    }
}

// The platforms column holds the names in the order they are tried; opens tells whether the probe
// should find one that works.
void TestAppStart::shouldTryThePlatformsQtWill_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("platforms");
    QTest::addColumn<bool>("opens");

    // Unlike in the other data function, display holds the whole setting here, "DISPLAY="
    // included.
    const QString display = QStringLiteral("DISPLAY=") + unusedDisplay();
    const QString runtime = QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir.path();
    const QStringList none;

    QTest::newRow("X by default") << none << QStringList{ display } << QStringList{ "xcb" } << false;
    QTest::newRow("X session") << none << QStringList{ "XDG_SESSION_TYPE=x11", display } << QStringList{ "xcb" }
                               << false;
    QTest::newRow("Wayland session, X behind it")
        << none << QStringList{ "XDG_SESSION_TYPE=wayland", runtime, display } << QStringList{ "wayland", "xcb" } << false;
    QTest::newRow("offscreen by QT_QPA_PLATFORM")
        << none << QStringList{ "QT_QPA_PLATFORM=offscreen", display } << QStringList{ "offscreen" } << true;
    QTest::newRow("offscreen by -platform") << QStringList{ "-platform", "offscreen" } << QStringList{ display }
                                            << QStringList{ "offscreen" } << true;
    // The argument wins over the variable: nosuchplatform must not even appear among the platforms
    // tried.
    QTest::newRow("--platform before QT_QPA_PLATFORM")
        << QStringList{ "--platform", "minimal" } << QStringList{ "QT_QPA_PLATFORM=nosuchplatform" }
        << QStringList{ "minimal" } << true;
    // The list is split at ';', what follows a ':' is dropped and the rest is put in lower case,
    // so "Offscreen:fontengine=freetype" becomes "offscreen". One platform that works is enough to
    // open.
    QTest::newRow("a list, its options dropped")
        << none << QStringList{ "QT_QPA_PLATFORM=nosuchplatform;Offscreen:fontengine=freetype" }
        << QStringList{ "nosuchplatform", "offscreen" } << true;
    QTest::newRow("a list of nothing there")
        << QStringList{ "-platform", "xcb;nosuchplatform" } << QStringList{ display }
        << QStringList{ "xcb", "nosuchplatform" } << false;
}

// The display checks must not refuse a platform that Qt would start on: the
// tests' own offscreen above all.
void TestAppStart::shouldTryThePlatformsQtWill()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, platforms);
    QFETCH(bool, opens);

    // The program's own name goes first, as in argv, so the row's arguments start at index 1.
    const DisplayProbe probe(QStringList{ "morvex" } + arguments, environmentWith(environment));

    QCOMPARE(probe.platforms(), platforms);
    const QString failure = probe.failure();
    // An empty reason means that the probe would let the program start.
    QVERIFY2(failure.isEmpty() == opens, qPrintable(failure));
    // Every platform tried is named in the reason.
    for (const QString &platform : platforms) {
        // The reason speaks of an "X display" and not of "xcb"; other platforms appear under their
        // own names, in upper or lower case.
        const QString named = platform == QLatin1String("xcb") ? QStringLiteral("X display") : platform;
        QVERIFY2(opens || failure.contains(named, Qt::CaseInsensitive), qPrintable(failure));
    }
}

// Creates a QCoreApplication, which needs no display, so the test itself runs on a machine without
// one.
QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_appstart.moc"
