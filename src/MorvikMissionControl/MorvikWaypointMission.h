#pragma once

#include "MorvikMission.h"
#include "TerrainQuery.h"

#include <QGeoCoordinate>
#include <QGeoRectangle>
#include <QJsonArray>
#include <QList>
#include <QPointF>
#include <QRecursiveMutex>
#include <QVariantList>

class MissionItem;
class QmlObjectListModel;
class QTimer;
class WaypointItem;

// A waypoint route: a takeoff point, the waypoints in flight order (each with
// its speeds, turn settings, hold time, yaw and actions), mission-wide values
// copied into every waypoint when they change, the finish action with an
// optional custom return point, and the terrain state of the route.
//
// The mission mutex is recursive and taken with scoped lockers: it only ever
// runs on the GUI thread, and a QML handler of a signal emitted inside an edit
// may call back into the mission (an upload, an export) without deadlocking.
//
// GUI thread only.
class MorvikWaypointMission : public MorvikMission
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* terrainCollisionLines   READ terrainCollisionLines CONSTANT)
    Q_PROPERTY(QmlObjectListModel* wayPoints               READ wayPoints             CONSTANT)
    Q_PROPERTY(QVariantList        wayPointsModel          READ wayPointsModel        NOTIFY wayPointsModelChanged)
    Q_PROPERTY(int                 selectedWayPointIndex   READ selectedWayPointIndex WRITE setSelectedWayPointIndex NOTIFY selectedWayPointIndexChanged)
    Q_PROPERTY(int                 turnMode                READ turnMode              WRITE setTurnMode              NOTIFY turnModeChanged)
    Q_PROPERTY(int                 missionLoop             READ missionLoop           WRITE setMissionLoop           NOTIFY missionLoopChanged)
    Q_PROPERTY(QGeoCoordinate      takeoffCoordinate       READ takeoffCoordinate     WRITE setTakeoffCoordinate     NOTIFY takeoffCoordinateChanged)
    Q_PROPERTY(QGeoCoordinate      center                  READ center                WRITE setCenter                NOTIFY centerChanged)
    Q_PROPERTY(QGeoCoordinate      customReturnCoord       READ customReturnCoord     WRITE setCustomReturnCoord     NOTIFY customReturnCoordChanged)
    Q_PROPERTY(MissionFinishAcion  missionFinishAcion      READ missionFinishAcionEnum WRITE setMissionFinishAcionEnum NOTIFY missionFinishAcionChanged)
    Q_PROPERTY(double              takeoffAlt              READ takeoffAlt            WRITE setTakeoffAlt            NOTIFY takeoffCoordinateChanged)
    Q_PROPERTY(double              flightAlt               READ flightAlt             WRITE setFlightAlt             NOTIFY flightAltChanged)
    Q_PROPERTY(double              vehicleYaw              READ vehicleYaw            WRITE setVehicleYaw            NOTIFY vehicleYawChanged)
    Q_PROPERTY(double              turnRadius              READ turnRadius            WRITE setTurnRadius            NOTIFY turnRadiusChanged)
    Q_PROPERTY(double              flightSpeed             READ flightSpeed           WRITE setFlightSpeed           NOTIFY flightSpeedChanged)
    Q_PROPERTY(double              climbSpeed              READ climbSpeed            WRITE setClimbSpeed            NOTIFY climbSpeedChanged)
    Q_PROPERTY(double              descentSpeed            READ descentSpeed          WRITE setDescentSpeed          NOTIFY descentSpeedChanged)
    Q_PROPERTY(double              entrySpeed              READ entrySpeed            WRITE setEntrySpeed            NOTIFY entrySpeedChanged)
    Q_PROPERTY(double              flightDistanceSum       READ flightDistanceSum     WRITE setFlightDistanceSum     NOTIFY flightDistanceChanged)
    Q_PROPERTY(double              returnAlt               READ returnAlt             WRITE setReturnAlt             NOTIFY returnAltChanged)
    Q_PROPERTY(double              landAlt                 READ landAlt               WRITE setLandAlt               NOTIFY landAltChanged)
    Q_PROPERTY(double              delayTime               READ delayTime             WRITE setDelayTime             NOTIFY delayTimeChanged)
    Q_PROPERTY(int                 waypointCount           READ waypointCount         WRITE setWaypointCount         NOTIFY waypointCountChanged)
    Q_PROPERTY(int                 missionCount            READ missionCount          WRITE setMissionCount          NOTIFY missionCountChanged)
    Q_PROPERTY(int                 terrainDataQueryCount   READ terrainDataQueryCount WRITE setTerrainDataQueryCount NOTIFY terrainPathDataQueryCountChanged)
    Q_PROPERTY(int                 terrainDataRecieveCount READ terrainDataRecieveCount WRITE setTerrainDataRecieveCount NOTIFY terrainPathDataRecieveCountChanged)
    Q_PROPERTY(QString             flightTime              READ flightTime            WRITE setFlightTime            NOTIFY flightTimeChanged)
    Q_PROPERTY(bool                followTerrain           READ followTerrain         WRITE setFollowTerrain         NOTIFY followTerrainChanged)
    Q_PROPERTY(bool                followRadar             READ followRadar           WRITE setFollowRadar           NOTIFY followRadarChanged)
    Q_PROPERTY(bool                speedEnable             READ speedEnable           WRITE setSpeedEnable           NOTIFY speedEnableChanged)
    Q_PROPERTY(bool                yawEnable               READ yawEnable             WRITE setYawEnable             NOTIFY yawEnableChanged)
    Q_PROPERTY(bool                turnRadiusEnable        READ turnRadiusEnable      WRITE setTurnRadiusEnable      NOTIFY turnRadiusEnableChanged)
    Q_PROPERTY(bool                isTerrainPathDataReady  READ isTerrainPathDataReady WRITE setIsTerrainPathDataReady NOTIFY isTerrainPathDataReadyChanged)
    // The last terrain query failed: no heights for the route (no elevation
    // service and no local elevation file covering it). Cleared by the next query.
    Q_PROPERTY(bool                terrainQueryFailed      READ terrainQueryFailed NOTIFY terrainQueryFailedChanged)
    Q_PROPERTY(bool                useMouseAddWaypoint     READ useMouseAddWaypoint   WRITE setUseMouseAddWaypoint   NOTIFY useMouseAddWaypointChanged)
    Q_PROPERTY(bool                customReturnCoordEnable READ customReturnCoordEnable WRITE setCustomReturnCoordEnable NOTIFY customReturnCoordEnaableChanged)
    Q_PROPERTY(int                 loopWaypointIndex       READ loopWaypointIndex     WRITE setLoopWaypointIndex     NOTIFY loopWaypointIndexChanged)
    Q_PROPERTY(int                 jumpIndex               READ jumpIndex             WRITE setJumpIndex             NOTIFY jumpIndexChanged)
    // The route keeps the vehicle's frames: each waypoint is flown in its own.
    Q_PROPERTY(bool                useItemFrame            READ useItemFrame          NOTIFY useItemFrameChanged)
    // The MAVLink frame of returnAlt: the frame the vehicle held the route's
    // return in while the route keeps the vehicle's frames (useItemFrame),
    // else 3 (above home). "Return to home" chosen for such a route that had
    // none makes it the route's (see setMissionFinishAcion).
    Q_PROPERTY(int                 returnAltFrame          READ returnAltFrame        NOTIFY altitudeFramesChanged)
    // The reference flightAlt is shown and given in, as a MAVLink frame: a
    // route kept in the vehicle's frames, its first waypoint's (the read-back
    // takes its flight altitude from there); one that follows the terrain or
    // the radar, above terrain (10); else above home (3). New waypoints fly
    // in it too.
    Q_PROPERTY(int                 flightAltFrame          READ flightAltFrame        NOTIFY altitudeFramesChanged)
    // Every height of the route is above home, so the page names no
    // reference; otherwise it names every one, above home too.
    Q_PROPERTY(bool                heightsAboveHome        READ heightsAboveHome      NOTIFY altitudeFramesChanged)
    // What a route rebuilt from the vehicle's list could not keep as the
    // vehicle held it, in the operator's words; empty when it kept all.
    Q_PROPERTY(QString             readBackNote            READ readBackNote          NOTIFY readBackNoteChanged)

