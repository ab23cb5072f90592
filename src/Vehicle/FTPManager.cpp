/*
 * Downloads one file at a time from a vehicle over the MAVLink file transfer protocol into a local
 * folder. download() checks the address and local name, then lays out a list of states: open,
 * burst read, fill gaps, reset sessions, finish. A state sends its request through
 * _sendRequestExpectAck, which starts the timer and moves the expected sequence number on;
 * _mavlinkMessageReceived hands replies to the current state's ackNak handler, and
 * _ackOrNakTimeout runs its timeout handler. The handlers share _downloadState, where
 * bytesWritten, expectedOffset and missingData record what has arrived. Failures after the start
 * end in _downloadComplete, which clears the state before it signals.
 */
#include "FTPManager.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_file_transfer_protocol.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

VNT_LOGGING_CATEGORY(FTPManagerLog, "FTPManagerLog")

namespace {

// Sent as the source component of each request. Replies are matched on the target system, not on
// this id.
constexpr uint8_t stationComponent = 190;
const char* const mftpScheme       = "mftp";

// Null until the application and its toolbox exist. The receive path then drops the message, and
// the send path leaves the running timer to end the wait.
MAVLinkProtocol* stationProtocol()
{
    VntApplication* app = vntApp();
    return app && app->toolbox() ? app->toolbox()->mavlinkProtocol() : nullptr;
}

// Whether seqNumber lies within the 32767 numbers before expected (a reply to
// an earlier request), counting across the 16-bit wrap.
bool isOlder(uint16_t expected, uint16_t seqNumber)
{
    // The cast back to 16 bits makes the wrap work, since the subtraction itself is done in int.
    // With 10 expected, 9 gives 0 and is older, while 10 gives 65535 and is not. With 1 expected,
    // 65535 gives 1 and is older. Without the cast, 10 against 10 would give -1 and the awaited
    // reply would be dropped.
    return static_cast<uint16_t>(expected - 1 - seqNumber) < 32767;
}

} // namespace

// Leaves toDir alone and puts maxFileSize back to its default, so download() has to set both after
// this call, not before. Closing the file does not delete it.
void FTPManager::DownloadState_t::reset()
{
    sessionId      = 0;
    expectedOffset = 0;
    bytesWritten   = 0;
    retryCount     = 0;
    fileSize       = 0;
    maxFileSize    = defaultMaxFileSize;
    fullPathOnVehicle.clear();
    fileName.clear();
    missingData.clear();
    file.close();
}

FTPManager::FTPManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
    // Single shot, so one silent wait gives one timeout; each send, and each burst packet that is
    // followed by more, starts the wait anew.
    _ackOrNakTimer.setSingleShot(true);
    _ackOrNakTimer.setInterval(ackTimerTimeoutMsecs);
    connect(&_ackOrNakTimer, &QTimer::timeout, this, &FTPManager::_ackOrNakTimeout);
}

//-----------------------------------------------------------------------------
// Addresses and local names

bool FTPManager::_parseURI(const QString& uri, QString& path, uint8_t& compId)
{
    // Component 1 is the target when the address has no comp clause. Both outputs are written even
    // when the parse fails, so a caller must not use them after false.
    compId = 1;
    path   = uri;

    const QString prefix = QStringLiteral("%1://").arg(QLatin1String(mftpScheme));
    if (path.startsWith(prefix, Qt::CaseInsensitive)) {
        // Keep the slash that starts the path on the vehicle.
        path = path.right(path.length() - (prefix.length() - 1));
    }

    if (path.contains(QLatin1String("://"))) {
        qWarning() << "Incorrect uri scheme or format" << uri;
        return false;
    }

    // The clause counts only at the start, with or without the slash kept above:
    // "/[;comp=25]a.json" gives component 25 and the path "/a.json". A value of 300 is refused,
    // because the cast to 8 bits would turn it into 44 and address another component.
    static const QRegularExpression compIdRegEx(QStringLiteral("^/??\\[\\;comp\\=(\\d+)\\]"));
    const QRegularExpressionMatch match = compIdRegEx.match(path);
    if (match.hasMatch()) {
        bool ok = false;
        const uint id = match.captured(1).toUInt(&ok);
        // A component id is 8 bits: a larger number names no component.
        if (!ok || id > 255) {
            qWarning() << "Incorrect format for component id" << uri;
            return false;
        }
        compId = static_cast<uint8_t>(id);
        static const QRegularExpression compClauseRegEx(QStringLiteral("\\[\\;comp\\=\\d+\\]"));
        path.remove(compClauseRegEx);
    }
    return true;
}

