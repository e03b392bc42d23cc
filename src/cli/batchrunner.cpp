#include "cli/batchrunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QWaitCondition>

#include <cmath>
#include <map>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/outputfiles.h"
#include "cli/reportwriter.h"
#include "generator/areapick.h"
#include "generator/generatorrun.h"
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
    return OutputFiles::runFileName(fileName, seed, settings.numbered);
}

CliError BatchRunner::prepare()
{
    CliError failure;
    if (settings.command == CliSettings::Command::Synth) {
        // The reason quotes what the canvas needs and what is available.
        const QString refusal = ImageGenerator::canvasRefusal(settings.size.width(), settings.size.height());
        if (!refusal.isEmpty())
            return error(ExitCode::TooLarge, tr("--size: %1").arg(refusal));
        if (!settings.areaFile.isEmpty()) {
            QImage selector;
            failure = readImage(QStringLiteral("--area"), settings.areaFile, settings.acceptDamaged, &selector,
                                &warnings);
            if (failure.isError())
                return failure;
            // The pixels of that colour, as the window's pick makes them.
            area = AreaPick::pick(selector, settings.areaColor.rgba());
            if (area.isNull() && !selector.size().isEmpty())
                return error(ExitCode::TooLarge, tr("--area: there is not enough memory for the area of \"%1\"")
                                                     .arg(settings.areaFile));
            const qint64 total = AreaPick::pixelsOn(area, area.size());
            const qint64 onCanvas = AreaPick::pixelsOn(area, settings.size);
            // Without a pixel to land on no point is placed, and every run
            // would make a blank image: a colour mistyped, or a selector of
            // another size, is better told at once.
            const QString colour = settings.areaColor.alpha() == 255
                ? settings.areaColor.name()
                : settings.areaColor.name(QColor::HexArgb);
            if (total == 0)
                return error(ExitCode::BadInput,
                             tr("--area-color: %1 is no colour of the selector \"%2\"; no point could be placed")
                                 .arg(colour, settings.areaFile));
            if (onCanvas == 0)
                return error(ExitCode::BadInput,
                             tr("--area-color: the %1 pixels of the selector \"%2\" all lie outside the "
                                "%3x%4 canvas; no point could be placed")
                                 .arg(colour, settings.areaFile)
                                 .arg(settings.size.width())
                                 .arg(settings.size.height()));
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
            if (!ImageGenerator::leavesKnownPixel(damageMask))
                return error(ExitCode::BadInput,
                             tr("--mask: \"%1\" marks every pixel damaged; nothing is left to repair from")
                                 .arg(settings.maskFile));
        }
    }

    return OutputFiles(settings).check();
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
    ImageGenerator generator;
    generator.setSeed(record.seed);
    const bool pattern = settings.distortion != Distortion::None;

    GeneratorRun::Plan plan;
    if (settings.command == CliSettings::Command::Synth) {
        plan.size = settings.size;
        plan.points = settings.points;
        plan.colors = settings.colors;
        plan.area = area;
    } else {
        plan.photo = photo;
        plan.mask = damageMask;
    }
    plan.distortion = settings.distortion;
    plan.countX = settings.countX;
    plan.countY = settings.countY;
    plan.repair = settings.repair;
    const GeneratorRun::Result run = GeneratorRun::run(&generator, plan);
    record.pointsMs = run.pointsMs;
    record.outputMs = run.outputMs;
    record.damageMs = run.damageMs;
    record.finalMs = run.finalMs;
    switch (run.failure) {
    case GeneratorRun::Failure::None:
        break;
    case GeneratorRun::Failure::Canvas:
        // The generator says what did not fit of a canvas: its images, or
        // the points on it.
        record.error = settings.command == CliSettings::Command::Synth
            ? error(ExitCode::TooLarge, run.problem)
            : error(ExitCode::TooLarge, tr("PHOTO: \"%1\" could not be held in memory").arg(settings.photoFile));
        return record;
    case GeneratorRun::Failure::Damage:
        record.error = error(ExitCode::TooLarge, run.problem.isEmpty()
                                                     ? tr("--mask: there is not enough memory for the mask")
                                                     : run.problem);
        return record;
    case GeneratorRun::Failure::NothingKnown:
        // A mask file was checked before any run; a pattern is known only
        // once drawn.
        record.error = error(ExitCode::BadInput,
                             tr("--distortion: the pattern damages every pixel; nothing is left to repair from"));
        return record;
    case GeneratorRun::Failure::Output:
    case GeneratorRun::Failure::Final:
        record.error = error(ExitCode::TooLarge, run.problem);
        return record;
    }
    if (run.repaired) {
        // The report has no SSIM, which would take most of a run's time.
        const ImageGenerator::Quality quality = generator.finalQuality(ImageGenerator::Ssim::Skip);
        record.repaired = true;
        record.damagedPixels = quality.damagedPixels;
        record.psnr = quality.psnr;
        record.undefinedFinal = quality.undefinedDamagedPixels;
        if (settings.command == CliSettings::Command::Synth)
            record.undefinedOutput = quality.undefinedOutputPixels;
    }

    QElapsedTimer step;
    step.start();
    QString reason;
    if (!record.outputFile.isEmpty() && !ImageFile::write(*generator.getOutputImage(), record.outputFile, &reason))
        record.error = error(ExitCode::BadOutput, tr("--output: \"%1\" was not written: %2").arg(record.outputFile, reason));
    else if (!record.finalFile.isEmpty() && !ImageFile::write(*generator.getFinalImage(), record.finalFile, &reason))
        record.error = error(ExitCode::BadOutput, tr("--final: \"%1\" was not written: %2").arg(record.finalFile, reason));
    record.writeMs = step.elapsed();
    record.totalMs = total.elapsed();
    if (settings.command == CliSettings::Command::Synth && !pattern)
        record.undefinedOutput = generator.undefinedPixels(ImageRole::Output);
    return record;
}

