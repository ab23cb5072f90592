#include "UnitsSettings.h"

UnitsSettings::UnitsSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("Units"), QStringLiteral("Units"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(UnitsSettings);
}

Fact* UnitsSettings::_createUnitsFact(const char* name, const char* shortDescription, const QStringList& labels, uint defaultValue)
{
    QVariantList values;
    for (int i = 0; i < labels.count(); i++) {
        values.append(static_cast<uint>(i));
    }

    FactMetaData* metaData = new FactMetaData(FactMetaData::valueTypeUint32, this);
    metaData->setName(QString::fromLatin1(name));
    metaData->setShortDescription(QString::fromLatin1(shortDescription));
    metaData->setEnumInfo(labels, values);
    metaData->setRawDefaultValue(defaultValue);
    metaData->setVntRebootRequired(true);

    return new SettingsFact(settingsGroup(), metaData, this);
}

Fact* UnitsSettings::horizontalDistanceUnits()
{
    if (!_horizontalDistanceUnitsFact) {
        _horizontalDistanceUnitsFact = _createUnitsFact("horizontalDistanceUnits", "Distance units",
            { QStringLiteral("Feet"), QStringLiteral("Meters") }, HorizontalDistanceUnitsMeters);
    }
    return _horizontalDistanceUnitsFact;
}

Fact* UnitsSettings::verticalDistanceUnits()
{
    if (!_verticalDistanceUnitsFact) {
        _verticalDistanceUnitsFact = _createUnitsFact("verticalDistanceUnits", "Altitude units",
            { QStringLiteral("Feet"), QStringLiteral("Meters") }, VerticalDistanceUnitsMeters);
    }
    return _verticalDistanceUnitsFact;
}

Fact* UnitsSettings::areaUnits()
{
    if (!_areaUnitsFact) {
        _areaUnitsFact = _createUnitsFact("areaUnits", "Area units",
            { QStringLiteral("SquareFeet"), QStringLiteral("SquareMeters"), QStringLiteral("SquareKilometers"),
              QStringLiteral("Hectares"), QStringLiteral("Acres"), QStringLiteral("SquareMiles") }, AreaUnitsSquareMeters);
    }
    return _areaUnitsFact;
}

Fact* UnitsSettings::speedUnits()
{
    if (!_speedUnitsFact) {
        _speedUnitsFact = _createUnitsFact("speedUnits", "Speed units",
            { QStringLiteral("Feet/second"), QStringLiteral("Meters/second"), QStringLiteral("Miles/hour"),
              QStringLiteral("Kilometers/hour"), QStringLiteral("Knots") }, SpeedUnitsMetersPerSecond);
    }
    return _speedUnitsFact;
}

Fact* UnitsSettings::temperatureUnits()
{
    if (!_temperatureUnitsFact) {
        _temperatureUnitsFact = _createUnitsFact("temperatureUnits", "Temperature units",
            { QStringLiteral("Celsius"), QStringLiteral("Farenheit") }, TemperatureUnitsCelsius);
    }
    return _temperatureUnitsFact;
}

Fact* UnitsSettings::weightUnits()
{
    if (!_weightUnitsFact) {
        _weightUnitsFact = _createUnitsFact("weightUnits", "Weight units",
            { QStringLiteral("Grams"), QStringLiteral("Kilograms"), QStringLiteral("Ounces"), QStringLiteral("Pounds") }, WeightUnitsKg);
    }
    return _weightUnitsFact;
}

uint UnitsSettings::unitsSetting(FactMetaData::UnitKind kind)
{
    Fact* fact = nullptr;
    switch (kind) {
    case FactMetaData::UnitKindHorizontalDistance: fact = horizontalDistanceUnits(); break;
    case FactMetaData::UnitKindVerticalDistance:   fact = verticalDistanceUnits();   break;
    case FactMetaData::UnitKindArea:               fact = areaUnits();               break;
    case FactMetaData::UnitKindSpeed:              fact = speedUnits();              break;
    case FactMetaData::UnitKindTemperature:        fact = temperatureUnits();        break;
    case FactMetaData::UnitKindWeight:             fact = weightUnits();             break;
    }
    return fact ? fact->rawValue().toUInt() : FactMetaData::defaultUnitsSetting(kind);
}
