/*
 * Drives one camera component of a vehicle for the user interface, over MAVLink commands or over a
 * pod's own TCP link. The model name picks the path: many methods first test for a pod model and
 * otherwise send a command to component _compID. Direct commands bring no result, while queued
 * ones end in _mavCommandResult, which updates state, speaks the outcome or schedules a retry.
 * _initWhenReady staggers the first requests with timers, and the stream methods collect the video
 * streams one answer at a time. The user's choices are kept in QSettings, and _resetInProgress
 * holds back several methods during a settings reset.
 */
#include "VntCameraControl.h"

#include "AppSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"
#include "VntVideoStreamInfo.h"
#include "AudioOutput.h"
#include "VideoManager.h"
#include "VntCameraManager.h"

#include <QLocale>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QSettings>
#include <QTcpSocket>

#include <cstring>

VNT_LOGGING_CATEGORY(CameraControlLog, "CameraControlLog")
VNT_LOGGING_CATEGORY(CameraControlVerboseLog, "CameraControlVerboseLog")

const char* const VntCameraControl::skydroid2AxisModel = "SkydroidCameral-2Axis";
// The model texts are compared whole and case-sensitively with the name the camera reports, and
// that name also heads its saved lens limits. Changing the spelling of one cuts that model off
// from its branches.
const char* const VntCameraControl::skydroid3AxisModel = "SkydroidCameral-3Axis";
const char* const VntCameraControl::inyyoModel         = "INYYO";
const char* const VntCameraControl::viewlinkModel      = "Viewling";
const char* const VntCameraControl::a8miniModel        = "A8MINI";

namespace {

// Full QSettings keys, shared by every camera on this station. The suffixes further down are
// different: they are appended to settingsKeyPrefix(), so that lens limits are held per model.
const char* const kPitchRcMapKey      = "VntCameraControl/gimbalPitchRcMapChan";
const char* const kYawRcMapKey        = "VntCameraControl/gimbalYawRcMapChan";
const char* const kZoomRcMapKey       = "VntCameraControl/gimbalZoomRcMapChan";
const char* const kHViewMaxSuffix     = "_cameraHorizontalViewAngleMax";
const char* const kHViewMinSuffix     = "_cameraHorizontalViewAngleMin";
const char* const kVViewMaxSuffix     = "_cameraVerticalViewAngleMax";
const char* const kVViewMinSuffix     = "_cameraVerticalViewAngleMin";
const char* const kZoomMaxSuffix      = "_cameraZoomLevelMax";
const char* const kZoomMinSuffix      = "_cameraZoomLevelMin";
const char* const kPhotoModeKey       = "PhotoMode";
const char* const kPhotoLapseKey      = "PhotoLapse";
const char* const kPhotoLapseCountKey = "PhotoLapseCount";
const char* const kThermalOpacityKey  = "ThermalOpacity";
const char* const kThermalModeKey     = "ThermalMode";

// How long closing a connected socket may block the calling thread, in milliseconds. The
// destructor can spend this time on each socket it closes.
constexpr int kSocketCloseWaitMsecs      = 1000;
// The delays from here to kCaptureStatusDelayMsecs count from _initWhenReady(), not from one
// another. A basic camera is thus asked for streams at 250 ms, storage at 2500 ms and capture
// status at 2750 ms.
constexpr int kCameraSettingsDelayMsecs  = 2000;
constexpr int kVideoStreamsDelayMsecs    = 250;
constexpr int kStorageInfoDelayMsecs     = 2500;
constexpr int kCaptureStatusDelayMsecs   = 2750;
constexpr int kStreamStatusDelayMsecs    = 1000;
constexpr int kIndicatorMsecs            = 5000;
constexpr int kMaxKeyPrefixLength        = 32;

// The 14 bytes that tell the Skydroid 3-axis pod the station is there.
const QByteArray skydroidHello = QByteArrayLiteral("#CFIJ8xJEN7284");

// MAVLink text fields have a fixed size and carry no terminating zero when the text fills them.
// strnlen stops at the first zero or at size, whichever comes first, so a full field is read
// without running past its end.
QString fixedText(const uint8_t* bytes, int size)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, static_cast<size_t>(size))));
}

// Returns null while the application, its toolbox or the settings manager does not exist, so
// callers have to test the result before use.
AppSettings* appSettings()
{
    VntApplication* app = vntApp();
    if (!app || !app->toolbox() || !app->toolbox()->settingsManager()) {
        return nullptr;
    }
    return app->toolbox()->settingsManager()->appSettings();
}

// Does nothing when there is no application object, so callers need no test of their own.
void showIndicator(int msecs, const QString& text)
{
    if (VntApplication* app = vntApp()) {
        app->showIndicatorMessage(msecs, text);
    }
}

// Stores value when it differs; true when it did.
template<typename T>
bool storeIfChanged(T& member, T value)
{
    if (member == value) {
        return false;
    }
    member = value;
    return true;
}

} // namespace

// Makes a model name fit for use as a settings key: at most 32 characters, with everything but
// ASCII letters, digits, dot, underscore and hyphen replaced by an underscore. "Cam 4/B" becomes
// "Cam_4_B". Names that differ just in replaced characters, or after the 32nd, share one set of
// saved limits. A slash must not survive, because QSettings takes it as a group separator.
QString VntCameraControl::settingsKeyPrefix(const QString& modelName)
{
    QString key = modelName.left(kMaxKeyPrefixLength);
    for (QChar& c : key) {
        const ushort u = c.unicode();
        const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                             || u == '.' || u == '_' || u == '-';
        if (!allowed) {
            c = QLatin1Char('_');
        }
    }
    return key;
}

// Builds the control from a camera information message. The steps depend on their order: _info is
// copied first, the names are read from it, and the names then choose the pod commands, the
// definition cache file, the pod connection and the settings keys. A null info skips the copy.
VntCameraControl::VntCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent)
    : FactGroup(parent)
    , _vehicle(vehicle)
    , _compID(compID)
{
    if (info) {
        std::memcpy(&_info, info, sizeof(_info));
    }
    // Keeps the QML engine from taking ownership of the object and collecting it when it is handed
    // to QML from C++.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    _streams = new QmlObjectListModel(this);
    _captureStatusTimer.setSingleShot(true);

    // Connected before the definition handling below starts, so that a dataReady emitted from
    // within it would already reach the slot.
    connect(this, &VntCameraControl::dataReady, this, &VntCameraControl::_dataReady);

    _vendor    = fixedText(_info.vendor_name, sizeof(_info.vendor_name));
    _modelName = fixedText(_info.model_name, sizeof(_info.model_name));
    _podCommands = VntPodCommands(VntPodCommands::familyOf(_modelName));
    AppSettings* settings = appSettings();
    _definitionCacheFile = definitionCacheName(settings ? settings->parameterSavePath() : QString(), _vendor, _modelName,
                                               static_cast<int>(_info.cam_definition_version));

    // The URI decides how setup goes on: with one, the definition file is handled first; with an
    // empty one there is nothing to fetch and initialization runs at once, still inside the
    // constructor.
    const QString uri = QString::fromLatin1(_info.cam_definition_uri,
                                            static_cast<int>(strnlen(_info.cam_definition_uri, sizeof(_info.cam_definition_uri))));
    if (!uri.isEmpty()) {
        _handleDefinitionFile(uri);
    } else {
        _initWhenReady();
    }

    // These models are driven over a TCP link of their own besides MAVLink. The option lists are
    // filled before the connection is started, so the choices exist whether or not the pod
    // answers.
    if (_modelName == QLatin1String(inyyoModel) || _modelName == QLatin1String(viewlinkModel)) {
        _fillPodOptionLists(false);
        podConnectToHost();
        qCDebug(CameraControlLog) << "pod tcp connect: " << _modelName;
    } else if (_modelName == QLatin1String(a8miniModel)) {
        _fillPodOptionLists(true);
        podConnectToHost();
    } else if (_modelName == QLatin1String(skydroid3AxisModel)) {
        _connectSkydroid();
    }

    // Has to follow the assignment of _modelName, since the lens limits are looked up under a key
    // made from it.
    _readSettings();

    // The non-zero interval set here is also what _setVideoStatus() tests before it starts the
    // timer. Without it the record time would not advance.
    _recordTimer.setSingleShot(false);
    _recordTimer.setInterval(recordTimerMsecs);
    connect(&_recordTimer, &QTimer::timeout, this, &VntCameraControl::_recTimerHandler);
}

