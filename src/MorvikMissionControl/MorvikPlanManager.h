#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class MissionItem;
class MorvikMissionController;
class QTimer;
class Vehicle;
struct mavlink_message_t;

Q_DECLARE_LOGGING_CATEGORY(MorvikPlanManagerLog)

// Runs the MAVLink mission protocol with the active vehicle for one plan
// type of the vendor's missions (0 missions, 1 fences): uploads a list of
// items, downloads the vehicle's list into the controller, and clears it.
// Every step waits on one acknowledgement timer (250 ms for the list, an
// item and the clear, 3000 ms for the count and each item of an upload) and
// is sent at most seven times. Results are spoken and shown for 2000 ms.
//
// An upload counts as done only when the vehicle accepts it with MISSION_ACK;
// a refusal, or no final acknowledgement, is shown as a failure. After an
// accepted upload or clear the vehicle's own plan managers read what it now
// holds (MorvikMissionController::showVehiclePlan); a download hands the list
// it read to the vehicle's own plan manager of its type. Either way the views
// that draw the vehicle's plan (the fly view's mission, the plan view) show
// the vehicle's list as the station last read it, not an older one.
//
// The manager listens to the vehicle only while it is busy, and takes mission
// messages only from that vehicle's autopilot (component 1) addressed to this
// station (its system id, component 190 or 0).
//
// GUI thread only.
class MorvikPlanManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progress           READ progress           WRITE setProgress           NOTIFY progressChanged)
    Q_PROPERTY(int    planType           READ planType           WRITE setPlanType           NOTIFY planTypeChanged)
    Q_PROPERTY(bool   isInUploadProgress READ isInUploadProgress WRITE setIsInUploadProgress NOTIFY isInUploadProgressChanged)

public:
    enum TransferState {
        StateIdle           = 0,
        StateListRequested  = 1,
        StateItemRequested  = 2,
        StateUploading      = 3,
        StateClearRequested = 4,
    };

    static constexpr int kShortAckMsecs      = 250;    // list, item of a download, clear
    static constexpr int kLongAckMsecs       = 3000;   // count and items of an upload
    static constexpr int kSuccessDelayMsecs  = 500;    // accepted upload -> announcement
    static constexpr int kResultMessageMsecs = 2000;
    // A step is resent while at most this many resends went out.
    static constexpr int kMaxResends         = 5;
    // Every message goes to, and is taken only from, the autopilot component.
    static constexpr int kTargetComponent    = 1;

    explicit MorvikPlanManager(QObject* controller = nullptr);
    ~MorvikPlanManager() override;

    double progress() const           { return _progress; }
    int    planType() const           { return _planType; }
    bool   isInUploadProgress() const { return _isInUploadProgress; }
    int    state() const              { return _state; }
    bool   attached() const           { return !_attachedVehicle.isNull(); }

    void setProgress(double progress);
    void setPlanType(int planType);
    void setIsInUploadProgress(bool inProgress);

    // Uploads copies of items.
    void writeMissionItems(QList<MissionItem*> items, int planType);
    // Downloads the vehicle's list of the current plan type into the controller.
    void requestMissionList();
    // Clears the vehicle's list of the current plan type.
    void removeAll();

    // Time source, monotonic milliseconds. Tests replace it and, with the
    // timers disabled, fire the time-outs through checkTimers() once their
    // clock passed the deadlines.
    void   setClock(std::function<qint64()> clock);
    void   setTimersEnabled(bool enabled);
    qint64 ackDeadline() const     { return _ackDeadline; }
    qint64 successDeadline() const { return _successDeadline; }
    void   checkTimers();

signals:
    void progressChanged();
    void planTypeChanged();
    void isInUploadProgressChanged();
    void missionUploadSuccess();

private slots:
    void mavlinkMessageReceived(const mavlink_message_t& message);
    void ackTimeout();
    void missionUploadSuccessSlot();

private:
    Vehicle* _activeVehicle() const;
    bool     _addressedToUs(const mavlink_message_t& message) const;
    void     _attach(Vehicle* vehicle);
    void     _detach();
    void     _arm(TransferState state, int msecs);
    void     _stopAckTimer();
    void     _send(const std::function<void(uint8_t, uint8_t, uint8_t, mavlink_message_t*)>& packer);
    void     _announce(const QString& text);
    void     _uploadFailed(const QString& reason);

    void _sendCount();
    void _sendRequestList();
    void _sendClearAll();
    void _requestFirstPending();
    void _deleteReceivedItems();
    void _handleRequest(const mavlink_message_t& message);
    void _handleCount(const mavlink_message_t& message);
    void _handleItem(const mavlink_message_t& message);
    void handleMissionAck(const mavlink_message_t& message);
    void _downloadFinished(bool empty);
    // The vehicle's own plan manager of this plan type takes items, the list
    // just read from vehicle.
    void _handToVehiclePlan(Vehicle* vehicle, const QList<MissionItem*>& items);

    MorvikMissionController* _controller = nullptr;
    double                   _progress           = 0;
    int                      _planType           = 0;
    bool                     _isInUploadProgress = false;
    TransferState            _state              = StateIdle;
    int                      _resendCount        = 0;
    uint16_t                 _lastRequestedSeq   = 0;
    // Every item of the running upload went out; its MISSION_ACK is awaited.
    bool                     _finalAckAwaited    = false;
    QList<int>               _pendingSeqs;
    int                      _expectedCount      = 0;
    QList<MissionItem*>      _itemsToSend;      // copies, owned
    QList<MissionItem*>      _receivedItems;
    QString                  _uploadedMissionName;
    QPointer<Vehicle>        _attachedVehicle;

    QTimer*                  _ackTimer     = nullptr;
    QTimer*                  _successTimer = nullptr;
    std::function<qint64()>  _clock;
    bool                     _timersEnabled   = true;
    qint64                   _ackDeadline     = -1;
    qint64                   _successDeadline = -1;
};
