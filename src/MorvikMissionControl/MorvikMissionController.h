#pragma once

#include "VntTool.h"

#include <QByteArray>
#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QPointF>

#include <functional>
#include <QString>
#include <QStringList>

#include "MavlinkTypes.h"
#include "TerrainQuery.h"

class MissionItem;
class MorvikChartController;
class MorvikChartData;
class MorvikFlightStatus;
class Vehicle;
class MorvikMappingAreaMission;
class MorvikMission;
class MorvikWaypointMission;
class MorvikPlanManager;
class QJsonDocument;
class QmlObjectListModel;

Q_DECLARE_LOGGING_CATEGORY(MorvikMissionControllerLog)

// The toolbox's owner of the operator's vendor missions: the missions list
// (newest first) and the current mission, the edit cycle, deletion, the two
// transfer managers (missions and fences), and the tables the mission pages
// use (mapping cameras, motor-output buttons, place marks). QML reaches it as
// the singleton's morvikMissionController.
//
// Missions live as files in the missions folder (AppSettings::missionSavePath);
// without one, no file is listed, created, renamed or deleted.
//
// GUI thread only. deleteMisson() runs nested event loops while it waits.
class MorvikMissionController : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel*     motorOutputs            READ motorOutputs            CONSTANT)
    Q_PROPERTY(QmlObjectListModel*     placeMarks              READ placeMarks              CONSTANT)
    Q_PROPERTY(QmlObjectListModel*     missions                READ missions                NOTIFY missionsChanged)
    Q_PROPERTY(int                     currentMissionIndex     READ currentMissionIndex     WRITE setCurrentMissionIndex     NOTIFY currentMissionIndexChanged)
    Q_PROPERTY(QmlObjectListModel*     cameras                 READ cameras                 NOTIFY camerasChanged)
    Q_PROPERTY(int                     currentCameraIndex      READ currentCameraIndex      WRITE setCurrentCameraIndex      NOTIFY currentCameraIndexChanged)
    Q_PROPERTY(MissionStatus           missionStatus           READ missionStatusEnum       WRITE setMissionStatus           NOTIFY missionStatusChanged)
    Q_PROPERTY(QStringList             cameraBrandList         READ cameraBrandList         WRITE setCameraBrandList         NOTIFY camerasChanged)
    Q_PROPERTY(MorvikPlanManager*      planManager             READ planManager             CONSTANT)
    Q_PROPERTY(int                     currentWayPointIndex    READ currentWayPointIndex    WRITE setCurrentWayPointIndex    NOTIFY currentWayPointIndexChanged)
    Q_PROPERTY(int                     totalMissionItemCount   READ totalMissionItemCount   WRITE setTotalMissionItemCount   NOTIFY totalMissionItemCountChanged)
    Q_PROPERTY(QString                 latestUpLoadMissionName READ latestUpLoadMissionName WRITE setLatestUpLoadMissionName NOTIFY latestUpLoadMissionNameChanged)
    Q_PROPERTY(bool                    isResumeCoordExist      READ isResumeCoordExist      WRITE setIsResumeCoordExist      NOTIFY isResumeCoordExistChanged)
    Q_PROPERTY(QGeoCoordinate          resumeCoord             READ resumeCoord             WRITE setResumeCoord             NOTIFY resumeCoordChanged)
    Q_PROPERTY(MorvikChartController*  terrainChart            READ terrainChart            NOTIFY terrainChartChanged)
    Q_PROPERTY(double                  altDiffVehcileAndTerrain READ altDiffVehcileAndTerrain WRITE setAltDiffVehcileAndTerrain NOTIFY altDiffVehcileAndTerrainChanged)
    Q_PROPERTY(double                  terrainXRange           READ terrainXRange           WRITE setTerrainXRange           NOTIFY terrainXRangeChanged)
    Q_PROPERTY(double                  mapRotationAngle        READ mapRotationAngle        WRITE setMapRotationAngle        NOTIFY mapRotationAngleChanged)
    // The active vehicle flies the current mission as last uploaded, whether
    // or not that mission is being edited now (missionStatus is InFlight
    // only outside an edit): the operator's "Stop mission" stays offered.
    Q_PROPERTY(bool                    missionFlying           READ missionFlying                                            NOTIFY missionFlyingChanged)

