/*
 * Cuts the bytes received from links into MAVLink messages and hands each one out by signal, while
 * it counts losses per channel, forwards traffic and records a telemetry log. Blocks enter through
 * receiveBytes and wait in one queue, which _receiveSlice works through in limited turns;
 * _handleMessage then counts, forwards, logs and signals each message in that order. Heartbeats
 * open the temporary log, and it closes when the last vehicle goes. Records gather in a batch that
 * a writer puts on the file. The link manager must be set before bytes arrive, since blocks are
 * dropped without it.
 */
#include "MAVLinkProtocol.h"
#include "AppSettings.h"
#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "MorvikAirframeType.h"
#include "MorvikVehicleSettingController.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleBatteryFactGroup.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntTelemetryLogWriter.h"
#include "VntTemporaryFile.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_enums.h"
#include "mavlink_msg_heartbeat.h"
#include "mavlink_msg_high_latency.h"
#include "mavlink_msg_high_latency2.h"
#include "mavlink_msg_radio_status.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QtEndian>

#include <cmath>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

VNT_LOGGING_CATEGORY(MAVLinkProtocolLog, "MAVLinkProtocolLog")

namespace {

// Counted per channel: the status signal goes out with the 32nd, 64th, 96th message and so on, not
// with each one.
constexpr uint64_t statusSignalInterval = 32;

// isTempLogFileName expects six letters or digits where the six X stand. Change the two together,
// or logs left behind are no longer recognised.
QString tempLogTemplate()
{
    return QDir(MAVLinkProtocol::tempLogFolder())
        .filePath(QStringLiteral("%2.%3").arg(QStringLiteral("FlightDataXXXXXX"), QStringLiteral("mavlink")));
}

// Who this process runs as, for the name of its private temporary folder.
QString userTag()
{
#ifdef Q_OS_UNIX
    // The same id is compared with the folder's owner before the folder is used.
    return QString::number(::getuid());
#else
    QString user = QString::fromLocal8Bit(qgetenv("USERNAME"));
    return user.isEmpty() ? QStringLiteral("user") : user;
#endif
}

} // namespace

// No timer is started here; each is started by the work that needs it. The batch is prepared at
// once so that _logRecord can rely on its size.
MAVLinkProtocol::MAVLinkProtocol(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _tempLogFile(new VntTemporaryFile(tempLogTemplate(), this))
    , _logWriter(std::make_unique<VntTelemetryLogWriter>())
{
    _prepareLogBatch();
    _jsonForwardTimer.setInterval(jsonForwardPeriodMs);
    _jsonForwardTimer.setSingleShot(false);
    connect(&_jsonForwardTimer, &QTimer::timeout, this, &MAVLinkProtocol::_jsonForwardMsgSend);
    // A quiet link's records reach the file within this period too.
    _logHandOverTimer.setInterval(logHandOverPeriodMs);
    _logHandOverTimer.setSingleShot(false);
    connect(&_logHandOverTimer, &QTimer::timeout, this, &MAVLinkProtocol::_flushLog);
    // An interval of 0 fires on the next pass of the event loop, so other events get their turn
    // between two slices.
    _receiveSliceTimer.setInterval(0);
    _receiveSliceTimer.setSingleShot(true);
    connect(&_receiveSliceTimer, &QTimer::timeout, this, &MAVLinkProtocol::_receiveNextSlice);
}

MAVLinkProtocol::~MAVLinkProtocol()
{
    storeSettings();
    // Left in the temporary folder: the next start saves it as a lost log.
    _closeLogFile(false);
}

void MAVLinkProtocol::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    if (toolbox) {
        _linkManager = toolbox->linkManager();
        setMultiVehicleManager(toolbox->multiVehicleManager());
        if (SettingsManager* settingsManager = toolbox->settingsManager()) {
            setAppSettings(settingsManager->appSettings());
        }
    }

    // Needed for messageReceived to reach receivers on other threads, where Qt has to copy the
    // message into a queued event.
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");

    loadSettings();

    if (_app) {
        connect(this, &MAVLinkProtocol::protocolStatusMessage, _app, &VntApplication::criticalMessageBoxOnMainThread);
        connect(this, &MAVLinkProtocol::saveTelemetryLog, _app, &VntApplication::saveTelemetryLogOnMainThread);
        connect(this, &MAVLinkProtocol::checkTelemetrySavePath, _app, &VntApplication::checkTelemetrySavePathOnMainThread);
    }

    // Tells listeners that connected before the settings were loaded which value now holds.
    emit versionCheckChanged(_enableVersionCheck);
}

void MAVLinkProtocol::setMultiVehicleManager(MultiVehicleManager* multiVehicleManager)
{
    // The former list must be let go first, or its emptying could still end up in
    // _vehicleCountChanged.
    if (_multiVehicleManager && _multiVehicleManager->vehicles()) {
        disconnect(_multiVehicleManager->vehicles(), &QmlObjectListModel::countChanged, this, &MAVLinkProtocol::_vehicleCountChanged);
    }
    _multiVehicleManager = multiVehicleManager;
    // Follows every addition and removal of a vehicle.
    if (_multiVehicleManager && _multiVehicleManager->vehicles()) {
        connect(_multiVehicleManager->vehicles(), &QmlObjectListModel::countChanged, this, &MAVLinkProtocol::_vehicleCountChanged);
    }
}

