/*
 * Drives an ImageGenerator through its steps and stops at the first that fails. A synthetic plan
 * creates points and reconstructs the output from them, while a photo is loaded as the output
 * directly. Either output then gets a mask and is reconstructed into the final image, each step
 * relying on what the earlier ones left in the generator.
 */
#include "generator/generatorrun.h"

#include <QElapsedTimer>

#include "generator/imagegenerator.h"

GeneratorRun::Result GeneratorRun::run(ImageGenerator *generator, const Plan &plan)
{
    Result result;
    // Returns a copy of result as it stands, so a failed run still carries the timings of the
    // steps it finished and any problem text.
    const auto fail = [&result](Failure failure) {
        result.failure = failure;
        return result;
    };
    const bool synthetic = plan.photo.isNull();
    QElapsedTimer step;
    step.start();
    if (synthetic) {
        const ColorRange &c = plan.colors;
        if (!generator->createInputImage(plan.size.width(), plan.size.height(), plan.points, int(c.model),
                                         c.from1, c.to1, c.from2, c.to2, c.from3, c.to3,
                                         plan.area.isNull() ? nullptr : &plan.area, &result.problem))
            return fail(Failure::Canvas);
        result.pointsMs = step.restart();
        generator->applyRepairSettings(plan.repair);
        if (!generator->computePixels(int(ImageRole::Input), plan.repair.convergence, &result.problem)
            || !generator->buildResultImage(int(ImageRole::Output), false, &result.problem))
            return fail(Failure::Output);
        result.outputMs = step.restart();
    } else if (!generator->loadOutputImage(plan.photo)) {
        return fail(Failure::Canvas);
    }

    if (synthetic && plan.mask.isNull() && plan.distortion == Distortion::None)
        return result;
    // Drops the time since the last restart, which keeps a photo's loading out of damageMs.
    step.restart();
    if (!plan.mask.isNull() ? !generator->loadMask(plan.mask)
                            : !generator->createMask(int(plan.distortion), plan.countX, plan.countY,
                                                     &result.problem))
        return fail(Failure::Damage);
    result.damageMs = step.restart();
    // A synthetic canvas under a pattern that covers it is built as it
    // always was; a photo needs a pixel to repair from.
    if (!synthetic && !generator->maskLeavesKnownPixel())
        return fail(Failure::NothingKnown);
    // A photo's run applies the settings here for the first time; a synthetic one already did
    // before its output.
    generator->applyRepairSettings(plan.repair);
    if (!generator->computePixels(int(ImageRole::Output), plan.repair.convergence, &result.problem)
        || !generator->buildResultImage(int(ImageRole::Final), plan.keepKnownPixels, &result.problem))
        return fail(Failure::Final);
    result.finalMs = step.restart();
    result.repaired = true;
    return result;
}