// A run that fails for want of memory while other runs hold theirs may fit
// alone: it waits for the others to end and runs once more by itself. Every
// run holds the lock for reading; the one run again takes it for writing.
BatchRunner::RunRecord BatchRunner::runAdmitted(int index, QReadWriteLock *admission, bool concurrent) const
{
    admission->lockForRead();
    RunRecord record = runGuarded(index);
    admission->unlock();
    if (concurrent && record.error.code == ExitCode::TooLarge) {
        QWriteLocker alone(admission);
        record = runGuarded(index);
    }
    return record;
}

// Memory that runs out in a run is that run's failure, never the batch's end.
BatchRunner::RunRecord BatchRunner::runGuarded(int index) const
{
    RunRecord record;
    try {
        record = runOne(index);
    } catch (const std::bad_alloc &) {
        record = RunRecord();
        record.index = index;
        record.seed = settings.seed + uint(index);
        record.outputFile = runFileName(settings.outputFile, record.seed);
        record.finalFile = runFileName(settings.finalFile, record.seed);
        record.error = error(ExitCode::TooLarge, tr("there is not enough memory for this run"));
    }
    // In a batch, a failure names the run it belongs to.
    if (record.error.isError() && settings.numbered)
        record.error.message = tr("seed %1: %2").arg(record.seed).arg(record.error.message);
    return record;
}

CliError BatchRunner::run(QTextStream &out, QTextStream &progress, bool showProgress)
{
    failedRuns.clear();
    undefinedLines.clear();
    undefinedCount = 0;
    const QJsonObject common = commonJson();
    ReportWriter report;
    CliError reportFailure;
    QString reason;
    bool reporting = !settings.reportFile.isEmpty();
    const auto reportError = [this](const QString &why) {
        return error(ExitCode::BadOutput,
                     settings.reportFile == QLatin1String("-")
                         ? tr("--report: standard output was not written: %1").arg(why)
                         : tr("--report: \"%1\" was not written: %2").arg(settings.reportFile, why));
    };
    if (reporting && !report.open(settings.reportFile, out.device(), &reason)) {
        reportFailure = reportError(reason);
        reporting = false;
    }

    // Runs are independent and spread over every core; their records come
    // back here, to the calling thread, and go into the report in run order.
    // A worker runs ahead of the report by a bounded number of runs, so that
    // a slow early run never makes later records pile up.
    const int count = settings.count;
    const int threads = std::max(1, std::min(count, QThread::idealThreadCount()));
    const int ahead = 4 * threads;
    QMutex mutex;
    QWaitCondition changed;
    QReadWriteLock admission;
    std::map<int, RunRecord> finished;
    int next = 0;
    int written = 0;
    const auto take = [&]() {
        QMutexLocker lock(&mutex);
        while (next < count && next >= written + ahead)
            changed.wait(&mutex);
        return next < count ? next++ : -1;
    };
    const auto give = [&](RunRecord record) {
        QMutexLocker lock(&mutex);
        const int index = record.index;
        finished.emplace(index, std::move(record));
        changed.wakeAll();
    };
    const auto work = [&]() {
        for (int index = take(); index >= 0; index = take())
            give(runAdmitted(index, &admission, threads > 1));
    };

    // A thread the system refuses (too little memory, a process limit) is
    // no reason to hang: the runs go to the threads that did start, and to
    // this thread when none did.
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }

    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    while (written < count) {
        std::vector<RunRecord> ready;
        {
            QMutexLocker lock(&mutex);
            if (workers.empty() && next < count && next < written + ahead) {
                const int index = next++;
                lock.unlock();
                give(runAdmitted(index, &admission, false));
                lock.relock();
            } else if (finished.find(written) == finished.end()) {
                changed.wait(&mutex, 500);
            }
            for (auto it = finished.find(written); it != finished.end(); it = finished.find(written)) {
                ready.push_back(std::move(it->second));
                finished.erase(it);
                ++written;
            }
            if (!ready.empty())
                changed.wakeAll();
        }
        for (RunRecord &record : ready) {
            if (reporting && !report.append(runJson(record, common), &reason)) {
                reportFailure = reportError(reason);
                reporting = false;
            }
            if (record.error.isError()) {
                failedRuns.append(std::move(record));
                continue;
            }
            const QString warning = undefinedWarning(record);
            if (!warning.isEmpty() && undefinedCount++ < MaxUndefinedLines)
                undefinedLines.append(warning);
        }
        if (showProgress && clock.elapsed() > 1000) {
            progress << QStringLiteral("\rmorvex-cli: %1 of %2 runs done, %3 s")
                            .arg(written).arg(count).arg(clock.elapsed() / 1000);
            progress.flush();
            shown = true;
        }
    }
    for (std::thread &worker : workers)
        worker.join();
    if (shown) {
        progress << '\n';
        progress.flush();
    }

    // The report holds every run, also when some failed: it is put in
    // place either way.
    if (reporting && !report.finish(&reason))
        reportFailure = reportError(reason);
    return !failedRuns.isEmpty() ? failedRuns.first().error : reportFailure;
}