void MAVLinkProtocol::setAppSettings(AppSettings* appSettings)
{
    if (_appSettings) {
        // A lambda cannot be named when disconnecting, so every connection from this signal to
        // this object is removed.
        disconnect(_appSettings->forwardMavlink(), &Fact::rawValueChanged, this, nullptr);
    }
    _appSettings    = appSettings;
    // The setting is kept in a plain flag because _forwardMessage tests it for every message
    // received. Without settings, forwarding is off.
    _forwardMavlink = false;
    if (_appSettings) {
        Fact* forwardMavlink = _appSettings->forwardMavlink();
        _forwardMavlink      = forwardMavlink->rawValue().toBool();
        // Passing this as the context ends the connection with the protocol's life and lets the
        // disconnect above find it.
        connect(forwardMavlink, &Fact::rawValueChanged, this, [this](const QVariant& value) { _forwardMavlink = value.toBool(); });
    }
}

//-----------------------------------------------------------------------------
// Settings

void MAVLinkProtocol::loadSettings()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    // The present value serves as the default, so a missing key changes nothing.
    _enableVersionCheck = settings.value(QLatin1String(versionCheckEnabledKey), _enableVersionCheck).toBool();

    bool ok = false;
    // Only 1 to 255 is accepted, the range of a sender's id in MAVLink. A stored 0, 256 or text
    // that is no number leaves the present id in place.
    const int systemId = settings.value(QLatin1String(gcsSystemIdKey), _systemId).toInt(&ok);
    if (ok && systemId > 0 && systemId < 256) {
        _systemId = systemId;
    }
    settings.endGroup();
}

void MAVLinkProtocol::storeSettings()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    settings.setValue(QLatin1String(versionCheckEnabledKey), _enableVersionCheck);
    settings.setValue(QLatin1String(gcsSystemIdKey), _systemId);
    settings.endGroup();
}

void MAVLinkProtocol::enableVersionCheck(bool enabled)
{
    // Signals also when the value is unchanged.
    _enableVersionCheck = enabled;
    emit versionCheckChanged(enabled);
}

//-----------------------------------------------------------------------------
// Channels and versions

void MAVLinkProtocol::setVersion(unsigned version)
{
    if (_linkManager) {
        const QList<SharedLinkInterfacePtr> links = _linkManager->links();
        for (const SharedLinkInterfacePtr& link : links) {
            // A link without a channel has no protocol state to set, so it is passed over.
            if (link->mavlinkChannelIsSet()) {
                mavlink_set_proto_version(link->mavlinkChannel(), version < mavlink2Version ? 1 : 2);
            }
        }
    }
    // Remembered even when there is no link manager and so no channel to change.
    _currentVersion = version;
}

void MAVLinkProtocol::resetMetadataForLink(LinkInterface* link)
{
    if (!link) {
        return;
    }
    const uint8_t channel = link->mavlinkChannel();
    // The channel indexes a fixed array, so a link whose channel is out of range has no counts to
    // reset.
    if (channel < MAVLINK_COMM_NUM_BUFFERS) {
        _resetChannelStats(channel);
    }
    // The next message on this link then counts as its first again, and _handleMessage repeats the
    // check of the protocol version.
    link->setDecodedFirstMavlinkPacket(false);
}

void MAVLinkProtocol::_resetChannelStats(uint8_t channel)
{
    // Sequence tracking and the loss window start over too: a new link on a
    // reused channel must not inherit its predecessor's losses.
    _channelStats[channel] = ChannelStats();
}

float MAVLinkProtocol::lossPercent(uint8_t channel) const
{
    // As in the two readers below, a channel outside the array reads as 0 instead of reaching past
    // its end.
    return channel < MAVLINK_COMM_NUM_BUFFERS ? _channelStats[channel].loss.lossPercent() : 0.0f;
}

uint64_t MAVLinkProtocol::receivedCount(uint8_t channel) const
{
    return channel < MAVLINK_COMM_NUM_BUFFERS ? _channelStats[channel].received : 0;
}

uint64_t MAVLinkProtocol::lostCount(uint8_t channel) const
{
    return channel < MAVLINK_COMM_NUM_BUFFERS ? _channelStats[channel].loss.lost() : 0;
}

//-----------------------------------------------------------------------------
// Receiving

void MAVLinkProtocol::setReceiveSlice(int budgetMs, int minFrames)
{
    // With a budget of 0 ms a slice ends as soon as it has handled its minimum number of frames.
    _receiveSliceMs     = qMax(0, budgetMs);
    // At least one frame per slice guarantees progress. With 0 frames and 0 ms each slice would
    // stop before parsing anything, and the queue would never empty.
    _receiveSliceFrames = qMax(1, minFrames);
}

void MAVLinkProtocol::receiveBytes(LinkInterface* link, QByteArray b)
{
    // Looked up afresh because the bytes may have been queued to this object while their link was
    // being removed.
    const SharedLinkInterfacePtr linkPtr = _linkManager ? _linkManager->sharedLinkInterfacePointerForLink(link, true) : SharedLinkInterfacePtr();
    if (!linkPtr) {
        qCDebug(MAVLinkProtocolLog) << "receiveBytes: link gone!" << b.size() << " bytes arrived too late";
        return;
    }
    if (b.isEmpty()) {
        return;
    }

    ReceivedBlock block;
    block.link         = linkPtr;
    // Serves only as the key for asking the manager again later; the link itself is reached
    // through the pointer above, which does not keep it alive.
    block.rawLink      = link;
    block.bytes        = std::move(b);
    // Taken on arrival, not on handling: a block may wait several slices, and its log records
    // should not show that delay.
    block.arrivedUSecs = _nowUSecs();
    _receiveQueue.push_back(std::move(block));

    if (_receiving) {
        // A receiver runs the event loop while the slice handles a message:
        // these bytes come after the rest of that slice's block.
        return;
    }
    if (_receiveQueue.size() > 1) {
        // Behind the blocks waiting for the next slice.
        _scheduleReceiveSlice();
        return;
    }
    // Nothing else was waiting, so the block is handled within this call, without a trip through
    // the event loop.
    _receiveSlice();
}

