/*
 * Keeps two fixed pairs of text and outline colours and a flag that selects one pair; a change of
 * the flag is announced by one signal for the three properties.
 */
#include "VntMapPalette.h"

const QColor VntMapPalette::_lightText        = QColor(255, 255, 255, 255);
const QColor VntMapPalette::_lightTextOutline = QColor(0, 0, 0, 192);
const QColor VntMapPalette::_darkText         = QColor(0, 0, 0, 255);
const QColor VntMapPalette::_darkTextOutline  = QColor(255, 255, 255, 192);

VntMapPalette::VntMapPalette(QObject* parent)
    : QObject(parent)
{
}

void VntMapPalette::setLightColors(bool lightColors)
{
    if (lightColors != _lightColors) {
        _lightColors = lightColors;
        emit paletteChanged();
    }
}
