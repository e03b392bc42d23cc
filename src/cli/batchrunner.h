#ifndef BATCHRUNNER_H
#define BATCHRUNNER_H

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

class QReadWriteLock;

#include "cli/clisettings.h"
#include "cli/commandline.h"

// Carries out what CliSettings ask for: opens the input files and checks
// where the results go (prepare), makes the runs on every core, each with its
// own generator seeded inside its worker thread (run), and writes the report.
// Every image goes through ImageFile, so a failed write leaves any existing
// file as it was; a failure found by prepare writes nothing at all.
class BatchRunner
{
public:
    // What one run did, for the report.
    struct RunRecord
    {
        int index = 0;
        uint seed = 0;
        QString outputFile;
        QString finalFile;
        // Milliseconds per step; a step the run did not take stays -1.
        qint64 pointsMs = -1;
        qint64 outputMs = -1;
        qint64 damageMs = -1;
        qint64 finalMs = -1;
        qint64 writeMs = -1;
        qint64 totalMs = -1;
        qint64 damagedPixels = 0;
        qint64 undefinedOutput = -1;
        qint64 undefinedFinal = -1;
        double psnr = 0;
        bool repaired = false;
        CliError error;
    };

    explicit BatchRunner(const CliSettings &runSettings);

    // Reads the photo, mask or selector and checks the output folders and
    // names. Returns the first problem found, or no error.
    CliError prepare();

    // One line for each input that prepare() read although it was damaged,
    // as --accept-damaged-input allows, saying what was wrong with it.
    const QStringList &inputWarnings() const { return warnings; }

    // Makes every run on every core, printing progress to `progress` when
    // showProgress is true and the runs take longer than a second, and
    // writes the report as the runs end if one was asked for (to `out` for
    // "-"). Returns the first run's failure in run order, a failure to write
    // the report, or no error. Expects a successful prepare().
    CliError run(QTextStream &out, QTextStream &progress, bool showProgress);

    // The runs that failed, in run order.
    const QVector<RunRecord> &failures() const { return failedRuns; }

    // One line for each of the first MaxUndefinedLines runs, in run order,
    // whose images came out with undefined (white) pixels, saying how many;
    // undefinedRuns() counts all such runs. Nothing is counted with
    // --fill-gaps, which leaves no pixel undefined, so that any white there
    // was drawn.
    static constexpr int MaxUndefinedLines = 3;
    const QStringList &undefinedWarnings() const { return undefinedLines; }
    int undefinedRuns() const { return undefinedCount; }

    // The file a run writes for `fileName`: the name itself for a single run,
    // else with "-SEED" before the suffix (out.png becomes out-1000.png).
    QString runFileName(const QString &fileName, uint seed) const;

private:
    RunRecord runOne(int index) const;
    RunRecord runGuarded(int index) const;
    RunRecord runAdmitted(int index, QReadWriteLock *admission, bool concurrent) const;
    QJsonObject commonJson() const;
    QJsonObject runJson(const RunRecord &record, const QJsonObject &common) const;
    QString undefinedWarning(const RunRecord &record) const;

    CliSettings settings;
    QImage photo;
    QImage damageMask;
    QImage area;
    QStringList warnings;
    QVector<RunRecord> failedRuns;
    QStringList undefinedLines;
    int undefinedCount = 0;
};

#endif // BATCHRUNNER_H