void MAVLinkProtocol::_scheduleReceiveSlice()
{
    // Starting an active timer would restart it, so one request is enough however many blocks
    // arrive.
    if (!_receiveSliceTimer.isActive()) {
        _receiveSliceTimer.start();
    }
}

void MAVLinkProtocol::_receiveNextSlice()
{
    if (_receiving) {
        // Run from a receiver's event loop inside a slice: that slice goes on
        // with the queue when the receiver returns.
        return;
    }
    _receiveSlice();
}

void MAVLinkProtocol::_receiveSlice()
{
    // Marks the slice as running. Receivers may run an event loop that leads back into
    // receiveBytes, which then only appends to the queue; handling a block there would parse a
    // later one ahead of the rest of this one.
    _receiving = true;
    QElapsedTimer sliceClock;
    sliceClock.start();
    // Clock and count cover the whole slice, not one block, so many small blocks share the same
    // budget as a single large one.
    int sliceFrames = 0;
    while (!_receiveQueue.empty()) {
        // The block is used by reference while nested calls may append others, so the queue must
        // be a container whose push_back leaves references valid, as std::deque does. An
        // unfinished block stays at the front and is resumed first.
        if (!_receiveFromBlock(_receiveQueue.front(), sliceClock, sliceFrames)) {
            break;
        }
        _receiveQueue.pop_front();
    }
    _receiving = false;
    if (!_receiveQueue.empty()) {
        _scheduleReceiveSlice();
    }
}

// Returns true when the block is finished with, whether handled or dropped, and false when the
// slice's budget ran out and the block must stay queued.
bool MAVLinkProtocol::_receiveFromBlock(ReceivedBlock& block, const QElapsedTimer& sliceClock, int& sliceFrames)
{
    // Held while the block is handled: the link may be released while its
    // messages are handled. A link that left the manager meanwhile (its
    // channel may serve another link by now) gets none of its bytes handled.
    const SharedLinkInterfacePtr linkPtr = block.link.lock();
    if (!linkPtr || !_linkManager || _linkManager->sharedLinkInterfacePointerForLink(block.rawLink, true) != linkPtr) {
        qCDebug(MAVLinkProtocolLog) << "receiveBytes: link gone!" << block.bytes.size() - block.offset << " bytes dropped";
        return true;
    }

    const uint8_t channel = linkPtr->mavlinkChannel();
    if (channel >= MAVLINK_COMM_NUM_BUFFERS) {
        return true;
    }

    // Done only in the block's first slice. A resumed block goes on with the current stamp, which
    // a sent block may have moved forward in the meantime.
    if (!block.started) {
        block.started = true;
        // Every frame of the block arrived at once: they share its time
        // stamp, though never one older than a record already logged.
        _setLogStamp(qMax(block.arrivedUSecs, _logStampUSecs));
    }

    // The bulk parser hands over one message at a time and says how many
    // bytes it used, so every message is handled before the next is parsed,
    // exactly as when feeding byte by byte.
    //
    // The message lives on this call's stack: receivers get it by reference.
    // The parser rewrites every field of both records with each message, so
    // nothing needs clearing between them.
    mavlink_message_t message;
    mavlink_status_t  status;
    const uint8_t* const start = reinterpret_cast<const uint8_t*>(block.bytes.constData());
    const uint8_t* data = start + block.offset;
    size_t left = static_cast<size_t>(block.bytes.size() - block.offset);
    // Lets _handleMessage notice cheaply whether any link was removed since this look.
    quint64 linkRemovals = _linkManager->linkRemovals();
    while (left > 0) {
        // Both limits must be reached. With 10 frames and 5 ms, ten frames done in 1 ms do not end
        // the slice, nor do 8 ms spent on nine frames; it ends once at least ten frames and 5 ms
        // are behind it.
        if (sliceFrames >= _receiveSliceFrames && sliceClock.elapsed() >= _receiveSliceMs) {
            // Bytes already given to the parser must not be parsed again: a 300-byte block stopped
            // after 120 bytes resumes at offset 120 with 180 left.
            block.offset = static_cast<int>(data - start);
            return false;
        }
        size_t used = 0;
        const bool decoded = mavlink_parse_buffer(channel, data, left, &used, &message, &status);
        data += used;
        left -= used;
        // The bytes ran out before a frame was complete. The channel's parser keeps the beginning,
        // and a later block on that channel completes it.
        if (!decoded) {
            break;
        }
        sliceFrames++;
        // The parser stops right after a frame's last byte: when the whole
        // frame came in this block its bytes end where the parser stopped.
        const size_t frameLength = mavlink_msg_get_send_buffer_length(&message);
        // For a 20-byte frame of which 8 bytes came in the previous block, used is 12 and the
        // frame is not whole here, so null makes _logFrame serialise the message. With 5 stray
        // bytes ahead of it, used is 25 and the last 20 are the frame.
        const uint8_t* frame = used >= frameLength ? data - frameLength : nullptr;
        if (!_handleMessage(linkPtr, channel, message, status, frame, static_cast<int>(frameLength), linkRemovals)) {
            break;
        }
    }
    return true;
}

