#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

#include "cli/clitool.h"

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvex-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVEX_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return CliTool::run(QCoreApplication::arguments(), out, err, isatty(fileno(stderr)) == 1);
}