// White is how the transform writes a pixel no known pixel reaches; an image
// written with many of them looks finished in a listing but is not, which a
// script would otherwise learn only from the report. The counts are of the
// pixels the transform left without a value, never of white ones, so that a
// photo's own white is no warning. A photo's gaps are closed by filling
// them: a larger radius would blur its whole repair. The smooth repair
// leaves a damaged pixel undefined only where the damage leaves no pixel to
// repair from; the output behind it is the transform's all the same.
QString BatchRunner::undefinedWarning(const RunRecord &record) const
{
    const bool smooth = isFillMethod(settings.repair.method);
    if (settings.repair.fillGaps && !smooth)
        return QString();
    const auto percent = [](qint64 part, qint64 whole) {
        return QString::number(100.0 * double(part) / double(std::max<qint64>(whole, 1)), 'f', 1);
    };
    QStringList parts;
    if (record.undefinedOutput > 0 && settings.command == CliSettings::Command::Synth) {
        const qint64 pixels = qint64(settings.size.width()) * settings.size.height();
        const QString what = !record.outputFile.isEmpty()
            ? tr("\"%1\" has").arg(record.outputFile)
            : tr("the output behind \"%1\" has").arg(record.finalFile);
        parts.append(tr("%1 %2 undefined (white) pixels, %3 %")
                         .arg(what, QString::number(record.undefinedOutput),
                              percent(record.undefinedOutput, pixels)));
    }
    const bool finalUndefined = record.undefinedFinal > 0 && !record.finalFile.isEmpty();
    if (finalUndefined)
        parts.append(tr("\"%1\" has %2 of its %3 damaged pixels undefined (white), %4 %")
                         .arg(record.finalFile, QString::number(record.undefinedFinal),
                              QString::number(record.damagedPixels),
                              percent(record.undefinedFinal, record.damagedPixels)));
    if (parts.isEmpty())
        return QString();
    if (smooth) {
        if (!finalUndefined)
            return parts.join(QStringLiteral("; ")) + tr("; raise --radius or pass --fill-gaps");
        // The final image's part comes last.
        QString text = parts.join(QStringLiteral("; ")) + tr(": the damage leaves no pixel to repair from");
        if (parts.size() > 1)
            text += tr("; for the output, raise --radius or pass --fill-gaps");
        return text;
    }
    const QString hint = settings.command == CliSettings::Command::Repair
        ? tr("; pass --fill-gaps")
        : tr("; raise --radius or pass --fill-gaps");
    return parts.join(QStringLiteral("; ")) + hint;
}

QJsonObject BatchRunner::commonJson() const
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
    common[QStringLiteral("radius")] = settings.repair.radius;
    common[QStringLiteral("convergence")] = settings.repair.convergence;
    common[QStringLiteral("shape")] = ShapeRegistry::name(settings.repair.shape).toLower();
    common[QStringLiteral("fill_gaps")] = settings.repair.fillGaps;
    common[QStringLiteral("method")] = QString::fromLatin1(repairMethodNames[int(settings.repair.method)]);
    common[QStringLiteral("distortion")] = QString::fromLatin1(distortionNames[int(settings.distortion)]);
    if (settings.distortion != Distortion::None) {
        common[QStringLiteral("count_x")] = settings.countX;
        common[QStringLiteral("count_y")] = settings.countY;
    }

    return common;
}

QJsonObject BatchRunner::runJson(const RunRecord &record, const QJsonObject &common) const
{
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
    return run;
}
