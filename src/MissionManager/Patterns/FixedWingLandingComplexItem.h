#pragma once

#include "LandingComplexItem.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(FixedWingLandingComplexItemLog)

// The landing pattern of fixed-wing aircraft: loiter down to the approach
// altitude around the approach point (or fly to it as a waypoint), leave the
// circle at the tangent point and glide at a constant slope to touchdown,
// landing with MAV_CMD_NAV_LAND.
//
// The operator sets either the landing distance or the glide slope; the other
// follows from the two altitudes:
//     distance = (approach alt - landing alt) / tan(glide slope)
// valueSetIsDistance only decides which of the two is applied first when the
// item is made; it is saved with the item, the glide slope is not.
//
// Facts start at their metadata defaults every time (nothing is remembered
// between items). GUI thread only.
class FixedWingLandingComplexItem : public LandingComplexItem
{
    Q_OBJECT
    Q_PROPERTY(Fact* valueSetIsDistance READ valueSetIsDistance CONSTANT)
    Q_PROPERTY(Fact* glideSlope         READ glideSlope         CONSTANT)

public:
    FixedWingLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent = nullptr);

    // Moves the whole pattern with the landing point: heading and distance stay.
    Q_INVOKABLE void moveLandingPosition(const QGeoCoordinate& coordinate);

    // The land item this pattern writes: 21, frame 3 or 0, param1-4 exactly 0.
    static bool                _isValidLandItem(const MissionItem& missionItem);
    static LandingComplexItem* _createItem(PlanMasterController* masterController, bool flyView, QObject* parent);
    // Folds a fixed-wing landing sequence at the end of visualItems into one item.
    static bool                scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController);

    static constexpr const char* jsonComplexItemTypeValue = "fwLandingPattern";
    static constexpr const char* settingsGroup            = "FixedWingLanding";
    static constexpr const char* jsonValueSetIsDistanceKey = "valueSetIsDistance";
    static constexpr int         jsonVersion              = 2;

    Fact* valueSetIsDistance() { return _valueSetIsDistanceFact; }
    Fact* glideSlope()         { return _glideSlopeFact; }

    // ComplexMissionItem
    QString patternName() const override { return QStringLiteral("Fixed Wing Landing"); }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;

    // VisualMissionItem
    QString mapVisualQML() const override { return QStringLiteral("FWLandingPatternMapVisual.qml"); }

private slots:
    void _glideSlopeChanged();

private:
    // LandingComplexItem
    void         _calcGlideSlope() override;
    MissionItem* _createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent) override;
    // Glide from the tangent point (or straight from the approach point) to touchdown.
    void         _addPatternFlightPathSegments(double entryAlt, double exitAlt) override;
    int          _jsonVersion() const override { return jsonVersion; }
    const char*  _jsonComplexItemTypeValue() const override { return jsonComplexItemTypeValue; }
    void         _saveExtraFields(QJsonObject& saveObject) override;

    Fact* _glideSlopeFact         = nullptr;
    Fact* _valueSetIsDistanceFact = nullptr;

    static FactMetaData::NameToMetaDataMap_t _metaDataMap;
};
