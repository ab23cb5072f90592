#pragma once

#include "PlanElementController.h"
#include "VantoraQmlGlobal.h"
#include "VntGeoBoundingCube.h"

#include <QGeoCoordinate>
#include <QGeoRectangle>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QTimer>

class AppSettings;
class ComplexMissionItem;
class FlightPathSegment;
class KMLPlanExportDocument;
class MissionItem;
class QFile;
class QTextStream;
class MissionManager;
class MissionSettingsItem;
class PlanViewSettings;
class QmlObjectListModel;
class SimpleMissionItem;
class TakeoffMissionItem;
class Vehicle;
class VisualMissionItem;

Q_DECLARE_LOGGING_CATEGORY(MissionControllerLog)

// The mission of one plan: an ordered list of visual items whose item 0 is
// always the mission settings item, the editing operations the plan view
// calls (inserts by vehicle class, removal, selection with the insertion
// rules it allows), and the exchange with the manager vehicle's mission
// manager.
//
// After every edit the items are renumbered (each item reserves the numbers
// of the wire items it expands into) and the position-less commands are
// hung under the item with a position before them. Flight-path and
// flight-status recalculations are requested by queued, compressed signals:
// a burst of edits in one pass of the event loop runs each once; a large
// plan's flight path is made over several passes and shown when whole. The travel
// bounding cube is rebuilt 5000 ms after the last change.
//
// Indexes coming from QML are range-checked; bad ones are ignored with a
// warning. GUI thread only.
class MissionController : public PlanElementController
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* visualItems              READ visualItems              NOTIFY visualItemsChanged)
    Q_PROPERTY(QStringList         complexMissionItemNames  READ complexMissionItemNames  NOTIFY complexMissionItemNamesChanged)
    Q_PROPERTY(QGeoCoordinate      plannedHomePosition      READ plannedHomePosition      NOTIFY plannedHomePositionChanged)
    Q_PROPERTY(QGeoCoordinate      previousCoordinate       MEMBER _previousCoordinate    WRITE setPreviousCoordinate NOTIFY previousCoordinateChanged)
    Q_PROPERTY(FlightPathSegment*  splitSegment             MEMBER _splitSegment          WRITE setSplitSegment       NOTIFY splitSegmentChanged)
    Q_PROPERTY(double              progressPct              READ progressPct              NOTIFY progressPctChanged)
    Q_PROPERTY(int                 missionItemCount         READ missionItemCount         NOTIFY missionItemCountChanged)
    Q_PROPERTY(int                 resumeMissionIndex       READ resumeMissionIndex       NOTIFY resumeMissionIndexChanged)
    Q_PROPERTY(int                 currentPlanViewSeqNum    READ currentPlanViewSeqNum    NOTIFY currentPlanViewSeqNumChanged)
    Q_PROPERTY(int                 currentPlanViewVIIndex   READ currentPlanViewVIIndex   NOTIFY currentPlanViewVIIndexChanged)
    Q_PROPERTY(VisualMissionItem*  currentPlanViewItem      READ currentPlanViewItem      NOTIFY currentPlanViewItemChanged)
    Q_PROPERTY(TakeoffMissionItem* takeoffMissionItem       READ takeoffMissionItem       NOTIFY takeoffMissionItemChanged)
    Q_PROPERTY(VntGeoBoundingCube* travelBoundingCube       READ travelBoundingCube       NOTIFY missionBoundingCubeChanged)
    Q_PROPERTY(QString             surveyComplexItemName        READ surveyComplexItemName        CONSTANT)
    Q_PROPERTY(QString             corridorScanComplexItemName  READ corridorScanComplexItemName  CONSTANT)
    Q_PROPERTY(QString             structureScanComplexItemName READ structureScanComplexItemName CONSTANT)
    Q_PROPERTY(bool onlyInsertTakeoffValid    MEMBER _onlyInsertTakeoffValid    WRITE setOnlyInsertTakeoffValid    NOTIFY onlyInsertTakeoffValidChanged)
    Q_PROPERTY(bool isInsertTakeoffValid      MEMBER _isInsertTakeoffValid      WRITE setIsInsertTakeoffValid      NOTIFY isInsertTakeoffValidChanged)
    Q_PROPERTY(bool isInsertLandValid         MEMBER _isInsertLandValid         WRITE setIsInsertLandValid         NOTIFY isInsertLandValidChanged)
    Q_PROPERTY(bool isROIActive               MEMBER _isROIActive               WRITE setIsROIActive               NOTIFY isROIActiveChanged)
    Q_PROPERTY(bool isROIBeginCurrentItem     MEMBER _isROIBeginCurrentItem     WRITE setIsROIBeginCurrentItem     NOTIFY isROIBeginCurrentItemChanged)
    Q_PROPERTY(bool flyThroughCommandsAllowed MEMBER _flyThroughCommandsAllowed WRITE setFlyThroughCommandsAllowed NOTIFY flyThroughCommandsAllowedChanged)
    Q_PROPERTY(double angleToLastWayPoint     MEMBER _angleToLastWayPoint       WRITE setAngleToLastWayPoint       NOTIFY wayPointAngleDistanceChanged)
    Q_PROPERTY(double distanceToLastWayPoint  MEMBER _distanceToLastWayPoint    WRITE setDistanceToLastWayPoint    NOTIFY wayPointAngleDistanceChanged)
    Q_PROPERTY(bool   wayPointDistanceShow    MEMBER _wayPointDistanceShow      WRITE setWayPointDistanceShow      NOTIFY wayPointDistanceShowChanged)
    Q_PROPERTY(VantoraQmlGlobal::AltitudeMode globalAltitudeMode        READ globalAltitudeMode        WRITE setGlobalAltitudeMode NOTIFY globalAltitudeModeChanged)
    Q_PROPERTY(VantoraQmlGlobal::AltitudeMode globalAltitudeModeDefault READ globalAltitudeModeDefault NOTIFY globalAltitudeModeChanged)
    // Vehicle transfer
    Q_PROPERTY(int                 currentMissionIndex        READ currentMissionIndex   NOTIFY currentMissionIndexChanged)
    // Flight path and mission statistics
    Q_PROPERTY(QVariantList        waypointPath               READ waypointPath          NOTIFY waypointPathChanged)
    Q_PROPERTY(QmlObjectListModel* simpleFlightPathSegments   READ simpleFlightPathSegments   CONSTANT)
    Q_PROPERTY(QmlObjectListModel* directionArrows            READ directionArrows            CONSTANT)
    Q_PROPERTY(QmlObjectListModel* incompleteComplexItemLines READ incompleteComplexItemLines CONSTANT)
    Q_PROPERTY(double missionDistance       READ missionDistance       NOTIFY missionDistanceChanged)
    Q_PROPERTY(double missionTime           READ missionTime           NOTIFY missionTimeChanged)
    Q_PROPERTY(double missionHoverDistance  READ missionHoverDistance  NOTIFY missionHoverDistanceChanged)
    Q_PROPERTY(double missionCruiseDistance READ missionCruiseDistance NOTIFY missionCruiseDistanceChanged)
    Q_PROPERTY(double missionHoverTime      READ missionHoverTime      NOTIFY missionHoverTimeChanged)
    Q_PROPERTY(double missionCruiseTime     READ missionCruiseTime     NOTIFY missionCruiseTimeChanged)
    Q_PROPERTY(double missionMaxTelemetry   READ missionMaxTelemetry   NOTIFY missionMaxTelemetryChanged)
    Q_PROPERTY(int    batteryChangePoint    READ batteryChangePoint    NOTIFY batteryChangePointChanged)
    Q_PROPERTY(int    batteriesRequired     READ batteriesRequired     NOTIFY batteriesRequiredChanged)
    Q_PROPERTY(double minAMSLAltitude       READ minAMSLAltitude       NOTIFY minAMSLAltitudeChanged)
    Q_PROPERTY(double maxAMSLAltitude       READ maxAMSLAltitude       NOTIFY maxAMSLAltitudeChanged)

