#pragma once

#include "VehicleCommandQueue.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class CompInfo;
class CompInfoParam;
class CompInfoVersion;
class ComponentInformationManager;
class QTemporaryDir;
class Vehicle;
class VntFileDownload;

// Fetches one metadata type of one component: asks for COMPONENT_INFORMATION,
// downloads the metadata and translation files it names, and hands them to the
// CompInfo. Every run reaches its end (and advances its manager) whether the
// vehicle answers or not; a file that cannot be fetched is handed over as an
// empty name.
//
// Addresses from the vehicle are trusted only as far as "mftp://" (the
// vehicle's own FTP server) and "https://"; anything else (local files, plain
// http) is skipped. Files larger than maxFileSize are not taken, and every
// file lands in a private temporary folder of this run that is removed when
// the run ends. GUI thread only.
class RequestMetaDataTypeStateMachine : public QObject
{
    Q_OBJECT

public:
    explicit RequestMetaDataTypeStateMachine(ComponentInformationManager* compMgr);
    ~RequestMetaDataTypeStateMachine() override;

    static constexpr qint64 maxFileSize = 16 * 1024 * 1024;

    // Starts a run for compInfo.
    void requestCompInfo(CompInfo* compInfo);
    CompInfo* compInfo() const { return _compInfo; }
    bool active() const { return _active; }

    // Whether a metadata address from the vehicle may be fetched at all.
    static bool isAcceptedUri(const QString& uri);

private slots:
    void _ftpDownloadCompleteMetaDataJson(QString file, QString errorMsg);
    void _ftpDownloadCompleteTranslationJson(QString file, QString errorMsg);
    void _httpDownloadCompleteMetaDataJson(QString remoteFile, QString localFile, QString errorMsg);
    void _httpDownloadCompleteTranslationJson(QString remoteFile, QString localFile, QString errorMsg);
    QString _downloadCompleteJsonWorker(QString jsonFileName, QString inflatedFileName);

private:
    static void _requestMessageResultHandler(void* resultHandlerData, MAV_RESULT result,
                                             VehicleCommandQueue::RequestMessageResultHandlerFailureCode_t failureCode,
                                             const mavlink_message_t& message);

    void _advance();
    void _stateRequestCompInfo();
    void _stateRequestMetaDataJson()    { _requestJson(true /* metadata */); }
    void _stateRequestTranslationJson() { _requestJson(false /* metadata */); }
    void _stateRequestComplete();

    // Starts the download of the metadata or translation file; advances at
    // once when it does not start.
    void _requestJson(bool metadata);
    void _httpDownloadComplete(bool metadata, const QString& localFile, const QString& errorMsg);
    void _ftpDownloadComplete(bool metadata, const QString& file, const QString& errorMsg);
    void _removeDownloadedFiles();

    using State = void (RequestMetaDataTypeStateMachine::*)();
    static const State _states[];
    static const int   _stateCount;

    ComponentInformationManager*   _compMgr;
    CompInfo*                      _compInfo = nullptr;
    bool                           _active   = false;
    int                            _stateIndex = -1;
    QString                        _metadataJsonFileName;
    QString                        _translationJsonFileName;
    std::unique_ptr<QTemporaryDir> _downloadDir;
    QPointer<VntFileDownload>      _httpDownload;
};

// The component metadata of one vehicle: per component id, one CompInfo per
// metadata type (the autopilot's version and parameter metadata exist from the
// start), and the fetch of the autopilot's version and parameter metadata.
//
// The fetch runs only when asked (requestAllComponentInformation) and the
// application setting "useComponentInformationQuery" is on; the vehicle owns
// one manager. GUI thread only.
class ComponentInformationManager : public QObject
{
    Q_OBJECT

public:
    explicit ComponentInformationManager(Vehicle* vehicle);

    using RequestAllCompleteFn = void (*)(void* requestAllCompleteFnData);

    // Requests the autopilot's version metadata, then (when it lists them) its
    // parameter metadata, and calls completeFn(completeFnData) once when done.
    // Every failure is soft: what could not be fetched is simply not known.
    // Where nothing can be asked (no primary link, the application setting off,
    // a high-latency, PX4Flow or log-replay link) or the vehicle has nothing to
    // offer, completeFn is called before this returns. A call while a fetch
    // runs is refused with a warning and its completeFn called at once.
    void requestAllComponentInformation(RequestAllCompleteFn completeFn, void* completeFnData);

    bool active() const { return _active; }

    // The parameter metadata of a component, made on first use; never null.
    CompInfoParam*   compInfoParam(uint8_t compId);
    CompInfoVersion* compInfoVersion() const;

    Vehicle* vehicle() const { return _vehicle; }

private:
    friend class RequestMetaDataTypeStateMachine;

    void _advance();
    void _stateRequestCompInfoVersion();
    void _stateRequestCompInfoParam();
    void _stateRequestCompInfoComplete();

    using State = void (ComponentInformationManager::*)();
    static const State _states[];
    static const int   _stateCount;

    Vehicle*                                   _vehicle;
    RequestMetaDataTypeStateMachine            _requestTypeStateMachine;
    RequestAllCompleteFn                       _requestAllCompleteFn     = nullptr;
    void*                                      _requestAllCompleteFnData = nullptr;
    bool                                       _active     = false;
    int                                        _stateIndex = -1;
    QMap<uint8_t, QMap<uint32_t, CompInfo*>>   _compInfoMap;
};
