/*
 * Fetches component metadata from the vehicle in two nested step tables. The manager's table
 * handles the version metadata, then the parameter metadata, then the caller's callback; for each
 * type it starts the one shared RequestMetaDataTypeStateMachine, which asks for
 * COMPONENT_INFORMATION, downloads the metadata and translation files and passes them to
 * CompInfo::setJson(). A step ends by calling _advance(), directly when it is skipped or from a
 * completion handler when it had to wait. Skips and failures take the same path with empty file
 * names, so a run goes on to its callback. The version step has to come first, because its list
 * decides whether parameters are requested.
 */
#include "ComponentInformationManager.h"
#include "AppSettings.h"
#include "CompInfoParam.h"
#include "CompInfoVersion.h"
#include "FTPManager.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntFileDownload.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"
#include "VntZlib.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_component_information.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

VNT_LOGGING_CATEGORY(ComponentInformationManagerLog, "ComponentInformationManagerLog")

namespace {

constexpr int autopilotComponent = 1;

bool hasScheme(const QString& uri, const char* scheme)
{
    return uri.startsWith(QStringLiteral("%1://").arg(QLatin1String(scheme)), Qt::CaseInsensitive);
}

// Without a toolbox or settings the answer is no, and the type machine then skips its request.
bool componentInformationQueryAllowed()
{
    VntApplication* app = vntApp();
    if (!app || !app->toolbox() || !app->toolbox()->settingsManager()) {
        return false;
    }
    AppSettings* settings = app->toolbox()->settingsManager()->appSettings();
    return settings && settings->useComponentInformationQuery()->rawValue().toBool();
}

// COMPONENT_INFORMATION addresses: text up to the first zero byte or the end of the field.
QString uriField(const char* field, int length)
{
    // The length is tested before the byte: an address that fills the whole field has no zero byte
    // to stop at.
    int end = 0;
    while (end < length && field[end] != '\0') {
        ++end;
    }
    return QString::fromUtf8(field, end);
}

// Moves a running step table on: runs the next step, or marks the machine
// inactive and answers false when its last step is passed (or it was not running).
template<class Machine>
bool runNextStep(Machine* machine, bool& active, int& stateIndex, void (Machine::* const states[])(), int stateCount)
{
    // An idle machine runs nothing and answers true, so a late call is not mistaken for the end of
    // a run.
    if (!active) {
        return true;
    }
    // Raised before the step is called, because a step may call _advance() itself and the nested
    // call must see the new index. With four steps the index goes from -1 through 0 to 3, and only
    // the call that reaches 4 answers false.
    ++stateIndex;
    if (stateIndex < stateCount) {
        (machine->*states[stateIndex])();
        return true;
    }
    active = false;
    return false;
}

} // namespace

//-----------------------------------------------------------------------------
// One metadata type

const RequestMetaDataTypeStateMachine::State RequestMetaDataTypeStateMachine::_states[] = {
    &RequestMetaDataTypeStateMachine::_stateRequestCompInfo,
    &RequestMetaDataTypeStateMachine::_stateRequestMetaDataJson,
    &RequestMetaDataTypeStateMachine::_stateRequestTranslationJson,
    &RequestMetaDataTypeStateMachine::_stateRequestComplete,
};
// Has to equal the number of entries in _states: runNextStep() relies on it to stay inside the
// table.
const int RequestMetaDataTypeStateMachine::_stateCount = 4;

RequestMetaDataTypeStateMachine::RequestMetaDataTypeStateMachine(ComponentInformationManager* compMgr)
    : QObject(compMgr)
    , _compMgr(compMgr)
{
}

RequestMetaDataTypeStateMachine::~RequestMetaDataTypeStateMachine() = default;

// An empty address is refused as well, so a component that reports no metadata address leaves its
// metadata step here.
bool RequestMetaDataTypeStateMachine::isAcceptedUri(const QString& uri)
{
    return hasScheme(uri, "mftp") || hasScheme(uri, "https");
}

// Needs a non-null compInfo, which stays owned by the manager. The file names are cleared so that
// files of the previous type cannot reach this one, and the index starts at -1 so that the first
// _advance() runs step 0. The whole run may be over before this returns, for example when there is
// no link and nothing has to be waited for.
void RequestMetaDataTypeStateMachine::requestCompInfo(CompInfo* compInfo)
{
    _compInfo   = compInfo;
    _stateIndex = -1;
    _metadataJsonFileName.clear();
    _translationJsonFileName.clear();
    _active = true;
    _advance();
}

