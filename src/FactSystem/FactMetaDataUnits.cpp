// Units and unit translators of FactMetaData: the built-in raw units (angles,
// normalised values) and the units the user picks in the unit settings.

#include "FactMetaData.h"
#include "FactMetaDataUnitsSnapshot.h"

#include <cmath>

namespace {

// The translators convert to double, apply the arithmetic in the order written and
// return a double, except the identity and the centi-degrees cooked-to-raw one.

QVariant centiDegreesToDegrees(const QVariant& v) { return QVariant(v.toDouble() / 100.0); }
// Rounded to the nearest whole centi-degree, halves upward.
QVariant degreesToCentiDegrees(const QVariant& v) { return QVariant(static_cast<qint32>(std::floor(v.toDouble() * 100.0 + 0.5))); }
// The factor is 180 divided by pi, so 3.14159 radians show as about 180 degrees.
QVariant radiansToDegrees(const QVariant& v) { return QVariant(v.toDouble() * 57.29577951308232); }
QVariant degreesToRadians(const QVariant& v) { return QVariant(v.toDouble() * 0.017453292519943295); }
// Its own inverse, which is why one function serves both directions of the "gimbal-degrees" row.
QVariant reverseSign(const QVariant& v) { return QVariant(v.toDouble() * -1.0); }
// A raw 0.25 shows as 25 percent. Nothing is clamped, so 1.2 shows as 120.
QVariant normToPercent(const QVariant& v) { return QVariant(v.toDouble() * 100.0); }
QVariant percentToNorm(const QVariant& v) { return QVariant(v.toDouble() / 100.0); }

// Used for lengths and also for the feet-per-second row, since the time part of a speed does not
// change.
QVariant metersToFeet(const QVariant& v) { return QVariant(v.toDouble() / 0.3048); }
QVariant feetToMeters(const QVariant& v) { return QVariant(v.toDouble() * 0.3048); }
// Serves the "cm/px" row: the per-pixel part is the same on both sides, so only the length is
// converted.
QVariant centimetersToInches(const QVariant& v) { return QVariant(v.toDouble() / 2.54); }
QVariant inchesToCentimeters(const QVariant& v) { return QVariant(v.toDouble() * 2.54); }
QVariant squareMetersToSquareKilometers(const QVariant& v) { return QVariant(v.toDouble() * 1e-6); }
QVariant squareKilometersToSquareMeters(const QVariant& v) { return QVariant(v.toDouble() * 1000000.0); }
// 25000 square meters give 2.5 hectares.
QVariant squareMetersToHectares(const QVariant& v) { return QVariant(v.toDouble() * 0.0001); }
QVariant hectaresToSquareMeters(const QVariant& v) { return QVariant(v.toDouble() / 0.0001); }
// The square-foot and acre pairs are deliberately not exact inverses: stored
// values were produced with these constants.
QVariant squareMetersToSquareFeet(const QVariant& v) { return QVariant(v.toDouble() * 10.7639); }
// A round trip drifts slightly: 100 square meters show as 1076.39 square feet, which come back as
// about 99.9966.
QVariant squareFeetToSquareMeters(const QVariant& v) { return QVariant(v.toDouble() * 0.0929); }
QVariant squareMetersToAcres(const QVariant& v) { return QVariant(v.toDouble() * 0.000247105); }
// The drift is smaller here: 10000 square meters show as 2.47105 acres and come back as about
// 9999.993.
QVariant acresToSquareMeters(const QVariant& v) { return QVariant(v.toDouble() * 4046.86); }
QVariant squareMetersToSquareMiles(const QVariant& v) { return QVariant(v.toDouble() * 3.86102e-7); }
QVariant squareMilesToSquareMeters(const QVariant& v) { return QVariant(v.toDouble() / 3.86102e-7); }
// Meters become miles first and seconds become hours second: 10 m/s gives about 22.37 mph.
QVariant metersPerSecondToMilesPerHour(const QVariant& v) { return QVariant(v.toDouble() / 1609.344 * 3600.0); }
QVariant milesPerHourToMetersPerSecond(const QVariant& v) { return QVariant(v.toDouble() * 1609.344 / 3600.0); }
QVariant metersPerSecondToKilometersPerHour(const QVariant& v) { return QVariant(v.toDouble() / 1000.0 * 3600.0); }
QVariant kilometersPerHourToMetersPerSecond(const QVariant& v) { return QVariant(v.toDouble() * 1000.0 / 3600.0); }
QVariant metersPerSecondToKnots(const QVariant& v) { return QVariant(v.toDouble() * 3600.0 / 1852.0); }
// The factor is 1852 / 3600, the inverse of the one above: 10 m/s shows as about 19.44 knots, and
// that figure leads back to 10.
QVariant knotsToMetersPerSecond(const QVariant& v) { return QVariant(v.toDouble() * 0.5144444444444445); }
// The offset is added after scaling, so 100 becomes 180 + 32 = 212. This suits temperatures, not
// temperature differences.
QVariant celsiusToFarenheit(const QVariant& v) { return QVariant(v.toDouble() * 1.8 + 32.0); }
// Undoes the two steps in reverse order: 212 - 32 = 180, and 180 times 5/9 is 100.
QVariant farenheitToCelsius(const QVariant& v) { return QVariant((v.toDouble() - 32.0) * 0.5555555555555556); }
QVariant gramsToKilograms(const QVariant& v) { return QVariant(v.toDouble() / 1000.0); }
QVariant kilogramsToGrams(const QVariant& v) { return QVariant(v.toDouble() * 1000.0); }
QVariant gramsToOunces(const QVariant& v) { return QVariant(v.toDouble() / 28.3495); }
QVariant ouncesToGrams(const QVariant& v) { return QVariant(v.toDouble() * 28.3495); }
QVariant gramsToPounds(const QVariant& v) { return QVariant(v.toDouble() / 453.592); }
QVariant poundsToGrams(const QVariant& v) { return QVariant(v.toDouble() * 453.592); }

// Lets rows without a conversion have the same shape as the others, so the code that applies a row
// needs no special case.
constexpr FactMetaData::Translator identity = FactMetaData::identityTranslator;

// One fixed pair of raw and display units with the functions for both directions. The two
// functions have to undo each other, or an edited value would not come back as it was shown.
struct BuiltInTranslation {
    const char*              rawUnits;
    const char*              cookedUnits;
    FactMetaData::Translator rawToCooked;
    FactMetaData::Translator cookedToRaw;
};

// Units whose display form does not depend on the user's settings.
constexpr BuiltInTranslation builtInTranslations[] = {
    { "centi-degrees",  "deg", centiDegreesToDegrees, degreesToCentiDegrees },
    { "radians",        "deg", radiansToDegrees,      degreesToRadians },
    { "rad",            "deg", radiansToDegrees,      degreesToRadians },
    { "gimbal-degrees", "deg", reverseSign,           reverseSign },
    { "norm",           "%",   normToPercent,         percentToNorm },
};

// One display choice for a raw unit. The same raw unit has a row per option, and the combination
// of raw units, kind and option occurs once in the table, so the order of the rows does not affect
// which one is found.
struct AppSettingsTranslation {
    const char*              rawUnits;
    FactMetaData::UnitKind   kind;
    uint                     option;      // value of the kind's unit setting this row serves
    const char*              cookedUnits;
    FactMetaData::Translator rawToCooked;
    FactMetaData::Translator cookedToRaw;
};

// Short names that keep the table below readable; they add no kinds of their own.
constexpr FactMetaData::UnitKind horizontal  = FactMetaData::UnitKindHorizontalDistance;
constexpr FactMetaData::UnitKind vertical    = FactMetaData::UnitKindVerticalDistance;
constexpr FactMetaData::UnitKind area        = FactMetaData::UnitKindArea;
constexpr FactMetaData::UnitKind speed       = FactMetaData::UnitKindSpeed;
constexpr FactMetaData::UnitKind temperature = FactMetaData::UnitKindTemperature;
constexpr FactMetaData::UnitKind weight      = FactMetaData::UnitKindWeight;

// Options per kind: distances Feet 0, Meters 1; area SquareFeet 0, SquareMeters 1,
// SquareKilometers 2, Hectares 3, Acres 4, SquareMiles 5; speed Feet/second 0,
// Meters/second 1, Miles/hour 2, Kilometers/hour 3, Knots 4; temperature Celsius 0,
// Farenheit 1; weight Grams 0, Kilograms 1, Ounces 2, Pounds 3.
constexpr AppSettingsTranslation appSettingsTranslations[] = {
    { "m",          horizontal,  1, "m",      identity,                           identity },
    { "meter",      horizontal,  1, "meter",  identity,                           identity },
    { "meters",     horizontal,  1, "meters", identity,                           identity },
    { "vertical m", vertical,    1, "m",      identity,                           identity },
    { "cm/px",      horizontal,  1, "cm/px",  identity,                           identity },
    { "m/s",        speed,       1, "m/s",    identity,                           identity },
    { "C",          temperature, 0, "C",      identity,                           identity },
    { "m^2",        area,        1, "m^2",    identity,                           identity },
    { "m",          horizontal,  0, "ft",     metersToFeet,                       feetToMeters },
    { "meter",      horizontal,  0, "ft",     metersToFeet,                       feetToMeters },
    { "meters",     horizontal,  0, "ft",     metersToFeet,                       feetToMeters },
    { "vertical m", vertical,    0, "ft",     metersToFeet,                       feetToMeters },
    { "cm/px",      horizontal,  0, "in/px",  centimetersToInches,                inchesToCentimeters },
    { "m^2",        area,        2, "km^2",   squareMetersToSquareKilometers,     squareKilometersToSquareMeters },
    { "m^2",        area,        3, "ha",     squareMetersToHectares,             hectaresToSquareMeters },
    { "m^2",        area,        0, "ft^2",   squareMetersToSquareFeet,           squareFeetToSquareMeters },
    { "m^2",        area,        4, "ac",     squareMetersToAcres,                acresToSquareMeters },
    { "m^2",        area,        5, "mi^2",   squareMetersToSquareMiles,          squareMilesToSquareMeters },
    { "m/s",        speed,       0, "ft/s",   metersToFeet,                       feetToMeters },
    { "m/s",        speed,       2, "mph",    metersPerSecondToMilesPerHour,      milesPerHourToMetersPerSecond },
    { "m/s",        speed,       3, "km/h",   metersPerSecondToKilometersPerHour, kilometersPerHourToMetersPerSecond },
    { "m/s",        speed,       4, "kn",     metersPerSecondToKnots,             knotsToMetersPerSecond },
    { "C",          temperature, 1, "F",      celsiusToFarenheit,                 farenheitToCelsius },
    { "g",          weight,      0, "g",      identity,                           identity },
    { "g",          weight,      1, "kg",     gramsToKilograms,                   kilogramsToGrams },
    { "g",          weight,      2, "oz",     gramsToOunces,                      ouncesToGrams },
    { "g",          weight,      3, "lbs",    gramsToPounds,                      poundsToGrams },
};

// Compares the whole text without regard to case: "RAD" matches "rad", but "radians" does not,
// which is why the tables list each spelling separately.
bool unitsMatch(const QString& units, const char* rowUnits)
{
    return units.compare(QLatin1String(rowUnits), Qt::CaseInsensitive) == 0;
}

// The snapshot a worker thread builds metadata under, if any.
thread_local const FactMetaDataUnitsSnapshot* threadUnitsSnapshot = nullptr;

// Being local to the function, the reader is built on first use and is ready even for calls made
// during static initialisation. It starts empty, which unitsSetting takes as a sign to use the
// defaults. Access is not synchronised, so install the reader before other threads ask for
// settings.
FactMetaData::UnitsSettingsReader& unitsSettingsReader()
{
    static FactMetaData::UnitsSettingsReader reader;
    return reader;
}

// The row for these raw units and kind that matches the current setting, if any.
const AppSettingsTranslation* findAppSettingsTranslation(const char* rawUnits, FactMetaData::UnitKind kind)
{
    // Read once before the loop, so the rows are compared with one and the same setting.
    const uint option = FactMetaData::unitsSetting(kind);
    for (const AppSettingsTranslation& row : appSettingsTranslations) {
        if (row.kind == kind && row.option == option && qstricmp(row.rawUnits, rawUnits) == 0) {
            // Points into a constant table that lives as long as the program; the caller must not
            // free it.
            return &row;
        }
    }
    // Reached when the setting has no row, for instance an option number outside the table. The
    // callers below then fall back to the unconverted value or to a default text.
    return nullptr;
}

// With the distance setting at 0, a value of 10 under "m" becomes about 32.81. Without a row the
// value comes back untouched, in its original type.
QVariant toAppSettingsUnits(const char* rawUnits, FactMetaData::UnitKind kind, const QVariant& value)
{
    const AppSettingsTranslation* row = findAppSettingsTranslation(rawUnits, kind);
    return row ? row->rawToCooked(value) : value;
}

// Looks up the setting anew, so it undoes toAppSettingsUnits only while the setting has not
// changed in between.
QVariant fromAppSettingsUnits(const char* rawUnits, FactMetaData::UnitKind kind, const QVariant& value)
{
    const AppSettingsTranslation* row = findAppSettingsTranslation(rawUnits, kind);
    return row ? row->cookedToRaw(value) : value;
}

// The text has to come from the same row as the conversion; the shared lookup keeps number and
// unit label in step.
QString appSettingsUnitsString(const char* rawUnits, FactMetaData::UnitKind kind, const char* fallback)
{
    const AppSettingsTranslation* row = findAppSettingsTranslation(rawUnits, kind);
    return QString::fromLatin1(row ? row->cookedUnits : fallback);
}

} // namespace