public:
    enum SendToVehiclePreCheckState {
        SendToVehiclePreCheckStateOk,
        SendToVehiclePreCheckStateNoActiveVehicle,
        SendToVehiclePreCheckStateFirwmareVehicleMismatch,
        SendToVehiclePreCheckStateActiveMission,
    };
    Q_ENUM(SendToVehiclePreCheckState)

    // The state the vehicle is in as it flies the mission, carried from item
    // to item (speeds in m/s, angles in degrees, NaN = never set).
    struct MissionFlightStatus_t {
        double maxTelemetryDistance = 0;
        double totalDistance        = 0;
        double totalTime            = 0;
        double hoverDistance        = 0;
        double hoverTime            = 0;
        double cruiseDistance       = 0;
        double cruiseTime           = 0;
        int    mAhBattery           = 0;
        double hoverAmps            = 0;
        double cruiseAmps           = 0;
        double ampMinutesAvailable  = 0;
        double hoverAmpsTotal       = 0;
        double cruiseAmpsTotal      = 0;
        int    batteryChangePoint   = -1;
        int    batteriesRequired    = -1;
        double vehicleYaw           = qQNaN();
        double gimbalYaw            = qQNaN();
        double gimbalPitch          = qQNaN();
        int    vtolMode             = 1;
        double cruiseSpeed          = 0;
        double hoverSpeed           = 0;
        double vehicleSpeed         = 0;
        double climbSpeed           = 0;
        double descentSpeed         = 0;
        double speed3D              = 6.0;
        double settingsVehicleYaw   = qQNaN();
        double settingsAcceptance   = 0;
    };

    explicit MissionController(PlanMasterController* masterController);
    ~MissionController() override;

    static constexpr int updateTimerMsecs = 5000;
    // A downloaded mission's items, and those of a plan file loaded for the
    // window, are built in slices of about this long, each followed by a pass
    // of the event loop (the window stays live and the progress moves). A
    // mission built within one slice is the mission as soon as the download
    // ends or the load starts.
    static constexpr int downloadSliceMsecs = 20;
    // Tests: 0 builds one item per slice (downloads and sliced file loads).
    void setDownloadSliceMsecs(int msecs) { _downloadSliceMsecs = msecs; }
    // The most items a plan holds, home included: the wire's item count is 16 bits.
    static constexpr int maxPlanItems = 65535;
    // The flight path is made in slices of about this long, each followed by a
    // pass of the event loop; a path made within one slice is shown as soon
    // as the run asked for it ends.
    static constexpr int flightPathSliceMsecs = 20;
    // Tests: 0 adds one item to the path per slice.
    void setFlightPathSliceMsecs(int msecs) { _flightPathSliceMsecs = msecs; }
    // Once a path is made, the first terrain queries of its new legs are
    // asked in slices, no more than this many waiting for answers at a time
    // (then again after this wait).
    static constexpr int maxFirstTerrainQueries     = 256;
    static constexpr int firstTerrainQueryWaitMsecs = 20;

    // Insertion; visualItemIndex -1 appends. Each returns the new item (null when refused).
    Q_INVOKABLE VisualMissionItem* insertSimpleMissionItem(const QGeoCoordinate& coordinate, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertTakeoffItem(const QGeoCoordinate& coordinate, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertLandItem(const QGeoCoordinate& coordinate, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertROIMissionItem(const QGeoCoordinate& coordinate, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertCancelROIMissionItem(int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertComplexMissionItem(const QString& itemName, const QGeoCoordinate& mapCenterCoordinate, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertComplexMissionItemFromKMLOrSHP(const QString& itemName, const QString& file, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE void removeVisualItem(int viIndex);
    Q_INVOKABLE void setCurrentPlanViewSeqNum(int sequenceNumber, bool force);
    Q_INVOKABLE void addWayPoint();
    Q_INVOKABLE void adjustWayPoint();
    Q_INVOKABLE void applyDefaultMissionAltitude();
    Q_INVOKABLE void resumeMission(int resumeIndex);
    Q_INVOKABLE SendToVehiclePreCheckState sendToVehiclePreCheck();
    // The items a map showing area draws when the plan is too long for a
    // visual per item: at most one per cell of a columns x rows grid over
    // area, the item numbered keepSequenceNumber always (PlanItemWindow).
    // Each entry holds "item" and "key" (a text naming that item while it lives).
    Q_INVOKABLE QVariantList mapWindowItems(const QGeoRectangle& area, int columns, int rows, int keepSequenceNumber) const;
    // waypointPath without the vertices a map cannot tell apart at
    // toleranceDegrees (about a pixel): its drawing costs follow the screen.
    Q_INVOKABLE QVariantList mapWindowPath(double toleranceDegrees) const;

    // The mission's part of the plan KML export: its items and flight path,
    // then each pattern item's own drawings.
    void addMissionToKML(KMLPlanExportDocument& document);

    // A pattern item inserted by the plan view; takes the item over. Used by
    // the pattern types as they are added.
    VisualMissionItem* insertComplexItem(VisualMissionItem* complexItem, const QGeoCoordinate& mapCenterCoordinate, int visualItemIndex, bool makeCurrentItem);

    QmlObjectListModel*  visualItems() const { return _visualItems; }
    MissionSettingsItem* settingsItem() const { return _settingsItem; }
    QStringList          complexMissionItemNames() const;
    // The mission settings item's coordinate (with its altitude); invalid
    // while the mission has none.
    QGeoCoordinate       plannedHomePosition() const;
    double               progressPct() const { return _progressPct; }
    int                  missionItemCount() const { return _missionItemCount; }
    int                  resumeMissionIndex() const;
    int                  currentPlanViewSeqNum() const { return _currentPlanViewSeqNum; }
    int                  currentPlanViewVIIndex() const { return _currentPlanViewVIIndex; }
    VisualMissionItem*   currentPlanViewItem() const { return _currentPlanViewItem; }
    TakeoffMissionItem*  takeoffMissionItem() const { return _takeoffMissionItem; }
    VntGeoBoundingCube*  travelBoundingCube() { return &_travelBoundingCube; }
    QGeoCoordinate       takeoffCoordinate() const { return _takeoffCoordinate; }
    bool onlyInsertTakeoffValid() const    { return _onlyInsertTakeoffValid; }
    bool isInsertTakeoffValid() const      { return _isInsertTakeoffValid; }
    bool isInsertLandValid() const         { return _isInsertLandValid; }
    bool isROIActive() const               { return _isROIActive; }
    bool isROIBeginCurrentItem() const     { return _isROIBeginCurrentItem; }
    bool flyThroughCommandsAllowed() const { return _flyThroughCommandsAllowed; }
    QGeoCoordinate previousCoordinate() const { return _previousCoordinate; }
    FlightPathSegment* splitSegment() const { return _splitSegment; }
    void setOnlyInsertTakeoffValid(bool value);
    void setIsInsertTakeoffValid(bool value);
    void setIsInsertLandValid(bool value);
    void setIsROIActive(bool value);
    void setIsROIBeginCurrentItem(bool value);
    void setFlyThroughCommandsAllowed(bool value);
    void setPreviousCoordinate(const QGeoCoordinate& coordinate);
    void setSplitSegment(FlightPathSegment* segment);
    void setAngleToLastWayPoint(double angle);
    void setDistanceToLastWayPoint(double distance);
    void setWayPointDistanceShow(bool show);
    // The altitude mode new items take; AltitudeModeNone lets items mix modes.
    VantoraQmlGlobal::AltitudeMode globalAltitudeMode() const { return _globalAltitudeMode; }
    VantoraQmlGlobal::AltitudeMode globalAltitudeModeDefault() const;
    void setGlobalAltitudeMode(VantoraQmlGlobal::AltitudeMode altMode);

    QString surveyComplexItemName() const        { return tr("Survey"); }
    QString corridorScanComplexItemName() const  { return QStringLiteral("Corridor Scan"); }
    QString structureScanComplexItemName() const { return QStringLiteral("Structure Scan"); }
    static QString fixedWingLandingComplexItemName() { return QStringLiteral("Fixed Wing Landing"); }
    static QString vtolLandingComplexItemName()      { return QStringLiteral("VTOL Landing"); }

    // Recalculation runs so far (the benchmark counts them); a flight path
    // counts once it is made.
    int flightPathRecalcCount() const   { return _flightPathRecalcCount; }
    int flightStatusRecalcCount() const { return _flightStatusRecalcCount; }
    // A flight path is being made over several passes (the one shown is the previous one).
    bool flightPathBuildInProgress() const { return _pathBuild != nullptr; }
    // New legs whose first terrain query is not asked yet.
    int firstTerrainQueriesWaiting() const { return _firstTerrainQueries.count() - _firstTerrainQueryNext; }
    // Duration of the last run of each, in nanoseconds (a flight path's slices together).
    qint64 lastFlightPathRecalcNsecs() const   { return _lastFlightPathRecalcNsecs; }
    qint64 lastFlightStatusRecalcNsecs() const { return _lastFlightStatusRecalcNsecs; }
    const MissionFlightStatus_t& missionFlightStatus() const { return _missionFlightStatus; }

    //-------------------------------------------------------------------------
    // Vehicle transfer (MissionControllerTransfer.cpp)

    // The vehicle's current item in plan numbering, while the plan is the
    // vehicle's mission: always in the fly view, in the plan editor from a
    // download or an upload until the plan changes. -1 otherwise, and until
    // the vehicle reports one. The visual item whose sequence numbers (first
    // to last) hold it is the one the vehicle flies to.
    int currentMissionIndex() const;
    // The plan editor's plan is the mission the vehicle holds.
    bool vehicleHoldsPlan() const { return _vehicleHoldsPlan; }
    // Converts visualItems and starts their upload on vehicle's mission
    // manager. The new items are parented to vehicle until the manager takes
    // them; what it leaves (the home of a vehicle that does not keep it) is
    // deleted here.
    static void sendVisualItemsToVehicle(Vehicle* vehicle, QmlObjectListModel* visualItems);

    //-------------------------------------------------------------------------
    // Plan files (MissionControllerFiles.cpp)

    // Loads a plan file's "mission" section and ends with
    // fileLoadFinished(success, error): before returning unless sliced, else
    // after the items were built in slices that yield to the event loop (the
    // same items either way). On success the items replace the mission; an
    // error reads "Mission: ..." and leaves the mission as it was. A new load,
    // removeAll or cancelFileLoad drops a load still building, without a signal.
    void startFileLoad(const QJsonObject& json, bool sliced);
    void cancelFileLoad();
    bool fileLoadInProgress() const { return _fileBuild != nullptr; }

    // A legacy JSON mission file (layout 1 or 2) and a waypoint text file
    // ("Vnt WPL 110" or "120"), loaded as startFileLoad loads a plan file's
    // section: the file is read and checked before returning, its items are
    // built in slices when sliced, and fileLoadFinished ends the load. Errors
    // read "Mission: ..." and leave the mission as it was.
    void startLegacyMissionFileLoad(QFile& file, bool sliced);
    void startWaypointTextFileLoad(QTextStream& stream, bool sliced);
    // The offline-editing settings a loaded mission asks for (firmware and
    // vehicle class when offline, cruise and hover speed) are held back until
    // the whole file loaded: the plan master controller applies them then,
    // clamped to the settings' limits, and drops them after a failure.
    void applyLoadedVehicleSettings();
    void discardLoadedVehicleSettings();

    //-------------------------------------------------------------------------
    // Flight path and mission statistics (MissionControllerFlightPath.cpp)

    QVariantList        waypointPath() const          { return _waypointPath; }
    QmlObjectListModel* simpleFlightPathSegments()    { return &_simpleFlightPathSegments; }
    QmlObjectListModel* directionArrows()             { return &_directionArrows; }
    QmlObjectListModel* incompleteComplexItemLines()  { return &_incompleteComplexItemLines; }
    double missionDistance() const       { return _missionFlightStatus.totalDistance; }
    double missionTime() const           { return _missionFlightStatus.totalTime; }
    double missionHoverDistance() const  { return _missionFlightStatus.hoverDistance; }
    double missionCruiseDistance() const { return _missionFlightStatus.cruiseDistance; }
    double missionHoverTime() const      { return _missionFlightStatus.hoverTime; }
    double missionCruiseTime() const     { return _missionFlightStatus.cruiseTime; }
    double missionMaxTelemetry() const   { return _missionFlightStatus.maxTelemetryDistance; }
    int    batteryChangePoint() const    { return _missionFlightStatus.batteryChangePoint; }
    int    batteriesRequired() const     { return _missionFlightStatus.batteriesRequired; }
    double minAMSLAltitude() const       { return _minAMSLAltitude; }
    double maxAMSLAltitude() const       { return _maxAMSLAltitude; }
    // The segment of the leg from one item to the next, null when none is drawn.
    FlightPathSegment* flightPathSegment(VisualMissionItem* from, VisualMissionItem* to) const;

    // PlanElementController
    void start(bool flyView) override;
    void save(QJsonObject& json) override;
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override;
    void removeAll() override;
    bool showPlanFromManagerVehicle() override;
    bool supported() const override { return true; }
    bool containsItems() const override;
    bool syncInProgress() const override;
    bool dirty() const override;
    void setDirty(bool dirty) override;
    void sendToVehicle() override;
    void removeAllFromVehicle() override;

signals:
    void visualItemsChanged();
    void complexMissionItemNamesChanged();
    void plannedHomePositionChanged(QGeoCoordinate plannedHomePosition);
    void previousCoordinateChanged();
    void splitSegmentChanged();
    void progressPctChanged(double progressPct);
    void missionItemCountChanged(int missionItemCount);
    void resumeMissionIndexChanged();
    void currentPlanViewSeqNumChanged();
    void currentPlanViewVIIndexChanged();
    void currentPlanViewItemChanged();
    void takeoffMissionItemChanged();
    void missionBoundingCubeChanged();
    void onlyInsertTakeoffValidChanged();
    void isInsertTakeoffValidChanged();
    void isInsertLandValidChanged();
    void isROIActiveChanged();
    void isROIBeginCurrentItemChanged();
    void flyThroughCommandsAllowedChanged();
    void wayPointAngleDistanceChanged();
    void wayPointDistanceShowChanged();
    void globalAltitudeModeChanged();
    void newItemsFromVehicle();
    void fileLoadFinished(bool success, const QString& errorString);
    void resumeMissionReady();
    void resumeMissionUploadFail();
    void recalcTerrainProfile();
    void _recalcMissionFlightStatusSignal();
    void _recalcFlightPathSegmentsSignal();
    void currentMissionIndexChanged(int currentMissionIndex);
    void waypointPathChanged();
    void missionDistanceChanged(double missionDistance);
    void missionTimeChanged();
    void missionHoverDistanceChanged(double missionHoverDistance);
    void missionCruiseDistanceChanged(double missionCruiseDistance);
    void missionHoverTimeChanged();
    void missionCruiseTimeChanged();
    void missionMaxTelemetryChanged(double missionMaxTelemetry);
    void batteryChangePointChanged(int batteryChangePoint);
    void batteriesRequiredChanged(int batteriesRequired);
    void minAMSLAltitudeChanged(double minAMSLAltitude);
    void maxAMSLAltitudeChanged(double maxAMSLAltitude);

private slots:
    void _recalcAll();
    void _itemCommandChanged();
    void _updateContainsItems();
    void _visualItemsDirtyChanged(bool dirty);
    void _inProgressChanged(bool inProgress);
    void _managerVehicleChanged(Vehicle* managerVehicle);
    // The plan view takes the planned home (position and altitude) from the
    // connected vehicle's home while the plan has no home or no items yet.
    void _takePlannedHomeFromVehicle();
    void _takeoffItemNotRequiredChanged();
    void _complexBoundingBoxChanged();
    void _updateTimeout();
    // Starts making the flight path (again, when one is under way) and makes its first slice.
    void _recalcFlightPathSegments();
    void _buildFlightPathSlice();
    void _askFirstTerrainQueries();
    void _recalcMissionFlightStatus();
    void _renumberItems();
    void _newMissionItemsAvailableFromVehicle(bool removeAllRequested);
    // Builds the next slice of a downloaded mission's items; the last slice
    // makes them the mission.
    void _buildDownloadSlice();
    void _cancelDownloadBuild();
    // Builds the next slice of a loading plan file's items; the last slice
    // finishes the load.
    void _buildFileSlice();
    void _managerSendComplete(bool error);
    void _managerRemoveAllComplete(bool error);
    void _progressPctChanged(double progressPct);
    void _currentMissionIndexChanged(int sequenceNumber);
    void _setVehicleHoldsPlan(bool holds);

private:
    using VisualItemPair = QPair<VisualMissionItem*, VisualMissionItem*>;

    // Transfer
    // Appends every item's wire items (parented to missionItemParent) and
    // writes the mission-wide takeoff values into the takeoff items first.
    // Always false.
    static bool _convertToMissionItems(QmlObjectListModel* visualMissionItems, QList<MissionItem*>& rgMissionItems, QObject* missionItemParent);
    // Folds landing sequences and the plain items of sections back into their items.
    void _scanForAdditionalSettings(QmlObjectListModel* visualItems, PlanMasterController* masterController);
    // One step of that fold at scanIndex (moved on); false once past the end.
    bool _scanForSettingsStep(QmlObjectListModel* visualItems, int& scanIndex);
    // Landing patterns at the end of a downloaded or loaded mission: the
    // landing pattern items fill this in (fixed-wing first, then VTOL) and
    // return true when one replaced the landing sequence. Finds nothing yet.
    bool _scanForLandingPatterns(QmlObjectListModel* visualItems, PlanMasterController* masterController);
    // Files
    bool _loadJsonMissionFileV2(const QJsonObject& json, QmlObjectListModel* visualItems, QString& errorString);
    struct FileBuild;
    // The steps of _loadJsonMissionFileV2: the section's checks and settings
    // (fills build), the items (at most sliceMsecs long when it is 0 or more;
    // build.next tells how far it got), and the jump targets.
    bool _beginJsonMissionV2(const QJsonObject& json, FileBuild& build, QString& errorString);
    bool _buildJsonMissionItems(FileBuild& build, int sliceMsecs, QString& errorString);
    static bool _resolveJumpTargets(QmlObjectListModel* visualItems, QString& errorString);
    // The same steps for a legacy file (layout 1 through the layout 1 steps,
    // layout 2 through those above) and for a waypoint text file.
    bool _beginLegacyMissionFile(QFile& file, FileBuild& build, QString& errorString);
    bool _beginLegacyLayout1(const QJsonObject& json, FileBuild& build, QString& errorString);
    bool _buildLegacyLayout1Items(FileBuild& build, int sliceMsecs, QString& errorString);
    bool _placeLegacyLayout1Items(FileBuild& build, QString& errorString);
    bool _beginWaypointText(QTextStream& stream, FileBuild& build, QString& errorString);
    bool _buildWaypointItems(FileBuild& build, int sliceMsecs, QString& errorString);
    void _numberWaypointJumps(FileBuild& build);
    // Any file's build: a new one (the load before it dropped), its items'
    // steps by the file's kind, and its start once begun.
    FileBuild* _newFileBuild();
    bool _buildFileItems(FileBuild& build, int sliceMsecs, QString& errorString);
    bool _completeFileItems(FileBuild& build, QString& errorString);
    void _runFileBuild(FileBuild* build, bool begun, const QString& beginError, bool sliced);
    void _adoptLoadedItems(QmlObjectListModel* visualItems);
    // Simple item loaded from one JSON object, replaced by a takeoff item when
    // its command is a takeoff; null (errorString set) on failure.
    SimpleMissionItem* _loadSimpleItem(const QJsonObject& json, int sequenceNumber, QmlObjectListModel* visualItems, MissionSettingsItem* settingsItem, QString& errorString);
    // *** The pattern types loadable from plan files, by "complexItemType".
    // Each pattern item type adds its one branch here. Null for a type not
    // (yet) known: the caller reports it as unsupported.
    ComplexMissionItem* _newComplexItemForLoad(const QString& complexItemType, QObject* parent);
    // Flight path
    struct PathBuild;
    struct LegEnds;
    // The legs an item ends and starts (null when none).
    struct ItemLegs {
        FlightPathSegment* in  = nullptr;
        FlightPathSegment* out = nullptr;
    };
    LegEnds _legEnds(const VisualItemPair& pair, const QGeoCoordinate& fromExit, const QGeoCoordinate& toCoordinate) const;
    bool _climbsStraightUp(const FlightPathSegment* segment) const;
    // Deletes every segment (the items they join are going away).
    void _clearFlightPathSegments();
    // Drops the path being made; the path shown stays.
    void _cancelFlightPathBuild();
    // The leg of pair, kept from the path shown (ends set anew) or new.
    FlightPathSegment* _takeOrCreateSegment(const VisualItemPair& pair, PathBuild& build,
                                            const QGeoCoordinate& fromExit, const QGeoCoordinate& toCoordinate);
    // A leg's terrain profile changed: recalcTerrainProfile once in the next pass.
    void _legProfileChanged();
    // One item's step of the path; false at a return to launch, which ends it.
    bool _addItemToPath(PathBuild& build, int visualItemIndex);
    // The legs after the last item, then the made path is shown.
    void _finishFlightPath(PathBuild& build);
    // The one signal followed per item for the plan: change is a VisualMissionItem::PlanChange.
    void _itemPlanChanged(VisualMissionItem* item, int change);
    // Sets the ends the item has on its legs, in the path shown and in the one being made.
    void _followLegEnds(VisualMissionItem* item);
    // True when an altitude of a leg changed.
    bool _setLegEndsOf(const QHash<VisualMissionItem*, ItemLegs>& legs, VisualMissionItem* item);
    void _accumulateLeg(bool vtolInHover, double hoverTime, double cruiseTime, double extraTime, double distance, int seqNum);
    void _updateBatteryEstimate(int waypointIndex);
    void _emitStatistics();

    int                  _nextSequenceNumber();
    MissionSettingsItem* _addMissionSettings(QmlObjectListModel* visualItems);
    // Follows every item of _visualItems (itemsConnected: a download's
    // build connected them already, _takeoffMissionItem set) and shows the list.
    void                 _initAllVisualItems(bool itemsConnected = false);
    void                 _initVisualItem(VisualMissionItem* item);
    // The connections _initVisualItem makes, without touching the list shown.
    void                 _connectVisualItem(VisualMissionItem* item);
    void                 _deinitAllVisualItems();
    void                 _rebuildChildItems();
    void                 _placeHomeNearFirstCoordinate(const QGeoCoordinate& mapCenter);
    bool                 _previousAltitude(int newIndex, double* altitude, int* altitudeMode);
    SimpleMissionItem*   _addSimpleItemAt(const QGeoCoordinate& coordinate, int command, int visualItemIndex, bool makeCurrentItem);
    VisualMissionItem*   _addComplexItemAt(const QGeoCoordinate& mapCenter, VisualMissionItem* item, int visualItemIndex, bool makeCurrentItem);
    // Clamps an insertion index from QML: -1 and anything past the end append,
    // anything below -1 or at the settings item's place is refused.
    bool                 _insertIndexValid(int& visualItemIndex) const;
    void                 _afterInsert(VisualMissionItem* item, const QGeoCoordinate& mapCenter, bool makeCurrentItem);
    void                 _resetMissionFlightStatus();
    int                  _vehicleClass() const;
    bool                 _commandSupported(int command) const;
    template<typename T> void _setFlag(T& member, T value, void (MissionController::*signal)());

    double                    _angleToLastWayPoint    = 0;
    double                    _distanceToLastWayPoint = 0;
    Vehicle*                  _controllerVehicle      = nullptr;
    QPointer<Vehicle>         _managerVehicle;
    QPointer<MissionManager>  _missionManager;
    int                       _missionItemCount       = 0;
    QmlObjectListModel*       _visualItems            = nullptr;
    MissionSettingsItem*      _settingsItem           = nullptr;
    PlanViewSettings*         _planViewSettings       = nullptr;
    bool                      _itemsRequested         = false;
    // See vehicleHoldsPlan().
    bool                      _vehicleHoldsPlan       = false;
    bool                      _inRecalcSequence       = false;
    MissionFlightStatus_t     _missionFlightStatus;
    AppSettings*              _appSettings            = nullptr;
    double                    _progressPct            = 0;
    int                       _currentPlanViewSeqNum  = -1;
    int                       _currentPlanViewVIIndex = -1;
    VisualMissionItem*        _currentPlanViewItem    = nullptr;
    TakeoffMissionItem*       _takeoffMissionItem     = nullptr;
    QTimer                    _updateTimer;
    VntGeoBoundingCube        _travelBoundingCube;
    QGeoCoordinate            _takeoffCoordinate;
    QGeoCoordinate            _previousCoordinate;
    FlightPathSegment*        _splitSegment           = nullptr;
    bool                      _onlyInsertTakeoffValid = true;
    bool                      _isInsertTakeoffValid   = true;
    bool                      _isInsertLandValid      = false;
    bool                      _isROIActive            = false;
    bool                      _flyThroughCommandsAllowed = false;
    bool                      _isROIBeginCurrentItem  = false;
    bool                      _wayPointDistanceShow   = true;
    VantoraQmlGlobal::AltitudeMode _globalAltitudeMode = VantoraQmlGlobal::AltitudeModeRelative;
    int                       _flightPathRecalcCount   = 0;
    int                       _flightStatusRecalcCount = 0;
    qint64                    _lastFlightPathRecalcNsecs   = 0;
    bool                      _flightPathRecalcPending     = false;
    qint64                    _lastFlightStatusRecalcNsecs = 0;
    QList<QMetaObject::Connection> _managerConnections;
    QList<QMetaObject::Connection> _listConnections;

    // A downloaded mission while it is being built: its items, then the
    // fold of sections into them, then the controller's connections to
    // them, each in slices; then it becomes the mission at once.
    struct DownloadBuild {
        QmlObjectListModel*           items        = nullptr;   // becomes _visualItems
        MissionSettingsItem*          settingsItem = nullptr;
        TakeoffMissionItem*           takeoffItem  = nullptr;
        QList<QPointer<MissionItem>>  source;                   // the manager's items
        QPointer<MissionItem>         takeoffReference;
        int                           next         = 0;         // next source index to build
        int                           scanIndex    = -1;        // next item to fold (-1: not begun)
        int                           connectNext  = 0;         // next item to connect
    };
    DownloadBuild*            _downloadBuild          = nullptr;
    // Objects the plan let go of (its items and legs, tens of thousands of
    // them for a long plan), deleted a slice of about retireSliceMsecs at a
    // time in the order they hang under the controller: each then leaves
    // from near the front of the controller's children. Deleting them all
    // at once stalled the window for seconds.
    static constexpr int      retireSliceMsecs        = 10;
    void                      _retire(const QList<QObject*>& objects);
    void                      _retireSlice();
    QList<QPointer<QObject>>  _retired;
    QTimer                    _retireTimer;
    QTimer                    _downloadBuildTimer;
    int                       _downloadSliceMsecs     = downloadSliceMsecs;

    // A plan file's mission while its items are being built.
    struct FileBuild {
        QmlObjectListModel*  items              = nullptr;   // becomes _visualItems
        MissionSettingsItem* settingsItem       = nullptr;
        QJsonArray           source;                         // the section's "items"
        int                  next               = 0;         // next source index to build
        int                  nextSequenceNumber = 1;
        double               progressBefore     = 0;         // restored at the end
        // What is built: the items of a plan file's section or of a layout 2
        // legacy file (source), of a layout 1 legacy file (source, placed
        // among its patterns at the end), or a waypoint text's checked lines.
        enum class Kind { JsonItems, LegacyLayout1Items, WaypointLines };
        Kind                        kind          = Kind::JsonItems;
        QStringList                 lines;
        bool                        homeLineFirst = false;       // waypoint text "110"
        QList<SimpleMissionItem*>   heldSimple;                  // layout 1, in file order
        QList<ComplexMissionItem*>  heldComplex;
        QList<QPair<int, int>>      complexSequences;
        int total() const { return kind == Kind::WaypointLines ? lines.count() : source.count(); }
    };
    FileBuild*                _fileBuild              = nullptr;
    bool                      _fileBuildSliced        = false;
    QTimer                    _fileBuildTimer;

    // Settings a loaded mission asks for, applied once the whole file loaded.
    struct LoadedVehicleSettings {
        bool   valid         = false;
        bool   offline       = false;
        int    firmwareClass = 0;
        bool   hasVehicleType = false;
        int    vehicleClass  = 0;
        double cruiseSpeed   = qQNaN();
        double hoverSpeed    = qQNaN();
    };
    LoadedVehicleSettings     _loadedVehicleSettings;

    QmlObjectListModel        _simpleFlightPathSegments;
    QmlObjectListModel        _directionArrows;
    QmlObjectListModel        _incompleteComplexItemLines;
    QVariantList              _waypointPath;
    QHash<VisualItemPair, FlightPathSegment*> _flightPathSegmentHashTable;
    QHash<VisualMissionItem*, ItemLegs>       _legsOfItem;          // of the path shown
    PathBuild*                _pathBuild             = nullptr;
    QTimer                    _pathBuildTimer;
    int                       _flightPathSliceMsecs  = flightPathSliceMsecs;
    QList<QObject*>           _firstTerrainQueries;        // the legs shown, in order
    int                       _firstTerrainQueryNext = 0;
    bool                      _legProfileChangeQueued = false;
    QTimer                    _firstTerrainQueryTimer;
    bool                      _missionContainsVTOLTakeoff = false;
    double                    _minAMSLAltitude = qQNaN();
    double                    _maxAMSLAltitude = qQNaN();
};
