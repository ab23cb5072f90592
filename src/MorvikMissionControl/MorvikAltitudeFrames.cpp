#include "MorvikAltitudeFrames.h"

#include <QtGlobal>

bool MorvikAltitudeFrames::isKnown(int frame)
{
    return frame == kAboveSeaLevel || frame == kAboveHome || frame == kAboveTerrain;
}

double MorvikAltitudeFrames::_aboveSeaLevel(double height, int frame, double homeAltitude, double ground)
{
    switch (frame) {
    case kAboveSeaLevel:
        return height;
    case kAboveHome:
        return height + homeAltitude;
    case kAboveTerrain:
        return height + ground;
    default:
        return qQNaN();
    }
}

double MorvikAltitudeFrames::convert(double height, int from, int to, double homeAltitude, double ground)
{
    if (!isKnown(from) || !isKnown(to)) {
        return qQNaN();
    }
    if (from == to) {
        return height;
    }
    // Through the height above sea level: the unknown one of home's altitude
    // and the ground makes the result NaN, the one not needed drops out.
    const double seaLevel = _aboveSeaLevel(height, from, homeAltitude, ground);
    return seaLevel - _aboveSeaLevel(0, to, homeAltitude, ground);
}

double MorvikAltitudeFrames::convertAtHome(double height, int from, int to, double homeAltitude)
{
    if (!isKnown(from) || !isKnown(to)) {
        return qQNaN();
    }
    // Above terrain at home is above home.
    const int fromHere = from == kAboveTerrain ? kAboveHome : from;
    const int toHere = to == kAboveTerrain ? kAboveHome : to;
    return convert(height, fromHere, toHere, homeAltitude, qQNaN());
}
