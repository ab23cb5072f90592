#pragma once

#include <QString>

#include <limits>

// Coordinates as people write and read them: decimal degrees, or degrees,
// minutes and seconds with the sign on the whole value (-35.3633° is
// -35° 21' 47.88", and -0° 30' 0" is -0.5°). This is the one place where the
// station turns a coordinate into such text and back; every page that shows
// or reads degrees, minutes and seconds goes through it. Stateless.
class MorvikCoordinateText
{
public:
    // The decimals of the seconds in the editor's seconds field: 0.0001" is
    // about 3 mm, so an unchanged field read back moves nothing.
    static constexpr int fieldSecondDecimals = 4;

    // A coordinate as its sign and the magnitude's whole degrees, whole
    // minutes and seconds. The seconds are rounded to the decimals shown and
    // carried: 59.99996" with four decimals is the next minute, never 60".
    struct Parts
    {
        bool   negative = false;   // only when some shown part is not zero
        int    degrees  = 0;
        int    minutes  = 0;
        double seconds  = 0;
    };
    static Parts split(double value, int secondDecimals);

    // "-35°21'48''": whole seconds, minutes and seconds two digits each. An
    // empty text for a value that is no number.
    static QString dmsText(double value);

    // The three editor fields of a value: "-35", "21" (two digits) and
    // "47.8800" (fieldSecondDecimals); empty for a value that is no number.
    // The degrees carry the sign, also as "-0" for values between 0 and -1.
    static QString degreesField(double value);
    static QString minutesField(double value);
    static QString secondsField(double value);

    // The value of the parts with the sign on the whole: negative when any
    // part is negative, the magnitudes added. (-115, 30, 0) is -115.5 and
    // (0, -30, 0) is -0.5.
    static double fromParts(int degrees, int minutes, double seconds);

    // Why a typed text holds no coordinate.
    enum class Fault {
        None,               // it holds one
        Unreadable,         // no number, or numbers in no form of a coordinate
        Incomplete,         // one of minutes and seconds left empty
        MinutesTooLarge,    // minutes of 60 or more
        SecondsTooLarge,    // seconds of 60 or more
        BeyondLimit,        // beyond 90 (latitude) or 180 (longitude) either way
    };

    // A typed text read: its value, or NaN and the fault.
    struct Reading
    {
        double value = std::numeric_limits<double>::quiet_NaN();
        Fault  fault = Fault::Unreadable;
    };

    // The editor's three fields and one typed text read as fromFields and
    // fromText describe, with the fault when they hold no coordinate.
    static Reading readFields(const QString& degrees, const QString& minutes, const QString& seconds, bool latitude);
    static Reading readText(const QString& text, bool latitude);

    // A fault said in a few words for the operator ("Latitude must be
    // between -90 and 90"); empty for Fault::None.
    static QString faultText(Fault fault, bool latitude);

    // The value typed in the editor's three fields, or NaN when they hold
    // no coordinate. With minutes and seconds both empty the degrees field
    // is read as one text (see fromText). Otherwise the degrees are a whole
    // number with an optional sign (its sign, "-0" included, is the whole
    // value's), the minutes a whole number below 60 and the seconds a
    // number below 60; none of the three may be left empty.
    static double fromFields(const QString& degrees, const QString& minutes, const QString& seconds, bool latitude);

    // The value of one typed text, or NaN when it holds no coordinate:
    // decimal degrees ("-22.0853472"), degrees and decimal minutes
    // ("-22 05.1208") or degrees, minutes and seconds ("-22 05 7.25",
    // "-22°05'07.25\"", "22° 5′ 7.25″ S"). Parts are parted by blanks or by
    // their marks (° for degrees; ' or ′ for minutes; '', " or ″ for
    // seconds); only the last part may have decimals, minutes and seconds
    // stay below 60. The sign is a leading "+" or "-", or a hemisphere
    // letter before or after the numbers (N or S for a latitude, E or W for
    // a longitude), not both.
    static double fromText(const QString& text, bool latitude);

    // The largest magnitude of a latitude (90) or a longitude (180).
    static double limit(bool latitude) { return latitude ? 90.0 : 180.0; }
};
