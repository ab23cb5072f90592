#pragma once

#include "CameraCalc.h"
#include "ComplexMissionItem.h"
#include "FactMetaData.h"
#include "TransectTerrainQuery.h"
#include "VntMapPolygon.h"

#include <QGeoCoordinate>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

class KMLExportDocument;
class MissionItem;
class SettingsFact;

// One point of a transect flight path, with its altitude once the flight path
// is built.
struct TransectPoint {
    enum TransectPointKind {
        Interior     = 0, // plain point inside a transect
        HoverCapture = 1, // the vehicle stops and takes one image
        TerrainAdded = 2, // added from terrain heights
        TransectEntry = 3, // first point of a transect, image taking starts
        TransectExit = 4, // last point of a transect, image taking stops
        Turnaround   = 5, // outside the area, before the entry or after the exit
    };

    QGeoCoordinate coordinate;
    int            kind = Interior;
};
using TransectPointKind = TransectPoint::TransectPointKind;

// The common base of the patterns that fly parallel straight lines (transects)
// over an area while the camera takes pictures. A subclass only generates the
// transects (_rebuildTransectsPhase1) and counts the camera shots
// (_recalcCameraShots); this base owns the area polygon, the camera
// calculator, the turnaround, hover-and-capture, image-in-turnaround, refly and
// terrain settings, the rebuild cycle, the map points and bounding cube, the
// flight-path segments, the altitudes, its section of the plan file, and the
// mission items.
//
// Mission items: the points of the flight path become waypoints (or condition
// gates where the firmware offers them) with camera triggering by distance,
// or hover-and-capture stops with a single picture each. lastSequenceNumber()
// always counts exactly the items appendMissionItems() appends.
//
// While the item is not ready to save (polygon not closed, still drawn in the
// wizard, or terrain data missing) the plan refuses to be sent or saved, so a
// half-built pattern never reaches a vehicle or a file.
//
// Facts are settings facts in the group the subclass names, so the last
// values used become the next item's.
//
// GUI thread only. Flight-path segments are rebuilt through a queued,
// compressed signal: a burst of changes rebuilds them once.
class TransectStyleComplexItem : public ComplexMissionItem
{
    Q_OBJECT
    Q_PROPERTY(VntMapPolygon* surveyAreaPolygon           READ surveyAreaPolygon           CONSTANT)
    Q_PROPERTY(CameraCalc*    cameraCalc                  READ cameraCalc                  CONSTANT)
    Q_PROPERTY(Fact*          turnAroundDistance          READ turnAroundDistance          CONSTANT)
    Q_PROPERTY(Fact*          cameraTriggerInTurnAround   READ cameraTriggerInTurnAround   CONSTANT)
    Q_PROPERTY(Fact*          hoverAndCapture             READ hoverAndCapture             CONSTANT)
    Q_PROPERTY(Fact*          refly90Degrees              READ refly90Degrees              CONSTANT)
    Q_PROPERTY(Fact*          terrainAdjustTolerance      READ terrainAdjustTolerance      CONSTANT)
    Q_PROPERTY(Fact*          terrainAdjustMaxDescentRate READ terrainAdjustMaxDescentRate CONSTANT)
    Q_PROPERTY(Fact*          terrainAdjustMaxClimbRate   READ terrainAdjustMaxClimbRate   CONSTANT)
    Q_PROPERTY(int            cameraShots                 READ cameraShots                 NOTIFY cameraShotsChanged)
    Q_PROPERTY(double         timeBetweenShots            READ timeBetweenShots            NOTIFY timeBetweenShotsChanged)
    Q_PROPERTY(double         coveredArea                 READ coveredArea                 NOTIFY coveredAreaChanged)
    Q_PROPERTY(bool           hoverAndCaptureAllowed      READ hoverAndCaptureAllowed      CONSTANT)
    Q_PROPERTY(QVariantList   visualTransectPoints        READ visualTransectPoints        NOTIFY visualTransectPointsChanged)
    Q_PROPERTY(bool           followTerrain               READ followTerrain               WRITE setFollowTerrain NOTIFY followTerrainChanged)
    Q_PROPERTY(int            terrainPathDataRecievedCount READ terrainPathDataRecievedCount NOTIFY terrainPathDataRecievedCountChanged)

public:
    TransectStyleComplexItem(PlanMasterController* masterController, bool flyView, const QString& settingsGroup, QObject* parent = nullptr);
    ~TransectStyleComplexItem() override;

    // The total number of points in all transects.
    Q_INVOKABLE int followTerrainQueryCount() const;

