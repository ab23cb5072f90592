#pragma once

#include "MavlinkTypes.h"
#include "VntMAVLinkQml.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class Vehicle;

// Downloads one file at a time from the vehicle over MAVLink FTP
// (FILE_TRANSFER_PROTOCOL). A download opens the file read-only, reads it in
// bursts, reads the gaps the bursts left one request at a time, then resets the
// vehicle's sessions; it never writes, lists or removes anything on the vehicle.
// Each request is guarded by one acknowledgement timer: the open has no retry,
// burst and gap requests are repeated up to maxRetries times with the same
// sequence number.
//
// Replies are checked before use: data longer than a request can carry, or
// lying beyond the size the vehicle reported for the file, fails the download.
// The local file is named after the last part of the vehicle's path, is always
// created inside the target folder, and is removed again when the download fails.
//
// GUI thread only; requests leave through Vehicle::sendMessageOnLinkThreadSafe.
class FTPManager : public QObject
{
    Q_OBJECT

public:
    explicit FTPManager(Vehicle* vehicle);

    static constexpr int     ackTimerTimeoutMsecs = 1000;
    static constexpr int     maxRetries           = 3;
    // Largest file a download accepts unless the caller gives its own limit.
    static constexpr quint32 defaultMaxFileSize   = 64u * 1024u * 1024u;

    // Starts downloading the file named by the "mftp://" address fromURI into the
    // existing local folder toDir. False (and nothing started) while another
    // download runs, or when the address or the file name it ends in is refused.
    // A started download reports once through downloadComplete. A file the vehicle
    // reports larger than maxFileSize fails the download.
    bool download(const QString& fromURI, const QString& toDir, quint32 maxFileSize = defaultMaxFileSize);

    // Time a request waits for its answer before it is sent again (at most
    // maxRetries times). ackTimerTimeoutMsecs unless set; a test that counts the
    // requests on the wire sets it long, so that a process starved for a second
    // does not add a resend.
    void setAckTimeout(int msecs) { _ackOrNakTimer.setInterval(msecs); }

    // True from a started download until its downloadComplete.
    bool inProgress() const { return _stateIndex != -1; }
    // Component that requests go to and replies must come from.
    uint8_t targetComponentId() const { return _targetComponentId; }

    // Splits an "mftp://" address into the path on the vehicle and the component
    // it names with "[;comp=N]" (1 when it names none). False, with a warning,
    // for another scheme or a component id that is not a number from 0 to 255.
    static bool _parseURI(const QString& uri, QString& path, uint8_t& compId);

    // The name a file at vehiclePath is saved under: the text after its last "/"
    // or "\". Empty when that names no file of its own ("", ".", "..") or holds
    // a ":" (a drive or stream on some systems).
    static QString localFileName(const QString& vehiclePath);

    // The vehicle's receive path hands over every message of the vehicle; only
    // FTP replies of the running download are used.
    void _mavlinkMessageReceived(const mavlink_message_t& message);

signals:
    // file: absolute local path; errorMsg empty on success.
    void downloadComplete(QString file, QString errorMsg);
    // Declared for callers of other transfers; a download does not emit them.
    void commandComplete();
    void commandError(QString msg);
    // Download progress in percent.
    void commandProgress(int value);

private slots:
    void _ackOrNakTimeout();

private:
    using Request = MavlinkFTP::Request;

    struct StateFunctions_t {
        void (FTPManager::*begin)();
        void (FTPManager::*ackNak)(const Request* ackOrNak);
        void (FTPManager::*timeout)();
    };

    struct MissingData_t {
        quint32 offset;
        quint32 cBytesMissing;
    };

    struct DownloadState_t {
        uint8_t              sessionId      = 0;
        quint32              expectedOffset = 0;
        quint32              bytesWritten   = 0;
        QList<MissingData_t> missingData;
        QString              fullPathOnVehicle;
        QString              toDir;
        QString              fileName;
        quint32              fileSize       = 0;
        quint32              maxFileSize    = defaultMaxFileSize;
        QFile                file;
        int                  retryCount     = 0;

        void reset();
    };

    void _advanceStateMachine();
    void _downloadComplete(const QString& errorMsg);
    void _sendRequestExpectAck(Request* request);
    bool _openLocalFile();
    // Checks a data reply against the request size limit and the file size;
    // false (with a warning) when it must not be written.
    bool _dataReplyValid(const Request* ackOrNak, const char* step) const;
    bool _writeData(quint32 offset, const uint8_t* data, uint8_t size);
    void _emitProgress();
    static QString _errorMsgFromNak(const Request* nak);

    void _openFileROBegin();
    void _openFileROAckOrNak(const Request* ackOrNak);
    void _openFileROTimeout();

    void _burstReadFileBegin() { _burstReadFileWorker(true /* firstRequest */); }
    void _burstReadFileWorker(bool firstRequest);
    void _burstReadFileAckOrNak(const Request* ackOrNak);
    void _burstReadFileTimeout();

    void _fillMissingBlocksBegin() { _fillMissingBlocksWorker(true /* firstRequest */); }
    void _fillMissingBlocksWorker(bool firstRequest);
    void _fillMissingBlocksAckOrNak(const Request* ackOrNak);
    void _fillMissingBlocksTimeout();

    void _resetSessionsBegin();
    void _resetSessionsAckOrNak(const Request* ackOrNak);
    void _resetSessionsTimeout();

    void _downloadCompleteNoError() { _downloadComplete(QString()); }

    Vehicle*                _vehicle;
    uint8_t                 _targetComponentId = 1;
    QList<StateFunctions_t> _stateList;
    DownloadState_t         _downloadState;
    QTimer                  _ackOrNakTimer;
    int                     _stateIndex        = -1;
    uint16_t                _expectedSeqNumber = 0;
};
