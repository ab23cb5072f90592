#pragma once

#include "GeoFenceController.h"
#include "MissionController.h"
#include "RallyPointController.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class MultiVehicleManager;
class QFile;
class QmlObjectListModel;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(PlanMasterControllerLog)

// Owns one editable plan: its mission, geofence and rally points.
//
// The plan is edited for the controller vehicle, an offline-editing vehicle of
// its own that takes over the firmware and vehicle class of every vehicle that
// connects. It is exchanged with the manager vehicle: the active vehicle, or
// the controller vehicle while none is connected (offline).
//
// Downloads and uploads run as chains, mission first, then the geofence, then
// the rally points, each element only when the vehicle supports it; a step
// advances only when the step before set its flag, so a plan manager's signal
// from somebody else's transfer never moves a chain. Transfers are refused
// over a high-latency primary link.
//
// The plan stays dirty after an upload that failed anywhere along the chain.
//
// GUI thread only.
class PlanMasterController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool                  flyView              MEMBER _flyView)
    Q_PROPERTY(Vehicle*              controllerVehicle    READ controllerVehicle    CONSTANT)
    Q_PROPERTY(Vehicle*              managerVehicle       READ managerVehicle       NOTIFY managerVehicleChanged)
    Q_PROPERTY(MissionController*    missionController    READ missionController    CONSTANT)
    Q_PROPERTY(GeoFenceController*   geoFenceController   READ geoFenceController   CONSTANT)
    Q_PROPERTY(RallyPointController* rallyPointController READ rallyPointController CONSTANT)
    Q_PROPERTY(bool                  offline              READ offline              NOTIFY offlineChanged)
    Q_PROPERTY(bool                  containsItems        READ containsItems        NOTIFY containsItemsChanged)
    Q_PROPERTY(bool                  syncInProgress       READ syncInProgress       NOTIFY syncInProgressChanged)
    Q_PROPERTY(bool                  dirty                READ dirty                WRITE setDirty NOTIFY dirtyChanged)
    Q_PROPERTY(QString               fileExtension        READ fileExtension        CONSTANT)
    Q_PROPERTY(QString               kmlFileExtension     READ kmlFileExtension     CONSTANT)
    Q_PROPERTY(QString               currentPlanFile      READ currentPlanFile      NOTIFY currentPlanFileChanged)
    Q_PROPERTY(QStringList           loadNameFilters      READ loadNameFilters      CONSTANT)
    Q_PROPERTY(QStringList           saveNameFilters      READ saveNameFilters      CONSTANT)
    Q_PROPERTY(QmlObjectListModel*   planCreators         MEMBER _planCreators      NOTIFY planCreatorsChanged)

public:
    explicit PlanMasterController(QObject* parent = nullptr);
    ~PlanMasterController() override;

    // Starts the element controllers and follows the active vehicle from now on.
    Q_INVOKABLE void start();
    // Binds the plan to one vehicle (fly view) and never follows the active
    // vehicle. With deleteWhenSendCompleted the controller deletes itself once
    // its upload chain ends.
    Q_INVOKABLE void startStaticActiveVehicle(Vehicle* vehicle, bool deleteWhenSendCompleted = false);
    // The first item's ReadyForSaveState that is not ReadyForSave; ReadyForSave (0) when all are.
    Q_INVOKABLE int  readyForSaveState();
    Q_INVOKABLE void showPlanFromManagerVehicle();
    Q_INVOKABLE void loadFromVehicle();
    Q_INVOKABLE void sendToVehicle();
    // Loads a plan, mission or waypoint file for the window: the mission's
    // items are built in slices that yield to the event loop (syncInProgress
    // is set meanwhile and the mission's progress moves); a failure is shown
    // as a message. fileLoadFinished reports the end.
    Q_INVOKABLE void loadFromFile(const QString& filename);
    Q_INVOKABLE void saveToCurrent();
    Q_INVOKABLE void saveToFile(const QString& filename);
    Q_INVOKABLE void saveToKml(const QString& filename);
    Q_INVOKABLE void removeAll();
    Q_INVOKABLE void removeAllFromVehicle();

    Vehicle*              controllerVehicle() const    { return _controllerVehicle; }
    Vehicle*              managerVehicle() const;
    MissionController*    missionController()          { return &_missionController; }
    GeoFenceController*   geoFenceController()         { return &_geoFenceController; }
    RallyPointController* rallyPointController()       { return &_rallyPointController; }
    bool                  offline() const              { return _offline; }
    bool                  flyView() const              { return _flyView; }
    void                  setFlyView(bool flyView)     { _flyView = flyView; }
    bool                  containsItems() const;
    bool                  syncInProgress() const;
    bool                  dirty() const;
    void                  setDirty(bool dirty);
    QString               fileExtension() const        { return QStringLiteral("plan"); }
    QString               kmlFileExtension() const     { return QStringLiteral("kml"); }
    QString               currentPlanFile() const      { return _currentPlanFile; }
    QStringList           loadNameFilters() const;
    QStringList           saveNameFilters() const;
    QmlObjectListModel*   planCreators() const         { return _planCreators; }

    // The whole plan as a plan-file document.
    QJsonDocument saveToJson();

    // loadFromFile, saveToFile and saveToKml, complete when they return and
    // handing back the message they show on failure instead of showing it
    // (for callers without a window). loadFile builds the same plan as
    // loadFromFile. A save writes its file whole or leaves the earlier one
    // as it was.
    bool loadFile(const QString& filename, QString& errorMessage);
    bool saveFile(const QString& filename, QString& errorMessage);
    bool saveKmlFile(const QString& filename, QString& errorMessage);

    // Loads the plan file and uploads it to vehicle through a temporary
    // controller that deletes itself when its upload chain ends, or at once
    // when the upload never starts. False when nothing was started.
    static bool sendPlanToVehicle(Vehicle* vehicle, const QString& filename);

    // Whether an upload chain runs (set from its start to its rally step).
    bool sendChainInProgress() const { return _sendFenceNext || _sendRallyNext || _rallySendPending; }