// Affects later lookups only: metadata keeps the translators it was given until they are chosen
// again. Passing an empty reader brings back the defaults.
void FactMetaData::setUnitsSettingsReader(UnitsSettingsReader reader)
{
    unitsSettingsReader() = std::move(reader);
}

// The numbers must agree with the option column of appSettingsTranslations; a number without a row
// there would switch the conversion off.
uint FactMetaData::defaultUnitsSetting(UnitKind kind)
{
    switch (kind) {
    case UnitKindHorizontalDistance: return 1;  // Meters
    case UnitKindVerticalDistance:   return 1;  // Meters
    case UnitKindArea:               return 1;  // SquareMeters
    case UnitKindSpeed:              return 1;  // Meters/second
    case UnitKindTemperature:        return 0;  // Celsius
    // Differs from the raw unit, which is grams: by default 1500 g shows as 1.5 kg.
    case UnitKindWeight:             return 1;  // Kilograms
    }
    // Reached only for a value that is none of the listed kinds.
    return 0;
}

uint FactMetaData::unitsSetting(UnitKind kind)
{
    // The snapshot comes first, so a worker under a Scope never calls the reader and sees the same
    // settings for the whole Scope, even if the user changes them meanwhile.
    if (threadUnitsSnapshot) {
        return threadUnitsSnapshot->setting(kind);
    }
    const UnitsSettingsReader& reader = unitsSettingsReader();
    return reader ? reader(kind) : defaultUnitsSetting(kind);
}