// Builds the control for a network pod known by its host and port, without a camera information
// message. Component 101 and component 104 select a model; any other number leaves the model name
// empty and opens no connection. Neither _initWhenReady() nor _readSettings() runs here, so this
// object is not connected to the vehicle's command results and loads no saved values.
VntCameraControl::VntCameraControl(Vehicle* vehicle, int compID, const QString& name, const QString& host, int port,
                                   QObject* parent)
    : FactGroup(parent)
    , _vehicle(vehicle)
    , _compID(compID)
    , _podHost(host)
    , _podPort(port)
{
    Q_UNUSED(name)
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    _streams = new QmlObjectListModel(this);
    _captureStatusTimer.setSingleShot(true);

    if (compID == 101) {
        _modelName = QString::fromLatin1(inyyoModel);
    } else if (compID == 104) {
        _modelName = QString::fromLatin1(viewlinkModel);
    }
    _vendor = _modelName;
    _podCommands = VntPodCommands(VntPodCommands::familyOf(_modelName));
    if (!_modelName.isEmpty()) {
        const QByteArray model = _modelName.toUtf8();
        // The two names possible here take 5 and 8 bytes, well within the 32-byte MAVLink fields.
        // The copy has no bound of its own, so a name added above must fit too.
        std::memcpy(_info.model_name, model.constData(), static_cast<size_t>(model.size()));
        std::memcpy(_info.vendor_name, model.constData(), static_cast<size_t>(model.size()));
        _info.flags = podCapabilityFlags;
        _fillPodOptionLists(false);
        podConnectToHost();
        qCDebug(CameraControlLog) << "pod tcp connect: " << _modelName;
    }
}

// Closes the links while the members their handlers use still exist. The pod timers are stopped
// and disconnected before the pod socket is closed, so that no tick can act on the link during
// teardown.
VntCameraControl::~VntCameraControl()
{
    delete _networkManager;
    _networkManager = nullptr;
    if (_skydroidSocket) {
        _disconnectSocket(_skydroidSocket);
        _skydroidSocket = nullptr;
    }
    if (_podTcpSocket) {
        _podReconnectTimer.stop();
        _podAttitudeTimer.stop();
        _podReconnectTimer.disconnect(this);
        _podAttitudeTimer.disconnect(this);
        _disconnectSocket(_podTcpSocket);
        _podTcpSocket = nullptr;
    }
}

// Closes a socket for good and gives up ownership of it. The caller clears its own pointer
// afterwards, since the object is deleted from the event loop and must not be used again.
void VntCameraControl::_disconnectSocket(QTcpSocket* socket)
{
    // Comes first because closing and waiting below can emit signals, and the handlers must not
    // run on a control that is being destroyed.
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->disconnectFromHost();
        // disconnectFromHost() lets pending bytes go out and may already have finished when it
        // returns. Waiting makes sense just while the socket is still closing.
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            socket->waitForDisconnected(kSocketCloseWaitMsecs);
        }
    } else {
        socket->abort();
    }
    // Takes the socket out of the control's children. Otherwise the end of the QObject destructor
    // would delete it at once, ahead of the deferred deletion asked for on the next line.
    socket->setParent(nullptr);
    socket->deleteLater();
}

// Fills the choices shown for a pod. With a8mini set, the list of infrared colors is left as it
// was and a third yaw mode is offered.
void VntCameraControl::_fillPodOptionLists(bool a8mini)
{
    _streamModeModel = QStringList{ tr("Visible"), tr("Thermal"), tr("PIP 1"), tr("PIP 2") };
    if (a8mini) {
        _yawModeModel = QStringList{ tr("Yaw follow"), tr("Yaw lock"), tr("FPV mode") };
    } else {
        _iRColorModel = QStringList{ tr("White hot"), tr("Black hot"), tr("rainbow"), tr("lava") };
        _yawModeModel = QStringList{ tr("Yaw follow"), tr("Yaw lock") };
    }
    // "No mapping" takes index 0, so the index of a later entry equals its channel number: index 5
    // is channel 5, and the list holds 17 entries. The mapping settings default to 0, which is
    // this first entry.
    _rcChannelModel = QStringList{ tr("No mapping") };
    for (int channel = 1; channel <= 16; channel++) {
        _rcChannelModel.append(tr("channel %1").arg(channel));
    }
}

// Loads the saved choices straight into the members, without change signals. A default applies
// when the key is absent; a stored text that is not a number converts to 0 instead. The mapping
// and the photo and thermal choices are common to all cameras, while the six lens limits belong to
// the model.
void VntCameraControl::_readSettings()
{
    QSettings settings;
    _gimbalPitchRcMapChan = settings.value(kPitchRcMapKey, 0).toInt();
    _gimbalYawRcMapChan   = settings.value(kYawRcMapKey, 0).toInt();
    _gimbalZoomRcMapChan  = settings.value(kZoomRcMapKey, 0).toInt();

    const QString prefix = settingsKeyPrefix(_modelName);
    _horizontalViewAngleMax = settings.value(prefix + kHViewMaxSuffix, 66.6).toDouble();
    _horizontalViewAngleMin = settings.value(prefix + kHViewMinSuffix, 7.2).toDouble();
    _verticalViewAngleMax   = settings.value(prefix + kVViewMaxSuffix, 66.6).toDouble();
    _verticalViewAngleMin   = settings.value(prefix + kVViewMinSuffix, 7.2).toDouble();
    _zoomLevelMax           = settings.value(prefix + kZoomMaxSuffix, 10.0).toDouble();
    _zoomLevelMin           = settings.value(prefix + kZoomMinSuffix, 1.0).toDouble();

    _photoMode       = static_cast<PhotoMode>(settings.value(kPhotoModeKey, static_cast<int>(PHOTO_CAPTURE_SINGLE)).toInt());
    _photoLapse      = settings.value(kPhotoLapseKey, 1.0).toDouble();
    _photoLapseCount = settings.value(kPhotoLapseCountKey, 0).toInt();
    _thermalOpacity  = settings.value(kThermalOpacityKey, 85.0).toDouble();
    _thermalMode     = static_cast<ThermalViewMode>(settings.value(kThermalModeKey, static_cast<uint>(THERMAL_BLEND)).toUInt());
}

