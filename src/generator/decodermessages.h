#ifndef DECODERMESSAGES_H
#define DECODERMESSAGES_H

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// Catches what Qt's image decoders say while one thread reads an image.
// libpng and libjpeg report a truncated or corrupt file through qWarning and
// hand back an image anyway, with grey or missing rows; caught here, those
// messages tell the reader that the file is damaged, and they never reach
// standard error on their own.
//
// While an object lives, the messages of the thread that made it are kept by
// it (a fatal one excepted, which ends the process); every message of
// another thread (the window reads on workers while the GUI thread goes on)
// goes to the handler that was in force before. Objects may live on several
// threads at once, and nest on one thread (the innermost catches).
class DecoderMessages
{
public:
    DecoderMessages();
    ~DecoderMessages();
    DecoderMessages(const DecoderMessages &) = delete;
    DecoderMessages &operator=(const DecoderMessages &) = delete;

    // Every message caught so far, in order, each once, on one line each.
    QStringList messages() const;

    // The caught warnings that tell of damage to the pixels: all but the
    // harmless ones (isHarmless).
    QStringList damage() const;

    // Whether a decoder's message, of `type` and logged in `category`, says
    // nothing about the pixels: libpng's complaints about an ancillary chunk
    // (its type begins in lower case: "iCCP: known incorrect sRGB profile",
    // "tEXt: invalid keyword"), which it then ignores, and about data beyond
    // the last row, which it does not need; Qt's about a colour profile it
    // cannot parse, which it drops; and Qt's debug and information messages,
    // which are no warnings, unless they pass on libpng's words.
    static bool isHarmless(QtMsgType type, const char *category, const QString &message);

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    struct Caught
    {
        QString text;
        bool harmless;
    };
    QVector<Caught> caught;
    DecoderMessages *outer = nullptr;
};

#endif // DECODERMESSAGES_H