// Reduces a vehicle path to its last part, so folders in it cannot steer where the file lands:
// "/etc/x.json" gives "x.json". Both slash kinds count as separators on every platform. An empty
// result means refused, which covers a trailing slash, "." and "..", and a colon, which can name a
// drive or a stream on Windows.
QString FTPManager::localFileName(const QString& vehiclePath)
{
    const int lastSeparator = qMax(vehiclePath.lastIndexOf(QLatin1Char('/')), vehiclePath.lastIndexOf(QLatin1Char('\\')));
    const QString name = vehiclePath.mid(lastSeparator + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char(':'))) {
        return QString();
    }
    return name;
}

//-----------------------------------------------------------------------------
// Download

bool FTPManager::download(const QString& fromURI, const QString& toDir, quint32 maxFileSize)
{
    qCDebug(FTPManagerLog) << "download fromURI:" << fromURI << "to:" << toDir;

    // A non-empty state list is the busy mark. This test has to come before reset(), which would
    // otherwise close the file of the running download.
    if (!_stateList.isEmpty()) {
        qCDebug(FTPManagerLog) << "Cannot download. Already in another operation";
        return false;
    }

    // From here until the list is filled, a false return emits no downloadComplete; the return
    // value is the caller's only notice.
    _downloadState.reset();
    _downloadState.toDir       = toDir;
    _downloadState.maxFileSize = maxFileSize;

    uint8_t compId = 1;
    if (!_parseURI(fromURI, _downloadState.fullPathOnVehicle, compId)) {
        qWarning() << "_parseURI failed";
        _downloadState.fullPathOnVehicle.clear();
        return false;
    }

    // The vehicle names the file; the station decides where it goes.
    _downloadState.fileName = localFileName(_downloadState.fullPathOnVehicle);
    if (_downloadState.fileName.isEmpty()) {
        qWarning() << "FTPManager::download refused: no usable local file name in" << fromURI;
        return false;
    }
    if (QDir(toDir).canonicalPath().isEmpty()) {
        qWarning() << "FTPManager::download refused: target folder does not exist" << toDir;
        return false;
    }

    // Set before the first request goes out, as it is both the address of the requests and the
    // filter for replies. The final state waits for no reply, hence its null handlers.
    _targetComponentId = compId;
    _stateList = {
        { &FTPManager::_openFileROBegin,         &FTPManager::_openFileROAckOrNak,         &FTPManager::_openFileROTimeout },
        { &FTPManager::_burstReadFileBegin,      &FTPManager::_burstReadFileAckOrNak,      &FTPManager::_burstReadFileTimeout },
        { &FTPManager::_fillMissingBlocksBegin,  &FTPManager::_fillMissingBlocksAckOrNak,  &FTPManager::_fillMissingBlocksTimeout },
        { &FTPManager::_resetSessionsBegin,      &FTPManager::_resetSessionsAckOrNak,      &FTPManager::_resetSessionsTimeout },
        { &FTPManager::_downloadCompleteNoError, nullptr,                                  nullptr },
    };
    _stateIndex = 0;
    (this->*_stateList[0].begin)();
    return true;
}

// Runs the next begin inside this call, and that may advance again, as when the gap step finds
// nothing to fill. The machine may therefore be several states further on when this returns, so
// callers do nothing with the state afterwards.
void FTPManager::_advanceStateMachine()
{
    ++_stateIndex;
    if (_stateIndex >= 0 && _stateIndex < _stateList.count()) {
        (this->*_stateList[_stateIndex].begin)();
    }
}

