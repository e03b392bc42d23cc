#include <QStringList>
#include <QtTest>

#include "app/stepstates.h"

// The controls the window offers at each step, without a window: the
// synthetic flow's table of states (the one tst_mainwindow and
// tst_photowindow walk through the real window) and the restoration's,
// undo and redo included.
class TestStepStates : public QObject
{
    Q_OBJECT

private slots:
    void shouldOfferTheControlsOfEachStep_data();
    void shouldOfferTheControlsOfEachStep();
};

namespace {

// "E" or "D" per control, in the order of StepStates::Control: the first
// tab, the covered area, "Generate output", "Convergence", the distortion,
// "Apply", the final step, the two saves, the background, "Preview"; then,
// after a space, the marking tools and the views of the repair.
QString enabledControls(const StepStates &states)
{
    QString text;
    for (int control = 0; control < StepStates::ControlCount; ++control) {
        if (control == int(StepStates::Control::MarkTools))
            text += QLatin1Char(' ');
        text += states.enabled(StepStates::Control(control)) ? QLatin1Char('E') : QLatin1Char('D');
    }
    return text;
}

// Tells states what happened, one event at a time.
void apply(StepStates *states, const QString &event)
{
    if (event == QLatin1String("points"))
        states->startPoints();
    else if (event == QLatin1String("output"))
        states->startOutput(false);
    else if (event == QLatin1String("photo"))
        states->startOutput(true);
    else if (event == QLatin1String("pattern"))
        states->chooseDistortion(true);
    else if (event == QLatin1String("none"))
        states->chooseDistortion(false);
    else if (event == QLatin1String("mark"))
        states->markForRepair();
    else if (event == QLatin1String("final"))
        states->finishRepair();
    else if (event == QLatin1String("back to the points"))
        states->restore(false, false, false, false);
    else if (event == QLatin1String("back to marked output"))
        states->restore(true, false, true, false);
    else if (event == QLatin1String("back to repaired photo"))
        states->restore(true, true, true, true);
    else
        QFAIL(qPrintable(QStringLiteral("no event %1").arg(event)));
}

} // namespace

void TestStepStates::shouldOfferTheControlsOfEachStep_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("enabled");

    const auto events = [](const char *list) { return QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts); };
    // The synthetic flow.
    QTest::newRow("first step") << events("") << "EEEEDDDDDEE DD";
    QTest::newRow("output") << events("output") << "DDEEEDDEDDD ED";
    QTest::newRow("output, pattern chosen") << events("output,pattern") << "DDEEEEDEDDD ED";
    QTest::newRow("output, pattern chosen, None again") << events("output,pattern,none") << "DDEEEDDEDDD ED";
    QTest::newRow("pattern applied") << events("output,pattern,mark") << "DDDDEEEEEDD ED";
    QTest::newRow("final made") << events("output,pattern,mark,final") << "DDDDEEEEEDD EE";
    // No new final until something is marked again; the one made may
    // still be saved.
    QTest::newRow("final made, None chosen") << events("output,pattern,mark,final,none") << "DDDDEDDEEDD EE";
    QTest::newRow("New image after a final") << events("output,pattern,mark,final,points") << "EEEEDDDDDEE DD";
    // A photo: no points to make an output from.
    QTest::newRow("photo opened") << events("photo") << "DDDEEDDEDDD ED";
    QTest::newRow("photo, pattern applied") << events("photo,pattern,mark") << "DDDDEEEEEDD ED";
    QTest::newRow("photo marked with the brush") << events("photo,mark") << "DDDDEDEEEDD ED";
    QTest::newRow("photo marked, a pattern and None chosen") << events("photo,mark,pattern,none") << "DDDDEDDEEDD ED";
    QTest::newRow("photo repaired") << events("photo,mark,final") << "DDDDEDEEEDD EE";
    // A new image to restore starts unmarked, with the pattern still chosen.
    QTest::newRow("photo opened over a repair") << events("output,pattern,mark,final,photo") << "DDDEEEDEDDD ED";
    // Undo and redo bring back what a state had marked and repaired, and
    // the final step it offered.
    QTest::newRow("undone to the first step") << events("photo,mark,back to the points") << "EEEEDDDDDEE DD";
    QTest::newRow("undone to marks after None") << events("output,pattern,mark,none,back to marked output")
                                                 << "DDDDEDEEEDD ED";
    QTest::newRow("redone to a repaired photo") << events("back to repaired photo") << "DDDDEDEEEDD EE";
}

void TestStepStates::shouldOfferTheControlsOfEachStep()
{
    QFETCH(QStringList, events);
    QFETCH(QString, enabled);
    StepStates states;
    for (const QString &event : events)
        apply(&states, event);
    QCOMPARE(enabledControls(states), enabled);
}

QTEST_MAIN(TestStepStates)
#include "tst_stepstates.moc"
