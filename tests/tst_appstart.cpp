#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// The window program's answers that need no window: --help and --version
// anywhere, and one line instead of an abort where there is no display.
class TestAppStart : public QObject
{
    Q_OBJECT

private slots:
    void shouldAnswerWithoutOpeningWindow_data();
    void shouldAnswerWithoutOpeningWindow();
};

void TestAppStart::shouldAnswerWithoutOpeningWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("help") << QStringList{ "--help" } << 0 << "--version" << QString();
    QTest::newRow("version") << QStringList{ "--version" } << 0 << "morvex 2.0\n" << QString();
    QTest::newRow("no display") << QStringList() << 2 << QString() << "xvfb-run";
}

void TestAppStart::shouldAnswerWithoutOpeningWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // No display of any kind, as on a machine without a desktop.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(MORVEX_APP), arguments);
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), exitCode);
    const QString stdOut = QString::fromUtf8(app.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(app.readAllStandardError());
    QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    if (err.isEmpty()) {
        QCOMPARE(stdErr, QString());
    } else {
        QVERIFY2(stdErr.contains(err) && stdErr.count(QLatin1Char('\n')) == 1, qPrintable(stdErr));
    }
}

QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_appstart.moc"
