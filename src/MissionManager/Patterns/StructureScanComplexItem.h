#pragma once

#include "CameraCalc.h"
#include "ComplexMissionItem.h"
#include "FactMetaData.h"
#include "SettingsFact.h"
#include "VntMapPolygon.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(StructureScanComplexItemLog)

// The pattern that photographs the sides of a vertical structure. The operator
// draws the structure's footprint (structurePolygon); the item derives the
// flown ring (flightPolygon) by moving every edge out by the camera's distance
// to the surface, and flies that ring once per layer, one layer above or below
// the other, triggering the camera by distance, entering and leaving at the
// entry vertex at the entrance altitude.
//
// All altitudes are relative to the planned home position. The layer count is
// derived from the structure height, the scan bottom altitude and the camera's
// frontal footprint (the height one layer covers); the side footprint is the
// trigger distance along the ring.
//
// The ring is always built from a cleaned copy of the outline: made clockwise
// and stripped of repeated and collinear vertices, so that the offset grows it
// whichever way the outline was drawn. When the ring still cannot be built
// around the outline, the flight polygon is emptied, the operator is told, and
// the item is not ready to be saved: a ring inside the structure is never flown.
//
// Without a ring (fewer than 3 vertices) the item appends no mission items
// and its last sequence number is its own.
//
// GUI thread only; the flight-path segments are rebuilt once per burst of
// changes through a queued, compressed signal.
class StructureScanComplexItem : public ComplexMissionItem
{
    Q_OBJECT
    Q_PROPERTY(CameraCalc*    cameraCalc       READ cameraCalc       CONSTANT)
    Q_PROPERTY(Fact*          entranceAlt      READ entranceAlt      CONSTANT)
    Q_PROPERTY(Fact*          structureHeight  READ structureHeight  CONSTANT)
    Q_PROPERTY(Fact*          scanBottomAlt    READ scanBottomAlt    CONSTANT)
    Q_PROPERTY(Fact*          layers           READ layers           CONSTANT)
    Q_PROPERTY(Fact*          gimbalPitch      READ gimbalPitch      CONSTANT)
    Q_PROPERTY(Fact*          startFromTop     READ startFromTop     CONSTANT)
    Q_PROPERTY(double         bottomFlightAlt  READ bottomFlightAlt  NOTIFY bottomFlightAltChanged)
    Q_PROPERTY(double         topFlightAlt     READ topFlightAlt     NOTIFY topFlightAltChanged)
    Q_PROPERTY(int            cameraShots      READ cameraShots      NOTIFY cameraShotsChanged)
    Q_PROPERTY(double         timeBetweenShots READ timeBetweenShots NOTIFY timeBetweenShotsChanged)
    Q_PROPERTY(VntMapPolygon* structurePolygon READ structurePolygon CONSTANT)
    Q_PROPERTY(VntMapPolygon* flightPolygon    READ flightPolygon    CONSTANT)

public:
    // An empty kmlOrShpFile starts with an empty outline.
    StructureScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlOrShpFile, QObject* parent = nullptr);
    ~StructureScanComplexItem() override;

    // Moves the entrance to the next ring vertex (back to 0 after the last).
    Q_INVOKABLE void rotateEntryPoint();

    CameraCalc*    cameraCalc()       { return &_cameraCalc; }
    Fact*          entranceAlt()      { return &_entranceAltFact; }
    Fact*          structureHeight()  { return &_structureHeightFact; }
    Fact*          scanBottomAlt()    { return &_scanBottomAltFact; }
    Fact*          layers()           { return &_layersFact; }
    Fact*          gimbalPitch()      { return &_gimbalPitchFact; }
    Fact*          startFromTop()     { return &_startFromTopFact; }
    VntMapPolygon* structurePolygon() { return &_structurePolygon; }
    VntMapPolygon* flightPolygon()    { return &_flightPolygon; }

    // Relative altitudes of the lowest and highest layer.
    double bottomFlightAlt() const;
    double topFlightAlt() const;
    int    cameraShots() const { return _cameraShots; }
    // Seconds between two photos at the speed in force; 0 while that is unknown.
    double timeBetweenShots() const;
    int    entryVertex() const { return _entryVertex; }

    // The outline as the flight ring is offset from it: clockwise (on a
    // north-up map), without repeated vertices (closer than 5 cm) and without
    // vertices that lie on the straight line through their neighbours. Fewer
    // than 3 vertices come back when nothing of a polygon is left.
    static QList<QGeoCoordinate> cleanedOutline(const QList<QGeoCoordinate>& outline);

    static constexpr const char* settingsGroup            = "StructureScan";
    static constexpr const char* jsonComplexItemTypeValue = "StructureScan";
    static constexpr int         jsonVersion              = 3;

    // VisualMissionItem
    bool           dirty() const override { return _dirty; }
    bool           isSimpleItem() const override { return false; }
    bool           isStandaloneCoordinate() const override { return false; }
    bool           specifiesCoordinate() const override { return true; }
    bool           specifiesAltitudeOnly() const override { return false; }
    QString        commandDescription() const override { return tr("Structure Scan"); }
    QString        commandName() const override { return tr("Structure Scan"); }
    QString        abbreviation() const override { return QStringLiteral("S"); }
    QGeoCoordinate coordinate() const override;
    QGeoCoordinate exitCoordinate() const override { return coordinate(); }
    double         amslEntryAlt() const override;
    double         amslExitAlt() const override { return amslEntryAlt(); }
    int            sequenceNumber() const override { return _sequenceNumber; }
    double         specifiedFlightSpeed() override { return qQNaN(); }
    double         specifiedClimbSpeed() override { return qQNaN(); }
    double         specifiedDescentSpeed() override { return qQNaN(); }
    double         specified3DSpeed() override { return qQNaN(); }
    double         specifiedGimbalYaw() override { return qQNaN(); }
    double         specifiedGimbalPitch() override { return qQNaN(); }
    double         specifiedVehicleYaw() override { return qQNaN(); }
    void           setMissionFlightStatus(MissionController::MissionFlightStatus_t& status) override;
    bool           exitCoordinateSameAsEntry() const override { return true; }
    void           setDirty(bool dirty) override;
    void           setCoordinate(const QGeoCoordinate&) override {}
    void           setSequenceNumber(int sequenceNumber) override;
    int            lastSequenceNumber() const override;
    ReadyForSaveState readyForSaveState() const override;
    void           save(QJsonArray& missionItems) override;
    QString        mapVisualQML() const override { return QStringLiteral("StructureScanMapVisual.qml"); }
    void           appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) override;
    void           applyNewAltitude(double newAltitude) override;
    double         additionalTimeDelay() const override { return 0; }

    // ComplexMissionItem
    QString        patternName() const override { return QStringLiteral("Structure Scan"); }
    double         minAMSLAltitude() const override;
    double         maxAMSLAltitude() const override;
    double         complexDistance() const override { return _scanDistance; }
    bool           load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    double         greatestDistanceTo(const QGeoCoordinate& other) const override;

