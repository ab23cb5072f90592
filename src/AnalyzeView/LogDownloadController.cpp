/*
 * Turns a vehicle's log list and log data packets into model rows and files on disk, asking again
 * for whatever does not arrive. One timer serves both jobs, and the two state flags decide which
 * of them a time-out goes to. A download runs in a circle: _downloadNextLog sets up a file through
 * _prepareLogDownload, _requestNextRange asks for a stretch of bins, and _logData writes what
 * comes and asks for the next stretch until the log is whole. List and download share _idOffset,
 * which the first entry of a list sets.
 */
#include "LogDownloadController.h"
#include "LogDownloadData.h"

#include "AppSettings.h"
#include "Fact.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "UAS.h"
#include "UASInterface.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMapEngine.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_log_erase.h"
#include "mavlink_msg_log_request_data.h"
#include "mavlink_msg_log_request_list.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>

VNT_LOGGING_CATEGORY(LogDownloadLog, "LogDownloadLog")

namespace {

constexpr int kLogListArduPilot = 3;    // MAV_AUTOPILOT_ARDUPILOTMEGA
constexpr int kLogListPX4       = 12;   // MAV_AUTOPILOT_PX4
// Weights of the running average of the download rate; they add up to 1. With an average of 100000
// bytes/s, a sample of 200000 moves it to 105000, so the display does not jump with each short
// interval.
constexpr double kRateKeep       = 0.95;
constexpr double kRateTake       = 0.05;

// Counts from the first call, which starts the clock, so only differences between two readings
// mean anything. A change of the system time does not disturb them.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    return clock.elapsed();
}

// Gives -1 when the folder lies on no valid volume; the check before a download then sees less
// than any log size and refuses to start.
qint64 freeBytes(const QString& folder)
{
    return QStorageInfo(folder).bytesAvailable();
}

// Packs with the station's ids on the vehicle's primary link and sends; does
// nothing without a primary link (the caller goes on as if it went out).
template<class Pack>
void sendToVehicle(Vehicle* vehicle, Pack pack)
{
    VntApplication* app = vntApp();
    MAVLinkProtocol* protocol = app && app->toolbox() ? app->toolbox()->mavlinkProtocol() : nullptr;
    VehicleLinkManager* links = vehicle ? vehicle->vehicleLinkManager() : nullptr;
    // The shared pointer keeps the link alive until the message is handed over, even if the
    // vehicle changes its primary link meanwhile.
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link || !protocol) {
        qCDebug(LogDownloadLog) << "no primary link, nothing sent";
        return;
    }
    mavlink_message_t message;
    pack(static_cast<uint8_t>(protocol->getSystemId()), static_cast<uint8_t>(protocol->getComponentId()),
         link->mavlinkChannel(), &message);
    vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}

} // namespace

LogDownloadController::LogDownloadController(QObject* parent)
    : QObject(parent)
    , _clock(monotonicMs)
    , _freeSpace(freeBytes)
{
    connect(&_timer, &QTimer::timeout, this, &LogDownloadController::_timerExpired);
    // Interval 0 and single shot: a slice runs once when the event loop has dealt with what is
    // waiting, and each slice asks for the next one itself.
    _rowTimer.setSingleShot(true);
    _rowTimer.setInterval(0);
    connect(&_rowTimer, &QTimer::timeout, this, &LogDownloadController::_buildRowsSlice);
    VntApplication* app = vntApp();
    MultiVehicleManager* manager = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    if (manager) {
        // The signal tells of later changes only, so a vehicle that is active already is taken
        // over by the direct call that follows.
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &LogDownloadController::_setActiveVehicle);
        _setActiveVehicle(manager->activeVehicle());
    }
}

LogDownloadController::~LogDownloadController()
{
    // A page closed in the middle of a download leaves no partial file.
    if (_downloadData) {
        _endDownload(QString());
    }
    // The detection belongs to the vehicle, which outlives the page: without this it would stay
    // off. The flags are left alone, so no change signals go out during destruction.
    if (_requestingList || _downloadingLogs) {
        _setCommunicationLostEnabled(true);
    }
}

uint32_t LogDownloadController::downloadedBytes() const
{
    return _downloadData ? _downloadData->written : 0;
}