public:
    static constexpr const char* kConfigurationGroup = "MorvikWaypointMissionConfiguration";
    // The debounce of terrain queries after an edit, ms.
    static constexpr int kTerrainQueryDelayMsecs = 1000;
    // Legs from the takeoff point and back are timed at this speed, m/s.
    static constexpr double kTakeoffReturnSpeed = 10;
    // How long an upload refused for missing terrain data is announced, ms.
    static constexpr int kTerrainNotReadyMsecs = 4000;
    // What a route flies at once terrain following is switched off, m.
    static constexpr double kAltitudeWithoutTerrain = 100;

    explicit MorvikWaypointMission(const QString& name = QString(), QObject* parent = nullptr);
    ~MorvikWaypointMission() override;

    // Qt's fuzzy comparison of two doubles; a NaN on either side differs, 0 equals only 0.
    static bool fuzzyEqual(double a, double b);

    QmlObjectListModel* terrainCollisionLines() const { return _terrainCollisionLines; }
    QmlObjectListModel* wayPoints() const             { return _wayPoints; }
    QVariantList        wayPointsModel() const        { return _wayPointsModel; }
    QList<WaypointItem*> waypointItems() const;
    WaypointItem*       waypointAt(int index) const;

    int            selectedWayPointIndex() const   { return _selectedWayPointIndex; }
    int            turnMode() const                { return _turnMode; }
    int            missionLoop() const             { return _missionLoop; }
    QGeoCoordinate takeoffCoordinate() const       { return _takeoffCoordinate; }
    QGeoCoordinate center() const                  { return _center; }
    QGeoCoordinate customReturnCoord() const       { return _customReturnCoord; }
    int            missionFinishAcion() const      { return _missionFinishAcion; }
    MissionFinishAcion missionFinishAcionEnum() const { return MissionFinishAcion(_missionFinishAcion); }
    double         takeoffAlt() const              { return _takeoffCoordinate.altitude(); }
    double         flightAlt() const               { return _flightAlt; }
    double         vehicleYaw() const              { return _vehicleYaw; }
    double         turnRadius() const              { return _turnRadius; }
    double         flightSpeed() const             { return _flightSpeed; }
    double         climbSpeed() const              { return _climbSpeed; }
    double         descentSpeed() const            { return _descentSpeed; }
    double         entrySpeed() const              { return _entrySpeed; }
    double         flightDistanceSum() const       { return _flightDistanceSum; }
    double         returnAlt() const               { return _returnAlt; }
    double         landAlt() const                 { return _landAlt; }
    double         delayTime() const               { return _delayTime; }
    int            waypointCount() const           { return _waypointCount; }
    int            missionCount() const            { return _missionCount; }
    int            terrainDataQueryCount() const   { return _terrainDataQueryCount; }
    int            terrainDataRecieveCount() const { return _terrainDataRecieveCount; }
    QString        flightTime() const              { return _flightTime; }
    bool           followTerrain() const           { return _followTerrain; }
    bool           followRadar() const             { return _followRadar; }
    bool           speedEnable() const             { return _speedEnable; }
    bool           yawEnable() const               { return _yawEnable; }
    bool           turnRadiusEnable() const        { return _turnRadiusEnable; }
    bool           isTerrainPathDataReady() const  { return _isTerrainPathDataReady; }
    bool           terrainQueryFailed() const      { return _terrainQueryFailed; }
    bool           useMouseAddWaypoint() const     { return _useMouseAddWaypoint; }
    bool           useItemFrame() const            { return _useItemFrame; }
    bool           customReturnCoordEnable() const { return _customReturnCoordEnable; }
    int            loopWaypointIndex() const       { return _loopWaypointIndex; }
    int            jumpIndex() const               { return _jumpIndex; }
    int            returnAltFrame() const          { return _useItemFrame ? _returnFrame : 3; }
    int            flightAltFrame() const;
    bool           heightsAboveHome() const;
    // Home's altitude above sea level, NaN while not known: the read-back
    // gives the one it took the vehicle's heights above sea level from.
    // Heights the page shows in one reference and the upload sends in
    // another are converted through it (see MorvikAltitudeFrames).
    double         homeAltitude() const            { return _homeAltitude; }
    QString        readBackNote() const            { return _readBackNote; }

    void setSelectedWayPointIndex(int index);
    // Stores and signals any index (the controller's -1 when an edit ends).
    void forceSelectedWayPointIndex(int index);
    void setTurnMode(int mode);
    void setMissionLoop(int loop);
    void setTakeoffCoordinate(const QGeoCoordinate& coordinate);
    // Moves the whole route so that its centre lands on newCenter.
    Q_INVOKABLE void setCenter(QGeoCoordinate newCenter);
    void setCustomReturnCoord(const QGeoCoordinate& coordinate);
    void setMissionFinishAcion(int action);
    void setMissionFinishAcionEnum(MissionFinishAcion action) { setMissionFinishAcion(action); }
    void setTakeoffAlt(double altitude);
    void setFlightAlt(double altitude);
    // The flightAlt write without the takeoff altitude (the file reader).
    void setFlightAltKeepTakeoff(double altitude);
    void setVehicleYaw(double yaw);
    void setTurnRadius(double radius);
    void setFlightSpeed(double speed);
    void setClimbSpeed(double speed);
    void setDescentSpeed(double speed);
    void setEntrySpeed(double speed);
    void setFlightDistanceSum(double distance);
    void setReturnAlt(double altitude);
    void setLandAlt(double altitude);
    // Stores the landing altitude without a signal (a mission rebuilt from the vehicle).
    void setLandAltQuietly(double altitude) { _landAlt = altitude; }
    void setDelayTime(double time);
    void setWaypointCount(int count);
    void setMissionCount(int count);
    void setTerrainDataQueryCount(int count);
    void setTerrainDataRecieveCount(int count);
    void setFlightTime(const QString& time);
    void setFollowTerrain(bool follow);
    void setFollowRadar(bool follow);
    void setSpeedEnable(bool enable);
    void setYawEnable(bool enable);
    void setTurnRadiusEnable(bool enable);
    void setIsTerrainPathDataReady(bool ready);
    void setUseMouseAddWaypoint(bool use);
    void setUseItemFrame(bool use);
    // The frame the vehicle held the return leg in (see returnAltFrame).
    void setReturnFrame(int frame);
    void setHomeAltitude(double altitude);
    void setReadBackNote(const QString& note);
    void setCustomReturnCoordEnable(bool enable);
    void setLoopWaypointIndex(int index);
    void setJumpIndex(int index);

    // Sets the mission EdittingNotSaved and signals it, always.
    void setNotSaved();
    // Restarts the terrain-query timer, clears the readiness and the
    // collision legs. Waypoints call it when their geometry changes.
    void invalidateTerrainData();
    // Waypoint count, distance (also the base's missionDistance) and flight time.
    void updateFlightSummary();
    // Re-announces every waypoint's values, in order, so views read them again.
    void refreshWaypointItems();
    // The mean of the takeoff point and the waypoints, in degrees.
    Q_INVOKABLE void updateCenter();

    // The map's window onto a long route (PlanItemWindow): the waypoints
    // inside area, at most one per cell of a columns x rows grid over it
    // (the first in route order), and those whose indexes keepIndexes lists
    // whenever they lie inside. Each entry holds "item" (the WaypointItem),
    // "index" (its place in the route) and "key" (a text naming that item
    // while it lives).
    Q_INVOKABLE QVariantList mapWindowItems(const QGeoRectangle& area, int columns, int rows, const QVariantList& keepIndexes) const;
    // The route as the map draws it (the takeoff point, then the waypoints)
    // without the vertices the map cannot tell apart at toleranceDegrees
    // (about a pixel): its drawing costs follow the screen, not the route.
    Q_INVOKABLE QVariantList mapWindowPath(double toleranceDegrees) const;

    // Appends one default waypoint per coordinate in one model insertion.
    void appendWaypoints(const QList<QGeoCoordinate>& coordinates);

    // Editing. Waypoint indices count the waypoints from 0; "point" indices
    // count from the takeoff point (point 0 = takeoff, point k = waypoint k - 1).
    // Operations that need a takeoff point show "Please add takeoff point
    // first!" without one; out-of-range indices change nothing.

    // The first coordinate of a mission without a takeoff point becomes it.
    Q_INVOKABLE void appendWaypoint(QGeoCoordinate coordinate);
    // Inserts the midpoint of the leg from waypoint index to index + 1.
    Q_INVOKABLE void addWaypoint(int index);
    // Inserts waypoint index at distance and azimuth angle from the point before it.
    Q_INVOKABLE void addWaypoint(int index, double angle, double distance);
    // As above; isIntersectionAngle measures angle from the previous leg
    // (180 continues it straight on).
    Q_INVOKABLE void addWaypoint(int index, double angle, double distance, bool isIntersectionAngle);
    Q_INVOKABLE void removeWaypoint(int index);
    // Empties the route; the takeoff point stays.
    Q_INVOKABLE void removeAllWaypoint();
    // The two waypoints change places with all their values and actions.
    Q_INVOKABLE void swapWaypoint(int index1, int index2);
    // Moves one waypoint; it keeps its altitude.
    Q_INVOKABLE void adjustCoordinate(int index, QGeoCoordinate coordinate);
    // With moveAll the whole route (takeoff point and waypoints, each at its
    // distance and azimuth from the takeoff point and at its flightAlt) moves
    // so that waypoint index lands on the target; without it as above.
    Q_INVOKABLE void adjustCoordinate(int index, QGeoCoordinate coordinate, bool moveAll);
    Q_INVOKABLE void adjustCoordinate(int index, double lat, double lon, bool moveAll);
    Q_INVOKABLE void adjustWaypoint(int index, double angle, double distance);
    // Places point adjustWaypoint at distance and azimuth from point baseWaypoint.
    Q_INVOKABLE void adjustWaypoint(int baseWaypoint, int adjustWaypoint, double angle, double distance);
    Q_INVOKABLE void adjustWaypoint(int baseWaypoint, int adjustWaypoint, double angle, double distance, bool isIntersectionAngle);
    // Moves the takeoff point to coord (keeping its altitude) and carries
    // every waypoint along at its distance and azimuth from it. Nothing
    // without a takeoff point.
    Q_INVOKABLE void setTakeoffCoordinateAndMoveAll(QGeoCoordinate coord);
    Q_INVOKABLE void setTakeoffCoordinateAndMoveAll(double lat, double lon);
    // Turns the route clockwise by angle degrees about the mean of its points.
    Q_INVOKABLE void rotateAllWaypoint(double angle);
    // The same about point waypointInd (nothing outside 0..count); byCenter is not used.
    Q_INVOKABLE void rotateAllWaypoint(int waypointInd, double angle, bool byCenter);
    // Turns the route about point waypointBase so that the line from point
    // waypoint1 to point waypoint2 gets the azimuth angle; false when nothing
    // was turned (bad indices, or already within 0.05 degrees).
    Q_INVOKABLE bool rotateAllWaypoint(int waypoint1, int waypoint2, int waypointBase, double angle);
    // Closes the route by appending its first waypoint, or removes that closing waypoint.
    Q_INVOKABLE void addCloseLoopWaypoint();
    Q_INVOKABLE void deleteLoopWaypoint();
    // Appends the active vehicle's position at its relative altitude.
    Q_INVOKABLE void addWaypointByVehicle();
    // Appends a full copy of item (the route rebuilt from a vehicle's list).
    void appendWaypointCopy(WaypointItem* item);

    // Planar points (east, -north) in metres about origin, one per coordinate
    // of coordinates; all (0, 0) while the route is empty.
    QList<QPointF> waypointsToPlane(const QGeoCoordinate& origin, const QVariantList& coordinates) const;
    // The inverse for one point; invalid while the route is empty or for an invalid origin.
    QGeoCoordinate planeToCoordinate(const QGeoCoordinate& origin, const QPointF& point) const;

    // The defaults of new missions, in the settings group.
    Q_INVOKABLE void saveConfiguration() override;
    void readConfiguration();

    void copyFrom(MorvikMission* other) override { MorvikMission::copyFrom(other); }
    void buildMissionItems(QList<MissionItem*>& items) override;
    // The items an upload of the route as it stands would send, built
    // without changing the route (its flight path, return point and return
    // altitude stay as they are): the read-back compares them with the
    // vehicle's list. None for a route that follows terrain without its
    // terrain answer.
    void buildUnchangedUploadItems(QList<MissionItem*>& items);
    void toJson(QJsonObject& mission) override;
    // Reads the mission's file record into this freshly constructed mission,
    // in time linear in its waypoints (the route's summary, centre and list
    // signal are brought up to date once, after the last waypoint).
    void readRecord(const QJsonObject& record);
    // The same in steps, for a long route: beginReadRecord takes everything
    // but the waypoints, then each readRecordWaypoints call reads waypoints
    // for about sliceMsecs (all of them for -1) and says whether the record
    // is read to its end (summary, centre and list signal then follow).
    void beginReadRecord(const QJsonObject& record);
    bool readRecordWaypoints(int sliceMsecs);
    // Why a file record cannot be flown as it is: the first value out of
    // range (a latitude beyond ±90, a speed of 1e308), named with its
    // waypoint ("Waypoint 3: lat 91 is outside -90 to 90"), or a frame key
    // that is not as the station writes it ("Mission setting: useItemFrame
    // is missing (the file holds returnAltFrame)", "Waypoint 2: frame \"10\"
    // is not one of the frames 0, 3, 10"); empty when none.
    // The reader takes the record as it is; the controller refuses the load.
    static QString recordProblem(const QJsonObject& record);
    // The items folder and the flight-path line, altitudes above sea level by
    // the terrain under the takeoff point.
    void writeKml(KMLPlanExportDocument* document) override;
    // A unique file, the address of the takeoff point, the date, the defaults.
    void createMissionFile() override;
    // The same without the defaults (a mission rebuilt from the vehicle).
    void createMissionFileFromVehicle();

    // The flight path of the last terrain query: the takeoff point, the
    // waypoints and, for a return home, the return point.
    QList<QGeoCoordinate> flightPath() const { return _flightPath; }
    bool                  flightPathHasReturnLeg() const { return _returnLeg; }
    QGeoCoordinate        returnPoint() const { return _returnPoint; }

    // The terrain answer, one entry per leg of the flight path.
    QList<TerrainPathQuery::PathHeightInfo_t> terrainHeights() const { return _terrainHeights; }
    // The running terrain query, null when none runs.
    TerrainPolyPathQuery* terrainQuery() const { return _terrainQuery; }

    // Terrain clearance margin of a leg by its relief (highest minus lowest
    // height): 0 m below 20 m, 5 m below 50 m, 20 m below 100 m, else 50 m.
    static double terrainMargin(const TerrainPathQuery::PathHeightInfo_t& leg);
    // Applies the terrain answer to the route: terrain-following altitudes,
    // the return leg and its altitude, the legs that hit the terrain,
    // readyToFly, the stored item lists and the distances from the start.
    void buildRawFlightPath();
    // Every waypoint's distanceFromStart: the takeoff point to waypoint 0,
    // then along the route.
    void updateDistanceFromStart();
    void setTerrainHeights(const QList<TerrainPathQuery::PathHeightInfo_t>& heights);
    // The NAV_TAKEOFF and NAV_WAYPOINT items of the flight path (owned here).
    QList<MissionItem*> flightPathItems() const { return _flightPathItems; }
    void setFlightPathItems(const QList<MissionItem*>& items);

    // The mission mutex; see the class comment.
    QRecursiveMutex* missionMutex() { return &_mutex; }