void RequestMetaDataTypeStateMachine::_advance()
{
    // False comes back once per run, after the last step, and passes control to the manager. The
    // manager may start the next type on this same machine from inside the call, so a step must
    // not touch its fields after _advance().
    if (!runNextStep(this, _active, _stateIndex, _states, _stateCount)) {
        _compMgr->_advance();
    }
}

void RequestMetaDataTypeStateMachine::_stateRequestCompInfo()
{
    Vehicle* vehicle = _compMgr->vehicle();
    VehicleLinkManager* links = vehicle->vehicleLinkManager();
    // Locking the weak pointer keeps the link alive while its properties are checked below.
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    const QString typeText = CompInfo::typeToString(_compInfo->type());

    // A skipped request still advances: the download steps then find no component information, and
    // the last step runs as usual.
    if (!link) {
        qCDebug(ComponentInformationManagerLog)
            << QStringLiteral("_stateRequestCompInfo Skipping component information %1 request due to no primary link").arg(typeText);
        _advance();
    } else if (!componentInformationQueryAllowed()) {
        qCDebug(ComponentInformationManagerLog)
            << QStringLiteral("_stateRequestCompInfo Skipping component information %1 request due to application setting").arg(typeText);
        _advance();
    } else if ((link->configuration() && link->configuration()->isHighLatency()) || link->isPX4Flow() || link->isLogReplay()) {
        qCDebug(ComponentInformationManagerLog)
            << QStringLiteral("_stateRequestCompInfo Skipping component information %1 request due to link type").arg(typeText);
        _advance();
    } else {
        qCDebug(ComponentInformationManagerLog) << "Requesting component information" << typeText;
        // The only branch that waits. The handler is static and gets this machine back through the
        // data pointer; the metadata type travels as a float, as MAVLink command parameters do.
        vehicle->requestVehicleMessage(&RequestMetaDataTypeStateMachine::_requestMessageResultHandler, this,
                                       autopilotComponent, MAVLINK_MSG_ID_COMPONENT_INFORMATION,
                                       static_cast<float>(_compInfo->type()));
    }
}

void RequestMetaDataTypeStateMachine::_requestMessageResultHandler(void* resultHandlerData, MAV_RESULT result,
                                                                   VehicleCommandQueue::RequestMessageResultHandlerFailureCode_t failureCode,
                                                                   const mavlink_message_t& message)
{
    auto*     machine  = static_cast<RequestMetaDataTypeStateMachine*>(resultHandlerData);
    CompInfo* compInfo = machine->_compInfo;
    const QString typeText = CompInfo::typeToString(compInfo->type());

    // A failure is only logged. Since available is not set here, a component never heard from has
    // its download steps skipped.
    if (result != MAV_RESULT_ACCEPTED) {
        switch (failureCode) {
        case VehicleCommandQueue::CommandFailed:
            qCWarning(ComponentInformationManagerLog)
                << QStringLiteral("MAV_CMD_REQUEST_MESSAGE COMPONENT_INFORMATION %1 error(%2)").arg(typeText, VntMAVLink::mavResultToString(result));
            break;
        case VehicleCommandQueue::CommandNoResponse:
            qCWarning(ComponentInformationManagerLog)
                << QStringLiteral("MAV_CMD_REQUEST_MESSAGE COMPONENT_INFORMATION %1 no response to command from vehicle").arg(typeText);
            break;
        case VehicleCommandQueue::MessageTimedOut:
            qCWarning(ComponentInformationManagerLog)
                << QStringLiteral("MAV_CMD_REQUEST_MESSAGE COMPONENT_INFORMATION %1 vehicle did not send requested message").arg(typeText);
            break;
        default:
            break;
        }
    } else {
        mavlink_component_information_t info;
        mavlink_msg_component_information_decode(&message, &info);
        compInfo->available      = true;
        compInfo->metadataUid    = info.metadata_uid;
        compInfo->translationUid = info.translation_uid;
        // sizeof gives the full width of the message field, the bound uriField() needs.
        compInfo->metadataUri    = uriField(info.metadata_uri, sizeof(info.metadata_uri));
        compInfo->translationUri = uriField(info.translation_uri, sizeof(info.translation_uri));
        qCDebug(ComponentInformationManagerLog) << "COMPONENT_INFORMATION" << typeText
                                                << compInfo->metadataUri << compInfo->translationUri;
    }
    machine->_advance();
}