// _timeoutMs is kept while the timer is held back, so leaving manual mode starts the pending
// time-out again, for its whole interval.
void LogDownloadController::setManualTimeouts(bool manual)
{
    _manualTimeouts = manual;
    if (manual) {
        _timer.stop();
    } else if (_timeoutMs > 0) {
        _timer.start(_timeoutMs);
    }
}

// Notes the due time by _clock even in manual mode; _timerExpired compares against it to tell a
// late time-out from real silence.
void LogDownloadController::_armTimer(int ms)
{
    _timeoutMs = ms;
    _timerDueMs = _clock() + ms;
    if (!_manualTimeouts) {
        _timer.start(ms);
    }
}

void LogDownloadController::_stopTimer()
{
    _timeoutMs = 0;
    _timer.stop();
}

//-----------------------------------------------------------------------------
// Vehicle and state

void LogDownloadController::_setActiveVehicle(Vehicle* vehicle)
{
    // Runs while _vehicle still points to the old vehicle: ending its download in _clearModel must
    // switch link-loss detection back on there, not on the new one.
    if (_uas) {
        _clearModel();
        disconnect(_uas, &UASInterface::logEntry, this, &LogDownloadController::_logEntry);
        disconnect(_uas, &UASInterface::logData, this, &LogDownloadController::_logData);
        _uas = nullptr;
    }
    // Without this, the old vehicle's later destruction would null the pointers that by then
    // belong to the new vehicle.
    disconnect(_vehicleGone);
    _vehicle = vehicle;
    if (vehicle) {
        _vehicleGone = connect(vehicle, &QObject::destroyed, this, [this]() {
            _vehicle = nullptr;
            _uas     = nullptr;
        });
    }
    if (vehicle && vehicle->uas()) {
        _uas = vehicle->uas();
        connect(_uas, &UASInterface::logEntry, this, &LogDownloadController::_logEntry);
        connect(_uas, &UASInterface::logData, this, &LogDownloadController::_logData);
    }
}

void LogDownloadController::_setCommunicationLostEnabled(bool enabled)
{
    if (_vehicle && _vehicle->vehicleLinkManager()) {
        _vehicle->vehicleLinkManager()->setCommunicationLostEnabled(enabled);
    }
}

void LogDownloadController::_setRequestingList(bool requesting)
{
    // Each re-request of missing entries comes through here with the flag already set; returning
    // early keeps it from repeating the signal.
    if (_requestingList == requesting) {
        return;
    }
    _requestingList = requesting;
    _setCommunicationLostEnabled(!requesting);
    emit requestingListChanged();
}

void LogDownloadController::_setDownloadingLogs(bool downloading)
{
    if (_downloadingLogs == downloading) {
        return;
    }
    _downloadingLogs = downloading;
    _setCommunicationLostEnabled(!downloading);
    emit downloadingLogsChanged();
}

uint32_t LogDownloadController::roundTripBins() const
{
    if (_fixedRoundTripBins > 0) {
        return _fixedRoundTripBins;
    }
    // With a result of 1, _requestNextRange joins no separate gaps, so nothing is merged on a
    // guess before both values are measured. Afterwards a round trip of 50 ms at 2.5 bins per ms
    // gives 125 bins.
    if (_roundTripMs < 0 || _binsPerMs < 0) {
        return 1;
    }
    return static_cast<uint32_t>(std::clamp(std::ceil(_roundTripMs * _binsPerMs), 1.0, 1e9));
}

// The wait before a silent download range is asked again. A round trip of 60 ms gives 240 ms; 10
// ms would give 40 and is raised to 100, and 200 ms would give 800 and is cut to 500.
int LogDownloadController::_silenceMs() const
{
    if (_roundTripMs < 0) {
        return replyTimeoutMs;
    }
    return std::clamp(static_cast<int>(std::ceil(4 * _roundTripMs)), minSilenceMs, replyTimeoutMs);
}

