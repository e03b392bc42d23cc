/*
 * Turns a command line into output and an exit code. The arguments are parsed first; help and
 * version end there on `out`, while a run goes on through prepare() and run() of one BatchRunner.
 * An error from parsing or preparing is printed by fail() and returned at once, before a run is
 * made. After the runs, the warnings about undefined pixels come ahead of the error lines.
 */
#include "cli/clitool.h"

#include "cli/batchrunner.h"
#include "cli/commandline.h"

namespace {

int fail(QTextStream &err, const CliError &error)
{
    err << QStringLiteral("morvex-cli: ") << error.message << '\n';
    err.flush();
    return int(error.code);
}

} // namespace

int CliTool::run(const QStringList &arguments, QTextStream &out, QTextStream &err, bool errIsTerminal)
{
    const CommandLine::Result parsed = CommandLine::parse(arguments);
    switch (parsed.action) {
    case CommandLine::Action::Help:
        out << CommandLine::helpText();
        out.flush();
        return int(ExitCode::Success);
    case CommandLine::Action::Version:
        out << CommandLine::versionText();
        out.flush();
        return int(ExitCode::Success);
    case CommandLine::Action::Fail:
        return fail(err, parsed.error);
    case CommandLine::Action::Run:
        break;
    }

    const CliSettings &settings = parsed.settings;
    BatchRunner runner(settings);
    const CliError prepared = runner.prepare();
    if (prepared.isError())
        return fail(err, prepared);
    // The notes exist once prepare() has succeeded, so they appear before the runs start. Errors
    // do not pass through the quiet checks.
    if (!settings.quiet) {
        for (const QString &warning : runner.inputWarnings())
            err << QStringLiteral("morvex-cli: ") << warning << '\n';
        err.flush();
    }

    const bool chatty = errIsTerminal && !settings.quiet;
    // A drawn seed is shown so that the same images can be made again with --seed.
    if (chatty && !settings.seedGiven) {
        err << QStringLiteral("morvex-cli: seed %1\n").arg(settings.seed);
        err.flush();
    }
    const CliError result = runner.run(out, err, chatty);
    if (!settings.quiet) {
        for (const QString &warning : runner.undefinedWarnings())
            err << QStringLiteral("morvex-cli: warning: ") << warning << '\n';
        // With 10 such runs and 3 lines kept, 10 - 3 = 7 are summed up in one line; when every
        // such run has its line the difference is 0 and neither branch prints.
        const int more = runner.undefinedRuns() - runner.undefinedWarnings().size();
        if (more == 1)
            err << QStringLiteral("morvex-cli: warning: 1 more run has undefined (white) pixels; "
                                  "--report counts them per run\n");
        else if (more > 1)
            err << QStringLiteral("morvex-cli: warning: %1 more runs have undefined (white) pixels; "
                                  "--report counts them per run\n").arg(more);
        err.flush();
    }
    if (!result.isError())
        return int(ExitCode::Success);
    // Every failed run gets its line; the exit code is the first one's. With
    // no failed run, the failure was the report's.
    bool runFailed = false;
    for (const BatchRunner::RunRecord &record : runner.failures()) {
        if (record.error.isError()) {
            err << QStringLiteral("morvex-cli: ") << record.error.message << '\n';
            runFailed = true;
        }
    }
    err.flush();
    if (!runFailed)
        fail(err, result);
    return int(result.code);
}
