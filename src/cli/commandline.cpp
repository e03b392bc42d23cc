/*
 * Turns the argument list into a checked CliSettings, a request for help or version, or an error
 * with its exit code. One table describes the options and feeds the Qt parser, the help text and
 * the check that an option belongs to the command. parse() goes from the general to the
 * particular: syntax, command, misplaced or conflicting options, then the values through small
 * readers that return a CliError, and last the rules that need several settled values at once. It
 * stops at the first failure, so the settings are complete only with Action::Run. checkEncoding()
 * stands apart, because it needs the raw bytes that a QStringList no longer holds.
 */
#include "cli/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <optional>

#include "generator/randomsequence.h"
#include "generator/repairsettings.h"
#include "transform/shaperegistry.h"

namespace {

// The functions here belong to no QObject class, so the translation context is named by hand.
QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLine", text);
}

// The options, by name, and which command takes them.
struct OptionSpec
{
    // Without the leading dashes, as QCommandLineOption and isSet() expect it; dashed() puts them
    // back for messages.
    const char *name;
    const char *valueName; // null for a switch
    const char *description;
    bool synth;
    bool repair;
};

// A row here makes an option known to the parser, to --help and to the check against the command,
// but parse() still reads it by name, so a new option needs both. The limits and defaults quoted
// in the descriptions are plain text, separate from the constants and initial values the readers
// work with, and have to be changed along with them. The two flags that end a row are synth and
// repair, in that order.
const OptionSpec optionSpecs[] = {
    { "size", "WxH", "Canvas width and height, 1 to 50000 each (default 800x600).", true, false },
    { "points", "N", "Number of input points, 0 to 1000000 (default 50).", true, false },
    { "rgb", "R1-R2,G1-G2,B1-B2",
      "Colour ranges of the points in red, green and blue, 0 to 255, ends included "
      "(default 0-255,0-255,0-255). A single value such as 40 stands for 40-40.", true, false },
    { "hsv", "H1-H2,S1-S2,V1-V2",
      "Colour ranges in hue (0 to 359), saturation and value (0 to 255) instead. A hue range "
      "whose start is above its end runs on across 0: 350-10 is the reds from 350 to 359 and "
      "0 to 10.", true, false },
    { "color", "NAME", "A predefined colour range instead: black, blue, green, red or white.", true, false },
    { "area", "SELECTOR",
      "Limit the points to the pixels of this selector image that have the colour --area-color, "
      "as a pick in the window does.", true, false },
    { "area-color", "COLOR",
      "The selector colour that admits points, as #RRGGBB or #AARRGGBB; some pixel of the selector "
      "within the canvas must have it.", true, false },
    { "mask", "MASK",
      "repair: damage the pixels where this image, of the photo's size, is light (grey level "
      "128 or more, not transparent) instead of drawing a pattern.", false, true },
    { "accept-damaged-input", nullptr,
      "Use a photo, mask or selector whose data is truncated or corrupt, as far as it decodes, "
      "instead of refusing it (exit code 6); one line on standard error says what was wrong with it.",
      true, true },
    { "method", "NAME",
      "How the damaged pixels are repaired: texture (the smoothest surface through the known "
      "pixels around them, with the photo's texture carried into the damage; repair's default), "
      "smooth (that surface alone, five times as fast or more) or ftransform (the transform with the "
      "four options below; synth's default).", true, true },
    { "radius", "R",
      "Radius of the basic functions, 1 to 1000 (default 200; repair with --method ftransform: 1 "
      "with --fill-gaps, unless a transform option is given).", true, true },
    { "convergence", nullptr, "Reconstruct in the \"Convergence\" mode.", true, true },
    { "shape", "NAME", "Basic-function shape: linear or cosine (default linear).", true, true },
    { "fill-gaps", nullptr,
      "Leave no pixel undefined: where no known pixel reaches a basic function, take its "
      "value from coarser grids (\"Fill gaps\"; repair: on unless a method option is given).", true, true },
    { "distortion", "NAME",
      "Damage pattern: none, grid, lines, waves or scratches (default none; synth writes a "
      "final image only with a pattern).", true, true },
    { "count-x", "N", "Figures of the pattern's X family, 0 to 1000 (default 5).", true, true },
    { "count-y", "N", "Figures of the pattern's Y family, 0 to 1000 (default 5).", true, true },
    { "seed", "S",
      "Seed of the first run, 0 to 2147483647 (default: a fresh one, named in the report). "
      "The same seed and settings give the same images.", true, true },
    { "count", "N",
      "Make N runs (1 to 1000000) with the seeds S, S+1, ... S+N-1, on every core, and put "
      "each run's seed in its file names (out.png becomes out-S.png).", true, true },
    { "output", "FILE.png", "synth: write the output image.", true, false },
    { "final", "FILE.png", "Write the final (repaired) image.", true, true },
    { "report", "FILE.json",
      "Write a JSON report of every run (settings, seed, timings, undefined pixels, PSNR of the "
      "final image against the output over the damaged pixels); - writes it to standard output.",
      true, true },
    { "quiet", nullptr,
      "Print nothing but errors: no warning of undefined (white) pixels and no note of a damaged "
      "input used anyway.", true, true },
};