void LogDownloadController::_timerExpired()
{
    // A download does not restart the timer for every packet (tens of
    // thousands a second): it notes the time, and the time-out looks
    // whether the silence was long enough.
    if (_downloadingLogs && !_requestingList) {
        const qint64 now = _clock();
        const qint64 quiet = now - _lastActivityMs;
        const int silence = _silenceMs();
        // A time-out that comes much later than due means this thread was
        // busy: packets may be waiting unread, so that is no silence yet.
        const bool late = _timerDueMs >= 0 && now - _timerDueMs > silence / 2;
        if (quiet < silence || late) {
            // With a silence of 200 ms, a last packet 60 ms ago leaves 140 ms to wait. A time-out
            // more than 100 ms late waits the full 200 instead, which gives the event loop time to
            // deliver queued packets that then renew _lastActivityMs.
            const int wait = late ? silence : static_cast<int>(silence - quiet);
            _timerDueMs = now + wait;
            _timer.start(wait);
            return;
        }
        _timerDueMs = now + silence;
        _timer.start(silence);
    }
    _processDownload();
}

// The list comes first if both flags are set. With neither set, a time-out does nothing.
void LogDownloadController::_processDownload()
{
    if (_requestingList) {
        _findMissingEntries();
    } else if (_downloadingLogs) {
        _requestMissingBins();
    }
}

//-----------------------------------------------------------------------------
// The list

void LogDownloadController::refresh()
{
    _clearModel();
    _requestLogList(0, firstListEnd);
}

void LogDownloadController::eraseAll()
{
    if (!_vehicle || !_uas) {
        return;
    }
    const uint8_t target = static_cast<uint8_t>(_vehicle->id());
    const uint8_t component = static_cast<uint8_t>(_vehicle->defaultComponentId());
    sendToVehicle(_vehicle, [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_log_erase_pack_chan(systemId, componentId, channel, message, target, component);
    });
    refresh();
}

// Takes the vehicle's own ids, with _idOffset already added; both ends are included. Used for the
// first request and for every re-request, and arms the long time-out, which _logEntry shortens to
// replyTimeoutMs as soon as entries come in.
void LogDownloadController::_requestLogList(uint32_t start, uint32_t end)
{
    if (!_vehicle || !_uas) {
        return;
    }
    qCDebug(LogDownloadLog) << "Request log entry list (" << start << "through" << end << ")";
    _setRequestingList(true);
    const uint8_t target = static_cast<uint8_t>(_vehicle->id());
    const uint8_t component = static_cast<uint8_t>(_vehicle->defaultComponentId());
    sendToVehicle(_vehicle, [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_log_request_list_pack_chan(systemId, componentId, channel, message, target, component,
                                               static_cast<uint16_t>(start), static_cast<uint16_t>(end));
    });
    _armTimer(listTimeoutMs);
}

void LogDownloadController::_logEntry(UASInterface* uas, uint32_t time_utc, uint32_t size, uint16_t id,
                                      uint16_t num_logs, uint16_t /*last_log_num*/)
{
    if (!_uas || uas != _uas || !_requestingList) {
        return;
    }
    const bool ardupilot = _vehicle && _vehicle->firmwareType() == kLogListArduPilot;
    // The first entry fixes the list's length and the id offset; both must be known before any id
    // is turned into a row. Later entries find _listed filled and leave them as they are.
    if (_listed.isEmpty() && num_logs != 0) {
        // Decided per list: an ArduPilot vehicle counts its logs from 1,
        // others from 0, and the next vehicle may be of the other kind.
        _idOffset = ardupilot ? 1 : 0;
        _listed = QVector<ListedLog>(num_logs);
        _listFailed = false;
        _entriesMissing = num_logs;
        // The first slice of rows at once: a list of ordinary length is
        // whole before this returns.
        _buildRowsSlice();
    }
    bool progress = true;
    if (num_logs == 0) {
        _stopTimer();
        _setRequestingList(false);
    } else if (size == 0 && ardupilot) {
        // ArduPilot lists a log it is still writing with size 0: leave it
        // pending. Not progress either, or a vehicle answering every
        // re-request so would keep the list request going for ever.
        progress = false;
    } else {
        // The cast makes an id below the offset wrap round: id 0 with offset 1 becomes 65535. A
        // list holds at most 65535 rows, the last being 65534, so the bounds check turns such an
        // id away.
        const uint16_t index = static_cast<uint16_t>(id - _idOffset);
        if (index < _listed.count()) {
            ListedLog& listed = _listed[index];
            // An entry sent again (a re-request crossing a late answer) is
            // counted once.
            if (!listed.received) {
                _entriesMissing--;
            }
            listed.timeUtc  = time_utc;
            listed.size     = size;
            listed.received = true;
            // A row that is not made yet is passed over here; _buildRowsSlice gives it the values
            // noted in _listed when it gets there.
            if (VntLogEntry* entry = _logModel[index]) {
                entry->setSize(size);
                entry->setTime(QDateTime::fromSecsSinceEpoch(time_utc));
                entry->setReceived(true);
                entry->setStatus(tr("Available"));
            }
        } else {
            qCWarning(LogDownloadLog) << "Received log entry for out-of-bound index:" << index;
        }
    }

    if (progress) {
        _retries = 0;
    }
    // Counted, not searched: a list of 65535 logs arrives entry by entry.
    if (_entriesMissing > 0) {
        _armTimer(replyTimeoutMs);
    } else {
        _stopTimer();
        _endListWhenWhole();
    }
}