void FTPManager::_ackOrNakTimeout()
{
    if (_stateIndex < 0 || _stateIndex >= _stateList.count()) {
        return;
    }
    auto timeout = _stateList[_stateIndex].timeout;
    if (timeout) {
        (this->*timeout)();
    }
}

// Ends the run for success and failure alike; an empty errorMsg means success. The path is passed
// on in both cases, but after an error the partial file is gone. A file that was never opened is
// not touched, so a refusal before the open leaves an existing local file alone.
void FTPManager::_downloadComplete(const QString& errorMsg)
{
    const QString path = QDir(_downloadState.toDir).absoluteFilePath(_downloadState.fileName);
    qCDebug(FTPManagerLog) << "_downloadComplete: errorMsg:" << errorMsg << "path:" << path;

    _ackOrNakTimer.stop();
    // Cleared before the signal so that a slot may call download() for the next file straight
    // away. The path was built first because that call would reset the file name.
    _stateList.clear();
    _stateIndex = -1;
    if (_downloadState.file.isOpen()) {
        _downloadState.file.close();
        if (!errorMsg.isEmpty()) {
            _downloadState.file.remove();
        }
    }

    emit downloadComplete(path, errorMsg);
}

//-----------------------------------------------------------------------------
// Receive and send

void FTPManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // An index of -1 means no download is running, so late replies stop here and never index the
    // empty state list.
    if (message.msgid != MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL || message.compid != _targetComponentId || _stateIndex == -1) {
        return;
    }

    mavlink_file_transfer_protocol_t data;
    mavlink_msg_file_transfer_protocol_decode(&message, &data);

    MAVLinkProtocol* protocol = stationProtocol();
    if (!protocol || data.target_system != protocol->getSystemId()) {
        return;
    }

    Request request;
    std::memcpy(&request, data.payload, sizeof(request));

    // Drops late replies for all states. Numbers ahead of the expected one pass, because a burst
    // may have lost packets; the handlers that need an exact match test for it themselves.
    if (isOlder(_expectedSeqNumber, request.hdr.seqNumber)) {
        qCDebug(FTPManagerLog) << "_mavlinkMessageReceived: Received old packet seqNum expected:actual"
                               << _expectedSeqNumber << request.hdr.seqNumber;
        return;
    }

    qCDebug(FTPManagerLog) << "_mavlinkMessageReceived: hdr.opcode:hdr.req_opcode:seqNumber"
                           << MavlinkFTP::opCodeToString(request.hdr.opcode)
                           << MavlinkFTP::opCodeToString(request.hdr.req_opcode) << request.hdr.seqNumber;

    auto ackNak = _stateList[_stateIndex].ackNak;
    if (ackNak) {
        (this->*ackNak)(&request);
    }
}

// Numbers the request and sends it. A request and its reply use two consecutive numbers: with 4
// expected, the request goes out as 5 and the reply must carry 6. The request is changed in place.
void FTPManager::_sendRequestExpectAck(Request* request)
{
    // Started before the link is looked up, so that a missing link or protocol still leads to the
    // state's timeout handler and the download cannot wait forever.
    _ackOrNakTimer.start();

    VehicleLinkManager* links = _vehicle->vehicleLinkManager();
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    MAVLinkProtocol* protocol = stationProtocol();
    if (!link || !protocol) {
        qCDebug(FTPManagerLog) << "_sendRequestExpectAck No primary link. Allowing timeout to fail sequence.";
        return;
    }

    request->hdr.seqNumber = static_cast<uint16_t>(_expectedSeqNumber + 1);
    _expectedSeqNumber = static_cast<uint16_t>(_expectedSeqNumber + 2);

    qCDebug(FTPManagerLog) << "_sendRequestExpectAck opcode:" << MavlinkFTP::opCodeToString(request->hdr.opcode)
                           << "seqNumber:" << request->hdr.seqNumber;

    // The packer copies a full payload from the pointer whatever hdr.size says, so Request has to
    // span the whole payload. The callers zero it first, which keeps unused bytes defined.
    mavlink_message_t message;
    mavlink_msg_file_transfer_protocol_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), stationComponent,
                                                 link->mavlinkChannel(), &message,
                                                 0, static_cast<uint8_t>(_vehicle->id()), _targetComponentId,
                                                 reinterpret_cast<const uint8_t*>(request));
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}

