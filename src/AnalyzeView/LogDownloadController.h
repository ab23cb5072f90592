#pragma once

#include "VntLogModel.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <cstdint>
#include <functional>

class LogDownloadData;
class UASInterface;
class Vehicle;

// Lists the active vehicle's onboard logs (LOG_REQUEST_LIST / LOG_ENTRY) and
// downloads the selected ones into files (LOG_REQUEST_DATA / LOG_DATA), or
// erases them all (LOG_ERASE). One periodic timer recovers lost list entries
// (first run of missing ids, three retries).
//
// A log is asked for whole in one LOG_REQUEST_DATA, and the 90-byte bins of
// the whole log that arrived are tracked. The vehicle sends one range at a
// time and drops it for the next request, so the next range is asked only
// once the current one has been sent: when its last bin, or a bin asked past
// it, arrives, or when the vehicle falls silent. Lost bins are asked again
// pass after pass over the log; gaps closer together than what one round
// trip costs in bins go into one range (their bins in between arrive twice),
// since a request of its own would cost more. Nothing more is asked once the
// file is whole; a vehicle that stops answering is asked again until the
// user cancels. Link-loss detection is off while a list or a download runs,
// since the vehicle may be too busy sending logs to send heartbeats.
//
// A list is noted as it arrives (plain records, one per log the vehicle
// counts), while its rows for the page are made in slices of about
// rowSliceMsecs, each followed by a pass of the event loop: a vehicle that
// counts 65535 logs leaves the window live. The list request ends once every
// entry arrived (or was given up) and every row is made.
//
// What the vehicle claims is checked: data past an entry's size is never
// written, and a file is sized only when its folder has room for it.
// GUI thread only.
class LogDownloadController : public QObject
{
    Q_OBJECT

    Q_PROPERTY(VntLogModel* model           READ model           NOTIFY modelChanged)
    Q_PROPERTY(bool         requestingList  READ requestingList  NOTIFY requestingListChanged)
    Q_PROPERTY(bool         downloadingLogs READ downloadingLogs NOTIFY downloadingLogsChanged)

public:
    static constexpr int      replyTimeoutMs  = 500;
    // Silence that ends a range once the round trip is known: four round
    // trips, within these bounds.
    static constexpr int      minSilenceMs    = 100;
    static constexpr int      listTimeoutMs   = 5000;
    static constexpr int      listRetries     = 3;
    static constexpr uint32_t binBytes        = 90;
    // Bins asked past the end of a range (they are here already).
    static constexpr uint32_t trailingBins    = 2;
    static constexpr uint16_t firstListEnd    = 49;
    static constexpr qint64   rateIntervalMs  = 17;
    // The list's rows are made in slices of about this long (the view's
    // share of a slice, taking the rows in, costs as much again or more).
    static constexpr int      rowSliceMsecs   = 10;

    // Follows the active vehicle from construction on.
    explicit LogDownloadController(QObject* parent = nullptr);
    ~LogDownloadController() override;

    VntLogModel* model()                  { return &_logModel; }
    bool         requestingList() const  { return _requestingList; }
    bool         downloadingLogs() const { return _downloadingLogs; }

    // Clears the list and asks the vehicle for logs 0 to 49.
    Q_INVOKABLE void refresh();
    // Downloads every selected log into path (the log save folder when empty).
    Q_INVOKABLE void download(QString path = QString());
    // LOG_ERASE, then refresh.
    Q_INVOKABLE void eraseAll();
    // Ends a list request or download; the partial file is removed.
    Q_INVOKABLE void cancel();

    // Bytes of the current log written so far (0 when none is downloading).
    uint32_t downloadedBytes() const;
    // The active vehicle, or null while none is connected.
    Vehicle* vehicle() const { return _vehicle; }
    // The vehicle's log ids are this much higher than the list's (1 for ArduPilot).
    int idOffset() const { return _idOffset; }

