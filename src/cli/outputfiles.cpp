/*
 * Checks a batch's output names against the disk and returns the first problem as a CliError.
 * check() looks at the suffix and folder of each named image, then at the report's folder, and
 * last calls checkNoOverwrite(), which builds the file names of the runs with runFileName() and
 * compares identity keys. Both steps take their images from images(), so an image option added
 * there is covered by both.
 */
#include "cli/outputfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSet>
#include <QStringList>

#include "generator/fileidentity.h"

namespace {

// The class is no QObject, so translations are looked up here under the fixed context
// "OutputFiles".
QString tr(const char *text)
{
    return QCoreApplication::translate("OutputFiles", text);
}

CliError error(ExitCode code, const QString &message)
{
    return CliError{ code, message };
}

} // namespace

OutputFiles::OutputFiles(const CliSettings &batchSettings)
    : settings(batchSettings)
{
}

CliError OutputFiles::check() const
{
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    CliError failure;
    for (const auto &output : images()) {
        // Only the part after the last dot counts, in lower case, so "a.PNG" passes as png; a name
        // without a suffix gives an empty string and is refused.
        const QString suffix = QFileInfo(output.second).suffix();
        if (!formats.contains(suffix.toLower().toLatin1()))
            return error(ExitCode::BadOutput,
                         tr("%1: \"%2\" names no image format that can be written; use .png")
                             .arg(output.first, output.second));
        failure = checkFolder(output.first, output.second);
        if (failure.isError())
            return failure;
    }
    // "-" is standard output and has no folder to check. An empty name, meaning no report, passes
    // through checkFolder() without error.
    if (settings.reportFile != QLatin1String("-"))
        failure = checkFolder(QStringLiteral("--report"), settings.reportFile);
    if (!failure.isError())
        failure = checkNoOverwrite();
    return failure;
}