signals:
    void addTakeoffPointSignal();
    void deleteTakeoffPointSignal();
    void wayPointsChanged();
    void customReturnCoordEnaableChanged();
    void customReturnCoordChanged();
    void centerChanged(QGeoCoordinate center);
    void missionFinishAcionChanged();
    void takeoffCoordinateChanged();
    void wayPointsModelChanged();
    void selectedWayPointIndexChanged();
    void flightAltChanged();
    void vehicleYawChanged();
    void turnRadiusChanged();
    void flightSpeedChanged();
    void flightDistanceChanged();
    void waypointCountChanged();
    void missionCountChanged();
    void flightTimeChanged();
    void followTerrainChanged();
    void followRadarChanged();
    void returnAltChanged();
    void speedEnableChanged();
    void yawEnableChanged();
    void turnRadiusEnableChanged();
    void terrainPathDataCountChanged();
    void isTerrainPathDataReadyChanged();
    void terrainQueryFailedChanged();
    void insertWaypointSignal(int indexCur);
    void deleteWaypointSignal(int indexCur);
    void terrainPathDataRecieveCountChanged();
    void terrainPathDataQueryCountChanged();
    void landAltChanged();
    void useMouseAddWaypointChanged();
    void turnModeChanged();
    void missionLoopChanged();
    void climbSpeedChanged();
    void descentSpeedChanged();
    void entrySpeedChanged();
    void delayTimeChanged();
    void loopWaypointIndexChanged();
    void jumpIndexChanged();
    void useItemFrameChanged();
    // flightAltFrame, returnAltFrame or heightsAboveHome may have changed
    // (also when a waypoint's frame or the waypoints changed).
    void altitudeFramesChanged();
    void readBackNoteChanged();
    void routeAngleChanged();
    void turnAroundDistanceChanged();
    void frontOverlapChanged();
    void sideOverlapChanged();

