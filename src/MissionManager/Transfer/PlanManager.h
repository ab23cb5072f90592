#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class MissionCommandTree;
class MissionItem;
class Vehicle;
struct mavlink_message_t;

Q_DECLARE_LOGGING_CATEGORY(PlanManagerLog)

// Moves one kind of plan (mission, geofence, rally points, terrain re-route)
// between the station and a vehicle with the MAVLink mission protocol. The
// vehicle creates one per plan type and owns it.
//
// Three transactions, one at a time: write (MISSION_COUNT, then one item per
// request of the vehicle, then its MISSION_ACK), read (MISSION_REQUEST_LIST,
// MISSION_COUNT, then one request per item, answered by an accepting
// MISSION_ACK) and remove all (MISSION_CLEAR_ALL, MISSION_ACK). Each step waits
// for its answer on one single-shot acknowledgement timer (250 ms for an item
// of a read, 1500 ms for everything else) and is sent at most 7 times.
// Outcomes come back by signals only.
//
// Messages are taken only while a transaction runs, only from the vehicle's
// autopilot component (the component the messages go to) and only for this
// manager's mission_type, so another component of the same system cannot
// steer or feed a transfer.
//
// GUI thread only.
class PlanManager : public QObject
{
    Q_OBJECT

public:
    // MAV_MISSION_TYPE of the plan a manager moves.
    enum PlanType {
        MissionPlan   = 0,
        FencePlan     = 1,
        RallyPlan     = 2,
        AutoRoutePlan = 3,
    };

    // The first argument of error().
    enum ErrorCode_t {
        ErrInternal     = 0,    // an item is to be requested but none is missing
        ErrAckTimeout   = 1,    // the guided item got no acknowledgement
        ErrProtocol     = 2,    // a write stalled or got no final acknowledgement
        ErrRequestRange = 3,    // the vehicle asked for an item beyond the last
        ErrVehicle      = 5,    // the vehicle's MISSION_ACK reported a failure
        ErrMaxRetries   = 7,    // a step went unanswered after every resend
        ErrBadItem      = 8,    // an item holds a value the wire cannot carry: nothing was sent
    };

    // What the manager waits for.
    enum AckType_t {
        AckNone,            // nothing
        AckMissionCount,    // MISSION_COUNT after MISSION_REQUEST_LIST
        AckMissionItem,     // an item after an item request
        AckMissionRequest,  // an item request, or the final MISSION_ACK of a write
        AckMissionClearAll, // MISSION_ACK after MISSION_CLEAR_ALL
        AckGuidedItem,      // MISSION_ACK after a guided-mode target
    };

    enum TransactionType_t {
        TransactionNone,
        TransactionRead,
        TransactionWrite,
        TransactionRemoveAll,
    };

    static constexpr int ackTimeoutMissionItemMsecs = 250;   // waiting for an item of a read
    static constexpr int ackTimeoutMsecs            = 1500;  // waiting for anything else
    // An item of a write that brings neither the next request nor the final
    // acknowledgement is sent again after a wait that follows the link's
    // round trip (smoothed, plus four times its variation), at least
    // itemResendMinMsecs and doubled after each unanswered resend up to
    // ackTimeoutMsecs. Autopilots ask again for a lost item only after a
    // second or so: the station's resend gets a lost item through sooner.
    // The write fails once the vehicle has asked for nothing for
    // writeStallMsecs (seven waits of ackTimeoutMsecs).
    static constexpr int itemResendMinMsecs         = 250;
    static constexpr int writeStallMsecs            = 7 * ackTimeoutMsecs;
    // After a write the vehicle accepted, refusals of the resent copies of
    // its last item are ignored for this long (see _strayRefusals).
    static constexpr int strayRefusalWindowMsecs    = writeStallMsecs;
    // A step is resent while fewer than this many resends went out; one more
    // time-out fails it. So a step goes out at most 7 times.
    static constexpr int maxRetryCount              = 5;
    // The autopilot component every transfer message is sent to and expected from.
    static constexpr int autopilotComponentId       = 1;

    PlanManager(Vehicle* vehicle, PlanType planType);
    ~PlanManager() override;

    Vehicle* vehicle() const  { return _vehicle; }
    PlanType planType() const { return _planType; }

