#pragma once

#include "MorvikMission.h"
#include "TerrainQuery.h"
#include "VntVertexPath.h"

#include <QGeoCoordinate>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QTimer>
#include <QVariantList>

class CameraMetaData;
class MissionItem;
class MorvikMissionController;
class QmlObjectListModel;
class QSettings;
class RadarCalibrationMission;

// One typed point of a mapping-area mission's transects and flight path.
struct PathPoint
{
    enum Kind {
        PointPlain         = 0,   // climb, clearance, terrain-following or approach point
        PointTakeoff       = 1,
        PointReturn        = 2,   // above the take-off point at the end of the return flight
        PointLand          = 4,
        PointRadarBefore   = 5,   // centre of the radar calibration before the survey
        PointRadarAfter    = 6,   // centre of the radar calibration after it
        PointTransectEntry = 7,   // camera triggering starts
        PointTransectExit  = 8,   // camera triggering stops
        PointShot          = 9,   // hover-and-photograph point
        PointExitStart     = 10,  // the last transect exit repeated as the start of the flight home
    };
    // MAVLink frames of the vehicle items: above sea level, relative to the
    // take-off point, above terrain.
    static constexpr int AmslFrame     = 0;
    static constexpr int RelativeFrame = 3;
    static constexpr int TerrainFrame  = 10;

    QGeoCoordinate coordinate;   // with its altitude, metres
    int            kind  = PointPlain;
    int            frame = RelativeFrame;
};