bool MAVLinkProtocol::_handleMessage(const SharedLinkInterfacePtr& linkPtr, uint8_t channel,
                                     const mavlink_message_t& message, const mavlink_status_t& status,
                                     const uint8_t* frame, int frameLength, quint64& linkRemovals)
{
    // Runs once per link, on its first message, until resetMetadataForLink clears the mark.
    if (!linkPtr->decodedFirstMavlinkPacket()) {
        linkPtr->setDecodedFirstMavlinkPacket(true);
        // The parser sets this flag for frames of the older format, so a clear flag means the
        // sender speaks MAVLink 2.
        const bool cameAsMavlink2 = !(status.flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1);
        if (cameAsMavlink2 && mavlink_get_proto_version(channel) == 1) {
            qCDebug(MAVLinkProtocolLog) << "Switching outbound to mavlink 2.0 due to incoming mavlink 2.0 packet:"
                                        << status.msg_received << channel << status.flags;
            mavlink_set_proto_version(channel, 2);
            // Goes beyond this link: every link that has a channel is switched to the newer
            // version.
            setVersion(mavlink2Version);
        }
    }

    ChannelStats& stats = _channelStats[channel];
    // MAVLink numbers messages separately for each system and component, so both ids go along with
    // the sequence number. Heartbeats and radio status take a path of their own in the loss count.
    if (message.msgid == MAVLINK_MSG_ID_HEARTBEAT || message.msgid == MAVLINK_MSG_ID_RADIO_STATUS) {
        stats.loss.noteIfNext(message.sysid, message.compid, message.seq);
    } else {
        stats.loss.note(message.sysid, message.compid, message.seq);
    }
    stats.received++;

    // Forwarding and logging come before any signal, so a receiver that releases the link cannot
    // keep this message from being passed on or recorded.
    _forwardMessage(message);
    _logFrame(message, frame, frameLength);

    // Comes after _logFrame, so the heartbeat that opens a log is not in it; recording begins with
    // the next frame.
    _handleHeartbeats(linkPtr.get(), message);

    if (stats.received % statusSignalInterval == 0) {
        emit mavlinkMessageStatus(message.sysid, 0, stats.received, stats.loss.lost(), stats.loss.lossPercent());
    }

    emit messageReceived(linkPtr.get(), message);

    // A receiver may have released the link; its channel may already
    // serve another link, so the rest of the block is dropped. The link list
    // is only searched again when a link has left it since the last look.
    if (linkPtr.use_count() <= 1) {
        // Only the caller's own pointer is left, so everyone else has let go of the link.
        return false;
    }
    if (_linkManager->linkRemovals() == linkRemovals) {
        return true;
    }
    // Stored through the reference, so the following messages compare with the new count and do
    // not search the list again.
    linkRemovals = _linkManager->linkRemovals();
    return static_cast<bool>(_linkManager->sharedLinkInterfacePointerForLink(linkPtr.get(), true));
}

void MAVLinkProtocol::_handleHeartbeats(LinkInterface* link, const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT: {
        // Called for every heartbeat; it returns at once while a log is open. The two high latency
        // messages count as heartbeats as well.
        _startLogging();
        mavlink_heartbeat_t heartbeat;
        mavlink_msg_heartbeat_decode(&message, &heartbeat);
        emit vehicleHeartbeatInfo(link, message.sysid, message.compid, heartbeat.autopilot, heartbeat.type);
        break;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY:
        _startLogging();
        // This message carries neither autopilot nor vehicle type, so generic values stand in for
        // them.
        emit vehicleHeartbeatInfo(link, message.sysid, message.compid, MAV_AUTOPILOT_GENERIC, MAV_TYPE_GENERIC);
        break;
    case MAVLINK_MSG_ID_HIGH_LATENCY2: {
        _startLogging();
        mavlink_high_latency2_t highLatency2;
        mavlink_msg_high_latency2_decode(&message, &highLatency2);
        emit vehicleHeartbeatInfo(link, message.sysid, message.compid, highLatency2.autopilot, highLatency2.type);
        break;
    }
    default:
        break;
    }
}

//-----------------------------------------------------------------------------
// Forwarding

void MAVLinkProtocol::_forwardMessage(const mavlink_message_t& message)
{
    if (!_forwardMavlink) {
        return;
    }

    const QString protocolType = _forwardProtocolTypeSetting();
    if (protocolType == QLatin1String("Mavlink")) {
        const SharedLinkInterfacePtr forwardingLink = _linkManager ? _linkManager->forwardingLink() : SharedLinkInterfacePtr();
        if (forwardingLink) {
            // Sized for the longest possible frame, because the message is serialised again here
            // instead of passing on the received bytes.
            uint8_t frame[MAVLINK_MAX_PACKET_LEN];
            const uint16_t frameLength = mavlink_msg_to_send_buffer(frame, &message);
            forwardingLink->writeBytesQueued(frame, frameLength);
        }
        // Ends the periodic status after a change from Json, so the two formats are not mixed on
        // the link.
        _jsonForwardTimer.stop();
    } else if (protocolType == QLatin1String("Json")) {
        // In this mode the message itself is not forwarded. It only makes sure that the timer
        // runs, and _jsonForwardMsgSend then sends a status at a fixed period.
        if (!_jsonForwardTimer.isActive()) {
            _jsonForwardTimer.start();
        }
    }
}

