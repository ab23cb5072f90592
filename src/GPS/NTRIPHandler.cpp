/*
 * Logs in to an NTRIP caster over an existing link, keeps reporting a position to it and spreads
 * the corrections it returns over the MAVLink links. The loop in run decides when to send, working
 * from a copied snapshot, while link access, parsing and forwarding happen on the GUI thread.
 * Outgoing bytes go from run through _sendToCaster to _writeToCaster. Incoming chunks enter at
 * ntripRecieveByte, where the login flag steers them to the login check or to the corrections
 * path. There each chunk is first parsed for display and then forwarded, whatever the parser made
 * of it.
 */
#include "NTRIPHandler.h"

#include "Fact.h"
#include "FactGroup.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "NTRIPProtocol.h"
#include "NTRIPSatelliteInfo.h"
#include "QmlObjectListModel.h"
#include "RTCMForwarding.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntPositionManager.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"

#include <QDateTime>
#include <QMutexLocker>

VNT_LOGGING_CATEGORY(NtripLog, "NtripLog")

namespace {

// Only these three message numbers are decoded into signals; other readable frames just add their
// number to the list of message types.
constexpr uint16_t gpsMsm4     = 1074;
constexpr uint16_t glonassMsm4 = 1084;
constexpr uint16_t beidouMsm4  = 1124;

QVariantList toVariantList(const QList<int>& values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const int value : values) {
        list.append(value);
    }
    return list;
}

// The inner list is wrapped in a QVariant explicitly because appending a QVariantList directly
// would splice its elements in. So {{41, 38}, {45}} stays two entries instead of becoming three
// flat numbers.
QVariantList toVariantList(const QList<QList<int>>& lists)
{
    QVariantList list;
    list.reserve(lists.size());
    for (const QList<int>& values : lists) {
        list.append(QVariant(toVariantList(values)));
    }
    return list;
}

// Gives null for a null link and for a configuration that is not a TCPConfiguration, so callers
// must check. The pointer does not own the configuration; use it at once and do not keep it.
const TCPConfiguration* casterConfiguration(const LinkInterface* link)
{
    return link ? qobject_cast<const TCPConfiguration*>(link->configuration().get()) : nullptr;
}

void showAppMessage(const QString& message)
{
    if (VntApplication* app = vntApp()) {
        app->showAppMessage(message, QString());
    }
}

} // namespace

// Without a toolbox the peers stay null until the setters supply them, and the methods that use
// them check for that. The thread is not started here.
TcpNtripHandler::TcpNtripHandler(VntToolbox* toolbox, LinkInterface* link)
    : QThread(nullptr)
    , _toolbox(toolbox)
    , _link(link)
    , _satellites(new QmlObjectListModel(this))
{
    if (toolbox) {
        _linkManager         = toolbox->linkManager();
        _mavlinkProtocol     = toolbox->mavlinkProtocol();
        _multiVehicleManager = toolbox->multiVehicleManager();
        _positionManager     = toolbox->vntPositionManager();
    }

    // Only the interval is set here; the timer first starts with a chunk of corrections.
    _rateTimer.setInterval(rateTimeoutMs);
    connect(&_rateTimer, &QTimer::timeout, this, &TcpNtripHandler::_rateTimeout);

    // The explicit queued connection makes the slot run in the thread this object lives in, not in
    // the worker that emits the signal.
    connect(this, &TcpNtripHandler::_sendToCaster, this, &TcpNtripHandler::_writeToCaster, Qt::QueuedConnection);

    _snapshotTimer.setInterval(snapshotIntervalMs);
    connect(&_snapshotTimer, &QTimer::timeout, this, &TcpNtripHandler::_refreshSnapshot);
    _snapshotTimer.start();
    // A new connection refreshes the snapshot at once, so the worker need not wait for the next
    // timer tick to learn of it.
    if (link) {
        connect(link, &LinkInterface::connected, this, &TcpNtripHandler::_refreshSnapshot);
    }
    // Fills the snapshot before the thread can be started, so its first pass already sees real
    // values.
    _refreshSnapshot();
}