// Shared by parse() and helpText(), so that the help lists the same options that are accepted.
void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        tr("Synthesises images from random coloured points with the F-transform, damages them "
           "and repairs them, without a window.\n\n"
           "Commands:\n"
           "  synth          make an output image from random points, and a final image\n"
           "                 when a --distortion is given\n"
           "  repair PHOTO   damage a photo with a --distortion or a --mask and repair it\n\n"
           "repair uses the method that repairs photos best, --method texture, unless one of\n"
           "the transform's options --radius, --fill-gaps, --shape or --convergence is given:\n"
           "then it repairs with the transform, and the options not given keep their\n"
           "defaults (radius 200, gaps left, linear, no convergence), as for synth.\n"
           "--method ftransform alone repairs at radius 1 with gaps filled."));
    // With this mode -seed 7 is read as --seed 7; the parser's default would take it for the
    // bundled one-letter options s, e, e and d.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    // Serves the help text alone: the parser does not hold the arguments against it, so parse()
    // counts and checks them itself.
    parser.addPositionalArgument(QStringLiteral("command"), tr("synth or repair"),
                                 QStringLiteral("synth|repair PHOTO"));
    for (const OptionSpec &spec : optionSpecs) {
        QCommandLineOption option(QString::fromLatin1(spec.name), tr(spec.description));
        // Setting a value name is what makes the parser expect a value. For a switch it has to
        // stay unset, or --quiet would swallow the argument after it.
        if (spec.valueName)
            option.setValueName(QString::fromLatin1(spec.valueName));
        parser.addOption(option);
    }
}

CliError error(ExitCode code, const QString &message)
{
    return CliError{ code, message };
}

QString dashed(const QString &name)
{
    return QStringLiteral("--") + name;
}

// An integer option within [min, max].
CliError readInt(const QCommandLineParser &parser, const QString &name, qint64 min, qint64 max,
                 qint64 *value)
{
    // An absent option counts as success and leaves *value alone, which is how the defaults in
    // CliSettings survive.
    if (!parser.isSet(name))
        return {};
    const QString text = parser.value(name).trimmed();
    // The pattern separates what cannot be read from what is too large: "ten" fails here as
    // Malformed, while a row of thirty digits matches, then overflows toLongLong() and is reported
    // as OutOfRange.
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    if (!integer.match(text).hasMatch())
        return error(ExitCode::Malformed, tr("%1: \"%2\" is not a whole number").arg(dashed(name), text));
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number < min || number > max)
        return error(ExitCode::OutOfRange,
                     tr("%1: %2 is out of range (%3 to %4)").arg(dashed(name), text).arg(min).arg(max));
    *value = number;
    return {};
}

