#include "generator/decodermessages.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>

namespace {

// Qt has one message handler for the whole process, so ours is installed
// while at least one object lives on any thread, and the one it replaced is
// kept to pass on what is not ours.
QMutex handlerMutex;
QtMessageHandler previousHandler = nullptr;
int liveObjects = 0;

thread_local DecoderMessages *threadCatcher = nullptr;
// Set while a message is passed on, so that a handler that was installed
// over ours and calls ours back cannot make the two call each other forever.
thread_local bool passingOn = false;

} // namespace

DecoderMessages::DecoderMessages()
    : outer(threadCatcher)
{
    threadCatcher = this;
    QMutexLocker lock(&handlerMutex);
    if (liveObjects++ == 0) {
        const QtMessageHandler replaced = qInstallMessageHandler(&DecoderMessages::handle);
        // Ours may still be in force, left there by the last object because
        // another handler was installed over it meanwhile.
        if (replaced != &DecoderMessages::handle)
            previousHandler = replaced;
    }
}

DecoderMessages::~DecoderMessages()
{
    threadCatcher = outer;
    QMutexLocker lock(&handlerMutex);
    if (--liveObjects == 0) {
        const QtMessageHandler current = qInstallMessageHandler(previousHandler);
        // A handler installed over ours while objects lived is the one its
        // installer wants in force: put it back. Ours stays reachable from
        // it and keeps passing messages on to previousHandler.
        if (current != &DecoderMessages::handle)
            qInstallMessageHandler(current);
    }
}

QStringList DecoderMessages::messages() const
{
    QStringList result;
    for (const Caught &message : caught)
        result.append(message.text);
    return result;
}

QStringList DecoderMessages::damage() const
{
    QStringList result;
    for (const Caught &message : caught) {
        if (!message.harmless)
            result.append(message.text);
    }
    return result;
}

bool DecoderMessages::isHarmless(QtMsgType type, const char *category, const QString &message)
{
    if (category && qstrcmp(category, "qt.gui.icc") == 0)
        return true;
    // Some builds of Qt pass libpng's warnings on as information.
    if ((type == QtDebugMsg || type == QtInfoMsg) && !message.startsWith(QLatin1String("libpng")))
        return true;
    const QLatin1String warning("libpng warning: ");
    if (message.startsWith(warning)) {
        const QStringRef said = message.midRef(warning.size());
        // PNG chunk types whose first letter is lower case are ancillary: a
        // decoder that finds one broken skips it, and the pixels are whole.
        const bool chunk = said.size() > 6 && said.at(4) == QLatin1Char(':') && said.at(5) == QLatin1Char(' ')
            && std::all_of(said.begin(), said.begin() + 4, [](QChar c) { return c.isLetter() && c.unicode() < 128; });
        if (chunk && said.at(0).isLower())
            return true;
        // libpng has every row when it meets these; they speak of bytes after.
        const QStringRef about = chunk ? said.mid(6) : said;
        for (const char *surplus : { "Extra compressed data", "Too much image data", "Too many IDATs found",
                                     "Interlace handling should be turned on" }) {
            if (about.startsWith(QLatin1String(surplus)))
                return true;
        }
        return false;
    }
    // A profile Qt cannot parse is dropped, and the pixels read as stored.
    return message.startsWith(QLatin1Char('Q')) && message.contains(QLatin1String("Handler: Failed to parse ICC profile"));
}

void DecoderMessages::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DecoderMessages *catcher = threadCatcher;
    if (catcher && type != QtFatalMsg) {
        const QString line = message.simplified();
        const bool known = std::any_of(catcher->caught.cbegin(), catcher->caught.cend(),
                                       [&line](const Caught &caught) { return caught.text == line; });
        if (!known)
            catcher->caught.append({ line, isHarmless(type, context.category, line) });
        return;
    }
    QtMessageHandler next;
    {
        QMutexLocker lock(&handlerMutex);
        next = previousHandler;
    }
    if (passingOn || !next) {
        const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
        std::fprintf(stderr, "%s\n", text.constData());
        std::fflush(stderr);
        return;
    }
    passingOn = true;
    next(type, context, message);
    passingOn = false;
}