// The Skydroid 3-axis pod is told the station is there once its TCP
// connection stands. The connection is made without blocking: the window
// keeps running while an absent pod is waited for. An empty or mistyped
// address is explained in the window instead, and nothing is connected.
void VntCameraControl::_connectSkydroid()
{
    AppSettings* settings = appSettings();
    if (!settings) {
        return;
    }
    const QString host = settings->skydroidPodIpAddr()->rawValue().toString().trimmed();
    if (!_podAddressUsable(host, settings->skydroidPodIpAddr())) {
        return;
    }

    // The attempt can end in three ways: connected, an error, or the timeout. The active timer
    // marks an attempt as still open, and whichever end comes first stops it, so that one attempt
    // gives one message to the operator.
    _skydroidSocket = new QTcpSocket(this);
    _skydroidConnectTimer = new QTimer(this);
    _skydroidConnectTimer->setObjectName(QStringLiteral("skydroidConnectTimer"));
    _skydroidConnectTimer->setSingleShot(true);
    connect(_skydroidConnectTimer, &QTimer::timeout, this, &VntCameraControl::_skydroidConnectFailed);
    connect(_skydroidSocket, &QTcpSocket::connected, this, [this]() {
        _skydroidConnectTimer->stop();
        showIndicator(kIndicatorMsecs, tr("Connect to C10 success"));
        qCDebug(CameraControlLog) << "Connect to C10 success";
        _skydroidSocket->write(skydroidHello);
    });
    // Errors after the connection has stood are ignored here, because the timer was stopped on
    // connecting. The state test also keeps an error on a live connection from being reported as a
    // failed attempt.
    connect(_skydroidSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (_skydroidSocket && _skydroidSocket->state() != QAbstractSocket::ConnectedState
                && _skydroidConnectTimer->isActive()) {
            _skydroidConnectTimer->stop();
            _skydroidConnectFailed();
        }
    });
    // Started before connectToHost(), because the error handler reports a failure just while the
    // timer is active. An error raised at once would otherwise pass unnoticed.
    _skydroidConnectTimer->start(skydroidConnectMsecs);
    _skydroidSocket->connectToHost(host, skydroidPort);
}

// Drops the socket after a failed attempt and tells the operator; no new attempt is started here.
// With the pointer null, takePhoto(), startVideo() and stopVideo() skip sending to this pod.
void VntCameraControl::_skydroidConnectFailed()
{
    if (!_skydroidSocket) {
        return;
    }
    QTcpSocket* socket = _skydroidSocket;
    // The member is cleared and the handlers are disconnected before abort(), so that a signal
    // raised by aborting cannot lead back into this method.
    _skydroidSocket = nullptr;
    socket->disconnect(this);
    socket->abort();
    // Deletion is deferred because this method can be running inside the socket's own
    // errorOccurred signal.
    socket->deleteLater();
    showIndicator(kIndicatorMsecs, tr("Connect to C10 fail"));
    qCWarning(CameraControlLog) << "Connect to C10 fail";
}

