#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>
#include <QStringList>

#include "cli/clisettings.h"

// The exit codes of morvex-cli, one per kind of failure, so that a script can
// tell them apart; --help lists them.
enum class ExitCode {
    Success = 0,
    Failure = 1,       // a run failed for a reason none of the others name
    Usage = 2,         // unknown option or command, missing or extra argument, options that do not go together
    Malformed = 3,     // a value that cannot be read: "800x", "ten", an unknown name
    OutOfRange = 4,    // a value outside the window's range
    TooLarge = 5,      // a canvas or photo that does not fit in memory
    BadInput = 6,      // an input file missing, unreadable or not an image
    BadOutput = 7,     // an output folder missing, a name no image format takes, a failed write
};

// One failure: the exit code of its kind and one line for the user, which
// names the option (or file) and what is wrong with it.
struct CliError
{
    ExitCode code = ExitCode::Success;
    QString message;

    bool isError() const { return code != ExitCode::Success; }
};

// Reads morvex-cli's arguments into CliSettings with QCommandLineParser. It
// checks what the arguments say on their own (names, numbers, ranges, which
// options go together); files are BatchRunner's to open.
class CommandLine
{
public:
    enum class Action {
        Run,     // settings are complete
        Help,    // print helpText() and succeed
        Version, // print versionText() and succeed
        Fail,    // error says why
    };

    struct Result
    {
        Action action = Action::Fail;
        CliSettings settings;
        CliError error;
    };

    // arguments as from QCoreApplication::arguments(): the program first.
    static Result parse(const QStringList &arguments);

    // The arguments as given to main(), decoded as Qt decodes them, or an
    // error for one that does not decode to text that encodes back to the
    // same bytes (a file name that is not valid UTF-8, say): Qt would put
    // U+FFFD in place of the bad bytes and write a file of another name.
    static CliError checkEncoding(int argc, const char *const argv[]);

    static QString helpText();
    static QString versionText();

    // The largest canvas side, the most points and so on, as in the window.
    static constexpr int MaxSide = 50000;
    static constexpr int MaxPoints = 1000000;
    static constexpr int MaxRadius = 1000;
    static constexpr int MaxFigures = 1000;
};

#endif // COMMANDLINE_H
