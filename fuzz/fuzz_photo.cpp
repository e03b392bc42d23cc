// libFuzzer target for the photo and the mask that morvex-cli's repair
// command reads: every input is cut into a photo file and, optionally, a mask
// file, and BatchRunner::prepare() reads them as `morvex-cli repair PHOTO
// --mask MASK` would. Checked beyond the sanitizers: a refusal always says
// why.
//
// An input is laid out as
//   byte 0        bit 0 set: a mask follows the photo
//   bytes 1-2     with a mask: the photo's length n, big-endian
//   then          the photo (all the rest without a mask; else n bytes, or
//                 fewer if the input ends first), then the mask
// so that one input names both files; fuzz/make_photo_seeds.py writes the
// seeds in the same layout.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/batchrunner.h"
#include "fuzzsupport.h"
#include "generator/memorybudget.h"

namespace {

// Where the photo and the mask lie in an input, as offsets into it.
struct Parts
{
    size_t photoAt = 0;
    size_t photoSize = 0;
    size_t maskAt = 0;
    size_t maskSize = 0;
    bool hasMask = false;
};

Parts split(const uint8_t *data, size_t size)
{
    Parts parts;
    if (size == 0)
        return parts;
    parts.hasMask = (data[0] & 1) != 0;
    if (!parts.hasMask) {
        parts.photoAt = 1;
        parts.photoSize = size - 1;
        return parts;
    }
    const size_t header = size < 3 ? size : 3;
    const size_t declared = size < 3 ? 0 : size_t(data[1]) << 8 | data[2];
    parts.photoAt = header;
    parts.photoSize = declared < size - header ? declared : size - header;
    parts.maskAt = header + parts.photoSize;
    parts.maskSize = size - parts.maskAt;
    return parts;
}

struct Harness
{
    Harness()
        : photoFile(dir.filePath(QStringLiteral("photo.png")))
        , maskFile(dir.filePath(QStringLiteral("mask.png")))
    {
    }

    // A temporary folder of the harness's own, so that parallel jobs do
    // not read each other's files; it goes when the process exits.
    QTemporaryDir dir;
    QString photoFile;
    QString maskFile;
};

Harness *harness = nullptr;

void writeFile(const QString &fileName, const uint8_t *data, size_t size)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
        std::fprintf(stderr, "photo harness: cannot write %s\n", qPrintable(fileName));
        std::abort();
    }
}


} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static int qtArgc = 1;
    static char *qtArgv[] = { (*argv)[0], nullptr };
    (void)argc;
    // morvex-cli runs on a QCoreApplication, with no display.
    new QCoreApplication(qtArgc, qtArgv);
    // Photos of a few hundred thousand pixels at most, so that every input
    // is quick; the size checks work the same at any budget.
    MemoryBudget::setCeiling(qint64(8) << 20);
    // The image handlers report every broken file; the messages only slow
    // the run down.
    qInstallMessageHandler(fuzzsupport::dropMessages);
    // Static, so that the folder is removed when a fork-mode job ends.
    static Harness instance;
    harness = &instance;
    if (!harness->dir.isValid()) {
        std::fprintf(stderr, "photo harness: no temporary folder\n");
        std::abort();
    }
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

// Mutates the photo or the mask alone, so that the other stays a whole file
// and the cut between them moves with the mutation; now and then the input
// is mutated as raw bytes, layout included.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed)
{
    const Parts parts = split(data, size);
    const bool mutateMask = (seed >> 4) % 2 == 1;
    const size_t kept = 3 + (mutateMask ? parts.photoSize : parts.maskSize);
    const size_t oldSize = mutateMask ? parts.maskSize : parts.photoSize;
    size_t room = maxSize > kept ? maxSize - kept : 0;
    if (!mutateMask && room > 0xFFFF)
        room = 0xFFFF;
    if (seed % 8 == 0 || !parts.hasMask || size < 3 || room == 0 || oldSize > room) {
        const size_t mutated = LLVMFuzzerMutate(data, size, maxSize);
        if (seed % 16 != 0) {
            const Parts after = split(data, mutated);
            fuzzsupport::repairPngCrcs(data + after.photoAt, after.photoSize);
            fuzzsupport::repairPngCrcs(data + after.maskAt, after.maskSize);
        }
        return mutated;
    }

    std::vector<uint8_t> photo(data + parts.photoAt, data + parts.photoAt + parts.photoSize);
    std::vector<uint8_t> mask(data + parts.maskAt, data + parts.maskAt + parts.maskSize);
    std::vector<uint8_t> &part = mutateMask ? mask : photo;
    part.resize(room);
    part.resize(LLVMFuzzerMutate(part.data(), oldSize, room));
    if (seed % 16 != 0)
        fuzzsupport::repairPngCrcs(part.data(), part.size());

    data[1] = uint8_t(photo.size() >> 8);
    data[2] = uint8_t(photo.size());
    // std::copy, as either part may be empty, with no buffer to copy from.
    std::copy(mask.begin(), mask.end(), std::copy(photo.begin(), photo.end(), data + 3));
    return 3 + photo.size() + mask.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Harness &h = *harness;
    const Parts parts = split(data, size);
    writeFile(h.photoFile, data + parts.photoAt, parts.photoSize);
    if (parts.hasMask)
        writeFile(h.maskFile, data + parts.maskAt, parts.maskSize);

    CliSettings settings;
    settings.command = CliSettings::Command::Repair;
    settings.photoFile = h.photoFile;
    if (parts.hasMask)
        settings.maskFile = h.maskFile;
    const CliError failure = BatchRunner(settings).prepare();
    if (failure.isError() && failure.message.isEmpty()) {
        std::fprintf(stderr, "photo check failed: a refusal without a message\n");
        std::abort();
    }
    return 0;
}