// The interruption flag must be set before the wake-up, or a woken worker would find no reason to
// leave. Since run has no event loop, the flag is what ends it, and wait keeps the members alive
// until the worker has stopped using them.
TcpNtripHandler::~TcpNtripHandler()
{
    requestInterruption();
    {
        QMutexLocker locker(&_sleepMutex);
        _wake.wakeAll();
    }
    quit();
    wait();
}

//-----------------------------------------------------------------------------
// Worker thread

void TcpNtripHandler::run()
{
    QString refusedMountPoint;   // warned about once per value

    while (!isInterruptionRequested()) {
        // One copy serves the whole pass, so the mount point and credentials in a request belong
        // together even if the settings change meanwhile.
        const Snapshot snapshot = _takeSnapshot();

        if (!snapshot.linkConnected) {
            if (!_sleep(linkWaitMs)) {
                break;
            }
            continue;
        }

        if (!_isLogin) {
            const QByteArray request = NTRIPProtocol::loginRequest(snapshot.mountPoint, snapshot.account, snapshot.password);
            if (request.isEmpty()) {
                // Only the last refused value is remembered: refusing A, then B, then A again
                // warns three times, while A on every retry warns once.
                if (snapshot.mountPoint != refusedMountPoint) {
                    refusedMountPoint = snapshot.mountPoint;
                    qCWarning(NtripLog) << "Ntrip: mount point cannot be requested:" << snapshot.mountPoint;
                    const QString message = tr("Ntrip mount point is invalid: \"%1\"").arg(snapshot.mountPoint);
                    // The lambda owns a copy of the text and runs on this object's thread, because
                    // the worker must not touch the user interface.
                    QMetaObject::invokeMethod(this, [message]() { showAppMessage(message); }, Qt::QueuedConnection);
                }
            } else {
                // Set before the request is sent, so that even a very quick refusal finds the flag
                // raised and is shown.
                _awaitingLoginReply = true;
                emit _sendToCaster(request);
                // The request's first line only: the rest carries the credentials.
                qCDebug(NtripLog) << "Ntrip Login msg send:" << NTRIPProtocol::loginRequestLine(snapshot.mountPoint);
            }
            // A refused mount point waits here too, so a corrected one is picked up from a later
            // snapshot without a restart.
            if (!_sleep(loginRetryMs)) {
                break;
            }
            continue;
        }

        // Without a valid position nothing is sent, but the loop keeps its pace and looks again
        // after the same wait.
        if (snapshot.position.isValid()) {
            emit _sendToCaster(NTRIPProtocol::ggaSentence(QDateTime::currentDateTimeUtc(),
                                                          snapshot.position.latitude(), snapshot.position.longitude()));
        } else {
            qCDebug(NtripLog) << "Ntrip: No position available!!!";
        }
        if (!_sleep(positionIntervalMs)) {
            break;
        }
    }
}

bool TcpNtripHandler::_sleep(int ms)
{
    QMutexLocker locker(&_sleepMutex);
    // Checked under the mutex the destructor takes to wake us: no wake-up is lost.
    if (isInterruptionRequested()) {
        return false;
    }
    // The wait releases the mutex while it sleeps, which lets the destructor take it. An early
    // wake-up without an interruption merely shortens the pause.
    _wake.wait(&_sleepMutex, static_cast<unsigned long>(ms));
    return !isInterruptionRequested();
}

TcpNtripHandler::Snapshot TcpNtripHandler::_takeSnapshot() const
{
    QMutexLocker locker(&_snapshotMutex);
    return _snapshot;
}

//-----------------------------------------------------------------------------
// GUI thread

