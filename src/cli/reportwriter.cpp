#include "cli/reportwriter.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QJsonDocument>
#include <QSaveFile>

#include "generator/imagefile.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ReportWriter", text);
}

// A run's object indented as it sits in the "runs" array, two levels in.
QByteArray indentedRun(const QJsonObject &run)
{
    QByteArray text = QJsonDocument(run).toJson(QJsonDocument::Indented);
    if (text.endsWith('\n'))
        text.chop(1);
    QByteArray result;
    result.reserve(text.size() + (text.count('\n') + 1) * 8);
    for (const QByteArray &line : text.split('\n'))
        result += QByteArray(8, ' ') + line + '\n';
    result.chop(1);
    return result;
}

// Why a write to device failed: the system's reason where there is one.
QString deviceFailure(QIODevice *device)
{
    auto *file = qobject_cast<QFileDevice *>(device);
    if (file && file->error() != QFileDevice::NoError)
        return file->errorString();
    return tr("The report could not be written.");
}

} // namespace

ReportWriter::ReportWriter() = default;

// An unfinished report file is thrown away: the named file stays as it was.
ReportWriter::~ReportWriter()
{
    if (file)
        file->cancelWriting();
}

bool ReportWriter::open(const QString &fileName, QIODevice *standardOutput, QString *error)
{
    if (fileName == QLatin1String("-")) {
        device = standardOutput;
        if (!device || !device->isWritable()) {
            *error = tr("Standard output cannot be written.");
            return false;
        }
    } else {
        file = std::make_unique<QSaveFile>(fileName);
        if (!file->open(QIODevice::WriteOnly)) {
            *error = file->errorString();
            file.reset();
            return false;
        }
        device = file.get();
    }
    return write("{\n    \"program\": \"morvex-cli\",\n    \"runs\": [", error);
}

bool ReportWriter::append(const QJsonObject &run, QString *error)
{
    if (!write((runs++ == 0 ? QByteArray("\n") : QByteArray(",\n")) + indentedRun(run), error))
        return false;
    // A reader of standard output sees each run as it ends.
    return file || flushOutput(error);
}

bool ReportWriter::finish(QString *error)
{
    const QByteArray end = "\n    ],\n    \"version\": \"" MORVEX_VERSION "\"\n}\n";
    if (!write(end, error))
        return false;
    if (file) {
        const bool committed = ImageFile::commit(file.get(), error);
        file.reset();
        return committed;
    }
    return flushOutput(error);
}

// Standard output is flushed through to the system, where a full device or
// a closed pipe shows.
bool ReportWriter::flushOutput(QString *error)
{
    auto *out = qobject_cast<QFileDevice *>(device);
    if (out && !out->flush()) {
        failure = deviceFailure(device);
        *error = failure;
        return false;
    }
    return true;
}

bool ReportWriter::write(const QByteArray &bytes, QString *error)
{
    if (!failure.isEmpty()) {
        *error = failure;
        return false;
    }
    if (device->write(bytes) != bytes.size()) {
        failure = file ? ImageFile::writeFailure(file.get(), tr("The report could not be written."))
                       : deviceFailure(device);
        *error = failure;
        return false;
    }
    return true;
}
