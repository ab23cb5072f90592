/*
 * Gives QML one object with two sorts of members: invokable conversions, which come in pairs for
 * the two directions, and read-only properties with the name of the unit to show beside a
 * converted value. The base units are meters, square meters and grams.
 */
#pragma once

#include <QObject>
#include <QVariant>

// The unit conversions of FactMetaData for QML, by the user's current unit
// settings (read at every call). Stateless.
class QmlUnitsConversion : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString appSettingsHorizontalDistanceUnitsString READ appSettingsHorizontalDistanceUnitsString CONSTANT)
    Q_PROPERTY(QString appSettingsVerticalDistanceUnitsString   READ appSettingsVerticalDistanceUnitsString   CONSTANT)
    Q_PROPERTY(QString appSettingsAreaUnitsString               READ appSettingsAreaUnitsString               CONSTANT)
    Q_PROPERTY(QString appSettingsWeightUnitsString             READ appSettingsWeightUnitsString             CONSTANT)
    Q_PROPERTY(QString appSettingsSpeedUnitsString              READ appSettingsSpeedUnitsString              CONSTANT)

public:
    explicit QmlUnitsConversion(QObject* parent = nullptr);

    // Horizontal and vertical distances have separate pairs and separate unit names, and the two
    // units may differ, so a value must go back through the pair it came from.
    Q_INVOKABLE QVariant metersToAppSettingsHorizontalDistanceUnits(const QVariant& meters) const;
    Q_INVOKABLE QVariant appSettingsHorizontalDistanceUnitsToMeters(const QVariant& distance) const;
    Q_INVOKABLE QVariant metersToAppSettingsVerticalDistanceUnits(const QVariant& meters) const;
    Q_INVOKABLE QVariant appSettingsVerticalDistanceUnitsToMeters(const QVariant& distance) const;
    Q_INVOKABLE QVariant gramsToAppSettingsWeightUnits(const QVariant& grams) const;
    Q_INVOKABLE QVariant appSettingsWeightUnitsToGrams(const QVariant& weight) const;
    Q_INVOKABLE QVariant squareMetersToAppSettingsAreaUnits(const QVariant& squareMeters) const;
    Q_INVOKABLE QVariant appSettingsAreaUnitsToSquareMeters(const QVariant& area) const;
    // The angle pair takes and returns plain doubles, so NaN in gives NaN out.
    Q_INVOKABLE double   degreesToRadians(double degrees) const;
    Q_INVOKABLE double   radiansToDegrees(double radians) const;

    // These are the getters behind the properties above. They are not invokable, so QML reads them
    // as properties and does not call them.
    QString appSettingsHorizontalDistanceUnitsString() const;
    QString appSettingsVerticalDistanceUnitsString() const;
    QString appSettingsAreaUnitsString() const;
    QString appSettingsWeightUnitsString() const;
    QString appSettingsSpeedUnitsString() const;
};
