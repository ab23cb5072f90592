#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class PlanMasterController;

// One element of a plan (its mission, its geofence or its rally points) as the
// plan master controller drives it: kept in the plan file, exchanged with the
// manager vehicle through that vehicle's plan manager, and tracked for unsaved
// changes.
//
// The master controller owns its elements and forwards their dirty,
// contains-items and sync-in-progress states. Element controllers follow the
// master's managerVehicleChanged() once started and reconnect to the new
// vehicle's plan manager themselves.
//
// GUI thread only.
class PlanElementController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PlanMasterController* masterController READ masterController CONSTANT)
    Q_PROPERTY(bool supported      READ supported      NOTIFY supportedChanged)
    Q_PROPERTY(bool containsItems  READ containsItems  NOTIFY containsItemsChanged)
    Q_PROPERTY(bool syncInProgress READ syncInProgress NOTIFY syncInProgressChanged)
    Q_PROPERTY(bool dirty          READ dirty          WRITE setDirty NOTIFY dirtyChanged)

public:
    PlanElementController(PlanMasterController* masterController, QObject* parent = nullptr);
    ~PlanElementController() override;

    PlanMasterController* masterController() const { return _masterController; }
    bool flyView() const { return _flyView; }

    // Remembers whether the element belongs to the fly view's read-only plan.
    // Overrides call this first, then start following the manager vehicle.
    virtual void start(bool flyView);
    // Writes the element's section of a plan file.
    virtual void save(QJsonObject& json) = 0;
    // Reads the element's section; false, with errorString, on failure.
    virtual bool load(const QJsonObject& json, QString& errorString) = 0;
    // Starts the download of the element from the manager vehicle.
    virtual void loadFromVehicle() = 0;
    // Empties the element; no vehicle traffic.
    virtual void removeAll() = 0;
    // Shows what the manager vehicle holds. True when the element must wait for
    // a later signal (a download still runs), false when it showed it at once.
    virtual bool showPlanFromManagerVehicle() = 0;
    // Whether the manager vehicle takes this element at all.
    virtual bool supported() const = 0;
    virtual bool containsItems() const = 0;
    // Whether the element's plan manager has a transaction running.
    virtual bool syncInProgress() const = 0;
    virtual bool dirty() const = 0;
    // Emits dirtyChanged() when the state changes.
    virtual void setDirty(bool dirty) = 0;
    // Starts the upload of the element to the manager vehicle.
    virtual void sendToVehicle() = 0;
    // Clears the element on the vehicle.
    virtual void removeAllFromVehicle() = 0;

signals:
    void supportedChanged(bool supported);
    void containsItemsChanged(bool containsItems);
    void syncInProgressChanged(bool syncInProgress);
    void dirtyChanged(bool dirty);
    void sendComplete();
    void removeAllComplete();

protected:
    PlanMasterController* _masterController;
    bool                  _flyView = false;
};
