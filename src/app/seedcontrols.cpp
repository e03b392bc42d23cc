#include "app/seedcontrols.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>

#include "generator/randomsequence.h"

SeedControls::SeedControls(QSpinBox *seed, QCheckBox *fixed, QPushButton *newSeed, QObject *parent)
    : QObject(parent), seedBox(seed), fixedBox(fixed), newSeedButton(newSeed)
{
    fixedChanged(fixedBox->isChecked());
}

void SeedControls::connectControls()
{
    connect(fixedBox, &QCheckBox::toggled, this, &SeedControls::fixedChanged);
    connect(newSeedButton, &QPushButton::clicked, this, &SeedControls::drawNewSeed);
}

bool SeedControls::isFixed() const
{
    return fixedBox->isChecked();
}

uint SeedControls::canvasSeed() const
{
    return isFixed() ? uint(seedBox->value()) : newSeed();
}

void SeedControls::showCanvasSeed(uint seed)
{
    seedBox->setValue(int(seed));
}

uint SeedControls::newSeed()
{
    return QRandomGenerator::global()->bounded(quint32(RandomSequence::MaxSeed) + 1);
}

void SeedControls::fixedChanged(bool fixed)
{
    // The box shows the seed of the canvas; it is the user's to change only
    // while it is kept for the next canvases.
    seedBox->setEnabled(fixed);
    newSeedButton->setEnabled(fixed);
}

void SeedControls::drawNewSeed()
{
    seedBox->setValue(int(newSeed()));
}
