#pragma once

#include "LinkInterface.h"
#include "VntLinkLossCounter.h"
#include "VntTool.h"

#include "MavlinkTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMetaType>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

class AppSettings;
class LinkManager;
class MorvikVehicleSettingController;
class MultiVehicleManager;
class Vehicle;
class QJsonObject;
class VntTelemetryLogWriter;
class VntTemporaryFile;

Q_DECLARE_METATYPE(mavlink_message_t)

// The tool every byte a vehicle link receives passes through.
//
// For each link it runs the MAVLink parser on the link's channel, keeps a
// per-channel loss estimate, switches the station to MAVLink 2 when a peer
// speaks it, writes every decoded frame to the temporary telemetry log,
// forwards traffic to the forwarding link (raw frames, or a JSON status every
// 50 ms), relays bytes arriving on the forwarding link to the vehicle links,
// announces heartbeats and emits every decoded message. It also holds the
// station's MAVLink identity: system id, component id 190 and the protocol
// version.
//
// A link's bytes are handled as they arrive, but for a burst (a log list, a
// parameter download, a replayed log) no longer than receiveSliceMs at a
// time: what is left waits, with every block that arrives after it from any
// link, for the next turn of the event loop, so that the window keeps
// answering. Blocks are handled in the order they arrived; the queued bytes
// of a link that goes meanwhile are dropped. A receiver that runs the event
// loop meanwhile gets no messages from within it: bytes arriving then wait
// for the block being handled.
//
// Main thread only: the links' byte signals arrive queued. Channel state that
// packers on other threads share is changed only through the codec's locked
// channel functions. The telemetry log file is written on a writer thread of
// its own (VntTelemetryLogWriter), fed whole records in order.
class MAVLinkProtocol : public VntTool
{
    Q_OBJECT

public:
    MAVLinkProtocol(VntApplication* app, VntToolbox* toolbox);
    ~MAVLinkProtocol() override;

    static constexpr int      componentIdValue    = 190;
    static constexpr int      defaultSystemId     = 255;
    static constexpr unsigned mavlink1Version     = 100;
    static constexpr unsigned mavlink2Version     = 200;
    static constexpr int      lossWindowSize      = VntLinkLossCounter::windowSize;
    static constexpr int      jsonForwardPeriodMs = 50;
    // How long the handling of received bytes may hold the main thread before
    // the rest waits for the next turn of the event loop...
    static constexpr int      receiveSliceMs      = 20;
    // ...once at least this many frames of the block were handled: a block
    // this small is always handled at once, whatever else runs on the machine.
    static constexpr int      receiveSliceFrames  = 256;
    // Telemetry-log records go to the writer thread in batches of about this
    // size (waking that thread costs far more than copying a record), and at
    // least every logHandOverPeriodMs.
    static constexpr int      logBatchBytes       = 256 * 1024;
    static constexpr int      logHandOverPeriodMs = 500;

    static constexpr const char* settingsGroup          = "Vnt_MAVLINK_PROTOCOL";
    static constexpr const char* versionCheckEnabledKey = "VERSION_CHECK_ENABLED";
    static constexpr const char* gcsSystemIdKey         = "GCS_SYSTEM_ID";

    // VntTool: takes the link manager, the vehicle registry and the application
    // settings, loads the settings.
    void setToolbox(VntToolbox* toolbox) override;

    // The peers setToolbox takes from the toolbox (tests set them directly).
    void setLinkManager(LinkManager* linkManager) { _linkManager = linkManager; }
    void setMultiVehicleManager(MultiVehicleManager* multiVehicleManager);
    // The forwarding settings (forwardMavlink, forwardProtocolType, cloudToVehicle)
    // are read from here; without them nothing is forwarded or relayed.
    void setAppSettings(AppSettings* appSettings);

    int      getSystemId() const        { return _systemId; }
    int      getComponentId() const     { return componentIdValue; }
    unsigned getCurrentVersion() const  { return _currentVersion; }
    bool     versionCheckEnabled() const { return _enableVersionCheck; }

    // Zeroes the statistics of the link's channel and forgets that its first
    // frame was decoded. Called when the link manager sets up the channel.
    virtual void resetMetadataForLink(LinkInterface* link);

    // Sends MAVLink 1 (below 200) or MAVLink 2 on every registered link and
    // stores version as the current one.
    void setVersion(unsigned version);

    // Loss percent of a channel over its last lossWindowSize sequence slots
    // since its reset, every sender's numbers counted apart.
    float lossPercent(uint8_t channel) const;
    uint64_t receivedCount(uint8_t channel) const;
    uint64_t lostCount(uint8_t channel) const;