// Expects the error code in the first byte, plus the errno value in a second byte for
// kErrFailErrno only. The text goes to the log; the message sent with downloadComplete is a more
// general one.
QString FTPManager::_errorMsgFromNak(const Request* nak)
{
    const uint8_t errorCode = nak->data[0];
    if ((errorCode == MavlinkFTP::kErrFailErrno && nak->hdr.size != 2)
            || (errorCode != MavlinkFTP::kErrFailErrno && nak->hdr.size != 1)) {
        return tr("Invalid Nak format");
    }
    switch (errorCode) {
    case MavlinkFTP::kErrNone:                return QStringLiteral("None");
    case MavlinkFTP::kErrFail:                return QStringLiteral("Fail");
    case MavlinkFTP::kErrFailErrno:           return tr("errno %1").arg(nak->data[1]);
    case MavlinkFTP::kErrInvalidDataSize:     return QStringLiteral("Invalid Data Size");
    case MavlinkFTP::kErrInvalidSession:      return QStringLiteral("Invalid Session");
    case MavlinkFTP::kErrNoSessionsAvailable: return QStringLiteral("No Sessions Available");
    case MavlinkFTP::kErrEOF:                 return QStringLiteral("EOF");
    case MavlinkFTP::kErrUnknownCommand:      return QStringLiteral("Unknown Command");
    case MavlinkFTP::kErrFailFileExists:      return QStringLiteral("File Already Exists");
    case MavlinkFTP::kErrFailFileProtected:   return QStringLiteral("File Protected");
    case MavlinkFTP::kErrFailFileNotFound:    return QStringLiteral("File Not Found");
    default:                                  return QStringLiteral("Unknown Error");
    }
}

//-----------------------------------------------------------------------------
// Local file

bool FTPManager::_openLocalFile()
{
    const QString folder = QDir(_downloadState.toDir).canonicalPath();
    if (folder.isEmpty()) {
        qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Ack target folder missing" << _downloadState.toDir;
        return false;
    }
    const QString path = folder + QLatin1Char('/') + _downloadState.fileName;

    // A link planted under the name would send the data elsewhere.
    if (QFileInfo(path).isSymLink()) {
        qWarning() << "FTPManager: refusing to write through a symbolic link" << path;
        return false;
    }
    _downloadState.file.setFileName(path);
    if (!_downloadState.file.open(QFile::WriteOnly | QFile::Truncate)) {
        qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Ack _downloadState.file open failed" << _downloadState.file.errorString();
        return false;
    }
    // Checked after the open because a file that does not exist has no canonical path. The slash
    // in the comparison keeps a folder "/tmp/ab" from passing as "/tmp/a". Closing the file here
    // also means _downloadComplete will not delete it.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.startsWith(folder + QLatin1Char('/'))) {
        qWarning() << "FTPManager: local file lies outside its folder" << canonical;
        _downloadState.file.close();
        return false;
    }
    return true;
}

// Must pass before the data is written: the size bound keeps the read inside the reply's data
// array, and the end bound keeps the local file within the announced size. For a file of 1000
// bytes, offset 900 with size 100 passes and size 101 fails. Size 0 passes here, so callers test
// for it separately.
bool FTPManager::_dataReplyValid(const Request* ackOrNak, const char* step) const
{
    if (ackOrNak->hdr.size > MavlinkFTP::dataMax) {
        qWarning() << step << "reply size above" << MavlinkFTP::dataMax << ":" << ackOrNak->hdr.size;
        return false;
    }
    // Added in 64 bits, because in 32 bits an offset of 4294967295 plus 10 would wrap to 9 and
    // look valid.
    if (static_cast<quint64>(ackOrNak->hdr.offset) + ackOrNak->hdr.size > _downloadState.fileSize) {
        qWarning() << step << "reply beyond the end of the file: offset" << ackOrNak->hdr.offset
                   << "size" << ackOrNak->hdr.size << "file size" << _downloadState.fileSize;
        return false;
    }
    return true;
}

