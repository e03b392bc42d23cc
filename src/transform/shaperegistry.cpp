/*
 * Keeps the shapes in one constant table whose position is the shape's index, so counting, naming,
 * finding and creating all follow from the same entries.
 */
#include "transform/shaperegistry.h"

#include <QtGlobal>

#include "transform/fcosine.h"
#include "transform/flinear.h"

namespace {

struct Entry
{
    // Untranslated Latin-1 text: QT_TRANSLATE_NOOP only marks the literal for extraction and
    // leaves it unchanged.
    const char *name;
    std::unique_ptr<BasicFunctionShape> (*create)();
};

// Gives each shape type a plain function whose address the table can hold.
template <typename Shape>
std::unique_ptr<BasicFunctionShape> make()
{
    return std::make_unique<Shape>();
}

// In the order of ShapeRegistry::Shape.
const Entry entries[] = {
    { QT_TRANSLATE_NOOP("MainWindow", "Linear"), make<fLinear> },
    { QT_TRANSLATE_NOOP("MainWindow", "Cosine"), make<fCosine> },
};

const int entryCount = int(sizeof entries / sizeof entries[0]);

} // namespace

int ShapeRegistry::count()
{
    return entryCount;
}

QString ShapeRegistry::name(int index)
{
    if (index < 0 || index >= entryCount)
        return QString();
    return QString::fromLatin1(entries[index].name);
}

int ShapeRegistry::indexOf(const QString &name)
{
    for (int i = 0; i < entryCount; ++i) {
        // Case is ignored, so "cosine" finds entry 1.
        if (name.compare(QLatin1String(entries[i].name), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::unique_ptr<BasicFunctionShape> ShapeRegistry::create(int index)
{
    if (index < 0 || index >= entryCount)
        return nullptr;
    return entries[index].create();
}
