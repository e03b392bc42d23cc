/*
 * Turns what the window reports into flags, and the flags into an answer for each control. The
 * event methods only assign and enabled() only reads, so the window has to ask again after every
 * event. The chosen pattern outlives a change of step, as chooseDistortion() alone sets it.
 */
#include "app/stepstates.h"

void StepStates::startPoints()
{
    output = false;
    photo = false;
    marks = false;
    finalOffered = false;
    repaired = false;
}

void StepStates::startOutput(bool photoOpened)
{
    output = true;
    photo = photoOpened;
    marks = false;
    finalOffered = false;
    repaired = false;
}

void StepStates::chooseDistortion(bool patternChosen)
{
    pattern = patternChosen;
    // Only the offer is withdrawn: marks stay set, so SaveFinal stays enabled and GenerateOutput
    // closed.
    if (!pattern)
        finalOffered = false;
}

void StepStates::markForRepair()
{
    marks = true;
    finalOffered = true;
}

void StepStates::finishRepair()
{
    repaired = true;
}

void StepStates::restore(bool outputMade, bool photoOpened, bool marked, bool finalMade)
{
    output = outputMade;
    photo = photoOpened;
    marks = marked;
    // The history passes no flag for the offer, so a marked state gets it back.
    finalOffered = marked;
    repaired = finalMade;
}

bool StepStates::enabled(Control control) const
{
    switch (control) {
    case Control::PointsTab:
    case Control::CoveredArea:
    case Control::Background:
    case Control::Preview:
        return !output;
    case Control::GenerateOutput:
        return !photo && !marks;
    case Control::Convergence:
        return !marks;
    case Control::Distortion:
    case Control::SaveOutput:
    case Control::MarkTools:
        return output;
    case Control::Apply:
        return output && pattern;
    case Control::FinalStep:
        return finalOffered;
    case Control::SaveFinal:
        return marks;
    case Control::RepairedViews:
        return output && repaired;
    }
    return false;
}