// Continues from the number of rows the model already holds, so no position has to be kept between
// slices. The time is checked after a row is made: every slice makes at least one if any is due,
// and the work always moves on, even with a slice length of 0.
void LogDownloadController::_buildRowsSlice()
{
    QElapsedTimer slice;
    slice.start();
    QList<VntLogEntry*> rows;
    int row = _logModel.count();
    while (row < _listed.count()) {
        const ListedLog& listed = _listed.at(row);
        auto* entry = new VntLogEntry(static_cast<uint32_t>(row));
        if (listed.received) {
            entry->setSize(listed.size);
            entry->setTime(QDateTime::fromSecsSinceEpoch(listed.timeUtc));
            entry->setReceived(true);
            entry->setStatus(tr("Available"));
        } else if (_listFailed) {
            // _findMissingEntries can mark only the rows that exist when it gives up; those made
            // afterwards get their status here.
            entry->setStatus(tr("Error"));
        }
        rows.append(entry);
        row++;
        if (slice.elapsed() >= _rowSliceMsecs) {
            break;
        }
    }
    _logModel.append(rows);
    if (row < _listed.count()) {
        _rowTimer.start();
    } else {
        _endListWhenWhole();
    }
}

// Called both when entries arrive and when rows are made, as either may finish last. While one
// side is still behind, the call does nothing.
void LogDownloadController::_endListWhenWhole()
{
    if ((_entriesMissing <= 0 || _listFailed) && _logModel.count() >= _listed.count()) {
        _setRequestingList(false);
    }
}

// Looks for the first unbroken run of missing rows and asks for that alone; later runs wait for
// later time-outs. With rows 3, 4, 5 and 9 missing it finds 3 to 5. This is also how logs beyond
// the first request are fetched: once 0 to 49 are in, the run starts at 50.
void LogDownloadController::_findMissingEntries()
{
    int start = -1;
    int end   = -1;
    for (int i = 0; i < _listed.count(); i++) {
        if (!_listed.at(i).received) {
            if (start < 0) {
                start = i;
            } else {
                end = i;
            }
        } else if (start >= 0) {
            break;
        }
    }
    // Also reached when the vehicle never answered: _listed is empty, nothing counts as missing,
    // and the request ends with an empty list after the first time-out.
    if (start < 0) {
        _stopTimer();
        _endListWhenWhole();
        return;
    }
    // Compared before it is raised: values 0, 1 and 2 ask again, 3 gives up. _logEntry sets it
    // back to 0 on progress, so only time-outs in a row without progress add up.
    if (_retries++ >= listRetries) {
        _listFailed = true;
        for (int i = 0; i < _logModel.count(); i++) {
            VntLogEntry* entry = _logModel[i];
            if (entry && !entry->received()) {
                entry->setStatus(tr("Error"));
            }
        }
        _stopTimer();
        _endListWhenWhole();
        qCWarning(LogDownloadLog) << "Too many errors retreiving log list. Giving up.";
        return;
    }
    // A run of one row never sets end.
    if (end < 0) {
        end = start;
    }
    // Both fit the message's 16-bit fields: the highest row is 65534, which is id 65535 when the
    // vehicle counts from 1.
    _requestLogList(static_cast<uint32_t>(start + _idOffset), static_cast<uint32_t>(end + _idOffset));
}

//-----------------------------------------------------------------------------
// Downloads