QString VntCameraControl::firmwareVersion() const
{
    const uint32_t v = _info.firmware_version;
    return QString::asprintf("%d.%d.%d", static_cast<int>((v >> 24) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                             static_cast<int>(v & 0xFFFF));
}

// The amount is held in MB and shown with a divisor of 1024 per step: 512 gives "512 MB", 1536
// gives 1.50 GB and 2097152 gives 2.00 TB. GB and TB use the decimal sign of the user's locale.
QString VntCameraControl::storageFreeStr() const
{
    const QLocale locale;
    if (_storageFree >= 1024 * 1024) {
        return locale.toString(static_cast<double>(_storageFree) / 1048576.0, 'f', 2) + QStringLiteral(" TB");
    }
    if (_storageFree >= 1024) {
        return locale.toString(static_cast<double>(_storageFree) / 1024.0, 'f', 2) + QStringLiteral(" GB");
    }
    return QString::number(_storageFree) + QStringLiteral(" MB");
}

// A negative percentage means the charge is not known and gives an empty string, so that the
// display can tell it from 0 %.
QString VntCameraControl::batteryRemainingStr() const
{
    if (_batteryRemaining < 0) {
        return QString();
    }
    return QLocale().toString(_batteryRemaining) + QStringLiteral(" %");
}

// Adds the record time to midnight to format it: 3725000 ms gives "01:02:05". A QTime wraps after
// 24 hours, so the text starts again from zero there.
QString VntCameraControl::recordTimeStr() const
{
    return QTime(0, 0).addMSecs(static_cast<int>(_recordTime)).toString(QStringLiteral("hh:mm:ss"));
}

// Gives the fact behind a camera setting, or null until the parameters are complete, when the
// setting is not among the active ones, or when no such fact exists. Callers take null as "this
// camera has no such setting" and must test for it.
Fact* VntCameraControl::_settingFact(const QString& name)
{
    if (_paramComplete && _activeSettings.contains(name) && factExists(name)) {
        return getFact(name);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Writes of the user interface

void VntCameraControl::setPhotoLapse(qreal interval)
{
    _photoLapse = interval;
    QSettings().setValue(kPhotoLapseKey, interval);
    emit photoLapseChanged();
}

void VntCameraControl::setPhotoLapseCount(int count)
{
    _photoLapseCount = count;
    QSettings().setValue(kPhotoLapseCountKey, count);
    emit photoLapseCountChanged();
}

// Ignored during a settings reset. The mode is kept on the station and sent to the camera later,
// when takePhoto() uses it to choose between a single picture and a time lapse.
void VntCameraControl::setPhotoModeValue(PhotoMode mode)
{
    if (_resetInProgress) {
        return;
    }
    _photoMode = mode;
    QSettings().setValue(kPhotoModeKey, static_cast<int>(mode));
    emit photoModeChanged();
}

void VntCameraControl::setThermalMode(ThermalViewMode mode)
{
    _thermalMode = mode;
    QSettings().setValue(kThermalModeKey, static_cast<uint>(mode));
    emit thermalModeChanged();
}

// Limits the value to 0 to 100 and ignores a change of 0.1 or less. The comparison is with the
// last stored value, so slow movement still adds up: from 85.0, 85.06 is dropped and 85.12 is
// stored.
void VntCameraControl::setThermalOpacity(double value)
{
    value = qBound(0.0, value, 100.0);
    if (qAbs(value - _thermalOpacity) > 0.1) {
        _thermalOpacity = value;
        QSettings().setValue(kThermalOpacityKey, value);
        emit thermalOpacityChanged();
    }
}

void VntCameraControl::setLaserDistance(double distance)
{
    _laserDistance = distance;
    emit laserDistanceChanged();
}

// A lens limit is kept per camera model: stored, announced and saved under
// the model's key as the shortest text with 6 significant digits.
void VntCameraControl::_setLensLimit(double& member, const char* suffix, double value)
{
    member = value;
    emit cameraSettingChanged();
    QSettings().setValue(settingsKeyPrefix(_modelName) + QLatin1String(suffix), QString::number(value, 'g', 6));
}

void VntCameraControl::setCameraHorizontalViewAngleMax(double value) { _setLensLimit(_horizontalViewAngleMax, kHViewMaxSuffix, value); }
void VntCameraControl::setCameraHorizontalViewAngleMin(double value) { _setLensLimit(_horizontalViewAngleMin, kHViewMinSuffix, value); }
void VntCameraControl::setCameraVerticalViewAngleMax(double value)   { _setLensLimit(_verticalViewAngleMax, kVViewMaxSuffix, value); }
void VntCameraControl::setCameraVerticalViewAngleMin(double value)   { _setLensLimit(_verticalViewAngleMin, kVViewMinSuffix, value); }
void VntCameraControl::setCameraZoomLevelMax(double value)           { _setLensLimit(_zoomLevelMax, kZoomMaxSuffix, value); }
void VntCameraControl::setCameraZoomLevelMin(double value)           { _setLensLimit(_zoomLevelMin, kZoomMinSuffix, value); }

// The tracking box and the RC mapping announce only real changes; the camera
// does not save the mapping.
void VntCameraControl::setTargetXmin(qint16 value) { if (storeIfChanged(_targetXmin, value)) emit targetSreenCorChanged(); }
void VntCameraControl::setTargetXmax(qint16 value) { if (storeIfChanged(_targetXmax, value)) emit targetSreenCorChanged(); }
void VntCameraControl::setTargetYmin(qint16 value) { if (storeIfChanged(_targetYmin, value)) emit targetSreenCorChanged(); }
void VntCameraControl::setTargetYmax(qint16 value) { if (storeIfChanged(_targetYmax, value)) emit targetSreenCorChanged(); }

void VntCameraControl::setGimbalPitchRcMapChan(int channel) { if (storeIfChanged(_gimbalPitchRcMapChan, channel)) emit gimbalRcMapChanChanged(); }
void VntCameraControl::setGimbalYawRcMapChan(int channel)   { if (storeIfChanged(_gimbalYawRcMapChan, channel)) emit gimbalRcMapChanChanged(); }
void VntCameraControl::setGimbalZoomRcMapChan(int channel)  { if (storeIfChanged(_gimbalZoomRcMapChan, channel)) emit gimbalRcMapChanChanged(); }

// ---------------------------------------------------------------------------
// Modes and status

void VntCameraControl::setCameraMode(CameraMode mode)
{
    if (_resetInProgress) {
        return;
    }
    // Video asks for the camera's video mode as photo asks for its photo
    // mode; the visible and thermal pictures are switched by setVideoMode().
    if (mode == CAM_MODE_VIDEO || mode == CAM_MODE_PHOTO) {
        _requestCaptureMode(mode);
    } else {
        qCDebug(CameraControlLog) << "setCameraMode() Invalid mode:" << mode;
    }
}

void VntCameraControl::toggleMode()
{
    if (_resetInProgress) {
        return;
    }
    if (_cameraMode == CAM_MODE_PHOTO || _cameraMode == CAM_MODE_SURVEY) {
        setVideoMode();
    } else if (_cameraMode == CAM_MODE_VIDEO) {
        setPhotoMode();
    }
}

bool VntCameraControl::toggleVideo()
{
    if (_resetInProgress) {
        return false;
    }
    if (_videoStatus == VIDEO_CAPTURE_STATUS_RUNNING) {
        return stopVideo();
    }
    return startVideo();
}

// Publishes a mode that differs from the current one. A mode change may also change the stream, so
// its status is asked for a second later; that request depends on the timer being connected by
// _checkForVideoStreams().
void VntCameraControl::_setCameraMode(CameraMode mode)
{
    if (mode != _cameraMode) {
        _cameraMode = mode;
        emit cameraModeChanged();
        _streamStatusTimer.start(kStreamStatusDelayMsecs);
    }
}

// The record clock starts on the change to running, so repeated reports of a running recording do
// not set it back. On a change to another status the timer stops and the last time stays readable
// until the next recording.
void VntCameraControl::_setVideoStatus(VideoStatus status)
{
    if (status != _videoStatus) {
        _videoStatus = status;
        emit videoStatusChanged();
        if (status == VIDEO_CAPTURE_STATUS_RUNNING) {
            _recordTime  = 0;
            _recordStart = QTime::currentTime();
            // A pod made by the pod constructor has no refresh (its record
            // time stays 0); an unset timer would fire without pause.
            if (_recordTimer.interval() > 0) {
                _recordTimer.start();
            }
        } else {
            _recordTimer.stop();
            emit recordTimeChanged();
        }
    }
}

// Both amounts are in MB. They are compared and announced separately, so a report that changes
// just the free space does not touch the total.
void VntCameraControl::_setStorage(quint32 freeMb, quint32 totalMb)
{
    if (freeMb != _storageFree) {
        _storageFree = freeMb;
        emit storageFreeChanged();
    }
    if (totalMb != _storageTotal) {
        _storageTotal = totalMb;
        emit storageTotalChanged();
    }
}

void VntCameraControl::_setBatteryRemaining(int percent)
{
    if (percent != _batteryRemaining) {
        _batteryRemaining = percent;
        emit batteryRemainingChanged();
    }
}

void VntCameraControl::_recTimerHandler()
{
    // Measured from the start time rather than counted in ticks, so late ticks add no error.
    // msecsTo() turns negative when the clock passes midnight or is set back; the lower bound of 0
    // keeps that from becoming a huge unsigned time.
    _recordTime = static_cast<quint32>(qMax(0, _recordStart.msecsTo(QTime::currentTime())));
    emit recordTimeChanged();
}

void VntCameraControl::_setPhotoStatus(PhotoStatus status)
{
    if (status != _photoStatus) {
        qCDebug(CameraControlLog) << "Set Photo Status:" << status;
        _photoStatus = status;
        emit photoStatusChanged();
    }
}

// Starts the exchange with the camera once its definition is settled. A basic camera has no
// parameters to load, so it is declared complete at once; another one loads its parameters first
// and its settings two seconds later. Run it once per object: the connections are not unique, and
// a second run would handle each command result twice.
void VntCameraControl::_initWhenReady()
{
    qCDebug(CameraControlLog) << "_initWhenReady()";
    if (isBasic()) {
        qCDebug(CameraControlLog) << "Basic, MAVLink only messages.";
        _requestCameraSettings();
        QTimer::singleShot(kVideoStreamsDelayMsecs, this, &VntCameraControl::_checkForVideoStreams);
        _paramComplete = true;
        emit parametersReady();
    } else {
        _requestAllParameters();
        QTimer::singleShot(kCameraSettingsDelayMsecs, this, &VntCameraControl::_requestCameraSettings);
    }

    if (_vehicle) {
        // A non-zero failure code is passed on as "no response", whatever the result value says.
        connect(_vehicle, &Vehicle::mavCommandResult, this,
                [this](int vehicleId, int component, int command, int result, int failureCode) {
                    _mavCommandResult(vehicleId, component, command, result, failureCode != 0);
                });
    }

    // The capture status has a timer of its own instead of a single shot, because
    // _mavCommandResult() restarts the same timer for retries. A restart replaces a pending
    // request instead of adding one.
    connect(&_captureStatusTimer, &QTimer::timeout, this, &VntCameraControl::_requestCaptureStatus);
    QTimer::singleShot(kStorageInfoDelayMsecs, this, &VntCameraControl::_requestStorageInfo);
    _captureStatusTimer.start(kCaptureStatusDelayMsecs);

    emit infoChanged();
    // This may run inside the delivery of the download's finished signal.
    if (_networkManager) {
        _networkManager->deleteLater();
        _networkManager = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Commands. Each goes to the camera's component: direct (one COMMAND_LONG,
// never a result) or queued (resent by the vehicle until acknowledged; the
// result comes back through _mavCommandResult).

void VntCameraControl::_sendDirect(int command, double p1, double p2, double p3, double p4, double p5, double p6, double p7)
{
    if (_vehicle) {
        _vehicle->sendCommandDirect(_compID, command, false, p1, p2, p3, p4, p5, p6, p7);
    }
}

void VntCameraControl::_sendQueued(int command, float p1, float p2, float p3, float p4, float p5, float p6, float p7)
{
    if (_vehicle) {
        _vehicle->_sendMavCommandWorker(false, false, false, nullptr, nullptr, _compID, command, 0,
                                        p1, p2, p3, p4, p5, p6, p7);
    }
}

// Tests the reported model alone, whether or not a link to the pod stands.
bool VntCameraControl::_isModel(const char* model) const
{
    return _modelName == QLatin1String(model);
}

bool VntCameraControl::_podLinked(const char* model) const
{
    return _podConnected && _isModel(model);
}

// Covers the three models that share _podTcpSocket and _podConnected. The 3-axis pod has a socket
// of its own and is not included, which is why callers test for it by model.
bool VntCameraControl::_networkPodLinked() const
{
    return _podLinked(inyyoModel) || _podLinked(viewlinkModel) || _podLinked(a8miniModel);
}

void VntCameraControl::_say(const QString& text)
{
    VntApplication* app = vntApp();
    if (app && app->toolbox() && app->toolbox()->audioOutput()) {
        app->toolbox()->audioOutput()->say(text.toLower());
    }
}

VideoManager* VntCameraControl::_videoManager()
{
    VntApplication* app = vntApp();
    return app && app->toolbox() ? app->toolbox()->videoManager() : nullptr;
}

// The order of the tests is the rule for the gimbal methods: the 2-axis model takes no command,
// pods are served over their own link even without a vehicle, and what remains goes to the vehicle
// as MAVLink.
void VntCameraControl::setGimbalCenter()
{
    if (_isModel(skydroid2AxisModel)) {
        return;
    }
    if (_isModel(skydroid3AxisModel) || _networkPodLinked()) {
        _podGimbalCenter();
        return;
    }
    if (!_vehicle) {
        return;
    }
    qCDebug(CameraControlLog) << "setGimbalCenter: MAV_CMD_DO_GIMBAL_MANAGER_CENTER";
    _sendDirect(cmdGimbalCenter);
}

// Serves two pod models and has no MAVLink fallback; with another camera the call does nothing.
void VntCameraControl::setGimbalUp()
{
    if (_isModel(skydroid3AxisModel) || _podLinked(inyyoModel)) {
        _podSend(_podCommands.gimbalUp());
    }
}

void VntCameraControl::setGimbalDown()
{
    if (_isModel(skydroid2AxisModel)) {
        return;
    }
    if (_isModel(skydroid3AxisModel) || _networkPodLinked()) {
        _podGimbalDown();
        return;
    }
    if (!_vehicle) {
        return;
    }
    qCDebug(CameraControlLog) << "setGimbalDown";
    _sendDirect(cmdGimbalDown);
}

void VntCameraControl::setLaserMotion(int motion)
{
    if (_vehicle) {
        _sendDirect(cmdGimbalLaser, motion);
    }
}

void VntCameraControl::setThremalMotion(int motion)
{
    if (_vehicle) {
        qCDebug(CameraControlLog) << "setThremalMotion: MAV_CMD_DO_GIMBAL_MANAGER_THERMAL";
        _sendDirect(cmdGimbalThermal, motion);
    }
}

void VntCameraControl::setTargetDetectionCmd(int motion)
{
    if (!_vehicle) {
        return;
    }
    if (motion == 1) {
        qCDebug(CameraControlLog) << "setTargetDetectionCmd: MAV_CMD_DO_GIMBAL_START_TARGET_DETECTION";
        _sendDirect(cmdStartTargetDetection);
    } else {
        qCDebug(CameraControlLog) << "setTargetDetectionCmd: MAV_CMD_DO_GIMBAL_STOP_TARGET_DETECTION";
        _sendDirect(cmdStopTargetDetection);
    }
}

void VntCameraControl::setOsdCmd(int motion)
{
    if (_vehicle) {
        _sendQueued(motion == 1 ? cmdEnableOsd : cmdDisableOsd);
    }
}

// Switches tracking with one argument; the overload with two takes a point instead. Starting goes
// out as MAVLink with -1, -1 in place of coordinates, even for a linked pod, while stopping is
// sent over the link of the two pods that have their own stop command.
void VntCameraControl::setAutoTrackCmd(int motion)
{
    if (!_vehicle) {
        return;
    }
    if (motion == 1) {
        qCDebug(CameraControlLog) << "setAutoTrackCmd: MAV_CMD_CAMERA_TRACK_POINT";
        _sendDirect(cmdTrackPoint, -1, -1);
        return;
    }
    if (_podLinked(inyyoModel) || _podLinked(viewlinkModel)) {
        _podStopTracking();
        return;
    }
    qCDebug(CameraControlLog) << "setAutoTrackCmd: MAV_CMD_CAMERA_STOP_TRACKING";
    _sendDirect(cmdStopTracking, -1, -1);
}

// The coordinates are passed on unchanged, to the pod or as MAVLink, so their range is up to the
// caller. A vehicle is needed even when the pod's own link is used.
void VntCameraControl::setAutoTrackCmd(int x_target, int y_target)
{
    if (!_vehicle) {
        return;
    }
    if (_podLinked(inyyoModel) || _podLinked(viewlinkModel)) {
        _podTrackPoint(x_target, y_target);
        return;
    }
    qCDebug(CameraControlLog) << "setAutoTrackCmd: MAV_CMD_CAMERA_TRACK_POINT: " << x_target << y_target;
    _sendDirect(cmdTrackPoint, x_target, y_target);
}

// Triggers the camera in the way its model needs. The 2-axis and 3-axis models return early; the
// others go on to save a still from the station's own video too, even when the camera itself
// cannot take photos. The result is true in each case and does not confirm that a picture was
// taken.
bool VntCameraControl::takePhoto()
{
    if (_isModel(skydroid2AxisModel)) {
        _imageCount++;
        emit imageCountChanged();
        return true;
    }
    if (_isModel(skydroid3AxisModel)) {
        if (_skydroidSocket) {
            _podSend(_podCommands.takePhoto());
        }
        return true;
    }
    if (_networkPodLinked()) {
        _podSend(_podCommands.takePhoto());
        _imageCount++;
        emit imageCountChanged();
        if (_isModel(a8miniModel)) {
            _podAwaitingPhoto = 0xFF;
            showIndicator(3000, tr("Send take photo cmd to pod"));
        }
    } else if (capturesPhotos()) {
        const bool timeLapse = _photoMode == PHOTO_CAPTURE_TIMELAPSE;
        // A single photo is sent as interval 0 and count 1. A time lapse with 2.5 s and count 10
        // is sent as 0, 2.5, 10; by MAVLink's rule a count of 0 has no limit. The step through
        // float gives the precision the message can carry.
        _sendDirect(cmdImageStartCapture, 0, timeLapse ? static_cast<double>(static_cast<float>(_photoLapse)) : 0.0,
                    timeLapse ? _photoLapseCount : 1);
        qCDebug(CameraControlLog) << "take photo";
    }
    if (VideoManager* videoManager = _videoManager()) {
        videoManager->grabImage();
    }
    return true;
}

// Ends an interval capture, and does nothing in another photo status. The status is set to idle
// here because a direct command brings no result that could do it.
bool VntCameraControl::stopTakePhoto()
{
    if (_resetInProgress) {
        return false;
    }
    if ((_photoStatus == PHOTO_CAPTURE_INTERVAL_IDLE || _photoStatus == PHOTO_CAPTURE_INTERVAL_IN_PROGRESS)
            && capturesPhotos() && _vehicle) {
        _sendDirect(cmdImageStopCapture);
        _setPhotoStatus(PHOTO_CAPTURE_IDLE);
        _captureStatusRetries = 0;
        return true;
    }
    return false;
}

// The 2-axis model gets no command: the status and the signal drive the display. For the 3-axis,
// INYYO and Viewling pods the status is set on sending, without waiting for an answer. For the
// A8MINI it is left alone here, and _podAwaitingRecord marks the command as sent.
bool VntCameraControl::startVideo()
{
    if (_isModel(skydroid2AxisModel)) {
        _setVideoStatus(VIDEO_CAPTURE_STATUS_RUNNING);
        emit startVideoRecordTimer();
        return true;
    }
    if (_isModel(skydroid3AxisModel)) {
        if (_skydroidSocket) {
            _podSend(_podCommands.startVideo());
        }
        _setVideoStatus(VIDEO_CAPTURE_STATUS_RUNNING);
        return true;
    }
    if (_vehicle) {
        if (_podLinked(inyyoModel) || _podLinked(viewlinkModel)) {
            _podSend(_podCommands.startVideo());
            _setVideoStatus(VIDEO_CAPTURE_STATUS_RUNNING);
            VideoManager* videoManager = _videoManager();
            // Records on the station alongside the pod, unless a recording is already running
            // there or there is no video to record.
            if (videoManager && !videoManager->recording() && videoManager->hasVideo()) {
                videoManager->startRecording(QString());
            }
        } else if (_podLinked(a8miniModel)) {
            _podSend(_podCommands.startVideo());
            _podAwaitingRecord = 0xFF;
            showIndicator(3000, tr("Send start recording cmd to pod"));
            qCDebug(CameraControlLog) << "A8MINI startVideo";
        } else {
            _sendDirect(cmdVideoStartCapture);
            qCDebug(CameraControlLog) << "start Video: MAV_CMD_VIDEO_START_CAPTURE";
            return true;
        }
    }

    if (_resetInProgress) {
        return false;
    }
    qCDebug(CameraControlLog) << "startVideo()";
    if (!capturesVideo()) {
        return false;
    }
    if (_cameraMode == CAM_MODE_PHOTO && !videoInPhotoMode()) {
        return false;
    }
    if (_videoStatus == VIDEO_CAPTURE_STATUS_RUNNING) {
        return false;
    }
    _sendQueued(cmdVideoStartCapture);
    return true;
}

// Mirrors startVideo() in how the status is set: at once for the 2-axis, 3-axis, INYYO and
// Viewling models, and not here for the A8MINI or over MAVLink. The recording on the station is
// not stopped by this method.
bool VntCameraControl::stopVideo()
{
    if (_isModel(skydroid2AxisModel)) {
        _setVideoStatus(VIDEO_CAPTURE_STATUS_STOPPED);
        emit stopVideoRecordTimer();
        return true;
    }
    if (_isModel(skydroid3AxisModel)) {
        if (_skydroidSocket) {
            _podSend(_podCommands.stopVideo());
        }
        _setVideoStatus(VIDEO_CAPTURE_STATUS_STOPPED);
        return true;
    }
    if (!_vehicle) {
        return false;
    }
    if (_podLinked(inyyoModel) || _podLinked(viewlinkModel)) {
        _podSend(_podCommands.stopVideo());
        _setVideoStatus(VIDEO_CAPTURE_STATUS_STOPPED);
        return false;
    }
    if (_podLinked(a8miniModel)) {
        _podSend(_podCommands.stopVideo());
        _podAwaitingRecord = 0xFF;
        showIndicator(3000, tr("Send stop recording cmd to pod"));
        return false;
    }
    _sendDirect(cmdVideoStopCapture);
    qCDebug(CameraControlLog) << "stop Video: MAV_CMD_VIDEO_STOP_CAPTURE";
    return true;
}

// Pods are switched over their own link, so they need no vehicle. Otherwise the mode is remembered
// in _requestedVideoMode, from which _mavCommandResult() publishes it if an acceptance of the mode
// command comes in.
void VntCameraControl::setVideoMode(CameraMode mode)
{
    if (_networkPodLinked()) {
        _podVideoMode(mode);
        return;
    }
    if (!_vehicle) {
        return;
    }
    _requestedVideoMode = mode;
    _sendDirect(cmdSetCameraMode, 0, mode);
    qCDebug(CameraControlLog) << "setVideoMode: MAV_CMD_SET_CAMERA_MODE-"
                              << QMetaEnum::fromType<CameraMode>().valueToKey(mode);
}

// Switches between the thermal and the visible picture; from any mode other than thermal it goes
// to thermal. The new mode is published at once, because a direct command reports no result.
void VntCameraControl::setVideoMode()
{
    if (!_vehicle) {
        return;
    }
    const CameraMode next = _cameraMode == CAM_MODE_THREAMAL ? CAM_MODE_VISIBLE : CAM_MODE_THREAMAL;
    _sendDirect(cmdSetCameraMode, 0, next);
    _cameraMode = next;
    emit cameraModeChanged();
    qCDebug(CameraControlLog) << (next == CAM_MODE_VISIBLE ? "setVideoMode VISIBLE" : "setVideoMode THREAMAL");
}

void VntCameraControl::setPhotoMode()
{
    _requestCaptureMode(CAM_MODE_PHOTO);
}

// Does nothing during a reset, for a camera without modes, or when the mode is already current. A
// camera whose definition has a mode setting is switched through that fact; one without gets the
// MAVLink command. The mode is shown at once in both cases.
void VntCameraControl::_requestCaptureMode(CameraMode mode)
{
    if (_resetInProgress || !hasModes() || _cameraMode == mode) {
        return;
    }
    qCDebug(CameraControlLog) << (mode == CAM_MODE_PHOTO ? "setPhotoMode()" : "setCameraMode() video");
    if (Fact* modeFact = this->mode()) {
        modeFact->setRawValue(mode);
    } else {
        // The acceptance of the command confirms the mode asked for.
        _requestedVideoMode = mode;
        _sendQueued(cmdSetCameraMode, 0, mode);
    }
    _setCameraMode(mode);
}

// Zooms to a position from 0 to 100; a request for 120 is sent as 100. stepZoom() moves by a step
// instead, and startZoom() keeps moving until stopZoom().
void VntCameraControl::setZoomLevel(qreal level)
{
    if (!hasZoom() || !_vehicle) {
        return;
    }
    qCDebug(CameraControlLog) << "setZoomLevel()" << level;
    _sendDirect(cmdSetCameraZoom, zoomTypeRange, static_cast<double>(static_cast<float>(qBound(0.0, level, 100.0))));
}

void VntCameraControl::stepZoom(int direction)
{
    if (!_vehicle || !hasZoom()) {
        return;
    }
    qCDebug(CameraControlLog) << "stepZoom()" << direction;
    _sendDirect(cmdSetCameraZoom, zoomTypeStep, direction);
}

void VntCameraControl::startZoom(int direction)
{
    if (_networkPodLinked()) {
        _podStartZoom(direction);
        return;
    }
    if (!_vehicle) {
        return;
    }
    qCDebug(CameraControlLog) << "startZoom: MAV_CMD_SET_CAMERA_ZOOM ZOOM_TYPE_CONTINUOUS " << direction;
    _sendDirect(cmdSetCameraZoom, zoomTypeContinuous, direction);
}

// Continuous zoom ends with a direction of 0. A linked INYYO pod is told over its own link and
// then over MAVLink as well, provided there is a vehicle and the camera has zoom; the other two
// network pods get the pod command alone.
void VntCameraControl::stopZoom()
{
    if (_networkPodLinked()) {
        _podSend(_podCommands.stopZoom());
        if (!_podLinked(inyyoModel)) {
            return;
        }
    }
    if (!_vehicle || !hasZoom()) {
        return;
    }
    qCDebug(CameraControlLog) << "stopZoom: MAV_CMD_SET_CAMERA_ZOOM ZOOM_TYPE_CONTINUOUS";
    _sendDirect(cmdSetCameraZoom, zoomTypeContinuous, 0);
}

void VntCameraControl::setAutoFocus()
{
    if (!capturesVideo() || !_vehicle) {
        return;
    }
    // Marks that the next accepted focus command belongs to an automatic focus, so that
    // _mavCommandResult() speaks the confirmation once.
    _autoFocusPending = true;
    qCDebug(CameraControlLog) << "setAutoFocus: MAV_CMD_SET_CAMERA_FOCUS FOCUS_TYPE_AUTO";
    // Queued: only a queued command reports the result that confirms the focus.
    _sendQueued(cmdSetCameraFocus, focusTypeAuto);
}

void VntCameraControl::setIncreaseFocus()
{
    if (!capturesVideo() || !_vehicle) {
        return;
    }
    qCDebug(CameraControlLog) << "setIncreaseFocus: MAV_CMD_SET_CAMERA_FOCUS FOCUS_TYPE_STEP 1";
    _sendDirect(cmdSetCameraFocus, focusTypeStep, 1);
}

void VntCameraControl::setDecreaseFocus()
{
    if (!capturesVideo() || !_vehicle) {
        return;
    }
    qCDebug(CameraControlLog) << "setDecreaseFocus: MAV_CMD_SET_CAMERA_FOCUS FOCUS_TYPE_STEP -1";
    _sendDirect(cmdSetCameraFocus, focusTypeStep, -1);
}

void VntCameraControl::setStopFocus()
{
    if (!capturesVideo() || !_vehicle) {
        return;
    }
    _sendDirect(cmdSetCameraFocus);
}

// The level is sent as given, without a range check, and published at once as the level asked for;
// the camera does not confirm it.
void VntCameraControl::setFocusLevel(qreal level)
{
    if (!capturesVideo() || !_vehicle) {
        return;
    }
    _sendDirect(cmdSetCameraFocus, focusTypeRange, static_cast<double>(static_cast<float>(level)));
    _focusLevel = level;
    emit focusLevelChanged();
    qCDebug(CameraControlLog) << "setFocusLevel";
}

// The flag is raised before the command goes out and is taken back in _mavCommandResult() when the
// camera accepts. Until then setCameraMode(), formatCard() and others return without acting.
void VntCameraControl::resetSettings()
{
    // Without a vehicle the flag would block the camera's commands for good.
    if (_resetInProgress || !_vehicle) {
        return;
    }
    qCDebug(CameraControlLog) << "resetSettings()";
    _resetInProgress = true;
    _sendQueued(cmdResetCameraSettings, 1);
}

void VntCameraControl::formatCard(int id)
{
    if (_resetInProgress || !_vehicle) {
        return;
    }
    qCDebug(CameraControlLog) << "formatCard()";
    _sendQueued(cmdStorageFormat, id, 1);
}

void VntCameraControl::_requestCaptureStatus()
{
    qCDebug(CameraControlLog) << "_requestCaptureStatus()";
    _sendQueued(cmdRequestCaptureStatus, 1);
}

void VntCameraControl::_requestStorageInfo()
{
    qCDebug(CameraControlLog) << "_requestStorageInfo()";
    _sendQueued(cmdRequestStorageInformation, 0, 1);
}

// Handles the outcome of queued commands for this camera. Results for another vehicle or component
// are dropped, as several cameras can listen to one vehicle. An acceptance is completed in the
// first switch. A temporary rejection, a failure or a missing answer goes on to the second switch,
// which retries or speaks a denial; other results are just logged.
void VntCameraControl::_mavCommandResult(int vehicleId, int component, int command, int result, bool noReponseFromVehicle)
{
    if (!_vehicle || vehicleId != _vehicle->id() || component != _compID) {
        return;
    }
    if (!noReponseFromVehicle) {
        switch (result) {
        case resultInProgress:
            qCDebug(CameraControlLog) << "In progress response for" << command;
            // Not an outcome yet, so neither the retry counters nor the flags may change.
            return;
        case resultAccepted:
            switch (command) {
            case cmdRequestStorageInformation:
                _storageInfoRetries = 0;
                break;
            case cmdRequestCaptureStatus:
                _captureStatusRetries = 0;
                break;
            case cmdResetCameraSettings:
                _resetInProgress = false;
                if (isBasic()) {
                    _requestCameraSettings();
                } else {
                    // The parameters are asked for again after half a second and the settings two
                    // seconds after that, in the same order as in _initWhenReady(), because a
                    // reset may have changed both.
                    QTimer::singleShot(500, this, &VntCameraControl::_requestAllParameters);
                    QTimer::singleShot(2500, this, &VntCameraControl::_requestCameraSettings);
                }
                break;
            case cmdSetCameraMode:
                _say(tr("command send success"));
                // The acknowledgment names the command but not the mode, so the mode is taken from
                // the last request.
                _cameraMode = static_cast<CameraMode>(_requestedVideoMode);
                emit cameraModeChanged();
                break;
            case cmdEnableOsd:
                _say(tr("O S D open success"));
                _osdEnable = true;
                emit osdEnabledChanged();
                break;
            case cmdDisableOsd:
                _say(tr("O S D close success"));
                _osdEnable = false;
                emit osdEnabledChanged();
                break;
            case cmdVideoStartCapture:
                // Acceptance does not set the video status itself; the camera is asked for its
                // capture status instead.
                _requestCaptureStatus();
                _say(tr("toggle video record"));
                break;
            case cmdSetCameraFocus:
                if (_autoFocusPending) {
                    _autoFocusPending = false;
                    _say(tr("auto focus success"));
                }
                break;
            default:
                break;
            }
            return;
        case resultTemporarilyRejected:
            qCDebug(CameraControlLog) << "Command temporarily rejected for" << command;
            break;
        case resultFailed:
            qCDebug(CameraControlLog) << "Command failed for" << command;
            break;
        default:
            qCDebug(CameraControlLog) << "Bad response for" << command << result;
            return;
        }
    } else {
        qCDebug(CameraControlLog) << "No response for" << command;
    }

    switch (command) {
    case cmdRequestStorageInformation:
        // The count includes the failure just reported. With a limit of 5, four failures each lead
        // to a new request and the fifth ends the series. An acceptance sets the count back to 0.
        if (++_storageInfoRetries < maxStatusRetries) {
            QTimer::singleShot(statusRetryMsecs, this, &VntCameraControl::_requestStorageInfo);
        } else {
            qCWarning(CameraControlLog) << "Giving up requesting storage status";
        }
        break;
    case cmdRequestCaptureStatus:
        if (++_captureStatusRetries < maxStatusRetries) {
            _captureStatusTimer.start(statusRetryMsecs);
        } else {
            qCWarning(CameraControlLog) << "Giving up requesting capture status";
        }
        break;
    case cmdSetCameraMode:
        _say(tr("command send denied"));
        break;
    case cmdEnableOsd:
        _say(tr("OSD enable denied"));
        break;
    case cmdDisableOsd:
        _say(tr("OSD disable denied"));
        break;
    case cmdVideoStartCapture:
        // A camera without acknowledgments cannot be told apart from one that refused, so the
        // neutral text is spoken for it instead of a denial.
        _say(hasAck() ? tr("video start recording denied") : tr("toggle video record"));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Video streams

void VntCameraControl::_checkForVideoStreams()
{
    if (!hasVideoStream()) {
        return;
    }
    VideoManager* videoManager = _videoManager();
    if (videoManager && videoManager->isTaisync()) {
        return;
    }
    // The method can be called more than once, and a second connection would run each timer slot
    // twice per tick.
    if (!_streamTimersConnected) {
        _streamTimersConnected = true;
        connect(&_streamInfoTimer, &QTimer::timeout, this, &VntCameraControl::_streamTimeout);
        connect(&_streamStatusTimer, &QTimer::timeout, this, &VntCameraControl::_streamStatusTimeout);
    }
    _streamInfoTimer.setSingleShot(false);
    _streamStatusTimer.setSingleShot(true);
    // Stream ID 0 asks for all streams, since their number is not known yet. The repeating timer
    // then follows up on answers that do not arrive.
    _requestStreamInfo(0);
    _streamInfoTimer.start(streamInfoFirstMsecs);
}

void VntCameraControl::_requestStreamInfo(uint8_t streamID)
{
    qCDebug(CameraControlLog) << "Requesting video stream info for:" << streamID;
    _sendQueued(cmdRequestVideoStreamInformation, streamID);
}

// Starts the status timer along with the request. If no answer comes, the timer leads to
// _streamStatusTimeout(), which asks again; handleVideoStatus() stops the timer and so ends the
// cycle.
void VntCameraControl::_requestStreamStatus(uint8_t streamID)
{
    qCDebug(CameraControlLog) << "Requesting video stream status for:" << streamID;
    _sendQueued(cmdRequestVideoStreamStatus, streamID);
    _streamStatusTimer.start(streamStatusMsecs);
}

// Pass report as false when a missing stream is expected, as when checking for a new one; true
// logs a warning. The result is null when the ID is unknown.
VntVideoStreamInfo* VntCameraControl::_findStream(uint8_t streamID, bool report)
{
    for (int i = 0; i < _streams->count(); i++) {
        auto* stream = qobject_cast<VntVideoStreamInfo*>(_streams->get(i));
        if (!stream) {
            qCDebug(CameraControlLog) << "Null VntVideoStreamInfo instance";
            continue;
        }
        if (stream->streamID() == streamID) {
            return stream;
        }
    }
    if (report) {
        qCWarning(CameraControlLog) << "Stream id not found:" << streamID;
    }
    return nullptr;
}

VntVideoStreamInfo* VntCameraControl::_findStream(const QString& name)
{
    for (int i = 0; i < _streams->count(); i++) {
        auto* stream = qobject_cast<VntVideoStreamInfo*>(_streams->get(i));
        if (stream && stream->name() == name) {
            return stream;
        }
    }
    return nullptr;
}

// Passes the change on through the vehicle's camera manager, so that listeners there need not
// follow each camera. Without a vehicle or manager nothing is emitted.
void VntCameraControl::_emitManagerStreamChanged()
{
    if (_vehicle && _vehicle->cameraManager()) {
        emit _vehicle->cameraManager()->streamChanged();
    }
}

// Collects the streams from one message each. The message carries the total count: with 2, the
// first answer leaves 1 of 2 and restarts the timer, and the second stops it and announces the
// list. A repeated stream ID creates no second entry.
void VntCameraControl::handleVideoInfo(const mavlink_video_stream_information_t& info)
{
    qCDebug(CameraControlLog) << "handleVideoInfo:" << info.stream_id << QString::fromUtf8(info.uri, static_cast<int>(strnlen(info.uri, sizeof(info.uri))));
    _expectedCount = info.count;
    if (!_findStream(info.stream_id, false)) {
        qCDebug(CameraControlLog) << "Create stream handler for stream ID:" << info.stream_id;
        auto* stream = new VntVideoStreamInfo(this, info);
        _streams->append(stream);
        // Thermal streams get no label. The labels are what the user selects from, and
        // _currentStream is an index into them.
        if (!stream->isThermal()) {
            _streamLabels.append(stream->name());
            emit streamsChanged();
            emit streamLabelsChanged();
        } else {
            emit thermalStreamChanged();
        }
    }
    if (_streams->count() < _expectedCount) {
        _streamInfoTimer.start(streamInfoNextMsecs);
    } else {
        qCDebug(CameraControlLog) << "All stream handlers done";
        _streamInfoTimer.stop();
        emit autoStreamChanged();
        _emitManagerStreamChanged();
    }
}

// Follows up on missing streams, asking for the lowest missing ID, one per tick. With 2 streams
// expected and 3 tries per stream it would ask on ticks 1 to 6 and give up on tick 7; the streams
// found by then are still announced.
void VntCameraControl::_streamTimeout()
{
    _requestCount++;
    if (_requestCount > _expectedCount * streamInfoTriesPerStream) {
        qCWarning(CameraControlLog) << "Giving up requesting video stream info";
        _streamInfoTimer.stop();
        if (_streams->count() > 0) {
            emit autoStreamChanged();
            _emitManagerStreamChanged();
        }
        return;
    }
    if (_expectedCount >= 1) {
        // The counter is an int and is narrowed just for the call. A uint8_t counter could not
        // pass a count of 255 and would not end the loop.
        for (int id = 1; id <= _expectedCount; id++) {
            if (!_findStream(static_cast<uint8_t>(id), false)) {
                _requestStreamInfo(static_cast<uint8_t>(id));
                break;
            }
        }
    }
}

void VntCameraControl::handleVideoStatus(const mavlink_video_stream_status_t& status)
{
    _streamStatusTimer.stop();
    qCDebug(CameraControlLog) << "handleVideoStatus:" << status.stream_id;
    if (VntVideoStreamInfo* stream = _findStream(status.stream_id, true)) {
        stream->update(status);
    }
}

void VntCameraControl::_streamStatusTimeout()
{
    if (VntVideoStreamInfo* stream = currentStreamInstance()) {
        _requestStreamStatus(static_cast<uint8_t>(stream->streamID()));
    }
}

// Goes from the selected index to a label and from there to the stream of that name. The index
// must not be used on _streams directly: with a visible, a thermal and another visible stream,
// index 1 is the second label but the third stream. An index out of range gives null, and of two
// streams with the same name the first is found.
VntVideoStreamInfo* VntCameraControl::currentStreamInstance() const
{
    if (_streamLabels.isEmpty() || _currentStream < 0 || _currentStream >= _streamLabels.count()) {
        return nullptr;
    }
    return const_cast<VntCameraControl*>(this)->_findStream(_streamLabels.at(_currentStream));
}

VntVideoStreamInfo* VntCameraControl::thermalStreamInstance() const
{
    for (int i = 0; i < _streams->count(); i++) {
        auto* stream = qobject_cast<VntVideoStreamInfo*>(_streams->get(i));
        if (stream && stream->isThermal()) {
            return stream;
        }
    }
    return nullptr;
}

bool VntCameraControl::autoStream() const
{
    return hasVideoStream() && _streams->count() > 0;
}

// Switches to another labeled stream; the current index and indexes out of range are ignored.
void VntCameraControl::setCurrentStream(int stream)
{
    if (stream == _currentStream || stream < 0 || stream >= _streamLabels.count()) {
        return;
    }
    // The old stream has to be stopped before _currentStream changes, because
    // currentStreamInstance() reads that index. After the assignment the same call gives the new
    // stream.
    if (VntVideoStreamInfo* current = currentStreamInstance()) {
        qCDebug(CameraControlLog) << "Stopping stream:" << current->uri();
        _sendQueued(cmdVideoStopStreaming, current->streamID());
    }
    _currentStream = stream;
    if (VntVideoStreamInfo* current = currentStreamInstance()) {
        qCDebug(CameraControlLog) << "Starting stream:" << current->uri();
        _sendQueued(cmdVideoStartStreaming, current->streamID());
        _requestStreamStatus(static_cast<uint8_t>(current->streamID()));
    }
    emit currentStreamChanged();
    _emitManagerStreamChanged();
}

// Stops the selected stream but leaves the selection in place, which is what lets resumeStream()
// start the same one again. Both do nothing when no stream is selected.
void VntCameraControl::stopStream()
{
    if (VntVideoStreamInfo* current = currentStreamInstance()) {
        _sendQueued(cmdVideoStopStreaming, current->streamID());
    }
}

void VntCameraControl::resumeStream()
{
    if (VntVideoStreamInfo* current = currentStreamInstance()) {
        _sendQueued(cmdVideoStartStreaming, current->streamID());
    }
}

// ---------------------------------------------------------------------------
// Readers and requests that come with the definition and status handling.