// Writes at an absolute offset, which may lie past the current end after a lost packet. The bytes
// skipped that way are undefined until the gap step writes them. A short write counts as failure.
bool FTPManager::_writeData(quint32 offset, const uint8_t* data, uint8_t size)
{
    QFile& file = _downloadState.file;
    if (!file.seek(offset)) {
        return false;
    }
    return file.write(reinterpret_cast<const char*>(data), size) == size;
}

void FTPManager::_emitProgress()
{
    // An empty file has size 0, which would divide by zero. Otherwise the value is a percentage,
    // cut to a whole number: 333 of 1000 bytes gives 33.
    if (_downloadState.fileSize != 0) {
        emit commandProgress(static_cast<int>(static_cast<float>(_downloadState.bytesWritten)
                                              / static_cast<float>(_downloadState.fileSize) * 100.0f));
    }
}

//-----------------------------------------------------------------------------
// Open

void FTPManager::_openFileROBegin()
{
    Request request = {};
    request.hdr.session = 0;
    request.hdr.opcode  = MavlinkFTP::kCmdOpenFileRO;
    request.hdr.offset  = 0;
    // Limited after the conversion to UTF-8, since a character can take several bytes and the copy
    // must fit in request.data. The length travels in hdr.size, with no terminator added.
    const QByteArray path = _downloadState.fullPathOnVehicle.toUtf8().left(MavlinkFTP::dataMax);
    std::memcpy(request.data, path.constData(), static_cast<size_t>(path.size()));
    request.hdr.size = static_cast<uint8_t>(path.size());
    _sendRequestExpectAck(&request);
}

void FTPManager::_openFileROAckOrNak(const Request* ackOrNak)
{
    if (ackOrNak->hdr.req_opcode != MavlinkFTP::kCmdOpenFileRO || ackOrNak->hdr.seqNumber != _expectedSeqNumber) {
        qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Ack/Nak of unexpected request ignored";
        return;
    }
    _ackOrNakTimer.stop();

    if (ackOrNak->hdr.opcode == MavlinkFTP::kRspAck) {
        qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Ack - sessionId:openFileLength"
                               << ackOrNak->hdr.session << ackOrNak->hdr.size;
        // The data of an open reply is the file size as four bytes; its header carries the session
        // that later reads must name.
        if (ackOrNak->hdr.size != sizeof(uint32_t)) {
            qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Ack - invalid size" << ackOrNak->hdr.size;
            _downloadComplete(tr("Download failed"));
            return;
        }
        _downloadState.sessionId = ackOrNak->hdr.session;
        std::memcpy(&_downloadState.fileSize, ackOrNak->data, sizeof(uint32_t));
        _downloadState.expectedOffset = 0;

        // Tested before the local file is opened, so a file over the limit leaves nothing on disk.
        if (_downloadState.fileSize > _downloadState.maxFileSize) {
            qWarning() << "_openFileROAckOrNak: file size" << _downloadState.fileSize
                       << "above the limit" << _downloadState.maxFileSize;
            _downloadComplete(tr("Download failed: File too large"));
            return;
        }
        if (!_openLocalFile()) {
            _downloadComplete(tr("Download failed"));
            return;
        }
        _advanceStateMachine();
    } else if (ackOrNak->hdr.opcode == MavlinkFTP::kRspNak) {
        qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Nak -" << _errorMsgFromNak(ackOrNak);
        _downloadComplete(tr("Download failed"));
    }
}

// The open request is not repeated; the first silent wait ends the download, unlike the two read
// steps.
void FTPManager::_openFileROTimeout()
{
    qCDebug(FTPManagerLog) << "_openFileROTimeout";
    _downloadComplete(tr("Download failed"));
}

