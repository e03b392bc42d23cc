#ifndef REPORTWRITER_H
#define REPORTWRITER_H

#include <QJsonObject>
#include <QString>

#include <memory>

class QIODevice;
class QSaveFile;

// Writes the JSON report of a batch one run at a time, so that its memory
// does not grow with the number of runs. A report file is written beside the
// named one and replaces it only in finish(), once every byte reached the
// disk; standard output gets each run as it comes and is checked at every
// flush. The document reads as QJsonDocument's indented form of
// { "program": ..., "runs": [ ... ], "version": ... }.
class ReportWriter
{
public:
    ReportWriter();
    ~ReportWriter();
    ReportWriter(const ReportWriter &) = delete;
    ReportWriter &operator=(const ReportWriter &) = delete;

    // Starts the report in fileName, or on standardOutput for "-". False,
    // with the reason in *error, when the file cannot be opened.
    bool open(const QString &fileName, QIODevice *standardOutput, QString *error);

    // Adds one run. False, with the reason, once a write has failed.
    bool append(const QJsonObject &run, QString *error);

    // Ends the document and puts it in place. False, with the reason, when
    // any write, flush or the replacement of the file failed; the named file
    // is then left as it was.
    bool finish(QString *error);

private:
    bool write(const QByteArray &bytes, QString *error);
    bool flushOutput(QString *error);

    std::unique_ptr<QSaveFile> file;
    QIODevice *device = nullptr;
    int runs = 0;
    QString failure;
};

#endif // REPORTWRITER_H
