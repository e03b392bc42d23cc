#ifndef OUTPUTFILES_H
#define OUTPUTFILES_H

#include <QPair>
#include <QString>
#include <QVector>

#include "cli/clisettings.h"
#include "cli/commandline.h"

// The files a batch of morvex-cli writes, checked before any run so that a
// mistake costs no work: each image in a format that can be written, each
// image and the report in a writable folder, and no output name that leads
// to an input of the batch or to another output, through symbolic links,
// ".." or hard links. In a batch every run's images carry its seed in their
// names.
class OutputFiles
{
public:
    // The settings are referenced, not copied, and must outlive the checker.
    explicit OutputFiles(const CliSettings &batchSettings);

    // Returns the first problem found, or no error. Reads the output folders
    // and writes nothing.
    CliError check() const;

    // The file a run writes for `fileName`: the name itself for a single run
    // (numbered false), else with "-SEED" before the suffix (out.png becomes
    // out-1000.png).
    static QString runFileName(const QString &fileName, uint seed, bool numbered);

private:
    QVector<QPair<QString, QString>> images() const;
    CliError checkFolder(const QString &option, const QString &fileName) const;
    CliError checkNoOverwrite() const;

    const CliSettings &settings;
};

#endif // OUTPUTFILES_H
