/*
 * Passes each distance, area and weight conversion and each unit name on to the static
 * FactMetaData function of the same name, so the choice of unit and the arithmetic are made there.
 * The two angle conversions are the exception: they multiply by a fixed factor and depend on no
 * setting.
 */
#include "QmlUnitsConversion.h"
#include "FactMetaData.h"

QmlUnitsConversion::QmlUnitsConversion(QObject* parent)
    : QObject(parent)
{
}

QVariant QmlUnitsConversion::metersToAppSettingsHorizontalDistanceUnits(const QVariant& meters) const
{
    return FactMetaData::metersToAppSettingsHorizontalDistanceUnits(meters);
}

QVariant QmlUnitsConversion::appSettingsHorizontalDistanceUnitsToMeters(const QVariant& distance) const
{
    return FactMetaData::appSettingsHorizontalDistanceUnitsToMeters(distance);
}

QVariant QmlUnitsConversion::metersToAppSettingsVerticalDistanceUnits(const QVariant& meters) const
{
    return FactMetaData::metersToAppSettingsVerticalDistanceUnits(meters);
}

QVariant QmlUnitsConversion::appSettingsVerticalDistanceUnitsToMeters(const QVariant& distance) const
{
    return FactMetaData::appSettingsVerticalDistanceUnitsToMeters(distance);
}

QVariant QmlUnitsConversion::gramsToAppSettingsWeightUnits(const QVariant& grams) const
{
    return FactMetaData::gramsToAppSettingsWeightUnits(grams);
}

QVariant QmlUnitsConversion::appSettingsWeightUnitsToGrams(const QVariant& weight) const
{
    return FactMetaData::appSettingsWeightUnitsToGrams(weight);
}

QVariant QmlUnitsConversion::squareMetersToAppSettingsAreaUnits(const QVariant& squareMeters) const
{
    return FactMetaData::squareMetersToAppSettingsAreaUnits(squareMeters);
}

QVariant QmlUnitsConversion::appSettingsAreaUnitsToSquareMeters(const QVariant& area) const
{
    return FactMetaData::appSettingsAreaUnitsToSquareMeters(area);
}

double QmlUnitsConversion::degreesToRadians(double degrees) const
{
    // The factor is pi / 180, so 180 degrees gives about 3.14159. The angle is not wrapped: 450
    // degrees gives about 7.854, not the value for 90.
    return degrees * 0.017453292519943295;
}

double QmlUnitsConversion::radiansToDegrees(double radians) const
{
    // The factor is 180 / pi, the inverse of the one in degreesToRadians(): 1.5708 gives about 90.
    // A round trip can differ in the last digits.
    return radians * 57.29577951308232;
}

QString QmlUnitsConversion::appSettingsHorizontalDistanceUnitsString() const
{
    return FactMetaData::appSettingsHorizontalDistanceUnitsString();
}

QString QmlUnitsConversion::appSettingsVerticalDistanceUnitsString() const
{
    return FactMetaData::appSettingsVerticalDistanceUnitsString();
}

QString QmlUnitsConversion::appSettingsAreaUnitsString() const
{
    return FactMetaData::appSettingsAreaUnitsString();
}

QString QmlUnitsConversion::appSettingsWeightUnitsString() const
{
    return FactMetaData::appSettingsWeightUnitsString();
}

// Speed has only its unit name here, with no pair of conversions beside it.
QString QmlUnitsConversion::appSettingsSpeedUnitsString() const
{
    return FactMetaData::appSettingsSpeedUnitsString();
}