    // The slice limits (tests give small ones to see a few frames cut into
    // slices): a slice ends once it handled minFrames frames and took
    // budgetMs. The defaults are receiveSliceFrames and receiveSliceMs.
    void setReceiveSlice(int budgetMs, int minFrames);
    // Received blocks (or their rest) waiting for a later slice.
    int queuedReceiveBlocks() const { return static_cast<int>(_receiveQueue.size()); }

    // Suspends telemetry logging while a log replay plays. Thread-safe.
    void suspendLogForReplay(bool suspend) { _logSuspendReplay = suspend; }

    // Path of the temporary telemetry log while it is open, else empty.
    QString temporaryLogFileName() const;

    // The folder of the temporary telemetry logs: a subfolder of the system's
    // temporary folder private to this user and program.
    static QString tempLogFolder();
    // Whether fileName (no folder) is the name of one of the station's own
    // temporary logs: "FlightData", six characters, ".mavlink".
    static bool isTempLogFileName(const QString& fileName);

    // What the JSON status summary tells about the active vehicle.
    struct VehicleStatus {
        QString state = QStringLiteral("disarmed");   // "flying", "armed" or "disarmed"
        int     sysId = 0;
        QString uuid;
        QString uavType;
        QString flyTime;
        double  homeDistance = 0, flyDistance = 0;
        double  voltage1 = 0, voltage2 = 0, current = 0;
        double  sdcardRemain = 0;
        double  pitch = 0, roll = 0, yaw = 0, pitchRate = 0, rollRate = 0;
        double  climbRate = 0, groundSpeed = 0;
        double  longitude = 0, latitude = 0, relativeAlt = 0, elevation = 0;
        int     gps1Satellite = 0, gps1Hdop = 0, gps1Vdop = 0, gps1Lock = 0;
        int     gps2Satellite = 0, gps2Hdop = 0, gps2Vdop = 0, gps2Lock = 0;
    };
    // The JSON object sent to the forwarding link: "command" "status" and "data".
    static QJsonObject jsonStatus(const VehicleStatus& status);
    // The status of vehicle, with the airframe name and free SD-card space of
    // the vehicle-setting controller (empty and 0 without one). Values a
    // vehicle does not know yet (NaN) are sent as 0: JSON has no NaN.
    static VehicleStatus vehicleStatus(Vehicle* vehicle, const MorvikVehicleSettingController* vehicleSettings);

public slots:
    void forwardLinkReceiveBytes(LinkInterface* link, QByteArray b);
    void receiveBytes(LinkInterface* link, QByteArray b);
    void logSentBytes(LinkInterface* link, QByteArray b);
    void setSystemId(int id) { _systemId = id; }
    void enableVersionCheck(bool enabled);
    void loadSettings();
    void storeSettings();
    void deleteTempLogFiles();
    void checkForLostLogFiles();

signals:
    void vehicleHeartbeatInfo(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType);
    // Every decoded message, in the order of the link's bytes. The reference
    // is valid during the emission only (receivers on other threads get a copy).
    void messageReceived(LinkInterface* link, const mavlink_message_t& message);
    void versionCheckChanged(bool enabled);
    void protocolStatusMessage(const QString& title, const QString& message);
    void mavlinkMessageStatus(int uasId, uint64_t totalSent, uint64_t totalReceived, uint64_t totalLoss, float lossPercent);
    void saveTelemetryLog(QString tempLogfile);
    void checkTelemetrySavePath();

protected:
    // Whether the vehicle registry has an active vehicle: the forwarding paths
    // serve only while one is connected.
    virtual bool _hasActiveVehicle() const;
    // The active vehicle's status for the JSON summary; false without one.
    virtual bool _activeVehicleStatus(VehicleStatus& status) const;

private slots:
    void _vehicleCountChanged();
    // Handles queued blocks for one slice; started while blocks wait.
    void _receiveNextSlice();
    void _jsonForwardMsgSend();

private:
    struct ChannelStats {
        uint64_t           received = 0;
        VntLinkLossCounter loss;
    };

    void _resetChannelStats(uint8_t channel);