void LogDownloadController::download(QString path)
{
    QString folder = path;
    if (folder.isEmpty()) {
        VntApplication* app = vntApp();
        SettingsManager* settings = app && app->toolbox() ? app->toolbox()->settingsManager() : nullptr;
        if (settings && settings->appSettings()) {
            folder = settings->appSettings()->logSavePath();
        }
    }
    _downloadToFolder(folder);
}

void LogDownloadController::_downloadToFolder(const QString& folder)
{
    _stopTimer();
    // Must come before _setDownloadingLogs(true). Dropping this flag switches link-loss detection
    // on, so in the reverse order it would be on during the download.
    _setRequestingList(false);
    delete _downloadData;
    _downloadData = nullptr;

    _downloadFolder = folder;
    if (_downloadFolder.isEmpty()) {
        return;
    }
    if (!_downloadFolder.endsWith(QDir::separator())) {
        _downloadFolder += QDir::separator();
    }
    for (int i = 0; i < _logModel.count(); i++) {
        VntLogEntry* entry = _logModel[i];
        if (entry && entry->selected()) {
            entry->setStatus(tr("Waiting"));
        }
    }
    _setDownloadingLogs(true);
    _downloadNextLog();
}

// Goes on to the next selected log. Entered at the start of a download and again whenever a log is
// whole; it returns with a request under way and the timer armed, or ends the download when
// nothing more can be prepared. _prepareLogDownload replaces _downloadData, so a pointer taken
// before this call must not be used after it.
void LogDownloadController::_downloadNextLog()
{
    _stopTimer();
    while (_prepareLogDownload()) {
        if (_downloadData->complete()) {
            // An empty log is whole as it is: nothing to ask.
            if (_downloadData->entry) {
                _downloadData->entry->setStatus(tr("Downloaded"));
            }
            continue;
        }
        _retries = 0;
        _requestNextRange();
        _armTimer(_silenceMs());
        return;
    }
    _clearSelection(false);
    _setDownloadingLogs(false);
}

// PX4 logs are .ulg unless the parameter SYS_LOGGER exists and is 0, which means .px4log. A
// parameter that is not there counts as .ulg; any other firmware, or no vehicle, gives .bin.
QString LogDownloadController::_logExtension() const
{
    if (!_vehicle || _vehicle->firmwareType() != kLogListPX4) {
        return QStringLiteral(".bin");
    }
    ParameterManager* parameters = _vehicle->parameterManager();
    const int component = _vehicle->defaultComponentId();
    const QString logger = QStringLiteral("SYS_LOGGER");
    if (parameters && parameters->parameterExists(component, logger)
            && parameters->getParameter(component, logger)->rawValue().toInt() == 0) {
        return QStringLiteral(".px4log");
    }
    return QStringLiteral(".ulg");
}

// Takes the first selected row and opens its file. The selection itself is the queue: the row is
// deselected as it is taken, so the next call finds the one after it. On true, _downloadData is
// set and its file is open; on false it is null.
bool LogDownloadController::_prepareLogDownload()
{
    delete _downloadData;
    _downloadData = nullptr;

    VntLogEntry* entry = nullptr;
    for (int i = 0; i < _logModel.count(); i++) {
        if (_logModel[i] && _logModel[i]->selected()) {
            entry = _logModel[i];
            break;
        }
    }
    if (!entry) {
        return false;
    }
    entry->setSelected(false);
    emit selectionChanged();

    // A vehicle without a real clock reports times near 1970, hence the limit on the year. Other
    // names look like log_3_2021-5-7-14-05-09.ulg.
    const QString date = entry->time().date().year() < 2010 ? tr("UnknownDate")
                                                            : entry->time().toString(QStringLiteral("yyyy-M-d-hh-mm-ss"));
    _downloadData = new LogDownloadData(entry, entry->id(), entry->size());
    _downloadData->fileName = QStringLiteral("log_") + QString::number(entry->id()) + QLatin1Char('_') + date + _logExtension();

    QString path = _downloadFolder + _downloadData->fileName;
    if (QFile::exists(path)) {
        const QStringList parts = _downloadData->fileName.split(QLatin1Char('.'));
        // Counts up until a name is free, so earlier downloads are never overwritten:
        // log_3_UnknownDate.bin is followed by log_3_UnknownDate_1.bin, then _2. Splitting in two
        // relies on the only dot being the extension's.
        for (int n = 1; ; n++) {
            _downloadData->fileName = parts.value(0) + QLatin1Char('_') + QString::number(n) + QLatin1Char('.') + parts.value(1);
            path = _downloadFolder + _downloadData->fileName;
            if (!QFile::exists(path)) {
                break;
            }
        }
    }

    QFile& file = _downloadData->file;
    file.setFileName(path);
    bool ready = false;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(LogDownloadLog) << "Failed to create log file:" << _downloadData->fileName;
    } else if (_freeSpace && _freeSpace(_downloadFolder) < qint64(entry->size())) {
        // The size comes from the vehicle: a log the disk cannot hold is not started.
        qCWarning(LogDownloadLog) << "Not enough disk space for log file:" << _downloadData->fileName
                                  << entry->size() << "bytes";
    } else {
        // The file is not sized beforehand: it holds what arrived, so a
        // vehicle that claims gigabytes it never sends costs nothing.
        ready = true;
    }
    // The file is opened before the space is checked, so a refusal leaves an empty file behind
    // that has to go.
    if (!ready) {
        file.close();
        if (file.exists()) {
            file.remove();
        }
        entry->setStatus(tr("Error"));
        delete _downloadData;
        _downloadData = nullptr;
        return false;
    }
    _downloadData->rateStartMs = _clock();
    return true;
}

