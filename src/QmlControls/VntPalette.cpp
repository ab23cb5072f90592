#include "VntPalette.h"

VntPalette::Theme  VntPalette::_theme = VntPalette::Light;
QList<VntPalette*> VntPalette::_palettes;

VntPalette::VntPalette(QObject* parent)
    : QObject(parent)
{
    _palettes.append(this);
}

VntPalette::~VntPalette()
{
    _palettes.removeOne(this);
}

void VntPalette::setGlobalTheme(Theme newTheme)
{
    if (newTheme == _theme) {
        return;
    }
    _theme = newTheme;
    // Copy: a receiver may create or destroy palettes.
    const QList<VntPalette*> palettes = _palettes;
    for (VntPalette* palette : palettes) {
        emit palette->paletteChanged();
    }
}