QString OutputFiles::runFileName(const QString &fileName, uint seed, bool numbered)
{
    if (!numbered || fileName.isEmpty())
        return fileName;
    const QFileInfo info(fileName);
    // The folder part is cut from the name as typed, not rebuilt from a path, so relative names
    // stay relative. With seed 7, "shots/a.b.png" splits into "shots/", "a.b" and "png" and gives
    // "shots/a.b-7.png".
    const QString folder = fileName.left(fileName.size() - info.fileName().size());
    const QString suffix = info.suffix();
    return folder + info.completeBaseName() + QLatin1Char('-') + QString::number(seed)
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// The images every run writes, by the option that names them, where named.
QVector<QPair<QString, QString>> OutputFiles::images() const
{
    QVector<QPair<QString, QString>> named;
    if (!settings.outputFile.isEmpty())
        named.append({ QStringLiteral("--output"), settings.outputFile });
    if (!settings.finalFile.isEmpty())
        named.append({ QStringLiteral("--final"), settings.finalFile });
    return named;
}

CliError OutputFiles::checkFolder(const QString &option, const QString &fileName) const
{
    if (fileName.isEmpty())
        return {};
    const QFileInfo info(fileName);
    const QString folder = info.absolutePath();
    // Existence is asked before writability, because a missing folder is not writable either and
    // would get the wrong message.
    if (!QFileInfo(folder).isDir())
        return error(ExitCode::BadOutput, tr("%1: the folder \"%2\" does not exist").arg(option, folder));
    if (!QFileInfo(folder).isWritable())
        return error(ExitCode::BadOutput, tr("%1: the folder \"%2\" is not writable").arg(option, folder));
    if (info.isDir())
        return error(ExitCode::BadOutput, tr("%1: \"%2\" is a folder").arg(option, fileName));
    return {};
}

// An output that leads to a file the run reads, or to another output of the
// same run, would destroy it: such names are refused before any work. Names
// lead to one file through symbolic links, "..", or hard links.
CliError OutputFiles::checkNoOverwrite() const
{
    struct Named
    {
        QString option;
        QString fileName;
        QString key;
    };
    QVector<Named> fixed;
    const auto addInput = [&fixed](const QString &option, const QString &fileName) {
        if (!fileName.isEmpty())
            fixed.append({ option, fileName, FileIdentity(fileName).key() });
    };
    if (settings.command == CliSettings::Command::Synth) {
        addInput(QStringLiteral("--area"), settings.areaFile);
    } else {
        addInput(QStringLiteral("PHOTO"), settings.photoFile);
        addInput(QStringLiteral("--mask"), settings.maskFile);
    }
    // Marks the border in fixed: entries below this index are inputs, and the report, if it is a
    // file, comes after them. With a photo and a mask, inputs is 2 and the report sits at index 2.
    const int inputs = fixed.size();
    if (!settings.reportFile.isEmpty() && settings.reportFile != QLatin1String("-"))
        fixed.append({ QStringLiteral("--report"), settings.reportFile, FileIdentity(settings.reportFile).key() });

    // The index `with` only chooses the wording: below inputs the other file is called an input,
    // otherwise its option stands alone.
    const auto clash = [inputs](const Named &output, int with, const Named &other) {
        const QString what = with < inputs ? tr("the input %1").arg(other.option) : other.option;
        return error(ExitCode::Usage, tr("%1: \"%2\" is the same file as %3 (\"%4\"); choose another name")
                                          .arg(output.option, output.fileName, what, other.fileName));
    };
    // The report against the inputs.
    for (int i = inputs; i < fixed.size(); ++i) {
        for (int j = 0; j < inputs; ++j) {
            if (fixed[i].key == fixed[j].key)
                return clash(fixed[i], j, fixed[j]);
        }
    }

    // The images of every run against the fixed files and each other. A
    // batch names many files that do not exist yet: those are told apart by
    // name, and only the names already in the folder are asked about.
    struct Output
    {
        QString option;
        QString fileName;
        QString folder;
        QSet<QString> present;
    };
    QVector<Output> outputs;
    for (const auto &entry : images()) {
        Output output{ entry.first, entry.second, QString(), {} };
        if (settings.numbered) {
            const QDir folder = QFileInfo(entry.second).absoluteDir();
            output.folder = folder.canonicalPath();
            // System is needed to list symbolic links whose target is missing; Hidden adds names
            // that start with a dot. The folder is listed once per output, not once per run.
            const QStringList names = folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
            output.present = QSet<QString>(names.begin(), names.end());
        }
        outputs.append(output);
    }
    // Without images there is nothing to compare, so a large count does not loop for nothing.
    for (int index = 0; index < settings.count && !outputs.isEmpty(); ++index) {
        QVector<Named> run;
        for (const Output &output : qAsConst(outputs)) {
            // The sum is taken as a uint: after seed 4294967295 comes 0.
            const QString fileName = runFileName(output.fileName, settings.seed + uint(index), settings.numbered);
            const QString name = QFileInfo(fileName).fileName();
            // A name already in the folder may be a link to another file, so its identity is
            // looked up. An absent one is keyed by the canonical folder and its name, so two
            // routes to one folder still give equal keys.
            const QString key = !settings.numbered || output.present.contains(name)
                ? FileIdentity(fileName).key()
                : FileIdentity::absentKey(output.folder, name);
            for (int j = 0; j < fixed.size(); ++j) {
                if (key == fixed[j].key)
                    return clash({ output.option, fileName, key }, j, fixed[j]);
            }
            // Images are compared within their own run. For "out.png" and "./out.png" with seed 5,
            // both lead to out-5.png, and --final is reported against --output; passing inputs as
            // the index keeps the message from calling it an input.
            for (const Named &other : qAsConst(run)) {
                if (key == other.key)
                    return clash({ output.option, fileName, key }, inputs, other);
            }
            run.append({ output.option, fileName, key });
        }
    }
    return {};
}
