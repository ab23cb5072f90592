/*
 * Streams logs from the active PX4 vehicle into files of the log folder, and posts chosen files to
 * a web address as a form. startLogging creates a processor with its file, _mavlinkLogData feeds
 * it, and stopLogging, a write error or a refused start command ends it. For uploads the selected
 * flags of the list are the queue: uploadLog sends the first selected file that qualifies, and
 * _uploadFinished calls it again until none is left. Both halves share _logFiles, and stopLogging
 * joins them when automatic upload is on.
 */
#include "MAVLinkLogManager.h"
#include "MAVLinkLogFiles.h"
#include "MAVLinkLogProcessor.h"

#include "AppSettings.h"
#include "Fact.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QSettings>
#include <QUrl>
#include <QtQml/qqml.h>

VNT_LOGGING_CATEGORY(MAVLinkLogManagerLog, "MAVLinkLogManagerLog")

namespace {

constexpr int kLogStreamingFirmware   = 12;   // MAV_AUTOPILOT_PX4
constexpr int kLogResultAccepted = 0;   // MAV_RESULT_ACCEPTED
constexpr int kLogResultDenied   = 2;   // MAV_RESULT_DENIED

// The names the values are stored under. Renaming one makes the next start read the default in
// place of the value the user saved.
constexpr const char* kEmailKey       = "Email";
constexpr const char* kDescriptionKey = "Description";
constexpr const char* kLogURLKey      = "LogURL";
constexpr const char* kVideoURLKey    = "VideoURL";
constexpr const char* kAutoUploadKey  = "EnableAutoUpload";
constexpr const char* kAutoStartKey   = "EnableAutoStart";
constexpr const char* kDeleteKey      = "EnableDelete";
constexpr const char* kPublicKey      = "PublicLog";
constexpr const char* kWindSpeedKey   = "WindSpeed";
constexpr const char* kRateKey        = "RateKey";

// False for null as well, so code behind this test can use the vehicle without a null check of its
// own.
bool isPX4(Vehicle* vehicle)
{
    return vehicle && vehicle->firmwareType() == kLogStreamingFirmware;
}

// The name goes between the quotes as it stands, so it must not contain a quote itself. The value
// is the body of the part and needs no escaping.
void addFormField(QHttpMultiPart* form, const QString& name, const QString& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    form->append(part);
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

MAVLinkLogManager::MAVLinkLogManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _logFiles(new QmlObjectListModel(this))
{
    // Read only: the setters write their key back, and each write rewrites
    // the whole settings file, which the station's start should not wait for.
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    _emailAddress      = settings.value(QLatin1String(kEmailKey)).toString();
    _description       = settings.value(QLatin1String(kDescriptionKey), QLatin1String(defaultDescription)).toString();
    _uploadURL         = settings.value(QLatin1String(kLogURLKey)).toString();
    // A key that is absent and one stored as empty text both end up here, so the address starts as
    // the default in either case.
    if (_uploadURL.isEmpty()) {
        _uploadURL = QString::fromLatin1(defaultUploadURL);
    }
    _videoURL          = settings.value(QLatin1String(kVideoURLKey)).toString();
    _enableAutoUpload  = settings.value(QLatin1String(kAutoUploadKey), true).toBool();
    _enableAutoStart   = settings.value(QLatin1String(kAutoStartKey), false).toBool();
    _deleteAfterUpload = settings.value(QLatin1String(kDeleteKey), false).toBool();
    _publicLog         = settings.value(QLatin1String(kPublicKey), true).toBool();
    _windSpeed         = settings.value(QLatin1String(kWindSpeedKey), -1).toInt();
    _rating            = settings.value(QLatin1String(kRateKey), QStringLiteral("notset")).toString();
}

MAVLinkLogManager::~MAVLinkLogManager()
{
    delete _logProcessor;
    _logProcessor = nullptr;
    _logFiles->clearAndDeleteContents();
}

void MAVLinkLogManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<MAVLinkLogManager>("Vantora.MAVLinkLogManager", 1, 0, "MAVLinkLogManager", QStringLiteral("Reference only"));

    _ulogExtension = QString::fromLatin1(ulogExtension);
    SettingsManager* settings = toolbox ? toolbox->settingsManager() : nullptr;
    _logPath = settings && settings->appSettings() ? settings->appSettings()->logSavePath() : QString();

    // The empty path is tested first, so that mkpath is not asked for it. Returning here also
    // skips the connection to the vehicle manager below: no vehicle is taken up, and startLogging
    // then does nothing.
    if (_logPath.isEmpty() || !QDir().mkpath(_logPath)) {
        qCWarning(MAVLinkLogManagerLog) << "Could not create MAVLink log download path:" << _logPath;
        _loggingDisabled = true;
        return;
    }
    // Takes only names that end in the log extension, so the companions that mark uploaded files
    // don't become entries of their own.
    const QFileInfoList files = QDir(_logPath).entryInfoList({ QStringLiteral("*") + _ulogExtension }, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        _insertNewLog(new MAVLinkLogFiles(this, info.filePath()));
    }
    qCDebug(MAVLinkLogManagerLog) << "MAVLink logs directory:" << _logPath;
    // The toolbox can't be null at this point: without one the path stays empty and the return
    // above was taken.
    if (MultiVehicleManager* vehicles = toolbox->multiVehicleManager()) {
        connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &MAVLinkLogManager::_activeVehicleChanged);
    }
}