// The overload for int targets, chosen by the type of the pointer. The number is read as qint64
// and narrowed only after it has passed min and max, both ints themselves, so the cast cannot
// change it.
CliError readInt(const QCommandLineParser &parser, const QString &name, int min, int max, int *value)
{
    // Starts from the present value because an absent option is a success too, and the assignment
    // below would otherwise overwrite the default.
    qint64 wide = *value;
    const CliError failure = readInt(parser, name, qint64(min), qint64(max), &wide);
    if (!failure.isError())
        *value = int(wide);
    return failure;
}

// The same for an option whose absence matters: *value stays empty.
CliError readOptionalInt(const QCommandLineParser &parser, const QString &name, int min, int max,
                         std::optional<int> *value)
{
    int number = 0;
    const CliError failure = readInt(parser, name, min, max, &number);
    // Success alone is not enough: an absent option succeeds as well, and storing its 0 would make
    // it look chosen.
    if (!failure.isError() && parser.isSet(name))
        *value = number;
    return failure;
}

CliError readSize(const QCommandLineParser &parser, QSize *size)
{
    const QString name = QStringLiteral("size");
    if (!parser.isSet(name))
        return {};
    const QString text = parser.value(name).trimmed();
    // No sign is admitted, so -5x10 is Malformed, while 0x600 matches and is refused below as
    // OutOfRange.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)[xX](\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return error(ExitCode::Malformed,
                     tr("--size: \"%1\" is not WIDTHxHEIGHT, such as 800x600").arg(text));
    bool widthOk = false;
    bool heightOk = false;
    const qint64 width = match.captured(1).toLongLong(&widthOk);
    const qint64 height = match.captured(2).toLongLong(&heightOk);
    const int max = CommandLine::MaxSide;
    // The sides are compared as qint64, before the cast to int, so that a huge number is refused
    // and cannot wrap round to a small one.
    if (!widthOk || !heightOk || width < 1 || height < 1 || width > max || height > max)
        return error(ExitCode::OutOfRange,
                     tr("--size: %1 is out of range (each side 1 to %2)").arg(text).arg(max));
    *size = QSize(int(width), int(height));
    return {};
}

// Three ranges "A-B,C-D,E-F" with the upper bounds and names given per
// channel. Only a hue range may run backwards, across 0; any other would be
// drawn as if swapped, which is not what was typed, so it is refused.
CliError readRanges(const QCommandLineParser &parser, const QString &name, const int (&max)[3],
                    const char *const (&channels)[3], bool firstWraps, ColorRange *colors)
{
    // Unlike readInt() and readSize(), this does not ask whether the option is set: the caller
    // does, and it also sets the colour model, which stays untouched here.
    const QString text = parser.value(name).trimmed();
    const QStringList parts = text.split(QLatin1Char(','));
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*)?$"));
    int ends[3][2];
    for (int channel = 0; channel < 3; ++channel) {
        // With a number of parts other than three the match stays empty, so "0-255,40" gets the
        // same message as an unreadable range, and parts[channel] is not read past the end of the
        // list.
        const QRegularExpressionMatch match
            = parts.size() == 3 ? pattern.match(parts[channel]) : QRegularExpressionMatch();
        if (!match.hasMatch())
            return error(ExitCode::Malformed,
                         tr("%1: \"%2\" is not three ranges such as 0-255,0-128,40").arg(dashed(name), text));
        for (int end = 0; end < 2; ++end) {
            // An empty second capture means a single value, which then serves as both ends:
            // "0-255,0-128,40" gives 0 and 255, 0 and 128, 40 and 40.
            const QString digits = match.captured(1 + end).isEmpty() ? match.captured(1)
                                                                     : match.captured(1 + end);
            bool ok = false;
            const qint64 value = digits.toLongLong(&ok);
            // There is no test for a value below 0, because the pattern admits no minus sign.
            if (!ok || value > max[channel])
                return error(ExitCode::OutOfRange,
                             tr("%1: %2 is out of range (0 to %3)").arg(dashed(name), digits).arg(max[channel]));
            ends[channel][end] = int(value);
        }
        // For hue with firstWraps, 350-10 passes and is stored as it stands, from 350 to 10. The
        // same order in saturation, value or an RGB channel is refused.
        if (ends[channel][0] > ends[channel][1] && !(channel == 0 && firstWraps))
            return error(ExitCode::OutOfRange,
                         tr("%1: the %2 range %3-%4 runs backwards; give the lower end first")
                             .arg(dashed(name), QString::fromLatin1(channels[channel]))
                             .arg(ends[channel][0])
                             .arg(ends[channel][1]));
    }
    // Stored only after all three ranges have passed, so a failure leaves the colours as they
    // were.
    colors->from1 = ends[0][0];
    colors->to1 = ends[0][1];
    colors->from2 = ends[1][0];
    colors->to2 = ends[1][1];
    colors->from3 = ends[2][0];
    colors->to3 = ends[2][1];
    return {};
}