//-----------------------------------------------------------------------------
// Burst read

void FTPManager::_burstReadFileWorker(bool firstRequest)
{
    qCDebug(FTPManagerLog) << "_burstReadFileWorker: starting burst at offset:firstRequest:retryCount"
                           << _downloadState.expectedOffset << firstRequest << _downloadState.retryCount;

    Request request = {};
    request.hdr.session = _downloadState.sessionId;
    request.hdr.opcode  = MavlinkFTP::kCmdBurstReadFile;
    request.hdr.offset  = _downloadState.expectedOffset;
    request.hdr.size    = MavlinkFTP::dataMax;

    if (firstRequest) {
        _downloadState.retryCount = 0;
    } else {
        // A repeat goes out under the number of the request it repeats.
        _expectedSeqNumber = static_cast<uint16_t>(_expectedSeqNumber - 2);
    }
    _sendRequestExpectAck(&request);
}

void FTPManager::_burstReadFileAckOrNak(const Request* ackOrNak)
{
    const bool isAck = ackOrNak->hdr.opcode == MavlinkFTP::kRspAck;
    const bool isNak = ackOrNak->hdr.opcode == MavlinkFTP::kRspNak;
    if (ackOrNak->hdr.req_opcode != MavlinkFTP::kCmdBurstReadFile || ackOrNak->hdr.session != _downloadState.sessionId) {
        qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: Ack/Nak of unexpected request ignored";
        return;
    }
    // Acks of a burst may skip numbers (lost packets); the receive path dropped older ones.
    if ((isNak && ackOrNak->hdr.seqNumber != _expectedSeqNumber) || (!isAck && !isNak)) {
        qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: unexpected sequence number or opcode ignored";
        return;
    }
    // Dropping repeats keeps bytesWritten from counting the same bytes twice. An empty packet is
    // let through on purpose, to be rejected below.
    if (isAck && ackOrNak->hdr.offset < _downloadState.expectedOffset && ackOrNak->hdr.size != 0) {
        // Data already written. The time-out keeps running from the last
        // progress, so a server repeating old packets cannot keep the
        // download alive forever.
        qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: received offset less than expected offset";
        return;
    }
    _ackOrNakTimer.stop();

    if (isAck) {
        // An empty packet moves nothing on; a vehicle repeating it would never finish.
        if (!_dataReplyValid(ackOrNak, "_burstReadFileAckOrNak:") || ackOrNak->hdr.size == 0) {
            _downloadComplete(tr("Download failed: Invalid data from vehicle"));
            return;
        }
        // A jump in the offset shows lost packets. With 200 expected and a packet at 500, the
        // entry is offset 200 with 300 bytes missing, and the burst carries on from the new
        // packet.
        if (ackOrNak->hdr.offset > _downloadState.expectedOffset) {
            const MissingData_t missing = { _downloadState.expectedOffset, ackOrNak->hdr.offset - _downloadState.expectedOffset };
            qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: adding missing data offset:count" << missing.offset << missing.cBytesMissing;
            _downloadState.missingData.append(missing);
        }

        if (!_writeData(ackOrNak->hdr.offset, ackOrNak->data, ackOrNak->hdr.size)) {
            _downloadComplete(tr("Download failed: Error saving file"));
            return;
        }
        _downloadState.bytesWritten += ackOrNak->hdr.size;
        _downloadState.expectedOffset = ackOrNak->hdr.offset + ackOrNak->hdr.size;
        _emitProgress();

        // After a last packet numbered 7, the next burst request goes out as 8 and its first reply
        // is 9, so 7 is stored for the sender to count from. Within a burst the next packet is
        // simply 8, and the wait starts afresh.
        if (ackOrNak->hdr.burstComplete) {
            _expectedSeqNumber = ackOrNak->hdr.seqNumber;
            _burstReadFileWorker(true /* firstRequest */);
        } else {
            _expectedSeqNumber = static_cast<uint16_t>(ackOrNak->hdr.seqNumber + 1);
            _ackOrNakTimer.start();
        }
    } else {
        const uint8_t errorCode = ackOrNak->data[0];
        qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: Nak -" << _errorMsgFromNak(ackOrNak);
        // Reading past the end is how the burst step normally finishes, also for an empty file, so
        // this error means move on to the gaps.
        if (errorCode == MavlinkFTP::kErrEOF) {
            _advanceStateMachine();
        } else {
            _downloadComplete(tr("Download failed"));
        }
    }
}