//-----------------------------------------------------------------------------
// Settings

void MAVLinkLogManager::_store(const char* key, const QVariant& value)
{
    // The group must be the one the constructor reads from, or the stored values would not be
    // found at the next start.
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    settings.setValue(QLatin1String(key), value);
}

void MAVLinkLogManager::setEmailAddress(const QString& email)
{
    _emailAddress = email;
    _store(kEmailKey, email);
    emit emailAddressChanged();
}

void MAVLinkLogManager::setDescription(const QString& description)
{
    _description = description;
    _store(kDescriptionKey, description);
    emit descriptionChanged();
}

void MAVLinkLogManager::setUploadURL(const QString& url)
{
    // Clearing the address brings the default back, and it is the default that gets stored, not
    // the empty text.
    _uploadURL = url.isEmpty() ? QString::fromLatin1(defaultUploadURL) : url;
    _store(kLogURLKey, _uploadURL);
    emit uploadURLChanged();
}

void MAVLinkLogManager::setFeedback(const QString& feedback)
{
    // Not stored, unlike the other form values: feedback lasts only as long as the program runs.
    _feedback = feedback;
    emit feedbackChanged();
}

void MAVLinkLogManager::setVideoURL(const QString& url)
{
    _videoURL = url;
    _store(kVideoURLKey, url);
    emit videoURLChanged();
}

void MAVLinkLogManager::setEnableAutoUpload(bool enable)
{
    _enableAutoUpload = enable;
    _store(kAutoUploadKey, enable);
    emit enableAutoUploadChanged();
}

void MAVLinkLogManager::setEnableAutoStart(bool enable)
{
    _enableAutoStart = enable;
    _store(kAutoStartKey, enable);
    emit enableAutoStartChanged();
}

void MAVLinkLogManager::setDeleteAfterUpload(bool enable)
{
    _deleteAfterUpload = enable;
    _store(kDeleteKey, enable);
    emit deleteAfterUploadChanged();
}

void MAVLinkLogManager::setPublicLog(bool publicLog)
{
    _publicLog = publicLog;
    _store(kPublicKey, publicLog);
    emit publicLogChanged();
}

void MAVLinkLogManager::setWindSpeed(int speed)
{
    _windSpeed = speed;
    _store(kWindSpeedKey, speed);
    emit windSpeedChanged();
}