public slots:
    // The running terrain query's progress (legs answered so far) and its
    // answer. An answer of an abandoned query is never applied.
    void terrainPathCountUpdate(int count);
    void pathTerrainData(bool success, QList<TerrainPathQuery::PathHeightInfo_t> rgPathHeightInfo);

private slots:
    // Builds the flight path and asks for its terrain.
    void elevationQuery();

private:
    void _createMissionFile(bool withDefaults);
    WaypointItem*  _newWaypoint(const QGeoCoordinate& coordinate);
    // Point k: the takeoff point for 0, else list entry k - 1.
    QGeoCoordinate _pointCoordinate(int point) const;
    bool           _requireTakeoff();
    void           _refresh();
    // While the file reader appends, the whole-route updates (summary,
    // centre, the list's change signal) wait for its end: each would cost
    // the whole route per waypoint.
    void           _beginBulkLoad();
    void           _endBulkLoad();
    void           _rotateAbout(const QGeoCoordinate& pivot, double angle, bool turnTakeoff);
    // Moves waypoint index (list entry and item) to coordinate, altitude included.
    void           _placeWaypoint(int index, const QGeoCoordinate& coordinate);
    // Moves the takeoff point distance metres along azimuth and the whole
    // route with it: every waypoint keeps its distance and bearing from the
    // takeoff point, at its own flight altitude.
    void           _moveRouteWithTakeoff(double distance, double azimuth);
    void _setFlightAlt(double altitude, bool withTakeoff);
    // "Return to home" chosen for a route kept in the vehicle's frames whose
    // return is not in the last waypoint's frame: it becomes that frame.
    void _returnInRouteFrame();
    // The terrain's height above sea level under waypoint index from the
    // last terrain answer, NaN when that answer did not see it where it is.
    double _groundUnderWaypoint(int index) const;
    // flightAltitude, given in flightAltFrame, as the takeoff altitude
    // (above home, at home); false when that needs home's altitude and it
    // is not known.
    bool   _takeoffAltFor(double flightAltitude, double& takeoffAltitude) const;
    // altitude, the last waypoint's (in its frame), in the return's frame,
    // with ground the terrain under it (NaN when not known); NaN when it
    // cannot be converted.
    double _lastWaypointAltInReturnFrame(double altitude, double ground) const;
    // The return point without a terrain answer (the flight path has a
    // return leg): over the last waypoint at the return altitude, or at the
    // last waypoint's height in the return's frame when that is higher;
    // returnAlt is set to the altitude it takes.
    QGeoCoordinate _returnPointWithoutTerrain(double& returnAlt) const;
    void _buildFlightPath();
    // Stops and deletes the running terrain query; its answer never arrives.
    void _abandonTerrainQuery();
    // The return leg from the last waypoint: the return point's altitude
    // over the leg's terrain, and returnAlt with it.
    void _applyReturnLeg(const TerrainPathQuery::PathHeightInfo_t& leg, double takeoffGround);
    // The items without the terrain-following check (the rebuild's own
    // refresh, and an upload that passed it).
    void _appendMissionItems(QList<MissionItem*>& items);
    // Moves the takeoff point and carries the route along until waypoint
    // index sits on target (or maxPasses passes ran, logging breakText);
    // returns the passes run.
    int  _moveAllTo(int index, const QGeoCoordinate& target, int maxPasses, const char* breakText);
    // The end of a drag: views, terrain, summary and centre.
    void _afterDrag();
    void _clearCollisionLines();
    void _clearFlightPathItems();

    QRecursiveMutex _mutex;
    int            _missionFinishAcion      = ReturnToHome;
    double         _flightAlt               = 0;
    double         _vehicleYaw              = qQNaN();
    double         _turnRadius              = 10;
    double         _flightSpeed             = 10;
    double         _climbSpeed              = 3;
    double         _descentSpeed            = 2;
    double         _entrySpeed              = 2;
    double         _flightDistanceSum       = 0;
    double         _returnAlt               = 100;
    double         _landAlt                 = 0;
    double         _delayTime               = 2;
    int            _jumpIndex               = 0;
    int            _loopWaypointIndex       = 0;
    int            _missionLoop             = 0;
    int            _turnMode                = 0;
    int            _waypointCount           = 0;
    int            _missionCount            = 0;
    int            _selectedWayPointIndex   = 0;
    int            _terrainDataQueryCount   = 0;
    int            _terrainDataRecieveCount = 0;
    bool           _speedEnable             = false;
    bool           _yawEnable               = false;
    bool           _turnRadiusEnable        = false;
    bool           _followTerrain           = false;
    bool           _followRadar             = false;
    bool           _isTerrainPathDataReady  = false;
    bool           _terrainQueryFailed      = false;
    void           _setTerrainQueryFailed(bool failed);
    // An edit since the running query started: its answer is drawn but not flown.
    bool           _routeChangedSinceQuery  = false;
    bool           _useMouseAddWaypoint     = false;
    bool           _useItemFrame            = false;
    int            _returnFrame             = 3;
    double         _homeAltitude            = qQNaN();
    QString        _readBackNote;
    QJsonArray     _recordWaypoints;        // of the record being read
    int            _recordNext              = 0;
    bool           _bulkLoad                = false;
    bool           _bulkLoadPending         = false;
    bool           _customReturnCoordEnable = false;
    QString        _flightTime              = QStringLiteral("00:00:00");
    QGeoCoordinate _customReturnCoord;
    QGeoCoordinate _center;
    QGeoCoordinate _takeoffCoordinate;
    QGeoCoordinate _workingCoordinate;
    QmlObjectListModel* _wayPoints             = nullptr;
    QVariantList        _wayPointsModel;
    QmlObjectListModel* _terrainCollisionLines = nullptr;

    QList<QGeoCoordinate>                     _flightPath;
    bool                                      _returnLeg = false;
    QGeoCoordinate                            _returnPoint;
    QList<TerrainPathQuery::PathHeightInfo_t> _terrainHeights;
    QList<MissionItem*>                       _flightPathItems;
    QTimer*                                   _terrainQueryTimer = nullptr;
    TerrainPolyPathQuery*                     _terrainQuery      = nullptr;
};