    // A received block, or what is left of it, waiting to be handled.
    struct ReceivedBlock {
        WeakLinkInterfacePtr link;
        LinkInterface*       rawLink = nullptr;   // what the link manager knows it by
        QByteArray           bytes;
        int                  offset  = 0;         // bytes before it are handled
        quint64              arrivedUSecs = 0;
        bool                 started = false;     // its first frames were handled
    };
    // Handles the queued blocks, oldest first, until the slice is used up.
    // The next slice is started when blocks are left.
    void _receiveSlice();
    // Handles the front block's frames until the slice is used up (false) or
    // the block is done with (true: handled, or its link is gone).
    bool _receiveFromBlock(ReceivedBlock& block, const QElapsedTimer& sliceClock, int& sliceFrames);
    void _scheduleReceiveSlice();
    // Everything that follows the decoding of message on the link's channel;
    // status is the channel status the parser gave with it. False when the
    // link was released meanwhile: the rest of its bytes are dropped.
    // frame is the message's frameLength bytes as received, or null when they
    // are not at hand (a frame that began in an earlier block). linkRemovals is
    // the link manager's count when the link was last looked up.
    bool _handleMessage(const SharedLinkInterfacePtr& linkPtr, uint8_t channel,
                        const mavlink_message_t& message, const mavlink_status_t& status,
                        const uint8_t* frame, int frameLength, quint64& linkRemovals);
    void _forwardMessage(const mavlink_message_t& message);
    void _handleHeartbeats(LinkInterface* link, const mavlink_message_t& message);
    Vehicle* _activeVehicle() const;

    void _startLogging();
    void _stopLogging();
    // Telemetry-log records collect in _logBatch, in the order they are made,
    // and go to the writer thread when the batch is full, every
    // logHandOverPeriodMs and before the file closes. The receive path only
    // copies bytes; the file is written off it.
    static quint64 _nowUSecs();
    // Sets the time stamp of the records that follow.
    void     _setLogStamp(quint64 usecs);
    // Appends a record of length bytes after its time stamp and returns where
    // the bytes go; null while not logging.
    uint8_t* _logRecord(int length);
    // Logs the frame (frameLength bytes) as received when its bytes are given,
    // else re-serialised.
    void     _logFrame(const mavlink_message_t& message, const uint8_t* frame, int frameLength);
    void     _flushLogIfFull();
    // Hands the batch over; stops logging when the writer has failed.
    void     _flushLog();
    void     _handOverLogBatch();
    // Makes _logBatch an empty batch with room for a full one.
    void     _prepareLogBatch();
    // Waits for the writer, then closes the file: removed when empty, else
    // announced for saving when announce is set. A failed write is reported
    // here.
    void _closeLogFile(bool announce);
    static bool _ensureTempLogFolder();
    // The station's own temporary logs in the folder, the open one excluded.
    QStringList _ownTempLogFiles() const;
    static QString _tempLogExtension() { return QStringLiteral("mavlink"); }

    // Application settings read by the forwarding paths.
    bool    _cloudToVehicleSetting() const;
    QString _forwardProtocolTypeSetting() const;

    bool     _enableVersionCheck = true;
    int      _systemId           = defaultSystemId;
    unsigned _currentVersion     = mavlink1Version;

    ChannelStats _channelStats[MAVLINK_COMM_NUM_BUFFERS];

    // Blocks in the order they arrived; references to its elements survive
    // appending (a receiver may make a link deliver more meanwhile).
    std::deque<ReceivedBlock> _receiveQueue;
    bool _receiving          = false;   // a slice is running
    // Starts the next slice. A zero timer, not a posted call: posted calls
    // that keep coming would hold back the timers (the window's frames among
    // them) for the whole burst, timers take turns with them.
    QTimer _receiveSliceTimer;
    int  _receiveSliceMs     = receiveSliceMs;
    int  _receiveSliceFrames = receiveSliceFrames;

    QTimer _jsonForwardTimer;

    VntTemporaryFile* _tempLogFile = nullptr;
    std::unique_ptr<VntTelemetryLogWriter> _logWriter;
    QTimer            _logHandOverTimer;
    // The batch being filled. Its size is its whole room, so that a record is
    // written in place without resizing it; the first _logBatchUsed bytes
    // hold records.
    QByteArray        _logBatch;
    int               _logBatchUsed = 0;
    // Time stamp of the records, big-endian as they carry it: when the block
    // being handled arrived, or when a block was last sent, whichever is later.
    quint64           _logStampBigEndian = 0;
    quint64           _logStampUSecs     = 0;   // the same in host order
    std::atomic<bool> _logSuspendError{false};
    std::atomic<bool> _logSuspendReplay{false};

    LinkManager*         _linkManager         = nullptr;
    MultiVehicleManager* _multiVehicleManager = nullptr;
    AppSettings*         _appSettings         = nullptr;
    // The forwardMavlink setting, followed through its change signal: every
    // received message asks for it.
    bool                 _forwardMavlink      = false;
};