void MAVLinkLogManager::setRating(const QString& rate)
{
    _rating = rate;
    _store(kRateKey, rate);
    emit ratingChanged();
}

//-----------------------------------------------------------------------------
// The file list

void MAVLinkLogManager::_insertNewLog(MAVLinkLogFiles* log)
{
    // The manager becomes the parent of the entry, and C++ ownership keeps the QML engine from
    // collecting an entry that a view has used.
    log->setParent(this);
    QQmlEngine::setObjectOwnership(log, QQmlEngine::CppOwnership);
    for (int i = 0; i < _logFiles->count(); i++) {
        auto* other = qobject_cast<MAVLinkLogFiles*>(_logFiles->get(i));
        // Goes in before the first greater name, which keeps the list sorted: with "a" and "c"
        // present, "b" is inserted at index 1. An equal name lands after the one already there,
        // and the greatest name is appended.
        if (other && other->name() > log->name()) {
            _logFiles->insert(i, log);
            return;
        }
    }
    _logFiles->append(log);
}

QString MAVLinkLogManager::_makeFilename(const QString& baseName) const
{
    return _logPath + QLatin1Char('/') + baseName + _ulogExtension;
}

void MAVLinkLogManager::deleteLog()
{
    // Searches from the start again after each deletion, because _deleteLog shortens the list and
    // shifts the indexes. If entries 1 and 2 are selected, deleting 1 moves the other to index 1,
    // where a loop that simply went on would step over it. Each round removes one entry, so the
    // loop ends.
    for (;;) {
        MAVLinkLogFiles* selected = nullptr;
        for (int i = 0; i < _logFiles->count(); i++) {
            auto* log = qobject_cast<MAVLinkLogFiles*>(_logFiles->get(i));
            if (!log) {
                qCWarning(MAVLinkLogManagerLog) << "Internal error";
                continue;
            }
            if (log->selected()) {
                selected = log;
                break;
            }
        }
        if (!selected) {
            return;
        }
        _deleteLog(selected);
    }
}

void MAVLinkLogManager::_deleteLog(MAVLinkLogFiles* log)
{
    const QString path = _makeFilename(log->name());
    if (!QFile::remove(path)) {
        qCWarning(MAVLinkLogManagerLog) << "Could not delete MAVLink log file:" << _logPath;
    }
    // The companion has to go with its log, or a later file of the same name would be listed as
    // uploaded already.
    QString companion = path;
    companion.replace(_ulogExtension, QString::fromLatin1(uploadedExtension));
    if (QFile::exists(companion)) {
        QFile::remove(companion);
    }
    // Cleared before the entry is destroyed, since _uploadProgress and _uploadFinished test this
    // pointer before they use it. An upload under way is not stopped by this; its result just has
    // no entry to go to.
    if (_currentLogfile == log) {
        _currentLogfile = nullptr;
    }
    // Taken out of the model before the delete, so that no view can ask for an entry that no
    // longer exists.
    _logFiles->removeOne(log);
    delete log;
    emit logFilesChanged();
}

//-----------------------------------------------------------------------------
// Streaming