// Shared by the metadata and the translation step. Each path has to lead to one _advance(): at
// once when nothing is fetched, or from the completion slot of the download it started. A second
// call would skip a step, a missing one would stall the run.
void RequestMetaDataTypeStateMachine::_requestJson(bool metadata)
{
    const char* const what = metadata ? "metadata" : "translation";
    const QString     uri  = metadata ? _compInfo->metadataUri : _compInfo->translationUri;

    if (!_compInfo->available) {
        qCDebug(ComponentInformationManagerLog) << QStringLiteral("Skipping %1 json download. Component information not available").arg(QLatin1String(what));
        _advance();
        return;
    }
    // A missing translation is normal and only logged for debugging; a missing metadata address
    // falls through to the warning below.
    if (!metadata && uri.isEmpty()) {
        qCDebug(ComponentInformationManagerLog) << "Skipping translation json download. No translation json specified";
        _advance();
        return;
    }
    if (!isAcceptedUri(uri)) {
        qCWarning(ComponentInformationManagerLog) << QStringLiteral("Skipping %1 json download. Only mftp:// and https:// addresses are fetched:").arg(QLatin1String(what)) << uri;
        _advance();
        return;
    }
    // Made by the first download of a type and shared with its translation; QTemporaryDir replaces
    // the X characters to get a unique folder name.
    if (!_downloadDir) {
        _downloadDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/")
                                                       + QCoreApplication::applicationName() + QStringLiteral("-compinfo-XXXXXX"));
    }
    if (!_downloadDir->isValid()) {
        qCWarning(ComponentInformationManagerLog) << "Unable to create a private download folder:" << _downloadDir->errorString();
        _advance();
        return;
    }

    qCDebug(ComponentInformationManagerLog) << (metadata ? "Downloading metadata json" : "Downloading translation json") << uri;

    if (hasScheme(uri, "mftp")) {
        FTPManager* ftp = _compMgr->vehicle()->ftpManager();
        const auto slot = metadata ? &RequestMetaDataTypeStateMachine::_ftpDownloadCompleteMetaDataJson
                                   : &RequestMetaDataTypeStateMachine::_ftpDownloadCompleteTranslationJson;
        // Connected before the download starts, so that its completion cannot be missed. The
        // handle is kept to undo the connection if the download is refused; otherwise a later
        // download on the same manager would also call this slot.
        const QMetaObject::Connection connection = ftp ? connect(ftp, &FTPManager::downloadComplete, this, slot) : QMetaObject::Connection();
        if (!ftp || !ftp->download(uri, _downloadDir->path(), static_cast<quint32>(maxFileSize))) {
            qCWarning(ComponentInformationManagerLog) << (metadata
                ? "RequestMetaDataTypeStateMachine::_stateRequestMetaDataJson FTPManager::download returned failure"
                : "_stateRequestTranslationJson::_stateRequestMetaDataJson FTPManager::download returned failure");
            disconnect(connection);
            _advance();
        }
    } else {
        auto* download = new VntFileDownload(this);
        // The vehicle picked the host; a redirect must not take the station elsewhere.
        download->setSameHostRedirectsOnly(true);
        _httpDownload = download;
        connect(download, &VntFileDownload::downloadComplete, this, metadata
                ? &RequestMetaDataTypeStateMachine::_httpDownloadCompleteMetaDataJson
                : &RequestMetaDataTypeStateMachine::_httpDownloadCompleteTranslationJson);
        connect(download, &VntFileDownload::downloadProgress, this, [this, download, metadata](qlonglong curr, qlonglong total) {
            // Checks the announced total as well as the bytes received, so an oversized file is
            // stopped early if its size is announced and on the way if it is not. A file of
            // exactly maxFileSize passes.
            if (curr > maxFileSize || total > maxFileSize) {
                qCWarning(ComponentInformationManagerLog) << "Component metadata download larger than" << maxFileSize << "bytes: cancelled";
                // Disconnected first, so that the download cannot report completion too and end
                // the step a second time; the error text makes the call below leave the file name
                // empty.
                download->disconnect(this);
                download->deleteLater();
                _httpDownloadComplete(metadata, QString(), tr("File too large"));
            }
        });
        // No completion will be waited for after a refusal, so the step is ended here.
        if (!download->download(uri)) {
            qCWarning(ComponentInformationManagerLog) << (metadata
                ? "RequestMetaDataTypeStateMachine::_stateRequestMetaDataJson VntFileDownload::download returned failure"
                : "_stateRequestTranslationJson::_stateRequestMetaDataJson VntFileDownload::download returned failure");
            download->disconnect(this);
            download->deleteLater();
            _advance();
        }
    }
}

void RequestMetaDataTypeStateMachine::_ftpDownloadCompleteMetaDataJson(QString file, QString errorMsg)
{
    // Has to happen before the call below, which advances and may start the translation download
    // on the same manager: a slot left connected would take that file for the metadata.
    disconnect(_compMgr->vehicle()->ftpManager(), &FTPManager::downloadComplete,
               this, &RequestMetaDataTypeStateMachine::_ftpDownloadCompleteMetaDataJson);
    _ftpDownloadComplete(true, file, errorMsg);
}