// Takes the list's id and adds the vehicle's offset, the reverse of what _logData does with
// incoming ids. retryCount is only logged.
void LogDownloadController::_requestLogData(uint16_t id, uint32_t offset, uint32_t count, int retryCount)
{
    if (!_vehicle) {
        return;
    }
    const uint16_t vehicleId = static_cast<uint16_t>(id + _idOffset);
    qCDebug(LogDownloadLog) << "Request log data (id:" << vehicleId << "offset:" << offset << "size:" << count
                            << "retryCount" << retryCount << ")";
    const uint8_t target = static_cast<uint8_t>(_vehicle->id());
    const uint8_t component = static_cast<uint8_t>(_vehicle->defaultComponentId());
    sendToVehicle(_vehicle, [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_log_request_data_pack_chan(systemId, componentId, channel, message, target, component,
                                               vehicleId, offset, count);
    });
}

// Handles one packet in a fixed order: reject what does not belong to this log, note the activity
// and timing, write the bin, then decide whether to ask for more. The write depends on markBin,
// but the steps around it do not: a bin sent twice still shows that the vehicle is alive and can
// still end a range.
void LogDownloadController::_logData(UASInterface* uas, uint32_t ofs, uint16_t id, uint8_t count, const uint8_t* data)
{
    if (!_uas || uas != _uas || !_downloadData) {
        return;
    }
    LogDownloadData* download = _downloadData;
    if (!download->entry) {
        return;
    }
    if (static_cast<uint16_t>(id - _idOffset) != download->logId) {
        qCWarning(LogDownloadLog) << "Received log data for wrong log";
        return;
    }
    if (ofs % binBytes != 0) {
        qCWarning(LogDownloadLog) << "Ignored misaligned incoming packet @" << ofs;
        return;
    }
    if (ofs > download->size) {
        qCWarning(LogDownloadLog) << "Received log offset greater than expected";
        download->entry->setStatus(tr("Error"));
        return;
    }
    // The vehicle's bytes past the size it listed are not the log's: a packet
    // at the very end would otherwise grow the file by 90 bytes.
    const uint32_t bytes = std::min<uint32_t>(count, download->size - ofs);
    // Comes before the activity is noted, so packets without usable bytes do not put off the
    // time-out.
    if (bytes == 0) {
        qCWarning(LogDownloadLog) << "Ignored log data past the end of the log @" << ofs;
        return;
    }
    const uint32_t bin = ofs / binBytes;
    const qint64 now = _clock();
    _lastActivityMs = now;
    _retries = 0;
    const bool stale = bin >= download->staleStart && bin < download->staleEnd;
    if (!stale) {
        download->staleEnd = 0;   // the range asked last is coming (or nothing of the one before is left)
    }
    const bool inRange = !stale && bin >= download->rangeStart && bin < download->askEnd;
    if (inRange) {
        // Only the first bin of a range measures the round trip, from the request to its arrival;
        // later ones would add sending time. Each new sample counts half: 80 ms followed by 120
        // gives 100.
        if (download->firstMs < 0) {
            download->firstMs  = now;
            download->firstBin = bin;
            const double sample = double(now - download->askedMs);
            _roundTripMs = _roundTripMs < 0 ? sample : (_roundTripMs + sample) / 2;
        }
        download->lastMs  = now;
        download->lastBin = bin;
    }
    if (download->markBin(bin)) {
        QFile& file = download->file;
        // Packets in order find the file already at their offset; only a jump over lost or already
        // received bins needs the seek.
        if (file.pos() != qint64(ofs) && !file.seek(ofs)) {
            qCWarning(LogDownloadLog) << "Error while seeking log file offset";
            download->unmarkBin(bin);   // not in the file: asked again
            return;
        }
        if (file.write(reinterpret_cast<const char*>(data), bytes) != qint64(bytes)) {
            qCWarning(LogDownloadLog) << "Error while writing log file chunk";
            download->entry->setStatus(tr("Error"));
            return;
        }
        download->written   += bytes;
        download->rateBytes += bytes;
        _updateRateStatus();
    }

    if (download->complete()) {
        download->entry->setStatus(tr("Downloaded"));
        _downloadNextLog();
    } else if (inRange && bin + 1 >= download->rangeEnd) {
        // The vehicle sends in order: the range's last bin (or one asked
        // past it) means the range was sent; what is still missing of it
        // comes with the next pass.
        _rangeSent();
        // The next search starts behind what was just asked; bins lost in this range are found
        // when it wraps round to the start of the log.
        download->cursor = download->askEnd;
        // What the old request may still deliver. For a range up to bin 100 asked up to 102, the
        // arrival of bin 99 leaves 100 and 101 on their way; taken as answers to the new request
        // they would give a far too short round trip. Both limits are read before
        // _requestNextRange overwrites askEnd.
        const uint32_t leftFrom = bin + 1;
        const uint32_t leftTo   = download->askEnd;
        _requestNextRange();
        download->staleStart = leftFrom;
        download->staleEnd   = leftTo;
    }
}