void MAVLinkLogManager::_activeVehicleChanged(Vehicle* vehicle)
{
    if (_vehicle) {
        disconnect(_vehicle, &Vehicle::armedChanged, this, &MAVLinkLogManager::_armedChanged);
        disconnect(_vehicle, &Vehicle::mavlinkLogData, this, &MAVLinkLogManager::_mavlinkLogData);
        disconnect(_vehicle, &Vehicle::mavCommandResult, this, &MAVLinkLogManager::_mavCommandResult);
        // Without this, the destruction of the old vehicle later on would run the lambda below and
        // clear the pointer to the new one.
        disconnect(_vehicleGone);
        _vehicle = nullptr;
        stopLogging();
        emit canStartLogChanged();
    } else if (_logProcessor) {
        // The vehicle went away under a running log: close what was written.
        stopLogging();
    }
    // Another firmware, or no vehicle at all, leaves _vehicle null, which is what makes
    // startLogging and _armedChanged do nothing.
    if (isPX4(vehicle)) {
        _vehicle = vehicle;
        // The signal is emitted by the QObject destructor, when nothing of Vehicle may be called
        // any more, so the lambda only clears the pointer. A log still open is closed at the next
        // vehicle change, in the branch above.
        _vehicleGone = connect(vehicle, &QObject::destroyed, this, [this]() { _vehicle = nullptr; });
        // A denial holds for the vehicle that gave it, so one that becomes active starts with a
        // clean slate.
        _loggingDenied = false;
        connect(vehicle, &Vehicle::armedChanged, this, &MAVLinkLogManager::_armedChanged);
        connect(vehicle, &Vehicle::mavlinkLogData, this, &MAVLinkLogManager::_mavlinkLogData);
        connect(vehicle, &Vehicle::mavCommandResult, this, &MAVLinkLogManager::_mavCommandResult);
        emit canStartLogChanged();
    }
}

void MAVLinkLogManager::_armedChanged(bool armed)
{
    if (!isPX4(_vehicle)) {
        return;
    }
    if (armed) {
        if (_enableAutoStart) {
            startLogging();
        }
    } else if (_logRunning && _enableAutoStart) {
        stopLogging();
    }
}

void MAVLinkLogManager::startLogging()
{
    VntToolbox* toolbox = _toolbox;
    AppSettings* appSettings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->appSettings() : nullptr;
    if (appSettings && appSettings->disableAllPersistence()->rawValue().toBool()) {
        return;
    }
    // After a denial further attempts end here, until a vehicle becomes active again and
    // _activeVehicleChanged resets the flag.
    if (!isPX4(_vehicle) || _loggingDenied) {
        return;
    }
    // The file is created before the vehicle is told to start, because _mavlinkLogData drops
    // packets that find no open processor. If creation fails, no command is sent. If the vehicle
    // refuses afterwards, _mavCommandResult removes the file again.
    if (_createNewLog()) {
        _vehicle->queueCommand(_vehicle->defaultComponentId(), cmdLoggingStart, false);
        _logRunning = true;
        emit logRunningChanged();
    }
}

bool MAVLinkLogManager::_createNewLog()
{
    delete _logProcessor;
    _logProcessor = new MAVLinkLogProcessor;
    if (_logProcessor->create(this, _logPath, _vehicle->id())) {
        _insertNewLog(_logProcessor->record());
        emit logFilesChanged();
        return true;
    }
    // The warning takes the file name from the processor, so it has to come before the delete.
    qCWarning(MAVLinkLogManagerLog) << "Could not create MAVLink log file:" << _logProcessor->fileName();
    delete _logProcessor;
    _logProcessor = nullptr;
    return false;
}

void MAVLinkLogManager::stopLogging()
{
    // The vehicle is told to stop even when no log is open here, which also ends a stream that
    // outlived its processor.
    if (isPX4(_vehicle)) {
        _vehicle->stopMavlinkLogStreaming();
    }
    if (!_logProcessor) {
        return;
    }
    // Closed first, because uploadLog below may open the same file for reading at once.
    _logProcessor->close();
    if (MAVLinkLogFiles* record = _logProcessor->record()) {
        record->setWriting(false);
        if (_enableAutoUpload) {
            // Selecting the file puts it in the upload queue. If another upload is running, it
            // just waits there: _uploadFinished calls uploadLog, which finds it.
            record->setSelected(true);
            if (!uploading()) {
                uploadLog();
            }
        }
    }
    delete _logProcessor;
    _logProcessor = nullptr;
    _logRunning = false;
    emit logRunningChanged();
}

void MAVLinkLogManager::_discardProcessor()
{
    delete _logProcessor;
    _logProcessor = nullptr;
}