// The window's predefined colours.
CliError readColorName(const QCommandLineParser &parser, ColorRange *colors)
{
    const QString text = parser.value(QStringLiteral("color")).trimmed().toLower();
    struct Named { const char *name; int ranges[6]; };
    // The six numbers follow the model into ColorRange in the order of its members, so reordering
    // those would change the colours without a compile error. Blue, green and red span 0 to 255 in
    // one channel, which gives shades from black upwards, whereas black and white are single
    // colours.
    static const Named named[] = {
        { "black", { 0, 0, 0, 0, 0, 0 } },
        { "blue", { 0, 0, 0, 0, 0, 255 } },
        { "green", { 0, 0, 0, 255, 0, 0 } },
        { "red", { 0, 255, 0, 0, 0, 0 } },
        { "white", { 255, 255, 255, 255, 255, 255 } },
    };
    for (const Named &entry : named) {
        if (text == QLatin1String(entry.name)) {
            *colors = ColorRange{ ColorModel::Rgb, entry.ranges[0], entry.ranges[1], entry.ranges[2],
                                  entry.ranges[3], entry.ranges[4], entry.ranges[5] };
            return {};
        }
    }
    return error(ExitCode::Malformed,
                 tr("--color: \"%1\" is no predefined colour (black, blue, green, red, white)").arg(text));
}

CliError readDistortion(const QCommandLineParser &parser, Distortion *distortion)
{
    const QString name = QStringLiteral("distortion");
    if (!parser.isSet(name))
        return {};
    const QString text = parser.value(name).trimmed().toLower();
    QStringList known;
    // The position in distortionNames becomes the enum value, so the two must keep the same order,
    // and LastDistortion is itself a valid index, hence <=. Names that do not match are gathered
    // on the way, so by the time the loop ends the error can list the whole table.
    for (int i = 0; i <= LastDistortion; ++i) {
        if (text == QLatin1String(distortionNames[i])) {
            *distortion = Distortion(i);
            return {};
        }
        known.append(QLatin1String(distortionNames[i]));
    }
    return error(ExitCode::Malformed,
                 tr("--distortion: \"%1\" is no pattern (%2)").arg(text, known.join(QStringLiteral(", "))));
}

CliError readShape(const QCommandLineParser &parser, std::optional<int> *shape)
{
    const QString name = QStringLiteral("shape");
    if (!parser.isSet(name))
        return {};
    const QString text = parser.value(name).trimmed();
    // The registry does the matching, and a negative index means that it knows no such shape. What
    // is stored is the index, not the name, so the choice depends on the registry's order.
    const int index = ShapeRegistry::indexOf(text);
    if (index >= 0) {
        *shape = index;
        return {};
    }
    QStringList known;
    for (int i = 0; i < ShapeRegistry::count(); ++i)
        known.append(ShapeRegistry::name(i).toLower());
    return error(ExitCode::Malformed,
                 tr("--shape: \"%1\" is no shape (%2)").arg(text, known.join(QStringLiteral(", "))));
}