void FTPManager::_burstReadFileTimeout()
{
    // Counted before the test, so maxRetries repeats follow the original request; with a limit of
    // 3, the fourth timeout would fail the download.
    if (++_downloadState.retryCount > maxRetries) {
        qCDebug(FTPManagerLog) << "_burstReadFileTimeout retries exceeded";
        _downloadComplete(tr("Download failed"));
    } else {
        qCDebug(FTPManagerLog) << QStringLiteral("_burstReadFileTimeout: retrying - retryCount(%1) offset(%2)")
                                  .arg(_downloadState.retryCount).arg(_downloadState.expectedOffset);
        _burstReadFileWorker(false /* firstRequest */);
    }
}

//-----------------------------------------------------------------------------
// Fill missing blocks

void FTPManager::_fillMissingBlocksWorker(bool firstRequest)
{
    if (_downloadState.missingData.isEmpty()) {
        if (_downloadState.bytesWritten == _downloadState.fileSize) {
            _advanceStateMachine();
        } else {
            qCDebug(FTPManagerLog) << "_fillMissingBlocksWorker: no gaps left but bytesWritten:fileSize"
                                   << _downloadState.bytesWritten << _downloadState.fileSize;
            _downloadComplete(tr("Download failed"));
        }
        return;
    }

    const MissingData_t& missing = _downloadState.missingData.first();
    qCDebug(FTPManagerLog) << "_fillMissingBlocksWorker: offset:cBytesMissing:firstRequest:retryCount"
                           << missing.offset << missing.cBytesMissing << firstRequest << _downloadState.retryCount;

    Request request = {};
    request.hdr.session = _downloadState.sessionId;
    request.hdr.opcode  = MavlinkFTP::kCmdReadFile;
    request.hdr.offset  = missing.offset;
    // The minimum is taken in 32 bits before narrowing; casting a gap of 300 directly would ask
    // for 44 bytes.
    request.hdr.size    = static_cast<uint8_t>(qMin<quint32>(missing.cBytesMissing, MavlinkFTP::dataMax));
    // Here expectedOffset holds the start of the requested block, which the reply has to match.
    _downloadState.expectedOffset = missing.offset;

    if (firstRequest) {
        _downloadState.retryCount = 0;
    } else {
        // Undoes the step of two that the next send adds, so the repeat expects the same reply
        // number: with 6 expected, it goes out as 5 and waits for 6 again.
        _expectedSeqNumber = static_cast<uint16_t>(_expectedSeqNumber - 2);
    }
    _sendRequestExpectAck(&request);
}