// Chooses both translators and the display units together from the raw units. Entries take
// precedence, then the fixed units, then the user's settings. Call it after the raw units and the
// entries are in place, because it reads both.
void FactMetaData::setBuiltInTranslator()
{
    if (!_enumStrings.isEmpty() || !_bitmaskStrings.isEmpty()) {
        // Entries are shown by their names: the value itself is never converted.
        _rawTranslator    = identityTranslator;
        _cookedTranslator = identityTranslator;
        // The label follows the untouched value, so the raw units are shown as they are.
        _cookedUnits      = _rawUnits;
        return;
    }

    // Applies to any value type, unlike the settings table: an integer 4500 in centi-degrees still
    // shows as 45 deg.
    for (const BuiltInTranslation& row : builtInTranslations) {
        if (unitsMatch(_rawUnits, row.rawUnits)) {
            _cookedUnits      = QString::fromLatin1(row.cookedUnits);
            _rawTranslator    = row.rawToCooked;
            _cookedTranslator = row.cookedToRaw;
            // Returning here keeps the user's settings from replacing a fixed translation.
            return;
        }
    }

    // No fixed unit matched, so the user's settings decide, if they cover these raw units.
    setAppSettingsTranslators();
}

// Picks the row for the current setting. When the type is not floating-point or no row fits, it
// changes nothing, and translators and display units keep what they held before the call.
void FactMetaData::setAppSettingsTranslators()
{
    // Only floating-point values are converted into the user's units.
    if (!_enumStrings.isEmpty() || (_type != valueTypeFloat && _type != valueTypeDouble)) {
        // An integer in "m" stays in meters even when the user has chosen feet.
        return;
    }

    for (const AppSettingsTranslation& row : appSettingsTranslations) {
        // The units are compared first, so the setting is read only for rows that could apply. For
        // "m/s" with speed setting 2, the rows for options 1 and 0 are passed over and the "mph"
        // row is taken.
        if (unitsMatch(_rawUnits, row.rawUnits) && row.option == unitsSetting(row.kind)) {
            _cookedUnits      = QString::fromLatin1(row.cookedUnits);
            _rawTranslator    = row.rawToCooked;
            _cookedTranslator = row.cookedToRaw;
            return;
        }
    }
}