void MAVLinkProtocol::forwardLinkReceiveBytes(LinkInterface* link, QByteArray b)
{
    const SharedLinkInterfacePtr linkPtr = _linkManager ? _linkManager->sharedLinkInterfacePointerForLink(link, true) : SharedLinkInterfacePtr();
    if (!linkPtr) {
        qCDebug(MAVLinkProtocolLog) << "receiveBytes: link gone!" << b.size() << " bytes arrived too late";
        return;
    }

    const SharedLinkConfigurationPtr config = linkPtr->configuration();
    // The way back, from the forwarding link to the vehicles, needs the setting turned on, the
    // bytes to come from the link with the forwarding name, and an active vehicle.
    if (!_cloudToVehicleSetting() || !config || config->name() != QLatin1String(LinkManager::forwardingLinkName) || !_hasActiveVehicle()) {
        return;
    }

    const QList<SharedLinkInterfacePtr> links = _linkManager->links();
    for (const SharedLinkInterfacePtr& target : links) {
        // The forwarding link itself is left out, or the bytes would go back to where they came
        // from. High latency links and links that carry no MAVLink are passed over too.
        const SharedLinkConfigurationPtr targetConfig = target->configuration();
        if (target->isConnected() && targetConfig && targetConfig->mavlinkStream() && !targetConfig->isHighLatency()
                && targetConfig->name() != QLatin1String(LinkManager::forwardingLinkName)) {
            target->writeBytesQueued(b);
        }
    }
}

void MAVLinkProtocol::_jsonForwardMsgSend()
{
    // The timer may still be running after forwarding was turned off or its format changed, so the
    // settings are tested again at each tick.
    if (!_forwardMavlink || _forwardProtocolTypeSetting() != QLatin1String("Json") || !_linkManager) {
        return;
    }
    VehicleStatus vehicleStatus;
    if (!_activeVehicleStatus(vehicleStatus)) {
        return;
    }

    QByteArray text;
    const QList<SharedLinkInterfacePtr> links = _linkManager->links();
    for (const SharedLinkInterfacePtr& link : links) {
        const SharedLinkConfigurationPtr config = link->configuration();
        if (!link->isConnected() || !config || config->name() != QLatin1String(LinkManager::forwardingLinkName)) {
            continue;
        }
        // Built for the first matching link and reused for others; without a connected forwarding
        // link no JSON is made at all.
        if (text.isEmpty()) {
            text = QJsonDocument(jsonStatus(vehicleStatus)).toJson(QJsonDocument::Indented);
        }
        link->writeBytesQueued(text);
        qCDebug(MAVLinkProtocolLog) << "forwardLink send to vehicle: " << text.size() << text;
    }
}

bool MAVLinkProtocol::_activeVehicleStatus(VehicleStatus& status) const
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle) {
        return false;
    }
    // Without a toolbox the status keeps its default airframe and card values.
    const MorvikVehicleSettingController* vehicleSettings = _toolbox ? _toolbox->morvikVehicleSettingController() : nullptr;
    status = vehicleStatus(vehicle, vehicleSettings);
    return true;
}

namespace {

// A fact's raw value as a JSON-safe number.
double finiteValue(double value)
{
    // JSON has no way to write NaN or infinity. Both become 0, which the receiver cannot tell from
    // a measured 0.
    return std::isfinite(value) ? value : 0.0;
}

double rawNumber(const Fact* fact)
{
    return fact ? finiteValue(fact->rawValue().toDouble()) : 0.0;
}

int rawRounded(const Fact* fact)
{
    // Precision is given up here: a value of 0.8 becomes 1 and 1.4 becomes 1 as well.
    return qRound(rawNumber(fact));
}

double batteryValue(QmlObjectListModel* batteries, int index, bool voltage)
{
    // With a single battery, index 1 is out of range and the second voltage reads 0. Only the
    // upper end is tested, so callers must not pass a negative index.
    if (!batteries || index >= batteries->count()) {
        return 0.0;
    }
    auto* battery = batteries->value<VehicleBatteryFactGroup*>(index);
    if (!battery) {
        return 0.0;
    }
    return rawNumber(voltage ? battery->voltage() : battery->current());
}

void readGps(FactGroup* gps, int& satellites, int& hdop, int& vdop, int& lock)
{
    // Without a group the four outputs keep the values they came with.
    if (!gps) {
        return;
    }
    satellites = rawRounded(gps->getFact(QStringLiteral("count")));
    hdop       = rawRounded(gps->getFact(QStringLiteral("hdop")));
    vdop       = rawRounded(gps->getFact(QStringLiteral("vdop")));
    lock       = rawRounded(gps->getFact(QStringLiteral("lock")));
}

} // namespace