void FTPManager::_fillMissingBlocksAckOrNak(const Request* ackOrNak)
{
    if (ackOrNak->hdr.req_opcode != MavlinkFTP::kCmdReadFile || ackOrNak->hdr.seqNumber != _expectedSeqNumber
            || ackOrNak->hdr.session != _downloadState.sessionId) {
        qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: Ack/Nak of unexpected request ignored";
        return;
    }
    _ackOrNakTimer.stop();

    if (ackOrNak->hdr.opcode == MavlinkFTP::kRspAck) {
        if (ackOrNak->hdr.offset != _downloadState.expectedOffset) {
            // A reply for the wrong offset uses up the same retry count as a timeout, so a mix of
            // both is still limited.
            if (++_downloadState.retryCount > maxRetries) {
                qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: offset mismatch retries exceeded";
                _downloadComplete(tr("Download failed"));
            } else {
                qCDebug(FTPManagerLog) << QStringLiteral("_fillMissingBlocksAckOrNak: Ack offset mismatch retry, retryCount(%1) offset(%2)")
                                          .arg(_downloadState.retryCount).arg(_downloadState.expectedOffset);
                _fillMissingBlocksWorker(false /* firstRequest */);
            }
            return;
        }
        // An empty answer inside the file would ask for the same gap forever.
        if (!_dataReplyValid(ackOrNak, "_fillMissingBlocksAckOrNak:") || ackOrNak->hdr.size == 0) {
            _downloadComplete(tr("Download failed: Invalid data from vehicle"));
            return;
        }
        if (!_writeData(ackOrNak->hdr.offset, ackOrNak->data, ackOrNak->hdr.size)) {
            _downloadComplete(tr("Download failed: Error saving file"));
            return;
        }
        _downloadState.bytesWritten += ackOrNak->hdr.size;

        MissingData_t& missing = _downloadState.missingData.first();
        // A reply may be shorter than the gap. A gap of 300 bytes at 200 answered with 100 becomes
        // 200 bytes at 300, and the next request asks for the rest.
        if (ackOrNak->hdr.size >= missing.cBytesMissing) {
            _downloadState.missingData.removeFirst();
        } else {
            missing.offset        += ackOrNak->hdr.size;
            missing.cBytesMissing -= ackOrNak->hdr.size;
        }
        _emitProgress();
        // Progress was made, so the next block starts with a cleared retry count.
        _fillMissingBlocksWorker(true /* firstRequest */);
    } else if (ackOrNak->hdr.opcode == MavlinkFTP::kRspNak) {
        const uint8_t errorCode = ackOrNak->data[0];
        qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: Nak -" << _errorMsgFromNak(ackOrNak);
        if (errorCode == MavlinkFTP::kErrEOF && _downloadState.bytesWritten == _downloadState.fileSize) {
            _advanceStateMachine();
        } else {
            _downloadComplete(tr("Download failed"));
        }
    }
}

void FTPManager::_fillMissingBlocksTimeout()
{
    if (++_downloadState.retryCount > maxRetries) {
        qCDebug(FTPManagerLog) << "_fillMissingBlocksTimeout retries exceeded";
        _downloadComplete(tr("Download failed"));
    } else {
        qCDebug(FTPManagerLog) << QStringLiteral("_fillMissingBlocksTimeout: retrying - retryCount(%1) offset(%2)")
                                  .arg(_downloadState.retryCount).arg(_downloadState.expectedOffset);
        _fillMissingBlocksWorker(false /* firstRequest */);
    }
}

//-----------------------------------------------------------------------------
// Reset sessions

void FTPManager::_resetSessionsBegin()
{
    Request request = {};
    request.hdr.opcode  = MavlinkFTP::kCmdResetSessions;
    request.hdr.session = 0;
    request.hdr.size    = 0;
    _sendRequestExpectAck(&request);
}

void FTPManager::_resetSessionsAckOrNak(const Request* ackOrNak)
{
    if (ackOrNak->hdr.req_opcode != MavlinkFTP::kCmdResetSessions || ackOrNak->hdr.seqNumber != _expectedSeqNumber) {
        qCDebug(FTPManagerLog) << "_resetSessionsAckOrNak: Ack/Nak of unexpected request ignored";
        return;
    }
    _ackOrNakTimer.stop();

    if (ackOrNak->hdr.opcode == MavlinkFTP::kRspAck) {
        _advanceStateMachine();
    } else {
        qCDebug(FTPManagerLog) << "_resetSessionsAckOrNak: Nak -" << _errorMsgFromNak(ackOrNak);
        // A refused reset does not spoil the received file, so the download still ends without an
        // error and the file is kept. The timeout below does the same.
        _downloadComplete(QString());
    }
}

void FTPManager::_resetSessionsTimeout()
{
    qCDebug(FTPManagerLog) << "_resetSessionsTimeout";
    _downloadComplete(QString());
}
