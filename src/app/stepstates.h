#ifndef STEPSTATES_H
#define STEPSTATES_H

// Which controls the window offers at each step of the synthetic flow and
// of a restoration, as a plain value that a test reads without a window.
// The window's parts tell it what happened (an output made, a pattern
// chosen, marks made, a state of the history brought back) and the window
// enables each control as enabled() says.
//
// The steps: the first, a canvas of points and no output, where the first
// tab, the covered area, "Preview" and the background are offered; the
// second, an output made from the points or a photo opened, to damage and
// repair, where the first tab is closed (its points, and so its area, are
// final) and the distortion, the restore group and "Save output" are open.
// Marks or an applied pattern lock the output, which is then the image to
// repair ("Generate output" and "Convergence" are closed) and offer the
// final step and its save.
class StepStates
{
public:
    // The controls whose enabled state follows the step; the form's widget
    // that each stands for is named beside it.
    enum class Control {
        PointsTab,      // tabStep1
        CoveredArea,    // groupCovered
        GenerateOutput, // buttonGenOutput
        Convergence,    // checkConvergence
        Distortion,     // groupDistortion
        Apply,          // buttonApply
        FinalStep,      // frameFinal, with "Generate final"
        SaveOutput,     // buttonSaveOutput
        SaveFinal,      // buttonSaveFinal
        Background,     // spinBack
        Preview,        // buttonPreview
        MarkTools,      // the restore group's tools, masks and "Damaged"
        RepairedViews,  // "Repaired" and "Compare"
    };
    static constexpr int ControlCount = int(Control::RepairedViews) + 1;

    // The first step, as the window starts, after "New image" and with a
    // new canvas of points.
    void startPoints();
    // The second step: an output made from the points, or a photo opened
    // (which "Generate output" would replace with white), nothing marked.
    void startOutput(bool photo);
    // The distortion list shows a pattern, or "None", which takes the final
    // step back until something is marked again.
    void chooseDistortion(bool pattern);
    // Marks, or a pattern applied, say what to repair.
    void markForRepair();
    // A final image was made for the image shown.
    void finishRepair();
    // A state of the history: the second step unless `outputMade` is false,
    // with what it had marked and repaired.
    void restore(bool outputMade, bool photo, bool marked, bool finalMade);

    bool enabled(Control control) const;

    bool outputMade() const { return output; }
    bool photoOpen() const { return photo; }
    bool marked() const { return marks; }
    bool finalMade() const { return repaired; }

private:
    bool output = false;
    bool photo = false;
    bool pattern = false;
    bool marks = false;
    // The final step is offered: marked, and "None" not chosen since.
    bool finalOffered = false;
    bool repaired = false;
};

#endif // STEPSTATES_H