MAVLinkProtocol::VehicleStatus MAVLinkProtocol::vehicleStatus(Vehicle* vehicle, const MorvikVehicleSettingController* vehicleSettings)
{
    VehicleStatus status;
    // Read before the vehicle is tested, since these values do not depend on it: a null vehicle
    // still gives the airframe name and the free card space.
    if (vehicleSettings) {
        if (const MorvikAirframeType* airframe = vehicleSettings->currentAirframeType()) {
            status.uavType = airframe->name();
        }
        status.sdcardRemain = finiteValue(static_cast<double>(vehicleSettings->sdFreeGB()));
    }
    if (!vehicle) {
        return status;
    }

    // Flying is tested first, so a vehicle that is both armed and flying is reported as flying.
    status.state = vehicle->flying() ? QStringLiteral("flying")
                 : vehicle->armed()  ? QStringLiteral("armed")
                                     : QStringLiteral("disarmed");
    status.sysId   = vehicle->id();
    status.uuid    = vehicle->uidString();
    status.flyTime = vehicle->flightTime();

    status.homeDistance = rawNumber(vehicle->distanceToHome());
    status.flyDistance  = rawNumber(vehicle->flightDistance());
    status.voltage1     = batteryValue(vehicle->batteries(), 0, true);
    status.voltage2     = batteryValue(vehicle->batteries(), 1, true);
    status.current      = batteryValue(vehicle->batteries(), 0, false);

    status.pitch       = rawNumber(vehicle->pitch());
    status.roll        = rawNumber(vehicle->roll());
    status.yaw         = rawNumber(vehicle->heading());
    status.pitchRate   = rawNumber(vehicle->pitchRate());
    status.rollRate    = rawNumber(vehicle->rollRate());
    status.climbRate   = rawNumber(vehicle->climbRate());
    status.groundSpeed = rawNumber(vehicle->groundSpeed());

    const QGeoCoordinate coordinate = vehicle->coordinate();
    // An invalid coordinate holds NaN in Qt, so a vehicle without a position is sent as 0, 0.
    status.longitude   = finiteValue(coordinate.longitude());
    status.latitude    = finiteValue(coordinate.latitude());
    status.relativeAlt = rawNumber(vehicle->altitudeRelative());
    status.elevation   = rawNumber(vehicle->altitudeAMSL());

    readGps(vehicle->gpsFactGroup(),  status.gps1Satellite, status.gps1Hdop, status.gps1Vdop, status.gps1Lock);
    readGps(vehicle->gps2FactGroup(), status.gps2Satellite, status.gps2Hdop, status.gps2Vdop, status.gps2Lock);
    return status;
}

// The key names are what the receiving side reads, so renaming one changes the format. Every key
// is always present; values that could not be read appear as their defaults.
QJsonObject MAVLinkProtocol::jsonStatus(const VehicleStatus& status)
{
    QJsonObject data;
    data.insert(QStringLiteral("device"),        QStringLiteral("vehicle"));
    data.insert(QStringLiteral("state"),         status.state);
    // A fixed text; no state of the vehicle changes it.
    data.insert(QStringLiteral("error"),         QStringLiteral("none"));
    data.insert(QStringLiteral("uavSysID"),      status.sysId);
    data.insert(QStringLiteral("uavUUID"),       status.uuid);
    data.insert(QStringLiteral("uavType"),       status.uavType);
    data.insert(QStringLiteral("flyTime"),       status.flyTime);
    data.insert(QStringLiteral("homeDistance"),  status.homeDistance);
    data.insert(QStringLiteral("flyDistance"),   status.flyDistance);
    data.insert(QStringLiteral("voltage1"),      status.voltage1);
    data.insert(QStringLiteral("voltage2"),      status.voltage2);
    data.insert(QStringLiteral("current"),       status.current);
    data.insert(QStringLiteral("sdcardRemain"),  status.sdcardRemain);
    data.insert(QStringLiteral("pitch"),         status.pitch);
    data.insert(QStringLiteral("roll"),          status.roll);
    data.insert(QStringLiteral("yaw"),           status.yaw);
    data.insert(QStringLiteral("pitchRate"),     status.pitchRate);
    data.insert(QStringLiteral("rollRate"),      status.rollRate);
    data.insert(QStringLiteral("climbRate"),     status.climbRate);
    data.insert(QStringLiteral("groundSpeed"),   status.groundSpeed);
    data.insert(QStringLiteral("longitude"),     status.longitude);
    data.insert(QStringLiteral("latitude"),      status.latitude);
    data.insert(QStringLiteral("relativeAlt"),   status.relativeAlt);
    data.insert(QStringLiteral("elevation"),     status.elevation);
    data.insert(QStringLiteral("gps1Satellite"), status.gps1Satellite);
    data.insert(QStringLiteral("gps1Hdop"),      status.gps1Hdop);
    data.insert(QStringLiteral("gps1Vdop"),      status.gps1Vdop);
    data.insert(QStringLiteral("gps1Lock"),      status.gps1Lock);
    data.insert(QStringLiteral("gps2Satellite"), status.gps2Satellite);
    data.insert(QStringLiteral("gps2Hdop"),      status.gps2Hdop);
    data.insert(QStringLiteral("gps2Vdop"),      status.gps2Vdop);
    data.insert(QStringLiteral("gps2Lock"),      status.gps2Lock);

    QJsonObject object;
    object.insert(QStringLiteral("command"), QStringLiteral("status"));
    object.insert(QStringLiteral("data"), data);
    return object;
}

Vehicle* MAVLinkProtocol::_activeVehicle() const
{
    return _multiVehicleManager ? _multiVehicleManager->activeVehicle() : nullptr;
}

bool MAVLinkProtocol::_hasActiveVehicle() const
{
    return _activeVehicle() != nullptr;
}

void MAVLinkProtocol::_vehicleCountChanged()
{
    // Runs on every change of the count, but only the removal of the last vehicle closes the log
    // and offers it for saving.
    if (_multiVehicleManager && _multiVehicleManager->vehicles()->count() == 0) {
        _stopLogging();
    }
}

//-----------------------------------------------------------------------------
// Telemetry log

QString MAVLinkProtocol::temporaryLogFileName() const
{
    // Asks whether the file is open, because the file object can still carry a name after closing.
    return _tempLogFile->isOpen() ? _tempLogFile->fileName() : QString();
}

void MAVLinkProtocol::logSentBytes(LinkInterface* link, QByteArray b)
{
    Q_UNUSED(link)
    // Frames of a block still being handled are stamped no earlier than this
    // block: the stamps in the log never go backwards.
    _setLogStamp(_nowUSecs());
    // The block becomes a single record under one time stamp, however many bytes it has.
    uint8_t* record = _logRecord(b.size());
    if (record) {
        std::memcpy(record, b.constData(), static_cast<size_t>(b.size()));
        _flushLogIfFull();
    }
}