void RequestMetaDataTypeStateMachine::_ftpDownloadCompleteTranslationJson(QString file, QString errorMsg)
{
    // Disconnected first here too, since the next metadata type may download through the same
    // manager.
    disconnect(_compMgr->vehicle()->ftpManager(), &FTPManager::downloadComplete,
               this, &RequestMetaDataTypeStateMachine::_ftpDownloadCompleteTranslationJson);
    _ftpDownloadComplete(false, file, errorMsg);
}

void RequestMetaDataTypeStateMachine::_ftpDownloadComplete(bool metadata, const QString& file, const QString& errorMsg)
{
    qCDebug(ComponentInformationManagerLog) << "FTP download complete" << file << errorMsg;
    // With an error the file name stays empty, which setJson() treats as no file; the run
    // continues either way.
    if (errorMsg.isEmpty()) {
        (metadata ? _metadataJsonFileName : _translationJsonFileName)
            = _downloadCompleteJsonWorker(file, metadata ? QStringLiteral("metadata.json") : QStringLiteral("translation.json"));
    }
    _advance();
}

void RequestMetaDataTypeStateMachine::_httpDownloadCompleteMetaDataJson(QString remoteFile, QString localFile, QString errorMsg)
{
    Q_UNUSED(remoteFile)
    _httpDownloadComplete(true, localFile, errorMsg);
}

void RequestMetaDataTypeStateMachine::_httpDownloadCompleteTranslationJson(QString remoteFile, QString localFile, QString errorMsg)
{
    Q_UNUSED(remoteFile)
    _httpDownloadComplete(false, localFile, errorMsg);
}

// Reached from both completion slots and from the size check during the download, so the helper
// object is released in this one place.
void RequestMetaDataTypeStateMachine::_httpDownloadComplete(bool metadata, const QString& localFile, const QString& errorMsg)
{
    qCDebug(ComponentInformationManagerLog) << "HTTP download complete" << localFile << errorMsg;
    if (_httpDownload) {
        _httpDownload->disconnect(this);
        _httpDownload->deleteLater();
        _httpDownload.clear();
    }

    if (errorMsg.isEmpty() && !localFile.isEmpty()) {
        // The download helper saves into a private folder of its own: move the
        // file into this run's folder so everything goes away together.
        const QString ownCopy = QDir(_downloadDir->path()).filePath(metadata ? QStringLiteral("metadata.download")
                                                                             : QStringLiteral("translation.download"))
                                + (localFile.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive) ? QStringLiteral(".gz") : QString());
        // Taken before the rename, while localFile still names the helper's folder. Both the size
        // check and the rename below keep the .gz ending in ownCopy, by which the worker
        // recognises a compressed file.
        const QString helperFolder = QFileInfo(localFile).absolutePath();
        // Checked again on disk, so the limit does not rest on progress signals alone.
        if (QFileInfo(localFile).size() > maxFileSize) {
            qCWarning(ComponentInformationManagerLog) << "Component metadata download larger than" << maxFileSize << "bytes: dropped";
            QFile::remove(localFile);
        } else if (QFile::rename(localFile, ownCopy)) {
            (metadata ? _metadataJsonFileName : _translationJsonFileName)
                = _downloadCompleteJsonWorker(ownCopy, metadata ? QStringLiteral("metadata.json") : QStringLiteral("translation.json"));
        } else {
            QFile::remove(localFile);
        }
        // rmdir() removes only an empty folder, which is why a file that was not moved is deleted
        // above.
        QDir().rmdir(helperFolder);
    }
    _advance();
}

// Decides by the file ending: "params.json" is returned unchanged, while "params.json.gz" is
// inflated to inflatedFileName in the download folder and its path returned. The size limit is
// passed along because a small archive can inflate to far more than its own size.
QString RequestMetaDataTypeStateMachine::_downloadCompleteJsonWorker(QString jsonFileName, QString inflatedFileName)
{
    if (!jsonFileName.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive)) {
        return jsonFileName;
    }
    const QString inflated = QDir(_downloadDir->path()).filePath(inflatedFileName);
    if (VntZlib::inflateGzipFile(jsonFileName, inflated, maxFileSize)) {
        QFile::remove(jsonFileName);
        return inflated;
    }
    qCWarning(ComponentInformationManagerLog) << "Inflate of compressed json failed" << inflatedFileName;
    // An empty name counts as no file in setJson().
    return QString();
}