void MAVLinkLogManager::_mavlinkLogData(Vehicle* /*vehicle*/, uint8_t /*target_system*/, uint8_t /*target_component*/,
                                        uint16_t sequence, uint8_t first_message, QByteArray data, bool /*acked*/)
{
    // Packets can still arrive after a log has ended, for example between the stop request and the
    // moment the vehicle acts on it. They are dropped with a warning.
    if (!_logProcessor || !_logProcessor->isOpen() || !_logProcessor->record()) {
        qCWarning(MAVLinkLogManagerLog) << "MAVLink log data received when not expected.";
        return;
    }
    if (!_logProcessor->processStreamData(sequence, first_message, data)) {
        qCWarning(MAVLinkLogManagerLog) << "Error writing MAVLink log file:" << _logProcessor->fileName();
        // The processor is dropped before the vehicle is told to stop, so packets still on their
        // way end at the check above and don't write again. The list entry stays, as do the bytes
        // already in the file.
        _discardProcessor();
        _logRunning = false;
        if (_vehicle) {
            _vehicle->stopMavlinkLogStreaming();
        }
        emit logRunningChanged();
    }
}

void MAVLinkLogManager::_mavCommandResult(int /*vehicleId*/, int /*component*/, int command, int result, int /*noReponseFromVehicle*/)
{
    // The signal reports results of other commands too, and an accepted start needs nothing more,
    // as startLogging has already set the running state.
    if ((command != cmdLoggingStart && command != cmdLoggingStop) || result == kLogResultAccepted) {
        return;
    }
    if (command == cmdLoggingStop) {
        qCWarning(MAVLinkLogManagerLog) << "Stop MAVLink log command failed.";
        return;
    }
    // Only a denial blocks further attempts. After another failure startLogging may be called
    // again for the same vehicle.
    if (result == kLogResultDenied) {
        _loggingDenied = true;
        qCWarning(MAVLinkLogManagerLog) << "Start MAVLink log command denied.";
    } else {
        qCWarning(MAVLinkLogManagerLog) << "Start MAVLink log command failed.";
    }
    if (_logProcessor) {
        // startLogging made the file before the answer came, so a refused start takes back both
        // the file and its entry. It is closed first, since some platforms won't remove an open
        // file.
        _logProcessor->close();
        if (MAVLinkLogFiles* record = _logProcessor->record()) {
            _deleteLog(record);
        }
        _discardProcessor();
    }
    _logRunning = false;
    emit logRunningChanged();
    emit canStartLogChanged();
}

//-----------------------------------------------------------------------------
// Upload

void MAVLinkLogManager::uploadLog()
{
    // When called from _uploadFinished, this is the entry just dealt with, or null if it was
    // deleted after the upload.
    if (_currentLogfile) {
        _currentLogfile->setUploading(false);
    }
    for (int i = 0; i < _logFiles->count(); i++) {
        auto* log = qobject_cast<MAVLinkLogFiles*>(_logFiles->get(i));
        if (!log) {
            qCWarning(MAVLinkLogManagerLog) << "Internal error";
            continue;
        }
        if (!log->selected()) {
            continue;
        }
        // Deselected before anything is tried, so each file gets one attempt and a failure can't
        // make the queue go round forever. With A, B and C selected and B uploaded earlier, this
        // call sends A; the call after A finishes deselects and skips B, then sends C.
        log->setSelected(false);
        // Without an e-mail address the selected files are only deselected: nothing is sent, and
        // failed() is not emitted for them.
        if (log->uploaded() || _emailAddress.isEmpty() || _uploadURL.isEmpty()) {
            continue;
        }
        // Set before the request exists, so that the progress and finish handlers find the entry
        // they belong to.
        _currentLogfile = log;
        log->setUploading(true);
        log->setProgress(0.0);
        if (_sendLog(_makeFilename(log->name()))) {
            emit uploadingChanged();
            return;
        }
        // Refused before any request (file gone or unreadable, address not
        // allowed): this one failed, the next selected file follows.
        log->setUploading(false);
        _currentLogfile = nullptr;
        emit failed();
    }
    // Reached only when no selected file is left to send, which is the end of the queue.
    _currentLogfile = nullptr;
    emit uploadingChanged();
}