CliError readMethod(const QCommandLineParser &parser, std::optional<RepairMethod> *method)
{
    const QString name = QStringLiteral("method");
    if (!parser.isSet(name))
        return {};
    const QString text = parser.value(name).trimmed().toLower();
    QStringList known;
    // As in readDistortion(), the index becomes the enum value. The target is optional so that
    // RepairSettings::chosen() can tell a method that was named from one that was left out.
    for (int i = 0; i <= LastRepairMethod; ++i) {
        if (text == QLatin1String(repairMethodNames[i])) {
            *method = RepairMethod(i);
            return {};
        }
        known.append(QLatin1String(repairMethodNames[i]));
    }
    // Quotes the value as it was typed, not the lowercased copy used for the comparison.
    return error(ExitCode::Malformed,
                 tr("--method: \"%1\" is no repair method (%2)").arg(parser.value(name).trimmed(),
                                                                    known.join(QStringLiteral(", "))));
}

CliError readFileName(const QCommandLineParser &parser, const QString &name, QString *fileName)
{
    if (!parser.isSet(name))
        return {};
    *fileName = parser.value(name);
    // An empty name is refused because in CliSettings it means that the option was not given:
    // --report "" would otherwise pass for no report wanted. The name is not trimmed, since blanks
    // can be part of a file name.
    if (fileName->isEmpty())
        return error(ExitCode::Usage, tr("%1: no file name given").arg(dashed(name)));
    return {};
}

} // namespace

CliError CommandLine::checkEncoding(int argc, const char *const argv[])
{
    // Starts at 1 to pass over the program's name, so the number in the message is the argument's
    // place on the command line.
    for (int i = 1; i < argc; ++i) {
        // Decodes the bytes as a file name and encodes them again; a difference shows that
        // something was lost. In UTF-8, for example, a lone byte E9 decodes to the replacement
        // character, which encodes to the three bytes EF BF BD.
        const QByteArray given(argv[i]);
        const QString decoded = QFile::decodeName(given);
        if (QFile::encodeName(decoded) != given)
            return error(ExitCode::Malformed,
                         tr("argument %1 (\"%2\") holds bytes that are not text in this system's "
                            "encoding; a file of that name could not be written under it, so rename it")
                             .arg(i)
                             .arg(decoded));
    }
    return {};
}

