#pragma once

// Heights in the MAVLink frames a waypoint route is flown in, and one
// height given in one frame as the same height in another.
//
// A height is converted at one point: through home's altitude above sea
// level (above home <-> above sea level) and the terrain's height above sea
// level under that point (above terrain <-> the others). Either is NaN when
// it is not known; a conversion that needs it then gives NaN, and the caller
// leaves the height alone rather than fly a guess.
class MorvikAltitudeFrames
{
public:
    static constexpr int kAboveSeaLevel = 0;   // MAV_FRAME_GLOBAL
    static constexpr int kAboveHome     = 3;   // MAV_FRAME_GLOBAL_RELATIVE_ALT
    static constexpr int kAboveTerrain  = 10;  // MAV_FRAME_GLOBAL_TERRAIN_ALT

    // One of the three frames above.
    static bool isKnown(int frame);

    // height, given in frame from at a point, in frame to at the same point;
    // NaN for a frame that is none of the three, or when the conversion
    // needs homeAltitude or ground and that is NaN. The same frame needs
    // neither.
    static double convert(double height, int from, int to, double homeAltitude, double ground);

    // The same at home, where the vehicle stands on the ground when it arms:
    // the terrain under it is home's own height, so above home and above
    // terrain are one height there and only above sea level needs home's
    // altitude. The takeoff climbs from there, and the return comes back to
    // it.
    static double convertAtHome(double height, int from, int to, double homeAltitude);

private:
    // height in frame as a height above sea level (NaN when not known).
    static double _aboveSeaLevel(double height, int frame, double homeAltitude, double ground);
};