bool MAVLinkLogManager::_uploadAddressAllowed(const QUrl& url) const
{
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    // The e-mail address and the log travel in the form: clear text only
    // to this machine.
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

// Returns false only while no request has been posted, and true once one has. uploadLog depends on
// this: after false it moves on to the next file itself, after true it waits for _uploadFinished,
// so the queue is never driven from both places for one file.
bool MAVLinkLogManager::_sendLog(const QString& logFile)
{
    QString description = _description;
    if (description.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "Log description missing. Using defaults.";
        description = QString::fromLatin1(defaultDescription);
    }
    if (_emailAddress.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "User email missing.";
        return false;
    }
    if (_uploadURL.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "Upload URL missing.";
        return false;
    }
    const QUrl url(_uploadURL);
    if (!url.isValid() || !_uploadAddressAllowed(url)) {
        // The user info is left out, so a password written into the address doesn't reach the log
        // output.
        qCWarning(MAVLinkLogManagerLog) << "Upload URL refused (HTTPS only):" << url.toString(QUrl::RemoveUserInfo);
        return false;
    }
    if (!QFile::exists(logFile)) {
        qCWarning(MAVLinkLogManagerLog) << "Log file missing:" << logFile;
        return false;
    }
    auto* file = new QFile(logFile);
    if (!file->open(QIODevice::ReadOnly)) {
        qCWarning(MAVLinkLogManagerLog) << "Could not open log file:" << logFile;
        // The file has no parent yet, so this early return must free it by hand.
        delete file;
        return false;
    }
    if (!_networkManager) {
        _networkManager = new QNetworkAccessManager(this);
    }
    // The proxy is changed for this post only and put back below. No return lies between the two
    // places, so the saved one is restored on every path.
    const QNetworkProxy savedProxy = _networkManager->proxy();
    _networkManager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    addFormField(form, QStringLiteral("email"), _emailAddress);
    addFormField(form, QStringLiteral("description"), description);
    addFormField(form, QStringLiteral("source"), QStringLiteral("Vantora"));
    addFormField(form, QStringLiteral("version"), QCoreApplication::applicationVersion());
    addFormField(form, QStringLiteral("type"), QStringLiteral("flightreport"));
    addFormField(form, QStringLiteral("windSpeed"), QString::number(_windSpeed));
    addFormField(form, QStringLiteral("rating"), _rating);
    addFormField(form, QStringLiteral("public"), _publicLog ? QStringLiteral("true") : QStringLiteral("false"));
    addFormField(form, QStringLiteral("feedback"), _feedback.isEmpty() ? QStringLiteral("None Given") : _feedback);
    addFormField(form, QStringLiteral("videoUrl"), _videoURL.isEmpty() ? QStringLiteral("None") : _videoURL);
    QHttpPart logPart;
    logPart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    logPart.setHeader(QNetworkRequest::ContentDispositionHeader,
                      QStringLiteral("form-data; name=\"filearg\"; filename=\"%1\"").arg(QFileInfo(logFile).fileName()));
    // The part reads from the device while the upload runs and doesn't own it, so the file must
    // stay open until the reply is done. Making it a child of the form sees to that, and the form
    // is handed to the reply further down.
    logPart.setBodyDevice(file);
    form->append(logPart);
    file->setParent(form);

    QNetworkRequest request(url);
    // Redirects are followed only where the form stays encrypted (checked in redirected below).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = _networkManager->post(request, form);
    // With this policy a redirect waits until redirectAllowed is emitted. Plain http is refused
    // here even for this machine, which is stricter than the check of the first address. abort()
    // still leads to finished, so a refusal reaches _uploadFinished as a failed upload.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (target.scheme() == QLatin1String("https")) {
            emit reply->redirectAllowed();
        } else {
            qCWarning(MAVLinkLogManagerLog) << "Upload redirect refused (HTTPS only):" << target.toString(QUrl::RemoveUserInfo);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &MAVLinkLogManager::_uploadFinished);
    // Lets cancelUpload stop the request without keeping a pointer to the reply; the connection
    // disappears with the reply.
    connect(this, &MAVLinkLogManager::abortUpload, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::uploadProgress, this, &MAVLinkLogManager::_uploadProgress);
    // Completes the chain of owners, file to form to reply: the deleteLater in _uploadFinished
    // frees all three.
    form->setParent(reply);
    qCDebug(MAVLinkLogManagerLog) << "Log" << QFileInfo(logFile).baseName() << "Uploading." << file->size() << "bytes.";
    _networkManager->setProxy(savedProxy);
    return true;
}