    // Uploads items (taking ownership of those that are sent). For a mission
    // of a vehicle that does not keep home as item 0 the first item (the plan's
    // home) is left out and stays the caller's. Refused, with a log line, while
    // a transaction runs; nothing happens for the offline-editing vehicle.
    // A plan holding an item the wire cannot carry (MissionItem::wireProblem)
    // or more than maxItemCount items is not sent: error(ErrBadItem, "Plan not
    // uploaded: item N: ...") and sendComplete(true) follow at once; items
    // whose parent is the vehicle stay the caller's, the others are deleted.
    void writeMissionItems(const QList<MissionItem*>& missionItems);
    static constexpr int maxItemCount = 65535;
    // Downloads the vehicle's list into missionItems().
    void loadFromVehicle();
    // Downloads the vehicle's list after another sender (the vendor's mission
    // transfer) replaced it: the plans drawn from this manager then take the
    // new list, unless they hold edits not yet saved or sent
    // (readFollowsOutsideWrite() during the read's end signals). False, and
    // nothing sent, while a transaction runs.
    bool loadAfterOutsideWrite();
    bool readFollowsOutsideWrite() const { return _readFollowsOutsideWrite; }
    // Takes copies of items, the vehicle's whole list of this plan type that
    // another reader of the station (the vendor's mission transfer) has just
    // read, as if this manager had read them: the plans drawn from it show
    // that list, as after loadAfterOutsideWrite(), without a second read.
    // False, and nothing taken, for the offline-editing vehicle, while a
    // transaction runs (its own end brings the vehicle's list) and before
    // the vehicle's first plan request is through (that request reads it).
    bool takeOutsideRead(const QList<MissionItem*>& items);
    // Clears the vehicle's list.
    void removeAll();

    bool inProgress() const { return _transactionInProgress != TransactionNone; }
    // The vehicle's items as last read, or as last written successfully; owned.
    const QList<MissionItem*>& missionItems() const { return _missionItems; }
    int currentIndex() const     { return _currentIndex; }
    int lastCurrentIndex() const { return _lastCurrentIndex; }

    // Time source, monotonic milliseconds; the default counts from program start.
    // Tests replace it and, with the timer disabled, fire time-outs themselves
    // through checkAckTimer() once their clock passed ackDeadline().
    void   setClock(std::function<qint64()> clock);
    void   setAckTimerEnabled(bool enabled);
    // When the running acknowledgement timer expires on the clock; -1 when stopped.
    qint64 ackDeadline() const { return _ackDeadline; }
    void   checkAckTimer();
    AckType_t expectedAck() const { return _expectedAck; }

    static QString ackTypeToString(AckType_t ackType, const QString& planTypeString = QString());
    // The text of a MAV_MISSION_RESULT, without the detail of the last request.
    static QString missionResultText(int result);

signals:
    // End of every read, successful or not; the argument is always false.
    void newMissionItemsAvailable(bool removeAllRequested);
    void inProgressChanged(bool inProgress);
    void error(int errorCode, const QString& errorMsg);
    void currentIndexChanged(int currentIndex);
    void lastCurrentIndexChanged(int lastCurrentIndex);
    // Progress as a fraction from 0 to 1.
    void progressPct(double progressPercentPct);
    void removeAllComplete(bool error);
    void sendComplete(bool error);
    void resumeMissionReady();
    void resumeMissionUploadFail();

public slots:
    void _mavlinkMessageReceived(const mavlink_message_t& message);
    void _ackTimeout();

protected:
    QString _planTypeString() const;
    qint64  _now() const { return _clock(); }

    void _startAckTimer(AckType_t ack);
    void _startAckTimer(AckType_t ack, int msecs);
    void _stopAckTimer();
    bool _checkForExpectedAck(AckType_t receivedAck);
    void _sendError(ErrorCode_t errorCode, const QString& errorMsg);
    void _endTransaction(bool success, bool guidedItem = false);
    void _setTransactionInProgress(TransactionType_t type);
    void _listenToVehicle();
    void _stopListening();
    // Packs and sends on the vehicle's primary link; without a link nothing
    // goes out and the acknowledgement timer reports the silence.
    using Packer = std::function<void(uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message)>;
    void _sendOnPrimaryLink(const Packer& packer);
    // Whether a transfer message comes from the component this transfer talks to.
    bool _fromTransferComponent(const mavlink_message_t& message) const;

    // Write worker: sends the count of _writeMissionItems (also the resume upload).
    void _writeMissionItemsWorker();
    void _writeMissionCount();
    void _clearAndDeleteMissionItems();
    void _clearAndDeleteWriteMissionItems();
    bool _homeIsFirstMissionItem() const;
    // A DO_JUMP read from the vehicle, renumbered to the plan's numbering,
    // which counts the home item a vehicle without home in its list lacks.
    void _toPlanNumbering(MissionItem* item) const;
    bool _vehicleSupportsMissionInt() const;