// A mapping-area (survey) mission: an area polygon flown in a lawn-mower
// pattern with a mapping camera. The camera is a row of the controller's
// mapping-camera table (currentCameraIndex); the camera, altitude and overlaps
// give the footprint, the shot spacing and the transect spacing; the last
// settings the user saved become the defaults of the next new mission
// (settings group "MorvikMappingAreaMissionConfiguration").
//
// Writes that change what would be saved mark the mission not saved. Edits
// of the polygon, take-off point, altitudes and follow modes rebuild the path
// 200 ms after the last one (rebuildTimer); every geometry or altitude edit
// restarts the 1000 ms terrain-query timer. The camera geometry, route angle,
// margin, spacing, trigger distance and finish action rebuild at once.
//
// GUI thread only.
class MorvikMappingAreaMission : public MorvikMission
{
    Q_OBJECT
    Q_PROPERTY(bool                radarCaliEnable        READ radarCaliEnable        WRITE setRadarCaliEnable        NOTIFY radarCaliEnableChanged)
    Q_PROPERTY(int                 radarIndex             READ radarIndex             WRITE setRadarIndex             NOTIFY radarIndexChanged)
    Q_PROPERTY(QmlObjectListModel* radarModel             READ radarModel             CONSTANT)
    Q_PROPERTY(QmlObjectListModel* pathModel              READ pathModel              CONSTANT)
    Q_PROPERTY(QVariantList        polygonPath            READ polygonPath            NOTIFY polygonPathChanged)
    Q_PROPERTY(QVariantList        polygonPathEdit        READ polygonPathEdit        NOTIFY polygonPathEditChanged)
    Q_PROPERTY(QVariantList        visualTransects        READ visualTransects        NOTIFY visualTransectsChanged)
    Q_PROPERTY(QmlObjectListModel* terrainCollisionLines  READ terrainCollisionLines  CONSTANT)
    Q_PROPERTY(QGeoCoordinate      center                 READ center                 WRITE setCenter                 NOTIFY centerChanged)
    Q_PROPERTY(QGeoCoordinate      takeoffCoordinate      READ takeoffCoordinate      WRITE setTakeoffCoordinate      NOTIFY takeoffCoordinateChanged)
    Q_PROPERTY(int                 cameraOrientation      READ cameraOrientation      WRITE setCameraOrientation      NOTIFY cameraOrientationChanged)
    Q_PROPERTY(int                 cameraTriggerMode      READ cameraTriggerMode      WRITE setCameraTriggerMode      NOTIFY cameraTriggerModeChanged)
    Q_PROPERTY(int                 missionFinishAcion     READ missionFinishAcion     WRITE setMissionFinishAcion     NOTIFY missionFinishAcionChanged)
    Q_PROPERTY(int                 missionEntryMode       READ missionEntryMode       WRITE setMissionEntryMode       NOTIFY missionEntryModeChanged)
    Q_PROPERTY(int                 missionExitMode        READ missionExitMode        WRITE setMissionExitMode        NOTIFY missionExitModeChanged)
    Q_PROPERTY(double              vehicleYaw             READ vehicleYaw             WRITE setVehicleYaw             NOTIFY vehicleYawChanged)
    Q_PROPERTY(double              flightSpeed            READ flightSpeed            WRITE setFlightSpeed            NOTIFY flightSpeedChanged)
    Q_PROPERTY(double              flightAlt              READ flightAlt              WRITE setFlightAlt              NOTIFY flightAltChanged)
    Q_PROPERTY(double              returnAlt              READ returnAlt              WRITE setReturnAlt              NOTIFY returnAltChanged)
    Q_PROPERTY(double              triggerIterval         READ triggerIterval         WRITE setTriggerIterval         NOTIFY triggerItervalChanged)
    Q_PROPERTY(double              pixelRes               READ pixelRes               WRITE setPixelRes               NOTIFY pixelResChanged)
    Q_PROPERTY(double              frontOverlap           READ frontOverlap           WRITE setFrontOverlap           NOTIFY frontOverlapChanged)
    Q_PROPERTY(double              sideOverlap            READ sideOverlap            WRITE setSideOverlap            NOTIFY sideOverlapChanged)
    Q_PROPERTY(double              routeAngle             READ routeAngle             WRITE setRouteAngle             NOTIFY routeAngleChanged)
    Q_PROPERTY(double              polygonMargin          READ polygonMargin          WRITE setPolygonMargin          NOTIFY polygonMarginChanged)
    Q_PROPERTY(double              missionEntryTakeoffAlt READ missionEntryTakeoffAlt WRITE setMissionEntryTakeoffAlt NOTIFY missionEntryTakeoffAltChanged)
    Q_PROPERTY(double              altTolerance           READ altTolerance           WRITE setAltTolerance           NOTIFY altToleranceChanged)
    Q_PROPERTY(double              hoverDelayTime         READ hoverDelayTime         WRITE setHoverDelayTime         NOTIFY hoverDelayTimeChanged)
    Q_PROPERTY(double              landAlt                READ landAlt                WRITE setLandAlt                NOTIFY landAltChanged)
    Q_PROPERTY(double              triggerDistance        READ triggerDistance        WRITE setTriggerDistance        NOTIFY triggerDistanceChanged)
    Q_PROPERTY(double              pathDistance           READ pathDistance           WRITE setPathDistance           NOTIFY pathDistanceChanged)
    Q_PROPERTY(double              flightArea             READ flightArea             WRITE setFlightArea             NOTIFY flightAreaChanged)
    Q_PROPERTY(double              turnAroundDistance     READ turnAroundDistance     WRITE setTurnAroundDistance     NOTIFY turnAroundDistanceChanged)
    Q_PROPERTY(double              flightDistanceSum      READ flightDistanceSum      WRITE setFlightDistanceSum      NOTIFY flightDistanceSumChanged)
    Q_PROPERTY(bool                followTerrain          READ followTerrain          WRITE setFollowTerrain          NOTIFY followTerrainChanged)
    Q_PROPERTY(bool                followRadar            READ followRadar            WRITE setFollowRadar            NOTIFY followRadarChanged)
    Q_PROPERTY(bool                takeoffUpdateAuto      READ takeoffUpdateAuto      WRITE setTakeoffUpdateAuto      NOTIFY takeoffUpdateAutoChanged)
    Q_PROPERTY(bool                isTerrainPathDataReady READ isTerrainPathDataReady WRITE setIsTerrainPathDataReady NOTIFY isTerrainPathDataReadyChanged)
    // The last terrain query failed: no heights for the flight (no elevation
    // service and no local elevation file covering it). Cleared by the next query.
    Q_PROPERTY(bool                terrainQueryFailed     READ terrainQueryFailed NOTIFY terrainQueryFailedChanged)
    Q_PROPERTY(int                 photoCountEstimate     READ photoCountEstimate     WRITE setPhotoCountEstimate     NOTIFY photoCountEstimateChanged)
    Q_PROPERTY(int                 wayPointCount          READ wayPointCount          WRITE setWayPointCount          NOTIFY wayPointCountChanged)
    Q_PROPERTY(int                 terrainDataQueryCount  READ terrainDataQueryCount  WRITE setTerrainDataQueryCount  NOTIFY terrainPathDataQueryCountChanged)
    Q_PROPERTY(int                 terrainDataRecieveCount READ terrainDataRecieveCount WRITE setTerrainDataRecieveCount NOTIFY terrainPathDataRecieveCountChanged)
    Q_PROPERTY(int                 selectedVertex         READ selectedVertex         WRITE setSelectedVertex         NOTIFY selectedVertexChanged)
    Q_PROPERTY(int                 currentCameraIndex     READ currentCameraIndex     WRITE setCurrentCameraIndex     NOTIFY currentCameraIndexChanged)
    Q_PROPERTY(QString             flightTime             READ flightTime             WRITE setFlightTime             NOTIFY flightTimeChanged)

public:
    static constexpr int    kRebuildDelayMsecs      = 200;
    static constexpr int    kTerrainQueryDelayMsecs = 1000;
    // The speed search of fixed-distance triggering: from the top speed down
    // in steps, never below the lowest speed.
    static constexpr double kTopSearchSpeed         = 12.0;
    static constexpr double kSearchSpeedStep        = 0.5;
    static constexpr double kLowestSearchSpeed      = 0.5;
    // Overlaps of 100 % or more are flown at this overlap.
    static constexpr double kHighestOverlap         = 99.9;
    // Added to the camera's shortest interval when a typed speed is too fast.
    static constexpr double kIntervalMargin         = 0.01;
    // The survey lines overhang the area by this much (m); a vertex the
    // margin would move farther than |margin| + kOffsetSlack stops the rebuild.
    static constexpr double kLineOverhang           = 2000;
    static constexpr double kOffsetSlack            = 100;
    static constexpr double kMinPathDistance        = 1;
    static constexpr int    kCollisionMessageMsecs  = 5000;