void MAVLinkLogManager::_uploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    // A total of 0 would mean a division by zero. Otherwise the progress is a fraction: 512 of
    // 2048 bytes gives 0.25.
    if (bytesTotal != 0 && _currentLogfile) {
        _currentLogfile->setProgress(double(bytesSent) / double(bytesTotal));
    }
    qCDebug(MAVLinkLogManagerLog) << bytesSent << "of" << bytesTotal;
}

void MAVLinkLogManager::_uploadFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    // When no HTTP answer came, the attribute is missing and the status is 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    qCDebug(MAVLinkLogManagerLog) << "Uploaded response:" << QString::fromUtf8(body);
    emit readyRead(body);

    // Status 200 alone counts as success; another 2xx such as 201 is reported as failed, though Qt
    // sees no error in it.
    if (status == 200 && reply->error() == QNetworkReply::NoError) {
        qCDebug(MAVLinkLogManagerLog) << "Log uploaded.";
        emit succeed();
        if (_currentLogfile) {
            if (_deleteAfterUpload) {
                _deleteLog(_currentLogfile);
                _currentLogfile = nullptr;
            } else {
                _currentLogfile->setUploaded(true);
                QString companion = _makeFilename(_currentLogfile->name());
                companion.replace(_ulogExtension, QString::fromLatin1(uploadedExtension));
                QFile marker(companion);
                // Opening for writing creates the empty file, and nothing needs to be written: its
                // existence is what the MAVLinkLogFiles constructor looks for at the next start.
                if (!marker.open(QIODevice::WriteOnly)) {
                    qCWarning(MAVLinkLogManagerLog) << "Could not mark log as uploaded:" << companion;
                }
            }
        }
    } else {
        qCWarning(MAVLinkLogManagerLog) << QStringLiteral("Log Upload Error: %1 status: %2").arg(reply->errorString()).arg(status);
        emit failed();
    }
    // This slot runs inside a signal of the reply, so the reply can't be deleted right here.
    reply->deleteLater();
    // The queue goes on after a failure as after a success. The failed file is not tried again,
    // because uploadLog deselected it.
    uploadLog();
}

void MAVLinkLogManager::cancelUpload()
{
    for (int i = 0; i < _logFiles->count(); i++) {
        auto* log = qobject_cast<MAVLinkLogFiles*>(_logFiles->get(i));
        if (!log) {
            qCWarning(MAVLinkLogManagerLog) << "Internal error";
            continue;
        }
        // The waiting files are deselected before the abort, as it can run _uploadFinished within
        // the same call, and that would start the next selected file.
        if (log->selected() && log != _currentLogfile) {
            log->setSelected(false);
        }
    }
    if (_currentLogfile) {
        // The cancelled file ends like a failed one: _uploadFinished emits failed(), and uploadLog
        // then clears its uploading flag.
        emit abortUpload();
    }
}
