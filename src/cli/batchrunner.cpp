#include "cli/batchrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>
#include <QWaitCondition>
#include <QtConcurrent>

#include <cmath>
#include <functional>

#include "generator/imagefile.h"
#include "generator/imagegenerator.h"
#include "generator/inputimagereader.h"
#include "transform/shaperegistry.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("BatchRunner", text);
}

CliError error(ExitCode code, const QString &message)
{
    return CliError{ code, message };
}

// Reads an input image whole through InputImageReader, which refuses a file
// whose declared size does not fit before any pixel is decoded, and a
// truncated or corrupt one unless acceptDamaged. A damaged image let through
// leaves one line in *warnings; no decoder speaks on standard error itself.
CliError readImage(const QString &what, const QString &fileName, bool acceptDamaged, QImage *image,
                   QStringList *warnings)
{
    const InputImageReader::Result read = InputImageReader::read(fileName, acceptDamaged);
    switch (read.failure) {
    case InputImageReader::Failure::None:
        break;
    case InputImageReader::Failure::TooLarge:
        return error(ExitCode::TooLarge, tr("%1: \"%2\" %3").arg(what, fileName, read.problem));
    case InputImageReader::Failure::Damaged:
        return error(ExitCode::BadInput, tr("%1: \"%2\" %3; pass --accept-damaged-input to use it anyway")
                                             .arg(what, fileName, read.problem));
    default:
        return error(ExitCode::BadInput, tr("%1: \"%2\" %3").arg(what, fileName, read.problem));
    }
    if (!read.damage.isEmpty())
        warnings->append(tr("%1: \"%2\" is damaged (%3); used anyway, as --accept-damaged-input asks")
                             .arg(what, fileName, InputImageReader::describe(read.damage)));
    *image = read.image;
    return {};
}

// The pixels of the selector with exactly the given colour, as the window's
// pick makes them: a one-bit image of the selector's size, index 1 there.
QImage coveredArea(const QImage &selector, const QColor &colour)
{
    const QImage source = selector.convertToFormat(QImage::Format_ARGB32);
    QImage area(source.size(), QImage::Format_Mono);
    area.fill(0);
    const QRgb picked = colour.rgba();
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uchar *mask = area.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            if (line[x] == picked)
                mask[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return area;
}

QJsonValue psnrValue(double psnr)
{
    if (std::isnan(psnr))
        return QJsonValue(QJsonValue::Null);
    if (std::isinf(psnr))
        return QStringLiteral("inf");
    return std::round(psnr * 1000.0) / 1000.0;
}

QJsonValue countValue(qint64 count)
{
    return count < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(double(count));
}

} // namespace

BatchRunner::BatchRunner(const CliSettings &runSettings)
    : settings(runSettings)
{
}