    // Time-outs as armed: the interval of the running time-out, 0 when none
    // runs. With manual time-outs (tests) nothing fires by itself; the test
    // calls the time-out slot _processDownload when it wants one.
    int  timeoutMs() const { return _timeoutMs; }
    void setManualTimeouts(bool manual);
    // Milliseconds of a monotonic clock for the rate display (tests step it).
    void setClock(std::function<qint64()> clock) { _clock = std::move(clock); }
    // Bytes free in a folder, asked before a download starts (tests fake a full disk).
    void setFreeSpaceProbe(std::function<qint64(const QString& folder)> probe) { _freeSpace = std::move(probe); }
    // What a round trip costs in bins the vehicle could have sent meanwhile:
    // gaps closer than this are asked in one range. Measured (round trip
    // from request to first packet, times the vehicle's send rate) unless
    // fixed here; 0 measures again.
    void setRoundTripBins(uint32_t bins) { _fixedRoundTripBins = bins; }
    uint32_t roundTripBins() const;
    // Tests: 0 makes one row per slice.
    void setRowSliceMsecs(int msecs) { _rowSliceMsecs = msecs; }
    // Rows of the list still to be made.
    int rowsToBuild() const { return _listed.count() - _logModel.count(); }
    // A slice of rows is due: rows still to be made come without anything
    // more from the vehicle. Never false while rowsToBuild() is above 0.
    bool rowSliceDue() const { return _rowTimer.isActive(); }

signals:
    void requestingListChanged();
    void downloadingLogsChanged();
    void modelChanged();
    void selectionChanged();

private slots:
    void _setActiveVehicle(Vehicle* vehicle);
    void _logEntry(UASInterface* uas, uint32_t time_utc, uint32_t size, uint16_t id, uint16_t num_logs, uint16_t last_log_num);
    void _logData(UASInterface* uas, uint32_t ofs, uint16_t id, uint8_t count, const uint8_t* data);
    void _processDownload();
    void _timerExpired();

private:
    void _setRequestingList(bool requesting);
    void _setDownloadingLogs(bool downloading);
    void _setCommunicationLostEnabled(bool enabled);
    void _requestLogList(uint32_t start, uint32_t end);
    void _findMissingEntries();
    void _buildRowsSlice();
    // Ends the list request once every entry arrived or was given up, and
    // every row is made.
    void _endListWhenWhole();
    void _downloadToFolder(const QString& folder);
    void _downloadNextLog();
    bool _prepareLogDownload();
    void _requestLogData(uint16_t id, uint32_t offset, uint32_t count, int retryCount);
    void _requestMissingBins();
    void _requestNextRange();
    void _rangeSent();
    int  _silenceMs() const;
    void _updateRateStatus();
    void _clearSelection(bool canceled);
    void _clearModel();
    void _endDownload(const QString& status);
    void _armTimer(int ms);
    void _stopTimer();
    QString _logExtension() const;

    // Let go of when the vehicle is destroyed (see _setActiveVehicle).
    Vehicle*               _vehicle = nullptr;
    UASInterface*          _uas     = nullptr;
    QMetaObject::Connection _vehicleGone;
    VntLogModel            _logModel;
    QTimer                 _timer;
    // What the vehicle said of each log of the list, by row; the row's entry
    // takes it when made.
    struct ListedLog {
        uint32_t timeUtc  = 0;
        uint32_t size     = 0;
        bool     received = false;
    };
    QVector<ListedLog>     _listed;
    // The list was given up: rows made later of missing entries show "Error".
    bool                   _listFailed      = false;
    QTimer                 _rowTimer;
    int                    _rowSliceMsecs   = rowSliceMsecs;
    bool                   _manualTimeouts  = false;
    int                    _timeoutMs       = 0;
    bool                   _requestingList  = false;
    bool                   _downloadingLogs = false;
    int                    _retries         = 0;
    // Entries of the list whose LOG_ENTRY has not arrived yet.
    int                    _entriesMissing  = 0;
    // Since the last LOG_DATA or request (the silence a time-out looks for).
    qint64                 _lastActivityMs  = 0;
    qint64                 _timerDueMs      = -1;   // when the running time-out should fire
    // Measured round trip and send rate (-1: not measured yet).
    double                 _roundTripMs     = -1;
    double                 _binsPerMs       = -1;
    uint32_t               _fixedRoundTripBins = 0;
    int                    _idOffset        = 0;
    QString                _downloadFolder;
    LogDownloadData*       _downloadData    = nullptr;
    std::function<qint64()>                       _clock;
    std::function<qint64(const QString& folder)> _freeSpace;
};