void TcpNtripHandler::_refreshSnapshot()
{
    Snapshot snapshot;
    // The guarded pointer turns null when the link is destroyed; the snapshot then says not
    // connected and the worker idles.
    if (_link) {
        snapshot.linkConnected = _link->isConnected();
        if (const TCPConfiguration* config = casterConfiguration(_link)) {
            snapshot.mountPoint = config->ntripIpAddr();
            snapshot.account    = config->ntripAccount();
            snapshot.password   = config->ntripPassword();
        }
    }

    bool   hasVehicle = false;
    int    satellites = 0;
    double latitude   = 0;
    double longitude  = 0;
    Vehicle* vehicle = _multiVehicleManager ? _multiVehicleManager->activeVehicle() : nullptr;
    if (FactGroup* gps = vehicle ? vehicle->gpsFactGroup() : nullptr) {
        Fact* count = gps->getFact(QStringLiteral("count"));
        Fact* lat   = gps->getFact(QStringLiteral("lat"));
        Fact* lon   = gps->getFact(QStringLiteral("lon"));
        // All three facts must exist for the vehicle to count as a source; otherwise its values
        // stay zero and hasVehicle tells reportPosition so.
        if (count && lat && lon) {
            hasVehicle = true;
            satellites = count->rawValue().toInt();
            latitude   = lat->rawValue().toDouble();
            longitude  = lon->rawValue().toDouble();
        }
    }
    const QGeoCoordinate station = _positionManager ? _positionManager->gcsPosition() : QGeoCoordinate();
    snapshot.position = NTRIPProtocol::reportPosition(hasVehicle, satellites, latitude, longitude, station);

    // Locked only for the assignment, after everything is gathered, so the worker is never held up
    // by the lookups above.
    QMutexLocker locker(&_snapshotMutex);
    _snapshot = snapshot;
}

void TcpNtripHandler::_writeToCaster(QByteArray bytes)
{
    // Checked again because the link may have closed or gone between the queued signal and its
    // delivery; the bytes are then dropped.
    if (_link && _link->isConnected()) {
        _link->writeBytesQueued(bytes);
    }
}

// Runs when no corrections have come for 1.5 s, since each chunk restarts the timer.
void TcpNtripHandler::_rateTimeout()
{
    _byteRate = 0;
    emit byteRateChanged();
}

void TcpNtripHandler::ntripRecieveByte(LinkInterface* link, QByteArray datas)
{
    Q_UNUSED(link)

    if (_isLogin) {
        _handleCorrections(datas);
    } else {
        _handleLoginReply(datas);
    }
}

void TcpNtripHandler::_handleLoginReply(const QByteArray& datas)
{
    qCDebug(NtripLog) << "ntrip Recieve Byte:" << QString::fromLatin1(datas);

    if (!NTRIPProtocol::isLoginAccepted(datas)) {
        // A caster may answer in several chunks (a source table): one message per attempt.
        if (_awaitingLoginReply.exchange(false)) {
            showAppMessage(tr("Ntrip login failed!"));
        }
        return;
    }

    // The worker sees this only after its current login wait, so the first position report can
    // follow up to 3 s later.
    _isLogin            = true;
    _awaitingLoginReply = false;
    // Reset before any corrections in this same chunk are handled, so that they count towards the
    // new total.
    _byteTotal          = 0;
    emit isLoginChanged();
    emit byteTotalChanged();

    const TCPConfiguration* config = casterConfiguration(_link);
    const QString account = config ? config->ntripAccount() : QString();
    showAppMessage(tr("Ntrip login success!") + QLatin1Char('\n') + tr("User account:") + QLatin1Char(' ') + account);

    // Corrections may follow the acceptance in the same chunk.
    const QByteArray corrections = NTRIPProtocol::dataAfterAcceptance(datas);
    if (!corrections.isEmpty()) {
        _handleCorrections(corrections);
    }
}