quint64 MAVLinkProtocol::_nowUSecs()
{
    // The clock gives milliseconds, so the last three digits are always 0: 1500 ms becomes
    // 1500000.
    return static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;
}

void MAVLinkProtocol::_setLogStamp(quint64 usecs)
{
    // Kept in two forms: the plain number for comparing with later arrivals, and the big-endian
    // one that is copied into each record, so the conversion is done once per stamp.
    _logStampUSecs     = usecs;
    _logStampBigEndian = qToBigEndian<quint64>(usecs);
}

// Reserves a record in the batch, an 8-byte stamp followed by length bytes, and returns where
// those bytes go: a 20-byte frame takes 28. The caller must fill the space before anything else
// touches the batch, since growing or handing it over makes the pointer invalid. Null means that
// nothing is being recorded.
uint8_t* MAVLinkProtocol::_logRecord(int length)
{
    if (_logSuspendError || _logSuspendReplay || !_logWriter->isRunning()) {
        return nullptr;
    }
    const int recordLength = static_cast<int>(sizeof(quint64)) + length;
    if (_logBatchUsed + recordLength > _logBatch.size()) {
        // Only a sent block larger than a batch's room: the batch grows.
        _logBatch.resize(_logBatchUsed + recordLength);
    }
    uchar* record = reinterpret_cast<uchar*>(_logBatch.data()) + _logBatchUsed;
    _logBatchUsed += recordLength;
    std::memcpy(record, &_logStampBigEndian, sizeof(quint64));
    return record + sizeof(quint64);
}

void MAVLinkProtocol::_logFrame(const mavlink_message_t& message, const uint8_t* frame, int frameLength)
{
    uint8_t* record = _logRecord(frameLength);
    if (record) {
        // The received bytes are the frame's serialisation already.
        if (frame) {
            std::memcpy(record, frame, static_cast<size_t>(frameLength));
        } else {
            // Writes exactly frameLength bytes, as that length was computed from this same
            // message.
            mavlink_msg_to_send_buffer(record, &message);
        }
        _flushLogIfFull();
    }
}

void MAVLinkProtocol::_flushLogIfFull()
{
    // Called after the record is filled in, because handing over the batch passes its whole
    // content to the writer.
    if (_logBatchUsed >= logBatchBytes) {
        _flushLog();
    }
}

void MAVLinkProtocol::_flushLog()
{
    _handOverLogBatch();
    // A write error shows up here, at the next full batch or timer tick, not in the call that
    // logged the record.
    if (_logWriter->failed()) {
        // Closing reports the failure.
        _stopLogging();
    }
}

void MAVLinkProtocol::_handOverLogBatch()
{
    if (_logBatchUsed == 0) {
        return;
    }
    // The buffer is sized to its full capacity, so the part behind the last record holds leftovers
    // that must not reach the file.
    _logBatch.resize(_logBatchUsed);
    // An emptied buffer of an earlier batch when the writer has one.
    _logBatch = _logWriter->write(std::move(_logBatch));
    _prepareLogBatch();
}

void MAVLinkProtocol::_prepareLogBatch()
{
    // A batch is handed over once it reaches logBatchBytes, so before a new record it holds at
    // most one byte less. Adding a stamp and the longest frame means that no received frame makes
    // it grow.
    constexpr int room = logBatchBytes + static_cast<int>(sizeof(quint64)) + MAVLINK_MAX_PACKET_LEN;
    // Reserved, not only sized: the writer empties a reserved buffer without
    // freeing it, and hands it back for reuse.
    if (_logBatch.capacity() < room) {
        _logBatch.reserve(room);
    }
    // The whole capacity is made usable at once; _logBatchUsed, not the size of the array, tells
    // how much of it is filled.
    _logBatch.resize(_logBatch.capacity());
    _logBatchUsed = 0;
}

void MAVLinkProtocol::_startLogging()
{
    // A replay must not be recorded again, so no log is opened while one suspends logging.
    if (_tempLogFile->isOpen() || _logSuspendReplay) {
        return;
    }

    // Exclusive create (the temporary file never opens a file that exists) in
    // a folder only this user can enter.
    // Unbuffered: the records are batched before they reach the file.
    if (!_ensureTempLogFolder() || !_tempLogFile->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        emit protocolStatusMessage(tr("MAVLink Protocol"),
                                   tr("Opening Flight Data file for writing failed. "
                                      "Unable to write to %1. Please choose a different file location.").arg(_tempLogFile->fileName()));
        _closeLogFile(false);
        _logSuspendError = true;
        return;
    }

    // Some file systems record no creation time; the present time then takes its place. It is only
    // used in the debug output.
    QDateTime created = QFileInfo(_tempLogFile->fileName()).birthTime();
    if (!created.isValid()) {
        created = QDateTime::currentDateTime();
    }
    qCDebug(MAVLinkProtocolLog) << "_startLogging: " << created.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
    qCDebug(MAVLinkProtocolLog) << "Temp log" << _tempLogFile->fileName();
    _tempLogFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The writer is given the handle of the open file, so the file must stay open until finish()
    // has returned.
    _logWriter->start(_tempLogFile->handle(), _tempLogFile->fileName());
    _logHandOverTimer.start();
    emit checkTelemetrySavePath();
    _logSuspendError = false;
}

void MAVLinkProtocol::_stopLogging()
{
    _closeLogFile(true);
}