signals:
    void containsItemsChanged(bool containsItems);
    void syncInProgressChanged();
    void dirtyChanged(bool dirty);
    void offlineChanged(bool offlineEditing);
    void currentPlanFileChanged();
    void planCreatorsChanged(QmlObjectListModel* planCreators);
    void managerVehicleChanged(Vehicle* managerVehicle);
    void promptForPlanUsageOnVehicleChange();
    // A load started by loadFromFile or loadFile ended (not sent for a load
    // dropped by a newer one or by removeAll).
    void fileLoadFinished(bool success);

private slots:
    void _activeVehicleChanged(Vehicle* activeVehicle);
    void _loadMissionComplete();
    void _loadGeoFenceComplete();
    void _loadRallyPointsComplete();
    void _sendMissionComplete(bool error = false);
    void _sendGeoFenceComplete(bool error = false);
    void _sendRallyPointsComplete(bool error = false);
    void _updatePlanCreatorsList();
    void _missionFileLoadFinished(bool success, const QString& errorString);

private:
    void _showPlanFromManagerVehicle();
    // Why vehicle traffic is refused: false, after showing the high-latency
    // text, when the manager vehicle has no live link or a high-latency one.
    bool _managerLinkUsable(const QString& highLatencyMessage) const;
    void _connectManagerVehicle(Vehicle* vehicle);
    void _disconnectManagerVehicle(Vehicle* vehicle);
    void _finishSendChain();
    // A load: checks the file and starts reading it; every path ends in
    // _finishLoad, before returning unless a sliced load's mission is still
    // building. planTouched tells whether a failure came after the plan
    // started to change.
    void _startLoad(const QString& filename, bool sliced);
    void _startPlanJson(QFile& file);
    void _finishLoad(bool success, bool planTouched, const QString& reason);

    // The load under way: the geofence and rally sections wait for the mission.
    struct PendingLoad {
        QString     filename;
        bool        sliced         = false;
        bool        missionRunning = false;
        bool        planSections   = false;     // a plan file: geoFence and rallyPoints follow
        QJsonObject geoFence;
        QJsonObject rallyPoints;
    };
    PendingLoad           _pendingLoad;
    bool                  _lastLoadSucceeded   = false;
    QString               _lastLoadError;

    MultiVehicleManager*  _multiVehicleManager = nullptr;
    Vehicle*              _controllerVehicle   = nullptr;
    QPointer<Vehicle>     _managerVehicle;
    bool                  _flyView             = true;
    bool                  _offline             = true;
    MissionController     _missionController;
    GeoFenceController    _geoFenceController;
    RallyPointController  _rallyPointController;
    bool                  _loadGeoFenceNext    = false;
    bool                  _loadRallyPointsNext = false;
    bool                  _sendFenceNext       = false;
    bool                  _sendRallyNext       = false;
    // The chain's rally upload runs: its end is the chain's end.
    bool                  _rallySendPending    = false;
    // Whether a step of the running upload chain reported an error.
    bool                  _sendChainFailed     = false;
    QString               _currentPlanFile;
    bool                  _deleteWhenSendCompleted = false;
    QmlObjectListModel*   _planCreators        = nullptr;
    // The plan was to show the manager vehicle's plan while the vehicle's
    // first plan download still ran, after its mission part had ended: no
    // mission report is coming, so the plan is shown once the download ends.
    bool                  _planAwaitsInitialRequest = false;
    // This controller's connections to the manager vehicle's plan managers,
    // dropped when the manager vehicle changes (nobody else's are touched).
    QList<QMetaObject::Connection> _managerConnections;
};