CommandLine::Result CommandLine::parse(const QStringList &arguments)
{
    Result result;
    QCommandLineParser parser;
    addOptions(parser);
    // Unlike process(), parse() returns on an error instead of printing it and ending the program,
    // which leaves messages and exit codes to the caller. The list must begin with the program's
    // name, because the parser skips its first entry.
    if (!parser.parse(arguments)) {
        result.error = error(ExitCode::Usage, parser.errorText());
        return result;
    }
    // Asked before the command is looked at, so that --help works on its own. An unknown option
    // has already failed above, even when --help stands beside it.
    if (parser.isSet(QStringLiteral("help"))) {
        result.action = Action::Help;
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        result.action = Action::Version;
        return result;
    }

    CliSettings &settings = result.settings;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        result.error = error(ExitCode::Usage, tr("no command given: synth or repair PHOTO (see --help)"));
        return result;
    }
    const QString command = positional.first();
    if (command == QLatin1String("synth")) {
        settings.command = CliSettings::Command::Synth;
        if (positional.size() > 1) {
            result.error = error(ExitCode::Usage, tr("synth: unexpected argument \"%1\"").arg(positional.at(1)));
            return result;
        }
    } else if (command == QLatin1String("repair")) {
        settings.command = CliSettings::Command::Repair;
        // An empty PHOTO, such as a quoted shell variable that is not set, is refused like a
        // missing one.
        if (positional.size() < 2 || positional.at(1).isEmpty()) {
            result.error = error(ExitCode::Usage, tr("repair: no PHOTO given"));
            return result;
        }
        if (positional.size() > 2) {
            result.error = error(ExitCode::Usage, tr("repair: unexpected argument \"%1\"").arg(positional.at(2)));
            return result;
        }
        settings.photoFile = positional.at(1);
    } else {
        result.error = error(ExitCode::Usage, tr("unknown command \"%1\": synth or repair PHOTO").arg(command));
        return result;
    }

    const bool synth = settings.command == CliSettings::Command::Synth;
    // Runs before the values are read, so repair with --size 800x is told that --size is not its
    // option, not that the value is malformed. The readers below can therefore ignore which
    // command was given.
    for (const OptionSpec &spec : optionSpecs) {
        const QString name = QString::fromLatin1(spec.name);
        if (parser.isSet(name) && !(synth ? spec.synth : spec.repair)) {
            result.error = error(ExitCode::Usage,
                                 tr("%1: not an option of %2").arg(dashed(name), command));
            return result;
        }
    }

    // Two or three of these flags add up to more than 1. They exclude each other because all three
    // fill the same settings.colors, where the one read last would silently win.
    const int colourOptions = int(parser.isSet(QStringLiteral("rgb"))) + int(parser.isSet(QStringLiteral("hsv")))
                              + int(parser.isSet(QStringLiteral("color")));
    if (colourOptions > 1) {
        result.error = error(ExitCode::Usage, tr("--rgb, --hsv and --color: give one of them"));
        return result;
    }
    // The two flags differ just when one option is given without the other.
    if (parser.isSet(QStringLiteral("area")) != parser.isSet(QStringLiteral("area-color"))) {
        result.error = error(ExitCode::Usage, tr("--area and --area-color: give both or neither"));
        return result;
    }

    static const int rgbMax[3] = { 255, 255, 255 };
    // Hue is an angle in degrees, so 359 is its last whole value; 360 would be 0 again.
    static const int hsvMax[3] = { 359, 255, 255 };
    static const char *const rgbNames[3] = { "red", "green", "blue" };
    static const char *const hsvNames[3] = { "hue", "saturation", "value" };
    // A qint64, which selects the wider readInt() below. It reaches settings.seed only if --seed
    // was given; otherwise a seed is drawn.
    qint64 seed = 0;
    RepairSettings::Choice choice;
    CliError failure;
    // From here on a reader runs only while nothing has failed, so the order of these lines
    // decides which of several bad values is reported: --size 800x --points ten names --size.
    if (!failure.isError()) failure = readSize(parser, &settings.size);
    if (!failure.isError()) failure = readInt(parser, QStringLiteral("points"), 0, MaxPoints, &settings.points);
    if (!failure.isError() && parser.isSet(QStringLiteral("rgb"))) {
        settings.colors.model = ColorModel::Rgb;
        failure = readRanges(parser, QStringLiteral("rgb"), rgbMax, rgbNames, false, &settings.colors);
    }
    if (!failure.isError() && parser.isSet(QStringLiteral("hsv"))) {
        settings.colors.model = ColorModel::Hsv;
        failure = readRanges(parser, QStringLiteral("hsv"), hsvMax, hsvNames, true, &settings.colors);
    }
    if (!failure.isError() && parser.isSet(QStringLiteral("color")))
        failure = readColorName(parser, &settings.colors);
    if (!failure.isError() && parser.isSet(QStringLiteral("area-color"))) {
        const QString text = parser.value(QStringLiteral("area-color")).trimmed();
        settings.areaColor = QColor(text);
        // QColor also accepts names such as red, so the leading # is checked separately to hold
        // the option to the written-out form.
        if (!settings.areaColor.isValid() || !text.startsWith(QLatin1Char('#')))
            failure = error(ExitCode::Malformed,
                            tr("--area-color: \"%1\" is not a colour such as #ff0000").arg(text));
    }
    if (!failure.isError()) failure = readFileName(parser, QStringLiteral("area"), &settings.areaFile);
    if (!failure.isError()) failure = readFileName(parser, QStringLiteral("mask"), &settings.maskFile);
    if (!failure.isError()) failure = readOptionalInt(parser, QStringLiteral("radius"), 1, MaxRadius, &choice.radius);
    if (!failure.isError()) failure = readShape(parser, &choice.shape);
    if (!failure.isError()) failure = readMethod(parser, &choice.method);
    if (!failure.isError()) failure = readDistortion(parser, &settings.distortion);
    if (!failure.isError()) failure = readInt(parser, QStringLiteral("count-x"), 0, MaxFigures, &settings.countX);
    if (!failure.isError()) failure = readInt(parser, QStringLiteral("count-y"), 0, MaxFigures, &settings.countY);
    if (!failure.isError()) failure = readInt(parser, QStringLiteral("seed"), 0, qint64(RandomSequence::MaxSeed), &seed);
    if (!failure.isError()) failure = readInt(parser, QStringLiteral("count"), 1, MaxPoints, &settings.count);
    if (!failure.isError()) failure = readFileName(parser, QStringLiteral("output"), &settings.outputFile);
    if (!failure.isError()) failure = readFileName(parser, QStringLiteral("final"), &settings.finalFile);
    if (!failure.isError()) failure = readFileName(parser, QStringLiteral("report"), &settings.reportFile);
    if (failure.isError()) {
        result.error = failure;
        return result;
    }
    // A switch that is not given is not chosen: a photo's repair tells the
    // two apart.
    if (parser.isSet(QStringLiteral("convergence")))
        choice.convergence = true;
    if (parser.isSet(QStringLiteral("fill-gaps")))
        choice.fillGaps = true;
    // Resolved only when all the choices are in, since what an omitted option falls back to
    // depends on the command and on which others were given.
    settings.repair = RepairSettings::chosen(choice, settings.command == CliSettings::Command::Repair);
    settings.acceptDamaged = parser.isSet(QStringLiteral("accept-damaged-input"));
    settings.quiet = parser.isSet(QStringLiteral("quiet"));
    settings.numbered = parser.isSet(QStringLiteral("count"));
    settings.seedGiven = parser.isSet(QStringLiteral("seed"));
    // The draw stays below MaxSeed + 1 - count, which leaves room for the runs that follow. With
    // --count 100 and a last seed of 2147483647 the highest draw is 2147483547, and its last run
    // has the seed 2147483646. The quint32 keeps the + 1 from overflowing an int.
    settings.seed = settings.seedGiven
        ? uint(seed)
        : QRandomGenerator::global()->bounded(quint32(RandomSequence::MaxSeed) + 1 - quint32(settings.count));
    // Only a seed that was given can fail here. Seed 2147483640 with 8 runs ends exactly at
    // 2147483647 and passes; with 9 it is refused. The sum is made in qint64 so that it cannot
    // wrap.
    if (qint64(settings.seed) + settings.count - 1 > qint64(RandomSequence::MaxSeed)) {
        result.error = error(ExitCode::OutOfRange,
                             tr("--count: %1 runs from seed %2 go past the last seed, %3")
                                 .arg(settings.count).arg(settings.seed).arg(RandomSequence::MaxSeed));
        return result;
    }

    const bool pattern = settings.distortion != Distortion::None;
    if (synth) {
        if (settings.outputFile.isEmpty() && settings.finalFile.isEmpty()) {
            result.error = error(ExitCode::Usage, tr("synth: nothing to write; give --output and/or --final"));
            return result;
        }
        // The rule holds in this direction only: a --distortion without --final is accepted as
        // long as --output is given.
        if (!settings.finalFile.isEmpty() && !pattern) {
            result.error = error(ExitCode::Usage, tr("--final: a final image needs a --distortion other than none"));
            return result;
        }
    } else {
        // The option table has already refused --output for repair, so the final image is the one
        // image it can write.
        if (settings.finalFile.isEmpty()) {
            result.error = error(ExitCode::Usage, tr("repair: nothing to write; give --final"));
            return result;
        }
        // Demands exactly one source of damage. The two sides are equal when neither a mask nor a
        // pattern is given (true and true) and when both are (false and false). A --mask beside
        // --distortion none passes, because none counts as no pattern.
        if (settings.maskFile.isEmpty() == !pattern) {
            result.error = error(ExitCode::Usage,
                                 tr("repair: give either a --distortion other than none or a --mask"));
            return result;
        }
    }
    // Compared as absolute paths, so that out.png and the full path of that same file count as
    // one. Without this the two images would be written to the same place.
    if (!settings.outputFile.isEmpty() && !settings.finalFile.isEmpty()
        && QFileInfo(settings.outputFile).absoluteFilePath() == QFileInfo(settings.finalFile).absoluteFilePath()) {
        result.error = error(ExitCode::Usage, tr("--output and --final name the same file"));
        return result;
    }

    // The one place that sets Run, reached after the last check; callers have to look at the
    // action before they use the settings.
    result.action = Action::Run;
    return result;
}