void RequestMetaDataTypeStateMachine::_stateRequestComplete()
{
    // Called even when both names are empty. The files are deleted right after it, so setJson()
    // has to finish reading them before it returns.
    _compInfo->setJson(_metadataJsonFileName, _translationJsonFileName);
    _removeDownloadedFiles();
    _advance();
}

// Clears the way for the next type: with the folder gone, the next download makes a new one.
void RequestMetaDataTypeStateMachine::_removeDownloadedFiles()
{
    if (!_metadataJsonFileName.isEmpty()) {
        QFile::remove(_metadataJsonFileName);
    }
    if (!_translationJsonFileName.isEmpty()) {
        QFile::remove(_translationJsonFileName);
    }
    // Also whatever a failed or refused download left behind.
    _downloadDir.reset();
}

//-----------------------------------------------------------------------------
// Manager

const ComponentInformationManager::State ComponentInformationManager::_states[] = {
    &ComponentInformationManager::_stateRequestCompInfoVersion,
    &ComponentInformationManager::_stateRequestCompInfoParam,
    &ComponentInformationManager::_stateRequestCompInfoComplete,
};
// Has to match the entries of _states above, as for the type machine.
const int ComponentInformationManager::_stateCount = 3;

ComponentInformationManager::ComponentInformationManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _requestTypeStateMachine(this)
{
    // Both entries exist from the start: the version entry is used without a null test in
    // _stateRequestCompInfoParam(). As children of the manager they are deleted with it.
    _compInfoMap[autopilotComponent][CompInfo::TypeVersion]   = new CompInfoVersion(autopilotComponent, vehicle, this);
    _compInfoMap[autopilotComponent][CompInfo::TypeParameter] = new CompInfoParam(autopilotComponent, vehicle, this);
}

// A second request during a run gets its callback at once, before any metadata has arrived for it,
// and leaves the running request's callback in place. Otherwise the callback is stored before
// _advance(), since a run in which each step is skipped ends inside that call.
void ComponentInformationManager::requestAllComponentInformation(RequestAllCompleteFn completeFn, void* completeFnData)
{
    if (_active) {
        qCWarning(ComponentInformationManagerLog) << "requestAllComponentInformation: a request is already running";
        if (completeFn) {
            completeFn(completeFnData);
        }
        return;
    }
    _requestAllCompleteFn     = completeFn;
    _requestAllCompleteFnData = completeFnData;
    _stateIndex = -1;
    _active     = true;
    _advance();
}

CompInfoParam* ComponentInformationManager::compInfoParam(uint8_t compId)
{
    // The lookup inserts a null entry for an unknown component, which is then filled through the
    // reference. Components other than the autopilot get their object here on first use, and the
    // steps below request no JSON for them.
    CompInfo*& info = _compInfoMap[compId][CompInfo::TypeParameter];
    if (!info) {
        info = new CompInfoParam(compId, _vehicle, this);
    }
    return qobject_cast<CompInfoParam*>(info);
}

CompInfoVersion* ComponentInformationManager::compInfoVersion() const
{
    // value() reads without inserting, which a const method needs.
    return qobject_cast<CompInfoVersion*>(_compInfoMap.value(autopilotComponent).value(CompInfo::TypeVersion));
}

void ComponentInformationManager::_advance()
{
    // The result is not needed: the last step marks the manager inactive itself and does not
    // advance further.
    runNextStep(this, _active, _stateIndex, _states, _stateCount);
}

void ComponentInformationManager::_stateRequestCompInfoVersion()
{
    _requestTypeStateMachine.requestCompInfo(compInfoVersion());
}

void ComponentInformationManager::_stateRequestCompInfoParam()
{
    // Reads the list the version step has just filled. When that step brought nothing, the
    // parameter object never sees a JSON file and its lookups stay with the firmware plugin's
    // metadata.
    if (compInfoVersion()->supportsType(CompInfo::TypeParameter)) {
        _requestTypeStateMachine.requestCompInfo(compInfoParam(autopilotComponent));
    } else {
        qCDebug(ComponentInformationManagerLog) << "_stateRequestCompInfoParam skipping, not supported";
        _advance();
    }
}

void ComponentInformationManager::_stateRequestCompInfoComplete()
{
    // Copied and cleared before the call: a run started from the callback stores its own function
    // here, and clearing afterwards would wipe it.
    RequestAllCompleteFn fn   = _requestAllCompleteFn;
    void*                data = _requestAllCompleteFnData;
    _requestAllCompleteFn     = nullptr;
    _requestAllCompleteFnData = nullptr;
    // Inactive before the callback, so the caller may start another run from it.
    _active = false;
    if (fn) {
        fn(data);
    }
}