    VntMapPolygon* surveyAreaPolygon()           { return &_surveyAreaPolygon; }
    CameraCalc*    cameraCalc()                  { return &_cameraCalc; }
    Fact*          turnAroundDistance()          { return _turnAroundDistanceFact; }
    Fact*          cameraTriggerInTurnAround()   { return _cameraTriggerInTurnAroundFact; }
    Fact*          hoverAndCapture()             { return _hoverAndCaptureFact; }
    Fact*          refly90Degrees()              { return _refly90DegreesFact; }
    Fact*          terrainAdjustTolerance()      { return _terrainAdjustToleranceFact; }
    Fact*          terrainAdjustMaxDescentRate() { return _terrainAdjustMaxDescentRateFact; }
    Fact*          terrainAdjustMaxClimbRate()   { return _terrainAdjustMaxClimbRateFact; }

    int          cameraShots() const            { return _cameraShots; }
    double       coveredArea() const;
    bool         hoverAndCaptureAllowed() const;
    QVariantList visualTransectPoints() const   { return _visualTransectPoints; }
    bool         followTerrain() const          { return _followTerrain; }
    void         setFollowTerrain(bool followTerrain);
    int          terrainPathDataRecievedCount() const;

    // The generated transects and the flight path built from them.
    const QList<QList<TransectPoint>>& transects() const { return _transects; }
    const QList<TransectPoint>&        flightPath() const { return _flightPath; }

    double triggerDistance() const;
    bool   triggerCamera() const { return triggerDistance() != 0; }
    bool   hoverAndCaptureEnabled() const;

    virtual double timeBetweenShots() { return 0; }

    // The "Survey Area" placemark of the plan's KML export.
    void addKMLVisualsTo(KMLExportDocument& document);
    void addKMLVisuals(KMLPlanExportDocument& document) override;

    // VisualMissionItem
    bool           dirty() const override { return _dirty; }
    bool           isSimpleItem() const override { return false; }
    bool           isStandaloneCoordinate() const override { return false; }
    bool           specifiesAltitudeOnly() const override { return false; }
    QString        commandDescription() const override { return tr("Transect"); }
    QString        commandName() const override { return tr("Transect"); }
    QString        abbreviation() const override { return tr("T"); }
    QGeoCoordinate coordinate() const override { return _coordinate; }
    QGeoCoordinate exitCoordinate() const override { return _exitCoordinate; }
    double         amslEntryAlt() const override;
    double         amslExitAlt() const override;
    int            sequenceNumber() const override { return _sequenceNumber; }
    double         specifiedFlightSpeed() override { return qQNaN(); }
    double         specifiedClimbSpeed() override { return qQNaN(); }
    double         specifiedDescentSpeed() override { return qQNaN(); }
    double         specified3DSpeed() override { return qQNaN(); }
    double         specifiedGimbalYaw() override { return qQNaN(); }
    double         specifiedGimbalPitch() override { return qQNaN(); }
    void           setMissionFlightStatus(MissionController::MissionFlightStatus_t& status) override;
    bool           exitCoordinateSameAsEntry() const override { return false; }
    void           setDirty(bool dirty) override;
    void           setCoordinate(const QGeoCoordinate&) override {}
    void           setSequenceNumber(int sequenceNumber) override;
    int            lastSequenceNumber() const override;
    ReadyForSaveState readyForSaveState() const override;
    void           appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) override;
    void           applyNewAltitude(double newAltitude) override;

    // ComplexMissionItem
    double minAMSLAltitude() const override;
    double maxAMSLAltitude() const override;
    double complexDistance() const override { return _complexDistance; }
    double greatestDistanceTo(const QGeoCoordinate& other) const override;

    static constexpr const char* turnAroundDistanceName           = "TurnAroundDistance";
    static constexpr const char* turnAroundDistanceMultiRotorName = "TurnAroundDistanceMultiRotor";
    static constexpr const char* cameraTriggerInTurnAroundName    = "CameraTriggerInTurnAround";
    static constexpr const char* hoverAndCaptureName              = "HoverAndCapture";
    static constexpr const char* refly90DegreesName               = "Refly90Degrees";
    static constexpr const char* terrainAdjustToleranceName       = "TerrainAdjustTolerance";
    static constexpr const char* terrainAdjustMaxClimbRateName    = "TerrainAdjustMaxClimbRate";
    static constexpr const char* terrainAdjustMaxDescentRateName  = "TerrainAdjustMaxDescentRate";
    static constexpr const char* jsonSectionKey                   = "TransectStyleComplexItem";

    // Seconds a hover-and-capture point holds for its picture.
    static constexpr double hoverAndCaptureHoldSecs = 4;

signals:
    void cameraShotsChanged();
    void timeBetweenShotsChanged();
    void visualTransectPointsChanged();
    void coveredAreaChanged();
    void followTerrainChanged(bool followTerrain);
    void _updateFlightPathSegmentsSignal();
    void terrainPathDataRecievedCountChanged();