    MorvikMappingAreaMission(const QString& name, QObject* parent);
    // Keeps the shell's default constructor for the terrain profile's tests.
    explicit MorvikMappingAreaMission(QObject* parent = nullptr) : MorvikMappingAreaMission(QString(), parent) {}
    // The snapshot of an edit: other's saved contents, with deep copies of
    // its vertex objects and radar items; no timers, no connections.
    explicit MorvikMappingAreaMission(const MorvikMappingAreaMission* other);
    ~MorvikMappingAreaMission() override;

    bool                radarCaliEnable() const        { return _radarCaliEnable; }
    int                 radarIndex() const             { return _radarIndex; }
    QmlObjectListModel* radarModel() const             { return _radarModel; }
    QmlObjectListModel* pathModel() const              { return _vertices.model(); }
    QVariantList        polygonPath() const            { return _polygonPath; }
    QVariantList        polygonPathEdit() const        { return _vertices.path(); }
    QVariantList        visualTransects() const        { return _visualTransects; }
    QmlObjectListModel* terrainCollisionLines() const  { return _terrainCollisionLines; }
    QGeoCoordinate      center() const                 { return _center; }
    QGeoCoordinate      takeoffCoordinate() const      { return _takeoffCoordinate; }
    int                 cameraOrientation() const      { return _cameraOrientation; }
    int                 cameraTriggerMode() const      { return _cameraTriggerMode; }
    int                 missionFinishAcion() const     { return _missionFinishAcion; }
    int                 missionEntryMode() const       { return _missionEntryMode; }
    int                 missionExitMode() const        { return _missionExitMode; }
    double              vehicleYaw() const             { return _vehicleYaw; }
    double              flightSpeed() const            { return _flightSpeed; }
    double              flightAlt() const              { return _flightAlt; }
    double              returnAlt() const              { return _returnAlt; }
    double              triggerIterval() const         { return _triggerIterval; }
    double              pixelRes() const               { return _pixelRes; }
    double              frontOverlap() const           { return _frontOverlap; }
    double              sideOverlap() const            { return _sideOverlap; }
    double              routeAngle() const             { return _routeAngle; }
    double              polygonMargin() const          { return _polygonMargin; }
    double              missionEntryTakeoffAlt() const { return _missionEntryTakeoffAlt; }
    double              altTolerance() const           { return _altTolerance; }
    double              hoverDelayTime() const         { return _hoverDelayTime; }
    double              landAlt() const                { return _landAlt; }
    double              triggerDistance() const        { return _triggerDistance; }
    double              pathDistance() const           { return _pathDistance; }
    double              flightArea() const             { return _flightArea; }
    double              turnAroundDistance() const     { return _turnAroundDistance; }
    double              flightDistanceSum() const      { return _flightDistanceSum; }
    bool                followTerrain() const          { return _followTerrain; }
    bool                followRadar() const            { return _followRadar; }
    bool                takeoffUpdateAuto() const      { return _takeoffUpdateAuto; }
    bool                isTerrainPathDataReady() const { return _isTerrainPathDataReady; }
    bool                terrainQueryFailed() const     { return _terrainQueryFailed; }
    int                 photoCountEstimate() const     { return _photoCountEstimate; }
    int                 wayPointCount() const          { return _wayPointCount; }
    int                 terrainDataQueryCount() const  { return _terrainDataQueryCount; }
    int                 terrainDataRecieveCount() const { return _terrainDataRecieveCount; }
    int                 selectedVertex() const         { return _vertices.selected(); }
    int                 currentCameraIndex() const     { return _currentCameraIndex; }
    QString             flightTime() const             { return _flightTime; }
    int                 entryPoint() const             { return _entryPoint; }
    bool                vehicleYawEnable() const       { return _vehicleYawEnable; }