public:
    // C++ names in UpperCamelCase; QML sees the keys (MorvikMissionController.Saved).
    enum MissionType {
        MappingPolygonType      = 0,
        MappingCircleType       = 1,
        MappingCorridorScanType = 2,
        WayPointType            = 10,
        FenceType               = 11,
        SwarmType               = 12,
        TeachType               = 13,
    };
    Q_ENUM(MissionType)

    enum MissionStatus {
        EdittingNoChanged = 0,
        EdittingNotSaved  = 1,
        Saved             = 2,
        InFlight          = 3,
    };
    Q_ENUM(MissionStatus)

    static constexpr double kDefaultTerrainXRange = 1000;
    // Following the flying mission: MISSION_CURRENT is asked for at 3 Hz,
    // again after a second without one.
    static constexpr int kMissionCurrentRateHz     = 3;
    static constexpr int kMissionCurrentRenewMsecs = 1000;
    static constexpr int kCurrentWaypointMsecs     = 3000;
    // Waits of deleteMisson: before the removal is scheduled, and after it.
    static constexpr int kDeleteFirstWaitMsecs  = 100;
    static constexpr int kDeleteSecondWaitMsecs = 300;

    MorvikMissionController(VntApplication* app, VntToolbox* toolbox);
    ~MorvikMissionController() override;

    void setToolbox(VntToolbox* toolbox) override;

    QmlObjectListModel*    motorOutputs() const            { return _motorOutputs; }
    QmlObjectListModel*    placeMarks() const              { return _placeMarks; }
    QmlObjectListModel*    missions() const                { return _missions; }
    int                    currentMissionIndex() const     { return _currentMissionIndex; }
    QmlObjectListModel*    cameras() const                 { return _cameras; }
    int                    currentCameraIndex() const      { return _currentCameraIndex; }
    int                    missionStatus() const           { return _missionStatus; }
    MissionStatus          missionStatusEnum() const       { return MissionStatus(_missionStatus); }
    QStringList            cameraBrandList() const         { return _cameraBrandList; }
    MorvikPlanManager*     planManager() const             { return _planManager; }
    MorvikPlanManager*     fenceManager() const            { return _fenceManager; }
    int                    currentWayPointIndex() const    { return _currentWayPointIndex; }
    int                    totalMissionItemCount() const   { return _totalMissionItemCount; }
    QString                latestUpLoadMissionName() const { return _latestUpLoadMissionName; }
    bool                   isResumeCoordExist() const      { return _isResumeCoordExist; }
    QGeoCoordinate         resumeCoord() const             { return _resumeCoord; }
    MorvikChartController* terrainChart() const            { return _terrainChart; }
    double                 altDiffVehcileAndTerrain() const { return _altDiffVehcileAndTerrain; }
    double                 terrainXRange() const           { return _terrainXRange; }
    double                 mapRotationAngle() const        { return _mapRotationAngle; }
    bool                   missionFlying() const           { return _missionFlying; }

    void setCurrentMissionIndex(int index);
    void setCurrentCameraIndex(int index);
    void setMissionStatus(MissionStatus status);
    void setCameraBrandList(const QStringList& list);
    void setCurrentWayPointIndex(int index);
    void setTotalMissionItemCount(int count);
    void setLatestUpLoadMissionName(const QString& name);
    void setIsResumeCoordExist(bool exist);
    void setResumeCoord(const QGeoCoordinate& coord);
    void setAltDiffVehcileAndTerrain(double diff);
    // Stored as "MorvikMissionController/terrainXRange".
    void setTerrainXRange(double range);
    void setMapRotationAngle(double angle);

    // The mission at currentMissionIndex, or null.
    MorvikMission* currentMission() const;
    QString        currentMissionName() const;

    // Records the name of the mission last uploaded (signal always).
    void noteUploadedMissionName(const QString& name);
    // The current mission's items go to the vehicle now (sendToVehicle).
    // Sent during its edit, the version sent is kept: once the vehicle takes
    // it (missionUploadAccepted, from the transfer manager, with the name
    // of the mission sent), "Don't save" (cancelMissionEdit) puts the
    // mission and its file back to that version, the one the vehicle flies,
    // and "Save & Exit" without a change after it keeps the record of the
    // upload.
    void noteMissionSent(MorvikMission* mission);
    void missionUploadAccepted(const QString& name);
    // The vehicle holds the current mission as the page shows it: the one
    // last uploaded, not changed in a saved edit since. "start mission"
    // asks for the upload otherwise.
    Q_INVOKABLE bool currentMissionOnVehicle() const;
    // Kept by the flight status (MorvikFlightStatus), which alone knows it.
    void setMissionFlying(bool flying);
    // The vehicle left the mission it flew (landed, disarmed, left its
    // mission mode): a record of the upload kept through an edit that
    // changed the mission no longer names what the vehicle holds, and goes.
    void missionFlightEnded();
    // After an upload the vehicle accepted (planType 0 missions, 1 fences):
    // the vehicle's own plan managers read what it now holds, so the fly
    // view and the plan view show that instead of the list they had before.
    void showVehiclePlan(Vehicle* vehicle, int planType);

    // Rewrites a mission's own file (envelope and the type's record), whole
    // or not at all, when the mission differs from what the station last
    // read from or wrote to that file; an unchanged mission leaves the file
    // alone. A file that cannot be written (a full disk, a read-only file,
    // which is never made writable) keeps what it held and is reported;
    // false then. True also when there is nothing to write.
    static bool writeMissionFile(MorvikMission* mission);
    // Builds the mission of type from a parsed mission document, binds it to
    // filename and puts it at the head of missions, current. Null (nothing
    // added) for a refused version, a missing record or a record that ends
    // the load. With sliced, a long waypoint route is read in slices between
    // the window's events and joins the list once read (null is returned).
    MorvikMission* loadMissionDocument(const QJsonDocument& document, int type, const QString& filename,
                                       bool sliced = false);

    // The station's own downloads from a vehicle keep their file names here,
    // so that the clean-up at start deletes those files and never a user's
    // mission that happens to share their name pattern.
    static void noteDownloadedMissionFile(const QString& fileName);
    static QStringList downloadedMissionFiles();

    // MISSION_CURRENT's sequence number (the vehicle's autopilot only).
    void updateMissionIndex(int seq);
    // LOCAL_POSITION_NED of the active vehicle: the terrain chart ahead of it.
    void updateTerrainChart(const mavlink_message_t& message);
    // Milliseconds of a monotonic clock for the MISSION_CURRENT renewal;
    // tests replace it (an empty function restores the real one).
    static void setFollowClock(std::function<qint64()> clock);
    // The terrain chart's line and its queries so far.
    QGeoCoordinate terrainLineStart() const { return _terrainLineStart; }
    QGeoCoordinate terrainLineEnd() const   { return _terrainLineEnd; }
    int            terrainQueryCount() const { return _terrainQueryCount; }
    MorvikChartData* terrainSeries() const  { return _terrainSeries; }
    MorvikChartData* vehicleAltSeries() const { return _vehicleAltSeries; }
    QList<QPointF>   terrainTrack() const   { return _terrainTrack; }

    // The flight view's map ("MorvikViewMapping1Map"), or null.
    static QObject* flightViewMap();

    // Motor-output buttons
    Q_INVOKABLE void addMotorControlButton();
    Q_INVOKABLE void deleteMotorControlButton(int index);
    Q_INVOKABLE void saveMotorOutputList();
    // Reads the buttons from "MotorAction.set" (called by setToolbox).
    void loadMotorOutputList();
    // Place marks
    Q_INVOKABLE void savePlaceMarksList();
    Q_INVOKABLE void addPlaceMark(QGeoCoordinate coord, QString name, QString note, bool drag);
    Q_INVOKABLE void deletePlaceMark(int index, QGeoCoordinate coord, QString name, QString note);
    // Creation
    Q_INVOKABLE void createWaypointMission(QList<QGeoCoordinate> coords);
    Q_INVOKABLE void createMappingMission(QList<QGeoCoordinate> coords, double pathDis);
    Q_INVOKABLE void createDefaultGeoFencetMission(QGeoCoordinate centercor, double radius);
    Q_INVOKABLE void createDefaultWaypointMission(QGeoCoordinate centercor, double lenght);
    Q_INVOKABLE void createDefaultTeachMission(QGeoCoordinate centercor, double lenght);
    Q_INVOKABLE void createDefaultMappingAreaMission(QGeoCoordinate centercor, double lenght);
    // The edit cycle of the current mission
    Q_INVOKABLE void beginMissionEdit();
    Q_INVOKABLE void saveMissionEdit();
    Q_INVOKABLE void cancelMissionEdit();
    // Mapping cameras
    Q_INVOKABLE bool addNewCamera(QString name, double sensorWidth, double sensorHeight, double imageWidth,
                                  double imageHeight, double focalLength, double minTriggerInterval);
    Q_INVOKABLE bool deleteCamera(int index);
    Q_INVOKABLE void saveCameraList();
    // Transfers
    Q_INVOKABLE void sendToVehicle();
    // Whether sending the current mission now would replace the mission the
    // active vehicle is flying (armed, in the air, in its mission mode): the
    // pages then ask first, with flyingUploadPrompt().
    Q_INVOKABLE bool uploadChangesFlyingMission() const;
    Q_INVOKABLE QString flyingUploadPrompt() const;
    Q_INVOKABLE void loadMissionFromVehicle();
    Q_INVOKABLE void loadFenceFromVehicle();
    Q_INVOKABLE void createMissionFromVehicle(QList<MissionItem*> _missionItems);
    // Fits a waypoint route (its takeoff, waypoints and custom return point)
    // whole into the fly view's open map, as a read-back shows it, and tells
    // the map which route it fitted (its "routeFitted"), so that the map can
    // fit it again once a notice over it has gone. Nothing for another kind
    // of mission or without the map.
    Q_INVOKABLE void showRouteInFlyView(QObject* mission);
    Q_INVOKABLE void createFenceFromVehicle(QList<MissionItem*> _missionItems);
    Q_INVOKABLE bool loadKMLOrSHPFile(QString file);
    Q_INVOKABLE void clearMission();
    Q_INVOKABLE void clearFences();
    // Files
    Q_INVOKABLE void saveToMissionFile(QString filename, int missionIndex);
    Q_INVOKABLE void saveToKmlFile(QString filename, int missionIndex);
    Q_INVOKABLE virtual void loadFromMissionFile(QString filename);
    Q_INVOKABLE void deleteMisson(int index);
    Q_INVOKABLE QStringList saveNameFilters();
    // Map and coordinates. Degrees, minutes and seconds carry the sign on
    // the whole value (MorvikCoordinateText): coordDegToDMS(-114.5) is
    // "-114°30'00''", coordDMSToDeg(-115, 30, 0) is -115.5.
    Q_INVOKABLE void    changeMapType();
    Q_INVOKABLE QString coordDegToDMS(double value);
    Q_INVOKABLE double  coordDMSToDeg(int d, int m, double s);
    Q_INVOKABLE QString getCoordDeg(double value);
    Q_INVOKABLE QString getCoordMin(double value);
    Q_INVOKABLE QString getCoordSec(double value);
    // A latitude or longitude typed by the operator: in the editor's
    // degree, minute and second fields, or as one text in the degree field
    // (minutes and seconds empty) in decimal degrees or degrees, minutes and
    // seconds. NaN when the text holds no coordinate of that kind.
    Q_INVOKABLE double  coordTextToDeg(const QString& degrees, const QString& minutes, const QString& seconds, bool latitude);
    // Why such typed text holds no coordinate, said for the operator next
    // to the fields ("Latitude must be between -90 and 90"); empty when it
    // holds one.
    Q_INVOKABLE QString coordTextProblem(const QString& degrees, const QString& minutes, const QString& seconds, bool latitude);
    // Following the flying mission
    Q_INVOKABLE int  getWaypointCountFromMission();
    Q_INVOKABLE int  getJumpCmdSeqFromMission();
    Q_INVOKABLE bool getLastCmdFromMission(uint16_t& cmd, int& seq);
    Q_INVOKABLE int  getWaypointSeqFromMission(int waypointInd);
    Q_INVOKABLE int  getNearstWaypointIndexFromMission(int seq);
    Q_INVOKABLE void setCurrentMissionSequence(int waypointInd);
    Q_INVOKABLE void setCurrentMissionSequenceDirect(int seq);
    Q_INVOKABLE QList<qreal> wgs84ToGauss(QGeoCoordinate coord);