    Vehicle*             _vehicle;
    MissionCommandTree*  _missionCommandTree = nullptr;
    PlanType             _planType;
    QTimer*              _ackTimeoutTimer;
    AckType_t            _expectedAck   = AckNone;
    int                  _retryCount    = 0;
    TransactionType_t    _transactionInProgress = TransactionNone;
    bool                 _resumeMission = false;
    QList<int>           _itemIndicesToWrite;
    QList<int>           _itemIndicesToRead;
    int                  _lastMissionRequest = -1;
    int                  _missionItemCountToRead = -1;
    QList<MissionItem*>  _missionItems;
    QList<MissionItem*>  _writeMissionItems;
    int                  _currentIndex     = -1;
    int                  _lastCurrentIndex = -1;
    bool                 _readFollowsOutsideWrite = false;
    // Component the guided-mode target goes to; its MISSION_ACK must come from there.
    int                  _guidedItemComponentId = -1;

private:
    void _requestList();
    void _requestNextMissionItem();
    void _removeAllWorker();
    void _readTransactionComplete();
    void _handleMissionCount(const mavlink_message_t& message);
    void _handleMissionItem(const mavlink_message_t& message, bool missionItemInt);
    void _handleMissionRequest(const mavlink_message_t& message, bool missionItemInt);
    void _handleMissionAck(const mavlink_message_t& message);
    void _sendMissionItem(int index, bool missionItemInt);
    // Write: sends item index as the one the vehicle waits for (asked for,
    // or known to be awaited) and waits for the next request.
    void _sendWriteItem(int index, bool missionItemInt);
    // Write: the wait before the running item is sent again, and the round
    // trip of an exchange that was not repeated.
    int  _itemResendMsecs() const;
    void _takeRoundTrip(qint64 msecs);
    void _announceUploadAccepted();
    QString _missionResultToString(int result) const;
    QString _lastRequestDetail(int result) const;

    // Read-back after a refused resend of the last item. The vehicle's
    // accepting MISSION_ACK may have been lost on the way, and a vehicle that
    // has finished receiving refuses the resend: its refusal says nothing
    // about the upload. Its count and its last item tell whether it holds the
    // plan that was sent.
    void _startWriteCheck(const QString& refusal);
    void _requestWriteCheckCount();
    void _requestWriteCheckItem();
    void _handleWriteCheckCount(int count);
    void _handleWriteCheckItem(const mavlink_message_t& message);
    void _endWriteCheck(bool vehicleHoldsPlan);
    void _retryReadStep(void (PlanManager::*checkStep)(), void (PlanManager::*readStep)(),
                        const QString& failureText, const char* requestName);
    bool _sameAsSentItem(const mavlink_message_t& message, int index) const;

    std::function<qint64()> _clock;
    bool                    _ackTimerEnabled = true;
    qint64                  _ackDeadline     = -1;
    bool                    _listening       = false;
    // Whether the running write was asked for its last item: the announcement
    // waits for the vehicle's accepting acknowledgement.
    bool                    _lastItemRequested = false;
    // Write: when the vehicle last asked (or the count went out), when the
    // running item (or the count) was last sent, and the link's round trip.
    qint64                  _lastWriteRequestAt = -1;
    qint64                  _writeSentAt        = -1;
    double                  _roundTripMsecs     = -1;
    double                  _roundTripVariation = 0;

    // Late refusals of resent copies of a write's last item. The vehicle
    // takes the first copy that reaches it and refuses every later one once it
    // has finished receiving, and those refusals may come after its
    // acceptance ended the write: during the next read, say. After a write
    // ends well, as many refusals as copies went out beyond the one taken (less
    // those already heard) are ignored for strayRefusalWindowMsecs; a refusal
    // past that count or that time is the vehicle's answer again.
    int                     _lastItemSends          = 0;
    int                     _lastItemRefusalsHeard  = 0;
    int                     _strayRefusals          = 0;
    qint64                  _strayRefusalsUntil     = -1;

    enum WriteCheck { WriteCheckNone, WriteCheckCount, WriteCheckItem };
    WriteCheck              _writeCheck = WriteCheckNone;
    // The refusal that started the read-back: the write's error when the
    // vehicle turns out not to hold the plan.
    QString                 _writeCheckRefusal;
};
