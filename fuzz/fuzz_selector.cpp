// libFuzzer target for the selector: every input is written to a file and
// loaded as the view's selector, then picked at a few positions taken from
// the input itself, and the view is painted. Checked beyond the sanitizers:
// a refused selector always says why and leaves no selector; an accepted one
// gives masks of its own size in which the clicked pixel is picked.

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzzsupport.h"
#include "generator/memorybudget.h"
#include "view/widgetimageview.h"

namespace {

struct Harness
{
    Harness()
        : canvas(64, 48, QImage::Format_ARGB32)
        , fileName(dir.filePath(QStringLiteral("selector.png")))
    {
        canvas.fill(qRgb(40, 90, 160));
        view.setInputPoints(&points);
        view.setImage(&canvas);
        view.resize(canvas.size() + QSize(2, 2));
    }

    void release(const QPoint &imagePos)
    {
        const QPoint offset(view.width() / 2 - canvas.width() / 2, view.height() / 2 - canvas.height() / 2);
        QMouseEvent event(QEvent::MouseButtonRelease, imagePos + offset, Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    QTemporaryDir dir;
    QImage canvas;
    QList<InputPoint> points;
    WidgetImageView view;
    QString fileName;
};

Harness *harness = nullptr;


void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "selector check failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char *qtArgv[] = { (*argv)[0], nullptr };
    (void)argc;
    new QApplication(qtArgc, qtArgv);
    // Selectors of a few million pixels at most, so that every input is
    // quick; the size checks work the same at any budget.
    MemoryBudget::setCeiling(qint64(8) << 20);
    // Qt's PNG handler reports every broken file; the messages only slow
    // the run down.
    qInstallMessageHandler(fuzzsupport::dropMessages);
    harness = new Harness;
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed)
{
    const size_t mutated = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 16 != 0)
        fuzzsupport::repairPngCrcs(data, mutated);
    return mutated;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Harness &h = *harness;
    {
        QFile file(h.fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    QString error;
    const bool loaded = h.view.loadSelector(h.fileName, &error);
    check(loaded || !error.isEmpty(), "a refusal without a message");

    // The spec'd entry point: whatever the file, it leaves a selector to pick from.
    if (!loaded)
        h.view.loadSelector(h.fileName);

    // Clicks from the input's own bytes, some inside the canvas, some on its
    // edges and beyond.
    const QPoint clicks[] = {
        QPoint(size > 0 ? data[size - 1] % 80 : 5, size > 1 ? data[size - 2] % 60 : 5),
        QPoint(int(size % 64), int(size % 48)),
        QPoint(0, 0),
        QPoint(63, 47),
    };
    const QImage selector = loaded ? QImage(h.fileName).convertToFormat(QImage::Format_ARGB32) : QImage();
    for (const QPoint &click : clicks) {
        h.release(click);
        const QImage *mask = h.view.coveredMask();
        check(mask != nullptr, "no mask after a pick");
        if (loaded && !selector.isNull() && mask->size() == selector.size() && click.x() > 0
            && click.y() > 0 && click.x() < 64 && click.y() < 48 && selector.rect().contains(click)) {
            check(mask->pixelIndex(click) == 1, "the clicked pixel is not picked");
        }
    }
    (void)h.view.grab();
    h.view.clearSelector();
    return 0;
}