// Measures the send rate from bin numbers, not from packets received, so lost packets do not make
// the vehicle look slower. From bin 0 at 1000 ms to bin 200 at 1040 ms it is 5 bins per ms; with 3
// known before, the new value is 4. A range that brought nothing has firstMs at -1 and changes
// nothing.
void LogDownloadController::_rangeSent()
{
    const LogDownloadData* download = _downloadData;
    const qint64 span = download->lastMs - download->firstMs;
    // Ranges sent within a few milliseconds say too little about the rate.
    if (download->firstMs >= 0 && span >= 10 && download->lastBin > download->firstBin) {
        const double rate = double(download->lastBin - download->firstBin) / double(span);
        _binsPerMs = _binsPerMs < 0 ? rate : (_binsPerMs + rate) / 2;
    }
}

// Picks the next stretch to ask from cursor on and resets the range's timing for _logData. With
// bins 10 to 11 and 15 to 19 missing and a round trip worth 8 bins, the 3 bins between are cheaper
// to get twice: the range is 10 up to 20 and the request goes up to 22.
void LogDownloadController::_requestNextRange()
{
    LogDownloadData* download = _downloadData;
    const uint32_t count = download->binCount();
    uint32_t start = download->nextMissing(download->cursor);
    if (start >= count) {
        start = download->nextMissing(0);   // the next pass
    }
    if (start >= count) {
        return;
    }
    // Take the following gaps in as long as the bins between them cost less
    // to get twice than a request of their own.
    const uint32_t merge = roundTripBins();
    uint32_t end = download->nextReceived(start);
    while (end < count) {
        const uint32_t next = download->nextMissing(end);
        if (next >= count || next - end >= merge) {
            break;
        }
        end = download->nextReceived(next);
    }
    // The bins asked past the range let _logData notice its end even if the last bin of the range
    // is lost. At the end of the log there are none to add.
    const uint32_t askEnd = std::min(count, end + trailingBins);
    download->rangeStart = start;
    download->rangeEnd   = end;
    download->askEnd     = askEnd;
    download->askedMs    = _clock();
    download->firstMs    = -1;
    download->lastMs     = -1;
    _lastActivityMs      = download->askedMs;
    const uint32_t offset = start * binBytes;
    // The last bin may be shorter than 90 bytes, so the request is cut at the log's size: 12 bins
    // would be 1080 bytes, a log of 1000 asks for 1000. The product is taken in 64 bits, since
    // rounding up to whole bins can pass the 32-bit limit.
    const uint32_t bytes  = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(askEnd) * binBytes, download->size) - offset);
    _requestLogData(static_cast<uint16_t>(download->logId), offset, bytes, _retries);
}