QString BatchRunner::runFileName(const QString &fileName, uint seed) const
{
    if (!settings.numbered || fileName.isEmpty())
        return fileName;
    const QFileInfo info(fileName);
    const QString folder = fileName.left(fileName.size() - info.fileName().size());
    const QString suffix = info.suffix();
    return folder + info.completeBaseName() + QLatin1Char('-') + QString::number(seed)
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

CliError BatchRunner::checkOutput(const QString &option, const QString &fileName) const
{
    if (fileName.isEmpty())
        return {};
    const QFileInfo info(fileName);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return error(ExitCode::BadOutput, tr("%1: the folder \"%2\" does not exist").arg(option, folder));
    if (!QFileInfo(folder).isWritable())
        return error(ExitCode::BadOutput, tr("%1: the folder \"%2\" is not writable").arg(option, folder));
    if (info.isDir())
        return error(ExitCode::BadOutput, tr("%1: \"%2\" is a folder").arg(option, fileName));
    return {};
}

CliError BatchRunner::prepare()
{
    CliError failure;
    if (settings.command == CliSettings::Command::Synth) {
        if (!ImageGenerator::canvasFits(settings.size.width(), settings.size.height()))
            return error(ExitCode::TooLarge, tr("--size: a %1x%2 canvas does not fit in memory")
                                                 .arg(settings.size.width()).arg(settings.size.height()));
        if (!settings.areaFile.isEmpty()) {
            QImage selector;
            failure = readImage(QStringLiteral("--area"), settings.areaFile, settings.acceptDamaged, &selector,
                                &warnings);
            if (failure.isError())
                return failure;
            area = coveredArea(selector, settings.areaColor);
        }
    } else {
        failure = readImage(QStringLiteral("PHOTO"), settings.photoFile, settings.acceptDamaged, &photo, &warnings);
        if (failure.isError())
            return failure;
        if (!settings.maskFile.isEmpty()) {
            failure = readImage(QStringLiteral("--mask"), settings.maskFile, settings.acceptDamaged, &damageMask,
                                &warnings);
            if (failure.isError())
                return failure;
            if (damageMask.size() != photo.size())
                return error(ExitCode::BadInput, tr("--mask: \"%1\" is %2x%3 pixels, the photo %4x%5")
                                                     .arg(settings.maskFile).arg(damageMask.width())
                                                     .arg(damageMask.height()).arg(photo.width())
                                                     .arg(photo.height()));
        }
    }

    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    const QPair<QString, QString> outputs[] = {
        { QStringLiteral("--output"), settings.outputFile },
        { QStringLiteral("--final"), settings.finalFile },
    };
    for (const auto &output : outputs) {
        if (output.second.isEmpty())
            continue;
        const QString suffix = QFileInfo(output.second).suffix();
        if (!formats.contains(suffix.toLower().toLatin1()))
            return error(ExitCode::BadOutput,
                         tr("%1: \"%2\" names no image format that can be written; use .png")
                             .arg(output.first, output.second));
        failure = checkOutput(output.first, output.second);
        if (failure.isError())
            return failure;
    }
    if (settings.reportFile != QLatin1String("-"))
        failure = checkOutput(QStringLiteral("--report"), settings.reportFile);
    return failure;
}

// Runs on a worker thread: the generator is the run's own, and it seeds Qt's
// per-thread sequence itself.
BatchRunner::RunRecord BatchRunner::runOne(int index) const
{
    RunRecord record;
    record.index = index;
    record.seed = settings.seed + uint(index);
    record.outputFile = runFileName(settings.outputFile, record.seed);
    record.finalFile = runFileName(settings.finalFile, record.seed);

    QElapsedTimer total;
    total.start();
    QElapsedTimer step;
    ImageGenerator generator;
    generator.setSeed(record.seed);
    const bool pattern = settings.distortion != Distortion::None;

    step.start();
    if (settings.command == CliSettings::Command::Synth) {
        const ColorRange &c = settings.colors;
        QString problem;
        if (!generator.createInputImage(settings.size.width(), settings.size.height(), settings.points,
                                        int(c.model), c.from1, c.to1, c.from2, c.to2, c.from3, c.to3,
                                        area.isNull() ? nullptr : &area)) {
            record.error = error(ExitCode::TooLarge, tr("--size: the %1x%2 canvas could not be allocated")
                                                         .arg(settings.size.width()).arg(settings.size.height()));
            return record;
        }
        if (!generator.createMask(int(Distortion::None), 0, 0, &problem)) {
            record.error = error(ExitCode::TooLarge, problem);
            return record;
        }
        record.pointsMs = step.restart();
        generator.setRadius(settings.radius);
        generator.setShape(settings.shape);
        generator.setFillGaps(settings.fillGaps);
        if (!generator.computePixels(int(ImageRole::Input), settings.convergence, &problem)
            || !generator.buildResultImage(int(ImageRole::Output), false, &problem)) {
            record.error = error(ExitCode::TooLarge, problem);
            return record;
        }
        record.outputMs = step.restart();
    } else if (!generator.loadOutputImage(photo)) {
        record.error = error(ExitCode::TooLarge, tr("PHOTO: \"%1\" could not be held in memory").arg(settings.photoFile));
        return record;
    }

    const bool repair = settings.command == CliSettings::Command::Repair || pattern;
    if (repair) {
        step.restart();
        QString problem;
        if (!damageMask.isNull() ? !generator.loadMask(damageMask)
                                 : !generator.createMask(int(settings.distortion), settings.countX,
                                                         settings.countY, &problem)) {
            if (problem.isEmpty())
                problem = tr("--mask: there is not enough memory for the mask");
            record.error = error(ExitCode::TooLarge, problem);
            return record;
        }
        record.damageMs = step.restart();
        generator.setRadius(settings.radius);
        generator.setShape(settings.shape);
        generator.setFillGaps(settings.fillGaps);
        if (!generator.computePixels(int(ImageRole::Output), settings.convergence, &problem)
            || !generator.buildResultImage(int(ImageRole::Final), true, &problem)) {
            record.error = error(ExitCode::TooLarge, problem);
            return record;
        }
        record.finalMs = step.restart();
        const ImageGenerator::RepairFigures figures = generator.repairFigures();
        record.repaired = true;
        record.damagedPixels = figures.damagedPixels;
        record.psnr = figures.psnr;
        record.undefinedFinal = figures.whiteInFinal;
        if (settings.command == CliSettings::Command::Synth)
            record.undefinedOutput = figures.whiteInOutput;
    }

    step.restart();
    QString reason;
    if (!record.outputFile.isEmpty() && !ImageFile::write(*generator.getOutputImage(), record.outputFile, &reason))
        record.error = error(ExitCode::BadOutput, tr("--output: \"%1\" was not written: %2").arg(record.outputFile, reason));
    else if (!record.finalFile.isEmpty() && !ImageFile::write(*generator.getFinalImage(), record.finalFile, &reason))
        record.error = error(ExitCode::BadOutput, tr("--final: \"%1\" was not written: %2").arg(record.finalFile, reason));
    record.writeMs = step.elapsed();
    record.totalMs = total.elapsed();
    if (settings.command == CliSettings::Command::Synth && !pattern)
        record.undefinedOutput = generator.repairFigures().whiteInOutput;
    return record;
}

CliError BatchRunner::run(QTextStream &out, QTextStream &progress, bool showProgress)
{
    QMutex mutex;
    QWaitCondition finished;
    int done = 0;
    const int count = settings.count;

    QVector<int> indices(count);
    for (int i = 0; i < count; ++i)
        indices[i] = i;
    // Runs are independent, so the global pool spreads them over every core.
    // Qt 5's mapped() reads the result type from the functor's result_type.
    const std::function<RunRecord(const int &)> runAndCount = [&](const int &index) {
        RunRecord record = runOne(index);
        QMutexLocker lock(&mutex);
        ++done;
        finished.wakeAll();
        return record;
    };
    QFuture<RunRecord> future = QtConcurrent::mapped(indices, runAndCount);

    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    {
        QMutexLocker lock(&mutex);
        while (done < count) {
            finished.wait(&mutex, 500);
            if (showProgress && clock.elapsed() > 1000) {
                progress << QStringLiteral("\rmorvex-cli: %1 of %2 runs done, %3 s")
                                .arg(done).arg(count).arg(clock.elapsed() / 1000);
                progress.flush();
                shown = true;
            }
        }
    }
    future.waitForFinished();
    if (shown) {
        progress << '\n';
        progress.flush();
    }

    runRecords = future.results().toVector();
    CliError failure;
    for (const RunRecord &record : qAsConst(runRecords)) {
        if (record.error.isError() && !failure.isError())
            failure = record.error;
    }
    const CliError reportFailure = writeReport(out);
    return failure.isError() ? failure : reportFailure;
}

QJsonObject BatchRunner::reportJson() const
{
    QJsonObject common;
    common[QStringLiteral("command")] = settings.command == CliSettings::Command::Synth
        ? QStringLiteral("synth") : QStringLiteral("repair");
    if (settings.command == CliSettings::Command::Synth) {
        common[QStringLiteral("width")] = settings.size.width();
        common[QStringLiteral("height")] = settings.size.height();
        common[QStringLiteral("points")] = settings.points;
        const ColorRange &c = settings.colors;
        common[QStringLiteral("color_model")] = c.model == ColorModel::Hsv ? QStringLiteral("hsv") : QStringLiteral("rgb");
        common[QStringLiteral("ranges")] = QJsonArray{ QJsonArray{ c.from1, c.to1 }, QJsonArray{ c.from2, c.to2 },
                                                       QJsonArray{ c.from3, c.to3 } };
        if (!settings.areaFile.isEmpty()) {
            common[QStringLiteral("area")] = settings.areaFile;
            common[QStringLiteral("area_color")] = settings.areaColor.name(QColor::HexArgb);
        }
    } else {
        common[QStringLiteral("photo")] = settings.photoFile;
        common[QStringLiteral("width")] = photo.width();
        common[QStringLiteral("height")] = photo.height();
        if (!settings.maskFile.isEmpty())
            common[QStringLiteral("mask")] = settings.maskFile;
    }
    common[QStringLiteral("radius")] = settings.radius;
    common[QStringLiteral("convergence")] = settings.convergence;
    common[QStringLiteral("shape")] = ShapeRegistry::name(settings.shape).toLower();
    common[QStringLiteral("fill_gaps")] = settings.fillGaps;
    common[QStringLiteral("distortion")] = QString::fromLatin1(distortionNames[int(settings.distortion)]);
    if (settings.distortion != Distortion::None) {
        common[QStringLiteral("count_x")] = settings.countX;
        common[QStringLiteral("count_y")] = settings.countY;
    }

    QJsonArray runs;
    for (const RunRecord &record : runRecords) {
        QJsonObject run;
        run[QStringLiteral("index")] = record.index;
        run[QStringLiteral("seed")] = double(record.seed);
        run[QStringLiteral("settings")] = common;
        QJsonObject files;
        if (!record.outputFile.isEmpty())
            files[QStringLiteral("output")] = record.outputFile;
        if (!record.finalFile.isEmpty())
            files[QStringLiteral("final")] = record.finalFile;
        run[QStringLiteral("files")] = files;
        QJsonObject timings;
        const QPair<const char *, qint64> steps[] = {
            { "points", record.pointsMs }, { "output", record.outputMs }, { "damage", record.damageMs },
            { "final", record.finalMs }, { "write", record.writeMs }, { "total", record.totalMs },
        };
        for (const auto &entry : steps) {
            if (entry.second >= 0)
                timings[QLatin1String(entry.first)] = double(entry.second);
        }
        run[QStringLiteral("timings_ms")] = timings;
        QJsonObject undefined;
        if (record.undefinedOutput >= 0)
            undefined[QStringLiteral("output")] = countValue(record.undefinedOutput);
        if (record.undefinedFinal >= 0)
            undefined[QStringLiteral("final_damaged")] = countValue(record.undefinedFinal);
        run[QStringLiteral("undefined_pixels")] = undefined;
        if (record.repaired) {
            run[QStringLiteral("damaged_pixels")] = double(record.damagedPixels);
            run[QStringLiteral("psnr_damaged_db")] = psnrValue(record.psnr);
        }
        if (record.error.isError()) {
            run[QStringLiteral("error")] = record.error.message;
            run[QStringLiteral("exit_code")] = int(record.error.code);
        }
        runs.append(run);
    }

    QJsonObject report;
    report[QStringLiteral("program")] = QStringLiteral("morvex-cli");
    report[QStringLiteral("version")] = QStringLiteral(MORVEX_VERSION);
    report[QStringLiteral("runs")] = runs;
    return report;
}

CliError BatchRunner::writeReport(QTextStream &out) const
{
    if (settings.reportFile.isEmpty())
        return {};
    const QByteArray json = QJsonDocument(reportJson()).toJson(QJsonDocument::Indented);
    if (settings.reportFile == QLatin1String("-")) {
        out << QString::fromUtf8(json);
        out.flush();
        return {};
    }
    QSaveFile file(settings.reportFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        return error(ExitCode::BadOutput,
                     tr("--report: \"%1\" was not written: %2").arg(settings.reportFile, file.errorString()));
    return {};
}