QString CommandLine::helpText()
{
    // A fresh parser that is given no arguments is enough, because the text comes from the
    // registered options alone.
    QCommandLineParser parser;
    addOptions(parser);
    // The parser names the program by the path it was started with.
    QString text = parser.helpText();
    // In "Usage: ./morvex-cli [options]" the blank before [options] is at position 19, so the 19 -
    // 7 = 12 characters after "Usage: " are replaced by the plain name. A text that does not have
    // this form is left as it is.
    const int usageEnd = text.indexOf(QLatin1String(" [options]"));
    if (text.startsWith(QLatin1String("Usage: ")) && usageEnd > 0)
        text.replace(7, usageEnd - 7, QStringLiteral("morvex-cli"));
    // The codes are written out by hand and have to be kept in step with the ExitCode values that
    // the errors carry.
    return text
        + tr("\nExit codes:\n"
             "  0  success\n"
             "  1  a run failed for another reason\n"
             "  2  usage: unknown option or command, missing or extra argument, options that do\n"
             "     not go together\n"
             "  3  a value that cannot be read (\"800x\", \"ten\", an unknown name)\n"
             "  4  a value out of range (sizes, counts, radius, seed), or a colour range\n"
             "     other than hue that runs backwards (200-100)\n"
             "  5  a canvas, or an input image whose header declares a size, that does not\n"
             "     fit in memory\n"
             "  6  an input file missing, unreadable, not an image, or truncated or corrupt\n"
             "     (unless --accept-damaged-input), or a repair's --mask or --distortion that\n"
             "     damages every pixel of the photo, which leaves nothing to repair from, or an\n"
             "     --area-color that no pixel of the selector on the canvas has\n"
             "  7  an output folder missing or not writable, a name with no image format,\n"
             "     or a failed write; an existing file is never left half-written\n"
             "\nExamples:\n"
             "  morvex-cli repair photo.jpg --mask damage.png --final repaired.png\n"
             "  morvex-cli repair photo.jpg --mask damage.png --radius 8 --final repaired.png\n"
             "  morvex-cli synth --seed 7 --points 300 --radius 40 --output out.png\n"
             "  morvex-cli synth --seed 1000 --count 100 --distortion scratches --final f.png --report -\n");
}

QString CommandLine::versionText()
{
    // QStringLiteral works at compile time, so the build has to define MORVEX_VERSION as a string
    // literal, quotes included.
    return QStringLiteral("morvex-cli %1\n").arg(QStringLiteral(MORVEX_VERSION));
}