QVariant FactMetaData::metersToAppSettingsHorizontalDistanceUnits(const QVariant& meters)
{
    return toAppSettingsUnits("m", UnitKindHorizontalDistance, meters);
}

QVariant FactMetaData::appSettingsHorizontalDistanceUnitsToMeters(const QVariant& distance)
{
    return fromAppSettingsUnits("m", UnitKindHorizontalDistance, distance);
}

QVariant FactMetaData::metersToAppSettingsVerticalDistanceUnits(const QVariant& meters)
{
    // Vertical distances are listed under "vertical m". Asking for "m" with the vertical kind
    // would find no row and return the meters unconverted.
    return toAppSettingsUnits("vertical m", UnitKindVerticalDistance, meters);
}

QVariant FactMetaData::appSettingsVerticalDistanceUnitsToMeters(const QVariant& distance)
{
    return fromAppSettingsUnits("vertical m", UnitKindVerticalDistance, distance);
}

QVariant FactMetaData::gramsToAppSettingsWeightUnits(const QVariant& grams)
{
    return toAppSettingsUnits("g", UnitKindWeight, grams);
}

QVariant FactMetaData::appSettingsWeightUnitsToGrams(const QVariant& weight)
{
    // With the weight setting at 3, an entered 2 becomes 907.184 grams.
    return fromAppSettingsUnits("g", UnitKindWeight, weight);
}