// The download's answer to a time-out. There is no limit on the repeats here, unlike for the list.
void LogDownloadController::_requestMissingBins()
{
    LogDownloadData* download = _downloadData;
    if (!download) {
        return;
    }
    if (download->complete()) {
        _downloadNextLog();
        return;
    }
    // The vehicle fell silent before the range was sent (or its answer was
    // lost): ask again from the range's first missing bin.
    _retries++;
    // Called without new bytes as well, so the shown rate sinks while the vehicle is silent.
    _updateRateStatus();
    _rangeSent();   // what did arrive of it still tells the vehicle's rate
    download->cursor = download->rangeStart;
    // After a silence nothing of the old request is expected any more, so every bin in the range
    // counts as an answer to the new one.
    download->staleEnd = 0;
    _requestNextRange();
}

// Refreshes the status at most once per rateIntervalMs; until then the bytes add up in rateBytes.
// 1800 bytes in 20 ms make a sample of 90000 bytes/s, which goes into the average with a weight of
// 0.05.
void LogDownloadController::_updateRateStatus()
{
    LogDownloadData* download = _downloadData;
    if (!download || !download->entry || download->rateStartMs < 0) {
        return;
    }
    const qint64 now = _clock();
    const qint64 elapsed = now - download->rateStartMs;
    if (elapsed < rateIntervalMs) {
        return;
    }
    const double rate = double(download->rateBytes) / (double(elapsed) / 1000.0);
    download->rateAverage = download->rateAverage * kRateKeep + rate * kRateTake;
    download->rateBytes = 0;
    download->entry->setStatus(QStringLiteral("%1 (%2/s)").arg(VntMapEngine::formatByteSize(download->written),
                                                                VntMapEngine::formatByteSize(static_cast<quint64>(download->rateAverage))));
    download->rateStartMs = now;
}

//-----------------------------------------------------------------------------
// Ending

void LogDownloadController::_endDownload(const QString& status)
{
    if (!_downloadData) {
        return;
    }
    if (_downloadData->entry && !status.isEmpty()) {
        _downloadData->entry->setStatus(status);
    }
    // Closed before it is removed, as some platforms refuse to delete an open file.
    _downloadData->file.close();
    if (_downloadData->file.exists()) {
        _downloadData->file.remove();
    }
    delete _downloadData;
    _downloadData = nullptr;
}

// The log being downloaded was deselected when it was taken, so _endDownload marks it;
// _clearSelection marks those still waiting.
void LogDownloadController::cancel()
{
    if (_uas) {
        _setRequestingList(false);
    }
    _stopTimer();
    _endDownload(tr("Canceled"));
    _clearSelection(true);
    _setDownloadingLogs(false);
}

// Deselects what is left, with one signal for the whole pass. The rows get a new status only after
// a cancel.
void LogDownloadController::_clearSelection(bool canceled)
{
    for (int i = 0; i < _logModel.count(); i++) {
        VntLogEntry* entry = _logModel[i];
        if (entry && entry->selected()) {
            if (canceled) {
                entry->setStatus(tr("Canceled"));
            }
            entry->setSelected(false);
        }
    }
    emit selectionChanged();
}

void LogDownloadController::_clearModel()
{
    // The entries go with the list: a download of one of them cannot go on
    // (and must not write through an entry about to be deleted).
    if (_downloadData) {
        _stopTimer();
        _endDownload(QString());
        _setDownloadingLogs(false);
    }
    // A slice still due would otherwise run after the list it was meant for is gone.
    _rowTimer.stop();
    _logModel.clear();
    _listed.clear();
    _listFailed     = false;
    _entriesMissing = 0;
}