    void setRadarCaliEnable(bool enable);
    void setRadarIndex(int index);
    void setCenter(const QGeoCoordinate& center);
    void setTakeoffCoordinate(const QGeoCoordinate& coordinate);
    void setCameraOrientation(int orientation);
    void setCameraTriggerMode(int mode);
    void setMissionFinishAcion(int action);
    void setMissionEntryMode(int mode);
    void setMissionExitMode(int mode);
    void setVehicleYaw(double yaw);
    void setFlightSpeed(double speed);
    void setFlightAlt(double alt);
    void setReturnAlt(double alt);
    void setTriggerIterval(double interval);
    void setPixelRes(double pixelRes);
    void setFrontOverlap(double overlap);
    void setSideOverlap(double overlap);
    void setRouteAngle(double angle);
    void setPolygonMargin(double margin);
    void setMissionEntryTakeoffAlt(double alt);
    void setAltTolerance(double tolerance);
    void setHoverDelayTime(double time);
    void setLandAlt(double alt);
    // A distance of 0 or less (or not a number) is refused: hover-and-trigger
    // would place shot points forever.
    void setTriggerDistance(double distance);
    void setPathDistance(double distance);
    void setFlightArea(double area);
    void setTurnAroundDistance(double distance);
    void setFlightDistanceSum(double distance);
    void setFollowTerrain(bool follow);
    void setFollowRadar(bool follow);
    void setTakeoffUpdateAuto(bool automatic);
    void setIsTerrainPathDataReady(bool ready);
    void setPhotoCountEstimate(int count);
    void setWayPointCount(int count);
    void setTerrainDataQueryCount(int count);
    void setTerrainDataRecieveCount(int count);
    void setSelectedVertex(int index);
    void setCurrentCameraIndex(int index);
    void setFlightTime(const QString& time);