QVariant FactMetaData::squareMetersToAppSettingsAreaUnits(const QVariant& squareMeters)
{
    return toAppSettingsUnits("m^2", UnitKindArea, squareMeters);
}

QVariant FactMetaData::appSettingsAreaUnitsToSquareMeters(const QVariant& area)
{
    // With the square-foot setting the result carries the small drift of that pair, so avoid
    // converting a stored area back and forth repeatedly.
    return fromAppSettingsUnits("m^2", UnitKindArea, area);
}

QString FactMetaData::appSettingsHorizontalDistanceUnitsString()
{
    return appSettingsUnitsString("m", UnitKindHorizontalDistance, "m");
}

QString FactMetaData::appSettingsVerticalDistanceUnitsString()
{
    // The fallback is "m" and not "vertical m", because this text is shown to the user while the
    // other is only a lookup key.
    return appSettingsUnitsString("vertical m", UnitKindVerticalDistance, "m");
}

QString FactMetaData::appSettingsAreaUnitsString()
{
    return appSettingsUnitsString("m^2", UnitKindArea, "m^2");
}

QString FactMetaData::appSettingsWeightUnitsString()
{
    return appSettingsUnitsString("g", UnitKindWeight, "g");
}

QString FactMetaData::appSettingsSpeedUnitsString()
{
    return appSettingsUnitsString("m/s", UnitKindSpeed, "m/s");
}

// Copies the current settings so that a worker can build metadata without asking the reader. Call
// it where the reader may be used, then hand the copy to the worker.
FactMetaDataUnitsSnapshot FactMetaDataUnitsSnapshot::capture()
{
    FactMetaDataUnitsSnapshot snapshot;
    for (size_t kind = 0; kind < kindCount; ++kind) {
        // The loop index doubles as the kind, so the UnitKind values have to run from 0 without
        // gaps and kindCount has to cover them. Inside an active Scope this copies the settings of
        // that Scope.
        snapshot._settings[kind] = FactMetaData::unitsSetting(static_cast<FactMetaData::UnitKind>(kind));
    }
    return snapshot;
}

// Puts a snapshot in force for the current thread only, because the pointer is thread_local.
FactMetaDataUnitsSnapshot::Scope::Scope(const FactMetaDataUnitsSnapshot& snapshot)
{
    // Only the address is kept, so the snapshot has to outlive the Scope.
    threadUnitsSnapshot = &snapshot;
}

FactMetaDataUnitsSnapshot::Scope::~Scope()
{
    // Sends the thread back to the reader or the defaults. The Scope has to end on the thread that
    // created it, since another thread would clear its own pointer instead.
    threadUnitsSnapshot = nullptr;
}
