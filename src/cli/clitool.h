#ifndef CLITOOL_H
#define CLITOOL_H

#include <QStringList>
#include <QTextStream>

// morvex-cli as a function of its arguments: parses them (CommandLine),
// prepares and makes the runs (BatchRunner), prints help, version, errors
// and progress, and returns the exit code (ExitCode). Errors are one line on
// `err`, prefixed with the program's name; everything else is silent unless
// `err` is a terminal (progress, and the seed drawn when none was given).
class CliTool
{
public:
    static int run(const QStringList &arguments, QTextStream &out, QTextStream &err,
                   bool errIsTerminal);
};

#endif // CLITOOL_H