// Closes the log in a fixed order: timer, last batch, writer, file. With announce set, a log that
// has content is then offered for saving; otherwise it just stays in the temporary folder. Calling
// it with no log open is allowed.
void MAVLinkProtocol::_closeLogFile(bool announce)
{
    _logHandOverTimer.stop();
    _handOverLogBatch();
    // Every record handed over is on the file (or the write failed) before
    // the file closes or is announced.
    const bool written = _logWriter->finish();
    if (!_tempLogFile->isOpen()) {
        // A failed open created nothing (the file is only ever created new);
        // whatever carries that name is not ours to remove.
        return;
    }
    // A failed write is reported but does not discard the log: whatever did reach the file is
    // still kept and announced below.
    if (!written) {
        emit protocolStatusMessage(tr("MAVLink Protocol"),
                                   tr("MAVLink Logging failed. Could not write to file %1, logging disabled.").arg(_tempLogFile->fileName()));
        _logSuspendError = true;
    }
    // A log without a single record is of no use to anyone, so it is removed instead of being
    // announced.
    if (_tempLogFile->size() == 0) {
        _tempLogFile->close();
        _tempLogFile->remove();
        return;
    }
    _tempLogFile->flush();
    _tempLogFile->close();
    if (announce) {
        emit saveTelemetryLog(_tempLogFile->fileName());
    }
}

// Gives the same path on each start for the same program and user, which is how a later start
// finds logs left behind. A program called My App run by user 1000 gets My_App-1000-logs inside
// the temporary folder.
QString MAVLinkProtocol::tempLogFolder()
{
    QString program = QCoreApplication::applicationName();
    program.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    if (program.isEmpty()) {
        program = QStringLiteral("station");
    }
    const QDir tempDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    return tempDir.filePath(QStringLiteral("%1-%2-logs").arg(program, userTag()));
}

bool MAVLinkProtocol::isTempLogFileName(const QString& fileName)
{
    // Compiled once and kept. FlightDataAb12Cd.mavlink matches; a name with five or seven
    // characters in that place, or with anything after the ending, does not.
    static const QRegularExpression pattern(QStringLiteral("^FlightData[A-Za-z0-9]{6}\\.mavlink$"));
    return pattern.match(fileName).hasMatch();
}

bool MAVLinkProtocol::_ensureTempLogFolder()
{
    const QString folder = tempLogFolder();
    QFileInfo info(folder);
    // exists() follows links, so it is false for a link whose target is gone. The second test
    // keeps such a link from being taken for a free name.
    if (!info.exists() && !info.isSymLink()) {
        QDir().mkpath(folder);
        // QFileInfo may remember its earlier answers, so the tests below would otherwise still see
        // no folder.
        info.refresh();
    }
    // Only a real folder of our own: never one planted by someone else, nor a
    // link pointing elsewhere.
    if (info.isSymLink() || !info.isDir()) {
        qCWarning(MAVLinkProtocolLog) << "Temporary log folder is not a private folder:" << folder;
        return false;
    }
#ifdef Q_OS_UNIX
    // The name can be predicted in a shared temporary folder, so another user may have created it
    // first.
    if (info.ownerId() != ::getuid()) {
        qCWarning(MAVLinkProtocolLog) << "Temporary log folder belongs to another user:" << folder;
        return false;
    }
#endif
    // On Unix, Qt reports the owner's rights twice, as Owner and as User flags, so the comparison
    // needs both sets while setting needs only the first. A folder that others may read differs
    // from this and is narrowed to its owner.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    if (info.permissions() != ownerOnly && !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        qCWarning(MAVLinkProtocolLog) << "Temporary log folder cannot be made private:" << folder;
        return false;
    }
    return true;
}

// Lists the finished logs of this user and program. It repeats the folder checks without creating
// anything, and a folder that fails them gives an empty list.
QStringList MAVLinkProtocol::_ownTempLogFiles() const
{
    QStringList files;
    const QString folder = tempLogFolder();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || folderInfo.isSymLink()) {
        return files;
    }
#ifdef Q_OS_UNIX
    if (folderInfo.ownerId() != ::getuid()) {
        return files;
    }
#endif
    const QString openLog = temporaryLogFileName();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // Anything not named like one of our logs is left alone, and so are links and the log
        // being written now; callers delete or announce whatever is returned.
        if (!isTempLogFileName(entry.fileName()) || entry.isSymLink() || !entry.isFile()
                || entry.absoluteFilePath() == QFileInfo(openLog).absoluteFilePath()) {
            continue;
        }
        files.append(entry.absoluteFilePath());
    }
    return files;
}

void MAVLinkProtocol::deleteTempLogFiles()
{
    // Removes logs with content too, so checkForLostLogFiles has to run earlier if they are to be
    // offered for saving.
    const QStringList files = _ownTempLogFiles();
    for (const QString& file : files) {
        QFile::remove(file);
    }
}

void MAVLinkProtocol::checkForLostLogFiles()
{
    const QStringList files = _ownTempLogFiles();
    for (const QString& file : files) {
        // Empty files are deleted without a word. The others are announced but stay where they
        // are, so another call announces them again while they remain in the folder.
        if (QFileInfo(file).size() == 0) {
            QFile::remove(file);
        } else {
            emit saveTelemetryLog(file);
        }
    }
}

//-----------------------------------------------------------------------------
// Application settings

bool MAVLinkProtocol::_cloudToVehicleSetting() const
{
    // Without settings this counts as off, so nothing goes from the forwarding link to the
    // vehicles.
    return _appSettings && _appSettings->cloudToVehicle()->rawValue().toBool();
}

QString MAVLinkProtocol::_forwardProtocolTypeSetting() const
{
    return _appSettings ? _appSettings->forwardProtocolType()->enumStringValue() : QString();
}
