#pragma once

#include "FactMetaData.h"
#include "SettingsGroup.h"

// The user's display units for six kinds of quantity. The unit translators of
// the fact system read these settings (see SettingsManager). Unlike the other
// groups, the metadata of these facts is built in code, with fixed defaults
// that do not follow the system locale. A change takes effect after a restart:
// metadata keeps the translators chosen when it was built.
class UnitsSettings : public SettingsGroup
{
    Q_OBJECT

public:
    UnitsSettings(QObject* parent = nullptr);

    enum HorizontalDistanceUnits {
        HorizontalDistanceUnitsFeet = 0,
        HorizontalDistanceUnitsMeters,
    };
    Q_ENUM(HorizontalDistanceUnits)

    enum VerticalDistanceUnits {
        VerticalDistanceUnitsFeet = 0,
        VerticalDistanceUnitsMeters,
    };
    Q_ENUM(VerticalDistanceUnits)

    enum AreaUnits {
        AreaUnitsSquareFeet = 0,
        AreaUnitsSquareMeters,
        AreaUnitsSquareKilometers,
        AreaUnitsHectares,
        AreaUnitsAcres,
        AreaUnitsSquareMiles,
    };
    Q_ENUM(AreaUnits)

    enum SpeedUnits {
        SpeedUnitsFeetPerSecond = 0,
        SpeedUnitsMetersPerSecond,
        SpeedUnitsMilesPerHour,
        SpeedUnitsKilometersPerHour,
        SpeedUnitsKnots,
    };
    Q_ENUM(SpeedUnits)

    enum TemperatureUnits {
        TemperatureUnitsCelsius = 0,
        TemperatureUnitsFarenheit,
    };
    Q_ENUM(TemperatureUnits)

    enum WeightUnits {
        WeightUnitsGrams = 0,
        WeightUnitsKg,
        WeightUnitsOz,
        WeightUnitsLbs,
    };
    Q_ENUM(WeightUnits)

    DEFINE_SETTINGFACT(horizontalDistanceUnits)
    DEFINE_SETTINGFACT(verticalDistanceUnits)
    DEFINE_SETTINGFACT(areaUnits)
    DEFINE_SETTINGFACT(speedUnits)
    DEFINE_SETTINGFACT(temperatureUnits)
    DEFINE_SETTINGFACT(weightUnits)

    // The stored choice of one kind, as the unit translators read it.
    uint unitsSetting(FactMetaData::UnitKind kind);

private:
    Fact* _createUnitsFact(const char* name, const char* shortDescription, const QStringList& labels, uint defaultValue);
};