protected slots:
    void _setDirty();
    void _setIfDirty(bool dirty);
    void _updateCoordinateAltitudes();
    void _rebuildTransects();
    void _followTerrainChanged(bool followTerrain);
    void _handleHoverAndCaptureEnabled(const QVariant& enabled);
    void _updateFlightPathSegmentsDontCallDirectly();
    void _segmentTerrainCollisionChanged(bool terrainCollision) override;
    // Terrain following: the delayed query, its progress and its answer.
    void _reallyQueryTransectsPathHeightInfo();
    void _terrainPathDataUpdate(int count);
    void _polyPathTerrainData(bool success, const QList<TransectTerrainQuery::PathHeightInfo_t>& answer);

protected:
    // Appends the subclass's transects to the (already empty) transect list.
    virtual void _rebuildTransectsPhase1() = 0;
    // Sets _cameraShots and emits cameraShotsChanged.
    virtual void _recalcCameraShots() = 0;

    // The "TransectStyleComplexItem" section of the subclass's plan-file object.
    void _save(QJsonObject& itemObject);
    // Reads it back. For presets the visual points and the mission items are
    // neither needed nor touched. The subclass sets _ignoreRecalc around its
    // load and sets the sequence number itself.
    bool _load(const QJsonObject& itemObject, bool forPresets, QString& errorString);
    void _recalcComplexDistance();
    double _turnAroundDistance() const;
    // Builds the flight path from the transects: every point at the distance to
    // the surface.
    bool _buildRawFlightPath();
    // Lays the flight path over the terrain answer: heights plus the distance
    // to the surface, rate limits, tolerance; then the altitude bounds.
    void _adjustTransectsForTerrain();
    // Stops and forgets a pending terrain query; it answers no more.
    void _stopTerrainQuery();
    // Drops the mission items loaded from a plan file: from now on the
    // transects stand for the pattern.
    void _clearLoadedMissionItems();
    bool _hasLoadedMissionItems() const { return _loadedMissionItemsParent != nullptr; }

    int                          _sequenceNumber = 0;
    QGeoCoordinate               _coordinate;
    QGeoCoordinate               _exitCoordinate;
    VntMapPolygon                _surveyAreaPolygon;
    QVariantList                 _visualTransectPoints;
    QList<QList<TransectPoint>>  _transects;
    QList<TransectPoint>         _flightPath;
    bool                         _ignoreRecalc    = false;
    double                       _complexDistance;
    int                          _cameraShots     = 0;
    double                       _vehicleSpeed    = 5;
    CameraCalc                   _cameraCalc;
    bool                         _followTerrain   = false;
    double                       _minAMSLAltitude;
    double                       _maxAMSLAltitude;
    QList<MissionItem*>          _loadedMissionItems;
    QObject*                     _loadedMissionItemsParent = nullptr;
    QTimer                       _terrainQueryTimer;
    int                          _terrainDataReceivedCount = 0;
    // Terrain heights along the flight path have arrived for the current transects.
    bool                         _terrainDataReady = false;
    // The pending terrain query, the answer in use (one entry per leg of the
    // current transects), and the generation of the transects: every rebuild
    // counts up, and an answer asked for older transects is dropped.
    QPointer<TransectTerrainQuery>                 _currentTerrainQuery;
    QList<TransectTerrainQuery::PathHeightInfo_t>  _rgPathHeightInfo;
    quint64                                        _transectsGeneration    = 0;
    quint64                                        _terrainQueryGeneration = 0;

    FactMetaData::NameToMetaDataMap_t _metaDataMap;
    SettingsFact* _turnAroundDistanceFact          = nullptr;
    SettingsFact* _cameraTriggerInTurnAroundFact   = nullptr;
    SettingsFact* _hoverAndCaptureFact             = nullptr;
    SettingsFact* _refly90DegreesFact              = nullptr;
    SettingsFact* _terrainAdjustToleranceFact      = nullptr;
    SettingsFact* _terrainAdjustMaxClimbRateFact   = nullptr;
    SettingsFact* _terrainAdjustMaxDescentRateFact = nullptr;

private:
    struct BuildFlags {
        bool triggerInTurnaround  = false;
        bool hasTurnaround        = false;
        bool continuousTriggering = false;
        bool useConditionGate     = false;
    };

    BuildFlags _missionItemFlags() const;
    int        _missionItemFrame() const;
    // The items one flight-path point becomes; count only when items is null.
    int        _appendPointItems(const BuildFlags& flags, int frame, int index, int& seqNum,
                                 QList<MissionItem*>* items, QObject* parent) const;
    void       _appendLoadedMissionItems(QList<MissionItem*>& items, QObject* missionItemParent);
    void       _buildAndAppendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent);
    // The number of mission items appendMissionItems() gives now.
    int        _missionItemCount() const;
    double     _homeAltitude() const;
    // Altitude of the first or last loaded item that carries a flight-path coordinate.
    double     _loadedItemAltitude(bool first) const;
    bool       _commandSpecifiesFlightCoordinate(int command) const;

    bool _dirty = false;
};