void TcpNtripHandler::_handleCorrections(const QByteArray& datas)
{
    // The rate is the size of the latest chunk, not a sum over a second: chunks of 300 and then
    // 500 bytes show 500.
    _byteRate = datas.size();
    emit byteRateChanged();
    _byteTotal += static_cast<uint>(datas.size());
    emit byteTotalChanged();
    _rateTimer.start();

    // These flags start afresh with each chunk, whereas the parser keeps a partial frame between
    // chunks. A frame therefore counts for the chunk that holds its last byte, and the model is
    // refreshed only when frames of all three systems complete in one chunk.
    bool decoded[SystemCount] = {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(datas.constData());
    for (int i = 0; i < datas.size(); ++i) {
        // Frames with a bad CRC are dropped silently; forwarding below passes
        // the chunk on unparsed all the same.
        if (_parser.addByte(bytes[i]) == RTCM3Parser::Result::FrameComplete) {
            _parseFrame(_parser.frame(), _parser.frameSize(), decoded);
        }
    }

    // One epoch of all three systems refreshes the satellite model.
    if (decoded[Gps] && decoded[Glonass] && decoded[BeiDou]) {
        _updateSatellites();
    }

    // Counts over the whole model, so satellites of a system missing from this chunk still
    // contribute while their ratio is not negative.
    int validSatellites = 0;
    for (int i = 0; i < _satellites->count(); ++i) {
        const satelliteInfo* satellite = _satellites->value<satelliteInfo*>(i);
        if (satellite && satellite->cnr() >= 0) {
            ++validSatellites;
        }
    }
    setSatelliteCnt(validSatellites);

    _forwardToLinks(datas);
}

// Writes to decoded reach the caller's array, as an array parameter is a pointer. A frame without
// a readable header changes nothing.
void TcpNtripHandler::_parseFrame(const uint8_t* frame, int frameSize, bool decoded[SystemCount])
{
    NTRIPMsmDecoder::FrameHeader header;
    if (!NTRIPMsmDecoder::readHeader(frame, frameSize, header)) {
        return;
    }
    _lastMessageNumber = header.messageNumber;
    _lastStationId     = header.stationId;
    _lastEpochTime     = static_cast<int32_t>(header.epochTime);

    // SystemCount stands for no decoded system, while the other values index the per-system
    // arrays: 1084 selects Glonass, index 1.
    int system = SystemCount;
    switch (header.messageNumber) {
    case gpsMsm4:     system = Gps;     break;
    case glonassMsm4: system = Glonass; break;
    case beidouMsm4:  system = BeiDou;  break;
    default:          break;
    }

    if (system != SystemCount) {
        NTRIPMsmDecoder::MsmSignals msm;
        // Decoded into a local first, so an inconsistent message leaves the previous lists and
        // signals of its system in place.
        if (NTRIPMsmDecoder::decodeMsm4(frame, frameSize, msm)) {
            _msm[system]         = msm;
            _satelliteID[system] = toVariantList(msm.satelliteIds);
            _signalID[system]    = toVariantList(msm.signalIds);
            _cnr[system]         = toVariantList(msm.cnrs);
            decoded[system]      = true;
            switch (system) {
            case Gps:     emit rtcm1074Changed(); break;
            case Glonass: emit rtcm1084Changed(); break;
            default:      emit rtcm1124Changed(); break;
            }
            emit rtcmDataChanged();
        } else {
            qCDebug(NtripLog) << "Inconsistent MSM4 message skipped:" << header.messageNumber << "frame size" << frameSize;
        }
    }

    const QVariant messageNumber(int(header.messageNumber));
    // Keeps each number once, in order of first appearance, including messages that were not
    // decoded above.
    if (!_messageTypes.contains(messageNumber)) {
        _messageTypes.append(messageNumber);
        emit messageTypesChanged();
    }
}

// Takes the first ratio of each satellite's cells: with cellSatelliteIds {5, 12} and cnrs {{41,
// 38}, {}}, satellite 5 gets 41 and 12 is skipped.
void TcpNtripHandler::_updateSatellites()
{
    // The order must match the System enum, which indexes this table.
    static const QString systemTypes[SystemCount] = { QStringLiteral("G"), QStringLiteral("R"), QStringLiteral("B") };

    for (int system = 0; system < SystemCount; ++system) {
        const NTRIPMsmDecoder::MsmSignals& msm = _msm[system];
        // Satellites without cells carry no ratio: pair by the cells' own satellites.
        for (int i = 0; i < msm.cellSatelliteIds.size() && i < msm.cnrs.size(); ++i) {
            if (msm.cnrs.at(i).isEmpty()) {
                continue;
            }
            const int id    = msm.cellSatelliteIds.at(i);
            const int ratio = msm.cnrs.at(i).first();
            // Each system has its own map because the same id can occur in several systems. A
            // missing id yields null and leads to a new entry.
            if (satelliteInfo* satellite = _satelliteMaps[system].value(id)) {
                satellite->setCnr(ratio);
                satellite->restartValidity();
            } else {
                satellite = new satelliteInfo(ratio, id, systemTypes[system], this);
                // The model and the map hold the same pointer, so later ratios update the entry
                // already listed.
                _satellites->append(satellite);
                _satelliteMaps[system].insert(id, satellite);
            }
        }
    }
}

void TcpNtripHandler::_forwardToLinks(const QByteArray& chunk)
{
    if (!_linkManager) {
        return;
    }
    const uint8_t systemId    = static_cast<uint8_t>(_mavlinkProtocol ? _mavlinkProtocol->getSystemId() : MAVLinkProtocol::defaultSystemId);
    const uint8_t componentId = static_cast<uint8_t>(MAVLinkProtocol::componentIdValue);
    // The pieces are cut once and reused; only the packing is repeated per link, since it takes
    // that link's channel.
    const QVector<QByteArray> pieces = RTCMForwarding::piecesForStream(chunk);
    const SharedLinkConfigurationPtr casterConfig = _link ? _link->configuration() : SharedLinkConfigurationPtr();

    // This local list holds shared pointers, so the links stay alive throughout the loop.
    const QList<SharedLinkInterfacePtr> links = _linkManager->links();
    for (const SharedLinkInterfacePtr& link : links) {
        const SharedLinkConfigurationPtr config = link ? link->configuration() : SharedLinkConfigurationPtr();
        if (!config || !config->mavlinkStream() || !link->isConnected() || !link->mavlinkChannelIsSet()) {
            continue;
        }
        for (const QByteArray& piece : pieces) {
            mavlink_message_t message;
            RTCMForwarding::packMessage(message, systemId, componentId, link->mavlinkChannel(), 0, piece);
            uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
            const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
            link->writeBytesQueued(buffer, length);
        }
        // Emitted once per link served, not per piece: two links and three pieces make six
        // messages but two signals.
        if (casterConfig) {
            emit casterConfig->RtcmStreamExist();
        }
    }
}

//-----------------------------------------------------------------------------
// Properties

void TcpNtripHandler::_setList(QVariantList& member, const QVariantList& value)
{
    if (member != value) {
        member = value;
        emit rtcmDataChanged();
    }
}

void TcpNtripHandler::setMessageTypes(const QVariantList& messageTypes)
{
    if (_messageTypes != messageTypes) {
        _messageTypes = messageTypes;
        emit messageTypesChanged();
    }
}

void TcpNtripHandler::setByteRate(int byteRate)
{
    if (_byteRate != byteRate) {
        _byteRate = byteRate;
        emit byteRateChanged();
    }
}

// Clearing the flag makes the worker request a login again after its current wait, and the next
// chunk received is then judged as a login reply.
void TcpNtripHandler::setIsLogin(bool isLogin)
{
    if (_isLogin != isLogin) {
        _isLogin = isLogin;
        emit isLoginChanged();
    }
}

// Later chunks add to the value set here, until the next accepted login resets it to zero.
void TcpNtripHandler::setByteTotal(uint byteTotal)
{
    if (_byteTotal != byteTotal) {
        _byteTotal = byteTotal;
        emit byteTotalChanged();
    }
}

void TcpNtripHandler::setSatelliteCnt(int satelliteCnt)
{
    if (_satelliteCnt != satelliteCnt) {
        _satelliteCnt = satelliteCnt;
        emit satelliteCntChanged();
    }
}