    // Direct writes of the mission-file reader: fuzzy check, store, notify,
    // not saved; none of the ordinary setters' other effects.
    void setFlightSpeedDirect(double speed);
    void setPixelResDirect(double pixelRes);
    void setTriggerItervalDirect(double interval);
    void setFlightAltDirect(double alt);

    Q_INVOKABLE void appendVertex(QGeoCoordinate coordinate);
    Q_INVOKABLE void removeVertex(int vertexIndex);
    Q_INVOKABLE void adjustVertex(int vertexIndex, QGeoCoordinate coordinate);
    Q_INVOKABLE void splitPolygonSegment(int vertexIndex);
    Q_INVOKABLE void saveConfiguration() override;
    Q_INVOKABLE void rebuildSinglePolygon();
    Q_INVOKABLE void rotateEntryPoint();
    Q_INVOKABLE void setVehicleYawNaN();
    Q_INVOKABLE bool addNewCamera(QString name, double sensorWidth, double sensorHeight, double imageWidth,
                                  double imageHeight, double focalLength, double minTriggerInterval);
    Q_INVOKABLE bool deleteCamera();

    // A mission made from a drawn or imported polygon: vertices appended in
    // one insert; the centre is not recomputed here.
    void appendVertices(const QList<QGeoCoordinate>& coordinates);
    // The mission-file reader's radar items (switches radar calibration on).
    void createRadarCalibrations(const QGeoCoordinate& first, const QGeoCoordinate& second);
    // The footprint from the camera values the file reader has set, without
    // the speed search.
    void updateCameraFootprint();
    // Seven-point least-squares smoothing of a height profile.
    static void smoothHeights(const QList<double>& heights, QList<double>& out);

    // The controller deleted camera row `row`: a later row moves up with the
    // table, the deleted row falls back to row 0.
    void cameraRowRemoved(int row);
    // The controller's cancel restarts the path rebuild after the restore.
    void startRebuildTimer();

    // The camera row currentCameraIndex names, or null.
    CameraMetaData* camera() const;

    // The last terrain answer, one entry per leg of the queried path.
    QList<TerrainPathQuery::PathHeightInfo_t> terrainHeights() const { return _terrainHeights; }
    void setTerrainHeights(const QList<TerrainPathQuery::PathHeightInfo_t>& heights)
    {
        _terrainHeights = heights;
        emit updateTerrainProfile();
    }
    // The raw flight path, take-off to the end.
    QList<PathPoint> flightPathPoints() const { return _flightPathPoints; }
    void setFlightPathPoints(const QList<PathPoint>& points)
    {
        _flightPathPoints = points;
        emit updateTerrainProfile();
    }
    // The transects in flight order, and those of the running or last query.
    QList<QList<PathPoint>> transectPoints() const   { return _transectPoints; }
    QList<QList<PathPoint>> queriedTransects() const { return _queriedTransects; }
    // The running terrain query, or null.
    TerrainPolyPathQuery* terrainQuery() const { return _terrainQuery; }

    // Plane geometry of the survey pattern (x east, y north, metres).
    static QPointF   rotatePoint(const QPointF& point, const QPointF& origin, double angle);
    // Every vertex moved along its bisector; empty when the offset degenerates.
    static QPolygonF offsetPolygon(const QPolygonF& polygon, double margin);
    // "hh:mm:ss" of distance / speed; empty for a day or more or no speed.
    static QString   flightTimeText(double distance, double speed);

