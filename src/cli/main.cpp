/*
 * Hands the command line to CliTool::run and makes its result the exit code. The raw bytes of argv
 * are checked first, since the decoded list can no longer show what was lost.
 */
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

#include "cli/clitool.h"
#include "cli/commandline.h"
#include "generator/memorybudget.h"

int main(int argc, char *argv[])
{
    MemoryBudget::spareAddressSpace();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvex-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVEX_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const CliError encoding = CommandLine::checkEncoding(argc, argv);
    if (encoding.isError()) {
        err << QStringLiteral("morvex-cli: ") << encoding.message << '\n';
        return int(encoding.code);
    }
    // The last argument is true only when stderr is a terminal.
    return CliTool::run(QCoreApplication::arguments(), out, err, isatty(fileno(stderr)) == 1);
}