signals:
    void cameraShotsChanged(int cameraShots);
    void timeBetweenShotsChanged();
    void bottomFlightAltChanged();
    void topFlightAltChanged();
    void _updateFlightPathSegmentsSignal();

protected slots:
    void _segmentTerrainCollisionChanged(bool terrainCollision) override;

private slots:
    void _setDirty();
    void _polygonDirtyChanged(bool dirty);
    void _flightPathChanged();
    void _clearInternal();
    void _updateCoordinateAltitudes();
    void _rebuildFlightPolygon();
    void _recalcCameraShots();
    void _recalcLayerInfo();
    void _updateLastSequenceNumber();
    void _updateGimbalPitch();
    void _signalTopBottomAltChanged();
    void _recalcScanDistance();
    void _updateWizardMode();
    void _updateFlightPathSegmentsDontCallDirectly();

private:
    // Altitude (relative) of the first layer flown, and the step to the next.
    double _firstLayerAlt() const;
    double _layerStep() const;
    double _plannedHomeAltitude() const;
    // The camera's frontal footprint (height of one layer) and side footprint
    // (trigger distance along the ring), metres.
    double _frontalFootprint() const;
    double _sideFootprint() const;
    // The closed ring's length in metres (0 below 3 vertices).
    double _ringLength() const;

    static FactMetaData::NameToMetaDataMap_t _metaDataMap;

    int            _sequenceNumber  = 0;
    VntMapPolygon  _structurePolygon;
    VntMapPolygon  _flightPolygon;
    int            _entryVertex     = 0;
    double         _scanDistance    = 0;
    int            _cameraShots     = 0;
    double         _vehicleSpeed    = 0;
    // The last rebuild could not put a ring around a valid outline.
    bool           _flightPolygonFailed = false;
    CameraCalc     _cameraCalc;
    SettingsFact   _scanBottomAltFact;
    SettingsFact   _structureHeightFact;
    SettingsFact   _layersFact;
    SettingsFact   _gimbalPitchFact;
    SettingsFact   _startFromTopFact;
    SettingsFact   _entranceAltFact;
};