    // The raw flight path from the terrain answer (run by pathTerrainData).
    void buildRawFlightPath();
    // The raw flight path without terrain data; false (with a dialog where
    // terrain is needed) when none can be made.
    bool buildFlatFlightPath();
    void appendRadarCalibrationItems(int index, QList<MissionItem*>& items, int& sequence, bool& speedPending);
    // The point of sample index of leg (start -> end), at its terrain height.
    static bool getCoordFromHeightIndex(int index, const QGeoCoordinate& start, const QGeoCoordinate& end,
                                        const TerrainPathQuery::PathHeightInfo_t& leg, QGeoCoordinate& out);
    // The last sample at or before index whose terrain plus altTolerance
    // rises above the line start -> end, or -1.
    int findObstacleBefore(int index, const QGeoCoordinate& start, const QGeoCoordinate& end,
                           const TerrainPathQuery::PathHeightInfo_t& leg) const;
    // The leg collision test is MorvikTerrainLeg::segmentCollides, shared with the waypoint mission.

    // The six operations of every mission type.
    void copyFrom(MorvikMission* other) override;
    void buildMissionItems(QList<MissionItem*>& items) override;
    void toJson(QJsonObject& mission) override;
    // Reads the mission's file record into this freshly constructed mission;
    // false when the vertex list cannot be read (the mission is then to be
    // discarded: the load ends without a message).
    bool readRecord(const QJsonObject& record);
    void createMissionFile() override;

    // The settings group of the user's last mapping settings.
    static const char* const kConfigurationGroup;

signals:
    void polygonPathChanged();
    void polygonPathEditChanged();
    void centerChanged(QGeoCoordinate center);
    void selectedVertexChanged(int index);
    void cameraOrientationChanged();
    void cameraTriggerModeChanged();
    void missionFinishAcionChanged();
    void flightSpeedChanged();
    void flightAltChanged();
    void landAltChanged();
    void triggerItervalChanged();
    void pixelResChanged();
    void frontOverlapChanged();
    void sideOverlapChanged();
    void routeAngleChanged();
    void triggerDistanceChanged();
    void pathDistanceChanged();
    void turnAroundDistanceChanged();
    void polygonMarginChanged();
    void visualTransectsChanged();
    void flightDistanceSumChanged();
    void flightTimeChanged();
    void photoCountEstimateChanged();
    void flightAreaChanged();
    void currentCameraIndexChanged();
    void terrainPathDataCountChanged();
    void followTerrainChanged();
    void followRadarChanged();
    void wayPointCountChanged();
    void radarIndexChanged();
    void radarCaliEnableChanged();
    void terrainCollisionChanged();
    void takeoffCoordinateChanged();
    void takeoffUpdateAutoChanged();
    void isTerrainPathDataReadyChanged();
    void terrainQueryFailedChanged();
    void vehicleYawChanged();
    void returnAltChanged();
    void missionEntryModeChanged();
    void missionExitModeChanged();
    void missionEntryTakeoffAltChanged();
    void altToleranceChanged();
    void hoverDelayTimeChanged();
    void terrainPathDataRecieveCountChanged();
    void terrainPathDataQueryCountChanged();
    void turnRadiusChanged();

public slots:
    void updateCenter();
    void mappingSettingChangedSlot();
    void terrainPathCountUpdate(int count);
    void pathTerrainData(bool success, QList<TerrainPathQuery::PathHeightInfo_t> rgPathHeightInfo);