signals:
    void missionsChanged();
    void camerasChanged();
    void currentMissionIndexChanged();
    void currentCameraIndexChanged();
    void missionStatusChanged();
    void centerChanged();
    void missionFinishAcionChanged();
    void currentWayPointIndexChanged();
    void totalMissionItemCountChanged();
    void latestUpLoadMissionNameChanged();
    void isResumeCoordExistChanged();
    void resumeCoordChanged();
    void placesMarkChanged();
    void terrainChartChanged();
    void altDiffVehcileAndTerrainChanged();
    void terrainXRangeChanged();
    void mapRotationAngleChanged();
    void missionFlyingChanged();

protected:
    // The start-up load: clean-up of the station's downloads, then every
    // "*.mission" file, oldest first (equal times in name order), so that the
    // newest ends first in missions. Called by setToolbox.
    void loadMissionFiles();

private slots:
    void mavlinkMessageReceived(mavlink_message_t message);
    void activeVehicleAvailableChanged(bool res);
    void terrainPathCountUpdate(int count);
    void pathTerrainData(bool success, QList<TerrainPathQuery::PathHeightInfo_t> rgPathHeightInfo);
    void coordinateChanged(QGeoCoordinate coord);

private:
    // Creation (MorvikMissionCreation.cpp): tr("Mission%1") by the number of
    // listed missions; the head of the list and current; the waypoint
    // mission's signals; the hint to add waypoints; the spacing of a polygon
    // made without a saved mapping configuration.
    QString _nextMissionName() const;
    void    _insertCreated(MorvikMission* mission);
    void    _announceWaypointMission(MorvikWaypointMission* mission);
    void    _showAddWaypointsHint();
    void    _applyDefaultPathDistance(MorvikMappingAreaMission* mission, double pathDistance);

    // Deletes the earlier download of a mission (or fence) from the list and,
    // among the files the station wrote for downloads, its file.
    void _removeEarlierDownloads(bool fence);
    // Puts a downloaded mission at the head of the list and makes it current.
    void _insertDownloaded(MorvikMission* mission);
    // A route read back while vehicle had not told its home (or forgot it
    // when it restarted) takes off at a stand-in, which its note (the line
    // standInNote) names. Once vehicle tells its home, the takeoff moves
    // there and the line goes; a takeoff the operator moved meanwhile
    // stays where it is. One route waits at a time: a newer read-back
    // replaces the older one's wait.
    void _takeoffAtHomeOnceTold(MorvikWaypointMission* mission, Vehicle* vehicle, const QString& standInNote);
    void _vehicleHomeTold(const QGeoCoordinate& home);
    // Puts the mission at index back as its own file holds it (the file the
    // edit began with): the mission read from the file takes its place in
    // the list, saved. False, and nothing changed, when it cannot be read.
    bool _restoreFromOwnFile(int index);
    // A saved edit changed mission: when it is the one last uploaded, the
    // vehicle holds an older version. The record of the upload goes, or,
    // while the vehicle flies it, is outdated (missionFlightEnded).
    void _noteUploadedMissionChanged(const MorvikMission* mission);
    // Whether mission is, unchanged, the version uploaded during this edit.
    bool _holdsUploadedVersion(MorvikMission* mission) const;
    void _forgetUploadsInEdit();
    // Writes document as mission's own file; false (and said) when it cannot.
    bool _writeOwnFile(MorvikMission* mission, const QByteArray& document);
    // The sliced read of a long route's file, and the step that lists a
    // read route (MorvikMissionFiles.cpp).
    void _readWaypointSlice(MorvikWaypointMission* mission);
    // The rest of loadFromMissionFile once the file is parsed (on the
    // window's thread; a large file is parsed on a worker first).
    void _loadParsedMissionFile(const QString& filename, bool parsed, const QJsonDocument& document,
                                const QString& parseError);
    void _addLoadedWaypointMission(MorvikWaypointMission* mission);
    // The built-in camera rows and the user's cameras from the settings.
    void _buildCameraTable();

    // Following: the items MISSION_CURRENT is mapped onto (those of the last
    // mission upload of this run, else the current mission's, built once and
    // quietly), or null without a current mission.
    const QList<MissionItem*>* _followedItems();
    void _noteFollowedUpload(const QList<MissionItem*>& items);
    void _sendMissionSetCurrent(int seq);
    void _startMissionIfNeeded();
    void _requestMissionCurrent(Vehicle* vehicle);
    // Terrain chart
    void   _abandonTerrainQuery();
    double _terrainSampleSpacing() const;

    double                    _mapRotationAngle         = 0;
    double                    _terrainXRange            = kDefaultTerrainXRange;
    double                    _altDiffVehcileAndTerrain = 0;
    MorvikChartController*    _terrainChart             = nullptr;
    bool                      _terrainChartFresh        = false;
    MorvikChartData*          _terrainSeries            = nullptr;
    MorvikChartData*          _vehicleAltSeries         = nullptr;
    MorvikChartData*          _vehicleAltPointSeries    = nullptr;
    QGeoCoordinate            _terrainLineStart;
    QGeoCoordinate            _terrainLineEnd;
    QPointer<TerrainPolyPathQuery> _terrainQuery;
    QList<TerrainPathQuery::PathHeightInfo_t> _terrainAnswer;
    QList<QPointF>            _terrainTrack;
    double                    _terrainLastHeading       = 0;
    double                    _terrainQueriedHeading    = 0;
    int                       _terrainStableCount       = 0;
    double                    _terrainQueryRange        = kDefaultTerrainXRange;
    int                       _terrainQueryCount        = 0;
    // Following
    QList<MissionItem*>       _followItems;
    bool                      _followItemsUploaded      = false;
    QPointer<MorvikMission>   _followItemsMission;
    QString                   _followItemsDate;
    QPointer<Vehicle>         _followedVehicle;
    int                       _setCurrentTarget         = -1;
    bool                      _startAfterSetCurrent     = false;
    qint64                    _lastMissionCurrentMsecs  = -1;
    uint32_t                  _followedCustomMode       = 0;
    QMutex                    _followMutex;
    // Puts missionStatus on InFlight while the vehicle flies the current mission.
    MorvikFlightStatus*       _flightStatus             = nullptr;
    QmlObjectListModel*       _motorOutputs             = nullptr;
    QmlObjectListModel*       _placeMarks               = nullptr;
    QmlObjectListModel*       _missions                 = nullptr;
    bool                      _resumePending            = false;
    int                       _currentMissionIndex      = -1;
    int                       _missionStatus            = Saved;
    MorvikMappingAreaMission* _editCopy                 = nullptr;
    QmlObjectListModel*       _cameras                  = nullptr;
    QStringList               _cameraBrandList;
    int                       _currentCameraIndex       = 0;
    bool                      _isResumeCoordExist       = false;
    QGeoCoordinate            _resumeCoord;
    QList<MissionItem*>       _uploadItems;
    MorvikPlanManager*        _planManager              = nullptr;
    MorvikPlanManager*        _fenceManager             = nullptr;
    int                       _currentWayPointIndex     = 0;
    // The flying mission's last sequence number, and where an upload made in
    // flight resumes.
    int                       _lastMissionSeq           = -1;
    int                       _resumeSequence           = -1;
    int                       _resumeWaypointIndex      = -1;
    int                       _totalMissionItemCount    = 0;
    QString                   _latestUpLoadMissionName;
    bool                      _missionFlying            = false;
    // A mission sent during its edit, with the version sent (its document):
    // sent and not yet taken, and taken by the vehicle in this edit.
    struct SentVersion {
        QPointer<MorvikMission> mission;
        QByteArray              document;
    };
    SentVersion               _sentInEdit;
    SentVersion               _uploadedInEdit;
    // The read-back route waiting for the vehicle's home (_takeoffAtHomeOnceTold).
    QPointer<MorvikWaypointMission> _homeAwaitingMission;
    QGeoCoordinate            _homeStandIn;
    QString                   _homeStandInNote;
    QMetaObject::Connection   _homeConnection;
    // The uploaded mission was changed in an edit while the vehicle flew
    // it: the record of the upload stays until that flight ends.
    bool                      _uploadOutdated           = false;
};