    // Starts the terrain query of the whole flight (the terrain-query timer's slot).
    void elevationQuery();

private:
    // The table the camera rows come from: the parent controller, else the toolbox's.
    MorvikMissionController* _cameraTable() const;
    void _restartRebuild();
    void _restartTerrainQuery();
    // Applies the footprint of the current orientation; false for another orientation value.
    void _applyFootprint(double width, double height);
    // Values an edit snapshot keeps (no signals, no objects).
    void _copyValues(const MorvikMappingAreaMission& other);
    void _copyVertices(const MorvikMappingAreaMission& other);
    void _copyRadarItems(const MorvikMappingAreaMission& other, bool connectItems);
    void _appendRadarItem(RadarCalibrationMission* item, bool connectItem);
    void _clearRadarItems();
    void _readConfiguration();
    void _readRadarConfiguration();
    void _abandonTerrainQuery();
    void _showCollision(const QString& text);
    void _addCollisionLeg(const QGeoCoordinate& from, const QGeoCoordinate& to);
    void _thin(QList<PathPoint>& points) const;
    bool _clearanceSearch(int highest, QGeoCoordinate summit, const QGeoCoordinate& from,
                          const TerrainPathQuery::PathHeightInfo_t& leg, double groundZero, QList<PathPoint>& out) const;
    static void _writeRadarConfiguration(QSettings& settings, const RadarCalibrationMission* item, const char* suffix);
    static void _readRadarItemConfiguration(QSettings& settings, RadarCalibrationMission* item, const char* suffix);

    VntVertexPath       _vertices;
    QmlObjectListModel* _radarModel            = nullptr;
    QmlObjectListModel* _terrainCollisionLines = nullptr;
    QTimer*             _rebuildTimer          = nullptr;
    QTimer*             _terrainQueryTimer     = nullptr;

    bool           _radarCaliEnable        = false;
    int            _radarIndex             = 0;
    QVariantList   _polygonPath;
    QVariantList   _visualTransects;
    QGeoCoordinate _center;
    QGeoCoordinate _takeoffCoordinate;
    int            _cameraOrientation      = LandscapeOrientation;
    int            _cameraTriggerMode      = FixedDistanceTrig;
    int            _missionFinishAcion     = ReturnToHome;
    int            _missionEntryMode       = MissionEntryExitModeSimple;
    int            _missionExitMode        = MissionEntryExitModeSimple;
    double         _vehicleYaw;
    double         _flightSpeed            = 10.0;
    double         _flightAlt              = 100.0;
    double         _returnAlt              = 100.0;
    double         _triggerIterval         = 1.0;
    double         _pixelRes               = 4.0;
    double         _frontOverlap           = 80.0;
    double         _sideOverlap            = 80.0;
    double         _routeAngle             = 0.0;
    double         _polygonMargin          = -30.0;
    double         _missionEntryTakeoffAlt = 100.0;
    double         _altTolerance           = 100.0;
    double         _hoverDelayTime         = 1.0;
    double         _landAlt                = 100.0;
    double         _triggerDistance        = 10.0;
    double         _pathDistance           = 10.0;
    double         _flightArea             = 0;
    double         _turnAroundDistance     = 10.0;
    double         _flightDistanceSum      = 0;
    bool           _followTerrain          = false;
    bool           _followRadar            = false;
    bool           _takeoffUpdateAuto      = false;
    bool           _isTerrainPathDataReady = false;
    bool           _terrainQueryFailed     = false;
    void           _setTerrainQueryFailed(bool failed);
    int            _photoCountEstimate     = 0;
    int            _wayPointCount          = 0;
    int            _terrainDataQueryCount  = 0;
    int            _terrainDataRecieveCount = 0;
    int            _currentCameraIndex     = 0;
    QString        _flightTime             = QStringLiteral("00:00:00");
    int            _entryPoint             = 0;
    bool           _vehicleYawEnable       = false;

    QList<QList<PathPoint>>                   _transectPoints;
    QList<QList<PathPoint>>                   _queriedTransects;
    bool                                      _queryIncludesRadar  = false;
    bool                                      _queryIncludesReturn = false;
    bool                                      _transectsNewerThanQuery = false;
    QPointer<TerrainPolyPathQuery>            _terrainQuery;
    QList<TerrainPathQuery::PathHeightInfo_t> _terrainHeights;
    QList<PathPoint>                          _flightPathPoints;
};
