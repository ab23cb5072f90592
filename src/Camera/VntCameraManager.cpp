/*
 * Builds and maintains one vehicle's list of cameras, and passes messages, joystick actions and
 * radio channels to them. A camera's first heartbeat creates a record in _cameraInfoRequest and a
 * request for its information; the answer creates the control, and later messages find it by
 * component id. Pods can also come from a pod list file or from settings, without that exchange. A
 * repeating timer removes cameras whose heartbeats stopped. _cameras and _cameraLabels are
 * parallel lists whose indexes must match, and _currentCamera is an index into them, so additions
 * and removals have to touch both lists.
 */
#include "VntCameraManager.h"

#include "NextVisionCameraControl.h"

#include "AppSettings.h"
#include "FirmwarePlugin.h"
#include "FlyViewSettings.h"
#include "Joystick.h"
#include "JoystickManager.h"
#include "JsonHelper.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VideoSettings.h"
#include "VntApplication.h"
#include "VntRcChannelPercent.h"
#include "VntCameraControl.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "mavlink_msg_battery_status.h"
#include "mavlink_msg_camera_capture_status.h"
#include "mavlink_msg_camera_information.h"
#include "mavlink_msg_camera_settings.h"
#include "mavlink_msg_morvik_gimbal_camera_state.h"
#include "mavlink_msg_param_ext_ack.h"
#include "mavlink_msg_param_ext_value.h"
#include "mavlink_msg_storage_information.h"
#include "mavlink_msg_video_stream_information.h"
#include "mavlink_msg_video_stream_status.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QSettings>

#include <cstring>

VNT_LOGGING_CATEGORY(CameraManagerLog, "CameraManagerLog")

namespace {

constexpr uint32_t kMsgHeartbeat          = 0;
constexpr uint32_t kMsgCameraInformation  = 259;
constexpr uint32_t kMsgCameraSettings     = 260;
constexpr uint32_t kMsgStorageInformation = 261;
constexpr uint32_t kMsgCaptureStatus      = 262;
constexpr uint32_t kMsgVideoStreamInfo    = 269;
constexpr uint32_t kMsgVideoStreamStatus  = 270;
constexpr uint32_t kMsgGimbalState        = 272;
constexpr uint32_t kMsgParamExtValue      = 322;
constexpr uint32_t kMsgParamExtAck        = 324;
constexpr uint32_t kMsgBatteryStatus      = 147;
constexpr int      kCmdRequestMessage     = 512;
constexpr int      kPodMessageMsecs       = 3000;

const char* const kRcKeyGroup = "VntCameraManager";

// The program's one pod list, refilled by each new manager.
QMap<QString, CameraControlStruct*>& podTable()
{
    // Created on first use and shared by the managers of all vehicles, so a pointer taken from it
    // lasts only until the next manager is built.
    static QMap<QString, CameraControlStruct*> table;
    return table;
}

// Owner of the table's entries: the table outlives the manager that read it.
QObject* podTableOwner()
{
    // An entry that is deleted early removes itself from this parent, so single entries can be
    // replaced without being deleted again at program end.
    static QObject owner;
    return &owner;
}

// Milliseconds since the first call, which itself returns 0. It does not follow changes of the
// system time, so setting the computer's clock neither expires cameras nor blocks steps.
qint64 monotonicNow()
{
    static QElapsedTimer timer;
    if (!timer.isValid()) {
        timer.start();
    }
    return timer.elapsed();
}

// Null without an application or toolbox, so callers test the result before using a setting.
SettingsManager* settingsManager()
{
    VntApplication* app = vntApp();
    return app && app->toolbox() ? app->toolbox()->settingsManager() : nullptr;
}

// The message fields are fixed arrays, and a name that fills one has no closing zero; the size
// bounds the search for the end.
QString fixedText(const uint8_t* bytes, size_t size)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, size)));
}

// A made-up camera information record for a pod the manager creates.
mavlink_camera_information_t podRecord(uint32_t flags, const QByteArray& vendor, const QByteArray& model)
{
    mavlink_camera_information_t info{};
    info.flags = flags;
    // Copies at most 31 bytes into a field that starts as zeros, so the last of its 32 bytes stays
    // zero and ends the text. The model name below follows the same rule.
    std::memcpy(info.vendor_name, vendor.constData(), static_cast<size_t>(qMin(vendor.size(), 31)));
    std::memcpy(info.model_name, model.constData(), static_cast<size_t>(qMin(model.size(), 31)));
    return info;
}

// A routed message's record: the received payload, at most the message's
// full length (bytes), the rest zero.
template<class Record, size_t bytes>
Record decodeRecord(const mavlink_message_t& message)
{
    // The payload is copied straight over the struct, so padding or a field of the wrong size
    // would shift the values behind it. A mismatch stops the build instead.
    static_assert(sizeof(Record) == bytes, "record size differs from the message's payload length");
    Record record;
    mavlink_msg_decode_payload(&message, &record, bytes);
    return record;
}

} // namespace

VntCameraManager::VntCameraManager(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _clock(monotonicNow)
{
    // Keeps the QML engine from taking ownership and garbage-collecting the manager once QML has
    // been handed it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    _cameras = new QmlObjectListModel(this);

    QSettings settings;
    // The keys must stay the same as in _saveGimbalRcMappingSetting and setCameraSpeed, which
    // write them. The members are assigned directly, so loading does not trigger the save.
    settings.beginGroup(kRcKeyGroup);
    _gimbalPitchRcMapChan      = settings.value(QStringLiteral("gimbalPitchRcMapChan"), 0).toInt();
    _gimbalYawRcMapChan        = settings.value(QStringLiteral("gimbalYawRcMapChan"), 0).toInt();
    _gimbalZoomRcMapChan       = settings.value(QStringLiteral("gimbalZoomRcMapChan"), 0).toInt();
    _gimbalCenterRcMapChan     = settings.value(QStringLiteral("gimbalCenterRcMapChan"), 0).toInt();
    _gimbalPhotoRcMapChan      = settings.value(QStringLiteral("gimbalPhotoRcMapChan"), 0).toInt();
    _gimbalVideoStartRcMapChan = settings.value(QStringLiteral("gimbalVideoStartRcMapChan"), 0).toInt();
    _gimbalVideoStopRcMapChan  = settings.value(QStringLiteral("gimbalVideoStopRcMapChan"), 0).toInt();
    _cameraSpeed               = settings.value(QStringLiteral("cameraSpeed"), 0.5).toDouble();
    settings.endGroup();
    emit cameraSpeedChanged();

    VntApplication* app = vntApp();
    if (app && app->toolbox() && app->toolbox()->multiVehicleManager()) {
        connect(app->toolbox()->multiVehicleManager(), &MultiVehicleManager::parameterReadyVehicleAvailableChanged,
                this, &VntCameraManager::_vehicleReady);
    }
    if (_vehicle) {
        connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &VntCameraManager::_mavlinkMessageReceived);
        connect(_vehicle, &Vehicle::rcChannelsChanged, this, &VntCameraManager::_rcChannelsChanged);
    }
    // One signal covers all seven channel mappings, and the slot writes them all again.
    connect(this, &VntCameraManager::gimbalRcMapChanChanged, this, &VntCameraManager::_saveGimbalRcMappingSetting);

    SettingsManager* sm = settingsManager();
    if (sm && sm->flyViewSettings()->showSkydroidCameraControl()->rawValue().toBool()) {
        _createCameral();
    }

    // Cameras whose heartbeats stopped are removed by this scan.
    _cameraTimer.setSingleShot(false);
    connect(&_cameraTimer, &QTimer::timeout, this, &VntCameraManager::_cameraTimeout);
    _cameraTimer.start(scanIntervalMsecs);
    // Both throttles start running now, so a zoom or camera step right after construction is
    // dropped like one that follows another step too closely.
    _lastZoomChange.start(_clock());
    _lastCameraChange.start(_clock());

    // Drops what an earlier manager read. The map holds plain pointers and clear() would not free
    // the entries, so they are deleted first.
    for (CameraControlStruct* entry : qAsConst(podTable())) {
        delete entry;
    }
    podTable().clear();
    // The list file takes precedence over the settings. Once it gives any entry, even one for
    // another vehicle, the pod settings are neither connected nor applied by this manager.
    if (checkMultiVehiclePodControlSetting() && !podTable().isEmpty()) {
        _createPodsFromList();
    } else if (sm) {
        VideoSettings* video = sm->videoSettings();
        connect(video->A8miniPodTcpEnabled(), &Fact::rawValueChanged, this, &VntCameraManager::_createA8miniTcpCamera);
        connect(video->PinLingPodTcpEnabled(), &Fact::rawValueChanged, this, &VntCameraManager::_createPinLingTcpCamera);
        connect(video->ZingToPodTcpEnabled(), &Fact::rawValueChanged, this, &VntCameraManager::_createZingToTcpCamera);
        connect(sm->flyViewSettings()->showSkydroidCameraControl(), &Fact::rawValueChanged,
                this, &VntCameraManager::_createCameral);
        // The connections report only later changes, so each slot is called once to apply the
        // settings as they stand.
        _createZingToTcpCamera();
        _createPinLingTcpCamera();
        _createA8miniTcpCamera();
    }

    checkForwardSetting();
}

VntCameraManager::~VntCameraManager()
{
    if (_zuVUCamera) {
        _zuVUCamera->deleteLater();
        _zuVUCamera = nullptr;
    }
}

// A new clock may count from another origin, and a start time from the old one would give
// meaningless ages. Each stored start is therefore taken again; an empty function brings back the
// default clock.
void VntCameraManager::setClock(VntCameraClock clock)
{
    _clock = clock ? std::move(clock) : VntCameraClock(monotonicNow);
    _lastZoomChange.start(_clock());
    _lastCameraChange.start(_clock());
    for (CameraStruct* record : qAsConst(_cameraInfoRequest)) {
        if (record) {
            record->lastHeartbeat.start(_clock());
        }
    }
}

const QMap<QString, CameraControlStruct*>& VntCameraManager::podControlTable()
{
    return podTable();
}

// ---------------------------------------------------------------------------
// Pods from the pod list file

void VntCameraManager::_fileError(const QString& text)
{
    qCWarning(CameraManagerLog) << text;
    if (VntApplication* app = vntApp()) {
        app->showAppMessage(text, QString());
    }
}

bool VntCameraManager::checkMultiVehiclePodControlSetting()
{
    SettingsManager* sm = settingsManager();
    const QString folder = sm ? sm->appSettings()->settingSavePath() : QString();
    // Without settings or a save folder there is no path to try, and the constructor goes on with
    // the pod settings.
    if (folder.isEmpty()) {
        return false;
    }
    return readPodControlFile(folder + QStringLiteral("/CameraCtrlInfo.set"));
}

bool VntCameraManager::readPodControlFile(const QString& path)
{
    // The first arg() fills in the path and leaves the second marker open; each error below
    // completes it with its own reason.
    const QString errorText = tr("Error loading pod control setting file (%1). %2").arg(path);

    QFile file(path);
    // A station without a pod list is normal, so a file that is not there is no error and shows no
    // message. The failures below do show one.
    if (!file.exists()) {
        return false;
    }
    if (!file.open(QFile::ReadOnly | QFile::Text)) {
        _fileError(errorText.arg(file.errorString() + QLatin1Char(' ') + path));
        return false;
    }
    // A pod list is a few lines; a file beyond the limit is refused instead
    // of being read into memory whole.
    if (file.size() > maxPodFileBytes) {
        _fileError(errorText.arg(tr("File too large") + QLatin1Char(' ') + path));
        return false;
    }
    // Asks for one byte more than the limit, so a file that grew after the size check, or reports
    // no true size, is still caught by the second test. The read never takes more than that one
    // extra byte.
    const QByteArray bytes = file.read(maxPodFileBytes + 1);
    if (bytes.size() > maxPodFileBytes) {
        _fileError(errorText.arg(tr("File too large") + QLatin1Char(' ') + path));
        return false;
    }

    QJsonDocument doc;
    QString jsonError;
    if (!JsonHelper::isJsonFile(bytes, doc, jsonError)) {
        _fileError(errorText.arg(jsonError));
        return false;
    }

    const QJsonObject root = doc.object();
    // Valid JSON under another suffix, or without a Pods key, adds nothing and gives no message.
    if (QFileInfo(file).suffix() == QLatin1String("set") && root.contains(QStringLiteral("Pods"))) {
        const QJsonArray pods = root.value(QStringLiteral("Pods")).toArray();
        for (const QJsonValue& value : pods) {
            // An array element that is not an object converts to an empty one and is skipped, so
            // one bad element does not spoil the list.
            const QJsonObject pod = value.toObject();
            if (pod.isEmpty()) {
                continue;
            }
            auto* entry = new CameraControlStruct(podTableOwner());
            // Absent keys get values that keep the pod unused: without EnableControl it is off,
            // and vehicle id -1 is meant to match no vehicle.
            entry->EnableControl = pod.value(QStringLiteral("EnableControl")).toBool(false);
            entry->name          = pod.value(QStringLiteral("name")).toString(QStringLiteral("undefined"));
            entry->vehicleID     = pod.value(QStringLiteral("vehicleID")).toInt(-1);
            entry->ipAddr        = pod.value(QStringLiteral("ipAddr")).toString();
            entry->ipPort        = pod.value(QStringLiteral("ipPort")).toInt(-1);
            qCDebug(CameraManagerLog) << "pod control setting found: " << entry->name << entry->vehicleID
                                      << entry->ipAddr << entry->ipPort << entry->EnableControl;
            // A later entry with the same address replaces the earlier one.
            delete podTable().value(entry->ipAddr);
            podTable().insert(entry->ipAddr, entry);
        }
    }
    file.close();
    // Tells whether the table holds anything, not whether this file added something. Entries from
    // an earlier read count too, because only the constructor empties the table.
    return !podTable().isEmpty();
}

void VntCameraManager::_createPodsFromList()
{
    if (!_vehicle) {
        return;
    }
    // The table covers all vehicles; each manager picks the enabled entries that carry its own
    // vehicle's id.
    for (auto it = podTable().cbegin(); it != podTable().cend(); ++it) {
        const CameraControlStruct* entry = it.value();
        if (entry->vehicleID != _vehicle->id() || !entry->EnableControl) {
            continue;
        }
        int compId = 0;
        QString model;
        // The names must match exactly, upper case included; entries with any other name are
        // skipped without a message.
        if (entry->name == QLatin1String("ZINGTO")) {
            compId = zingToComponent;
            model  = QString::fromLatin1(VntCameraControl::inyyoModel);
        } else if (entry->name == QLatin1String("VIEWLINK")) {
            compId = pinLingComponent;
            model  = QString::fromLatin1(VntCameraControl::viewlinkModel);
        } else {
            continue;
        }
        // Built directly with the entry's address and port rather than through the firmware
        // plugin. No record goes into _cameraInfoRequest here, and the expiry scan walks only
        // those records.
        auto* pod = new VntCameraControl(_vehicle, compId, model, entry->ipAddr, entry->ipPort, this);
        _cameras->append(pod);
        _cameraLabels.append(pod->modelName());
        emit camerasChanged();
        emit cameraLabelsChanged();
        const QString text = tr("%1 Pod control create on vehcile %2, %3:%4")
                                 .arg(entry->name).arg(entry->vehicleID).arg(entry->ipAddr).arg(entry->ipPort);
        qCDebug(CameraManagerLog) << text;
        if (VntApplication* app = vntApp()) {
            app->showIndicatorMessage(kPodMessageMsecs, text);
        }
    }
}

bool VntCameraManager::checkForwardSetting()
{
    // The forwarders are built with the TCP/UDP forwarder; until then the
    // file is left unread.
    qCDebug(CameraManagerLog) << "checkForwardSetting: forwarders not available yet";
    return false;
}

// ---------------------------------------------------------------------------
// Pods from the settings

bool VntCameraManager::_podSettingOn(const char* which) const
{
    SettingsManager* sm = settingsManager();
    if (!sm) {
        return false;
    }
    VideoSettings* video = sm->videoSettings();
    if (qstrcmp(which, "A8mini") == 0) {
        return video->A8miniPodTcpEnabled()->rawValue().toBool();
    }
    if (qstrcmp(which, "PinLing") == 0) {
        return video->PinLingPodTcpEnabled()->rawValue().toBool();
    }
    // Any name other than the two above ends up here, so a new pod type needs its own test before
    // this line.
    return video->ZingToPodTcpEnabled()->rawValue().toBool();
}

// This slot and the next two read their setting themselves instead of taking it from the signal,
// which lets the constructor call them directly.
void VntCameraManager::_createZingToTcpCamera()
{
    _podSettingChanged(_podSettingOn("ZingTo"), QString::fromLatin1(VntCameraControl::inyyoModel), zingToComponent);
}

void VntCameraManager::_createPinLingTcpCamera()
{
    _podSettingChanged(_podSettingOn("PinLing"), QString::fromLatin1(VntCameraControl::viewlinkModel), pinLingComponent);
}

void VntCameraManager::_createA8miniTcpCamera()
{
    _podSettingChanged(_podSettingOn("A8mini"), QString::fromLatin1(VntCameraControl::a8miniModel), a8miniComponent);
}

// Makes the list follow a pod's switch: on creates the camera if its component id is free, off
// removes it. Repeating the same state changes nothing.
void VntCameraManager::_podSettingChanged(bool on, const QString& type, int compId)
{
    if (on) {
        _createTcpPodCamera(type, compId);
        return;
    }
    VntCameraControl* camera = _findCamera(compId);
    if (!camera) {
        return;
    }
    // Label and camera leave together to keep the two lists aligned. The name has to be read while
    // the camera still exists.
    _cameraLabels.removeOne(camera->modelName());
    _cameras->removeOne(camera);
    // take() gives null for an unknown key, and deleting null does nothing. A record left behind
    // would make a later camera on this component id look already introduced, and its information
    // would never be requested.
    delete _cameraInfoRequest.take(QString::number(compId));
    emit cameraLabelsChanged();
    // Deletion waits for the event loop, so slots and bindings still running on this camera can
    // finish.
    camera->deleteLater();
    if (_cameras->count() > 0) {
        setCurrentCamera(0);
        emit camerasChanged();
    }
}

void VntCameraManager::_createTcpPodCamera(const QString& type, int compId)
{
    // Component ids identify cameras here, so a second camera with the same id is not created;
    // _findCamera would only ever return the first.
    if (_findCamera(compId) || !_vehicle || !_vehicle->firmwarePlugin()) {
        return;
    }
    // The pod is not asked for its information, so a made-up record stands in, with the type as
    // both vendor and model.
    const mavlink_camera_information_t info = podRecord(VntCameraControl::podCapabilityFlags, type.toLatin1(), type.toUtf8());
    VntCameraControl* camera = _vehicle->firmwarePlugin()->createCameraControl(&info, _vehicle, compId, this);
    if (!camera) {
        return;
    }
    _cameras->append(camera);
    _cameraLabels.append(camera->modelName());
    emit camerasChanged();
    emit cameraLabelsChanged();
    // If the current index pointed past the end of the list, this append can turn
    // currentCameraInstance() from null into the new camera, without setCurrentCamera being
    // involved.
    emit currentCameraChanged();
    const QString key = QString::number(compId);
    if (!_cameraInfoRequest.contains(key)) {
        auto* record = new CameraStruct(this, compId, _clock());
        // Marks the pod as already introduced. A heartbeat from this id then asks for no
        // information, and an information message does not create a second control.
        record->infoReceived = true;
        _cameraInfoRequest.insert(key, record);
    }
}

void VntCameraManager::_createCameral()
{
    SettingsManager* sm = settingsManager();
    // Also called when the setting is switched off; it returns then and removes nothing.
    if (!_vehicle || !_vehicle->firmwarePlugin() || !sm
            || !sm->flyViewSettings()->showSkydroidCameraControl()->rawValue().toBool()) {
        return;
    }
    const struct { int compId; const char* model; } skydroids[] = {
        { skydroid2AxisComponent, VntCameraControl::skydroid2AxisModel },
        { skydroid3AxisComponent, VntCameraControl::skydroid3AxisModel },
    };
    for (const auto& pod : skydroids) {
        // Each of the two pods is checked by itself, so a repeated call creates only the one that
        // is absent, and a failure with the first does not hold back the second.
        if (_findCamera(pod.compId)) {
            continue;
        }
        const mavlink_camera_information_t info =
            podRecord(VntCameraControl::skydroidCapabilityFlags, QByteArrayLiteral("SkyDroid"), QByteArray(pod.model));
        VntCameraControl* camera = _vehicle->firmwarePlugin()->createCameraControl(&info, _vehicle, pod.compId, this);
        if (!camera) {
            continue;
        }
        _cameras->append(camera);
        _cameraLabels.append(camera->modelName());
        emit camerasChanged();
        emit cameraLabelsChanged();
        const QString key = QString::number(pod.compId);
        if (!_cameraInfoRequest.contains(key)) {
            auto* record = new CameraStruct(this, pod.compId, _clock());
            // As with the other pods, this stops a heartbeat from starting an information request.
            record->infoReceived = true;
            _cameraInfoRequest.insert(key, record);
        }
    }
}

// ---------------------------------------------------------------------------
// Messages

void VntCameraManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // Lets through only this vehicle's camera components. Without the range test, the heartbeat of
    // any other component would create a camera record and an information request.
    if (!_vehicle || message.sysid != _vehicle->id()
            || message.compid < firstCameraComponent || message.compid > lastCameraComponent) {
        return;
    }
    switch (message.msgid) {
    case kMsgHeartbeat:          _handleHeartbeat(message); break;
    case kMsgCameraInformation:  _handleCameraInfo(message); break;
    case kMsgCameraSettings:     _handleCameraSettings(message); break;
    case kMsgStorageInformation: _handleStorageInfo(message); break;
    case kMsgCaptureStatus:      _handleCaptureStatus(message); break;
    case kMsgVideoStreamInfo:    _handleVideoStreamInfo(message); break;
    case kMsgVideoStreamStatus:  _handleVideoStreamStatus(message); break;
    case kMsgGimbalState:        _handleGimbalState(message); break;
    case kMsgParamExtValue:      _handleParamValue(message); break;
    case kMsgParamExtAck:        _handleParamAck(message); break;
    case kMsgBatteryStatus:      _handleBatteryStatus(message); break;
    default: break;
    }
}

void VntCameraManager::_handleHeartbeat(const mavlink_message_t& message)
{
    // The decimal component id is the key everywhere in this map; component 100 is stored under
    // "100".
    const QString key = QString::number(message.compid);
    if (_cameraInfoRequest.contains(key)) {
        CameraStruct* record = _cameraInfoRequest.value(key);
        if (!record) {
            qCDebug(CameraManagerLog) << "_cameraInfoRequest[" << key << "] is null";
            return;
        }
        if (record->infoReceived) {
            // Only an introduced camera has its time renewed, and the expiry scan measures from
            // here.
            record->lastHeartbeat.start(_clock());
        } else if (record->lastHeartbeat.elapsed(_clock()) > infoRetryMsecs) {
            // Until the information arrives, the time stays that of the first heartbeat. Once
            // infoRetryMsecs have passed, each further heartbeat sends the request again.
            qCDebug(CameraManagerLog) << "Camera" << key << "info request retry" << record->tryCount;
            _requestCameraInfo(message.compid);
            record->tryCount++;
        }
        return;
    }
    qCDebug(CameraManagerLog) << "Hearbeat from " << message.compid;
    // The record goes in before the request, because _handleCameraInfo ignores an answer from a
    // component without one.
    auto* record = new CameraStruct(this, message.compid, _clock());
    _cameraInfoRequest.insert(key, record);
    _requestCameraInfo(message.compid);
}

void VntCameraManager::_requestCameraInfo(int compId)
{
    if (_vehicle) {
        // The command's first parameter names the wanted message, here the camera information. The
        // answer comes back through _mavlinkMessageReceived like any other message.
        _vehicle->_sendMavCommandWorker(false, false, false, nullptr, nullptr, compId, kCmdRequestMessage, 0,
                                        static_cast<float>(kMsgCameraInformation), 0, 0, 0, 0, 0, 0);
    }
}

void VntCameraManager::_handleCameraInfo(const mavlink_message_t& message)
{
    CameraStruct* record = _cameraInfoRequest.value(QString::number(message.compid));
    // Ignores information from a component that sent no heartbeat yet, and repeats of information
    // already handled, so a component gets at most one control from this path.
    if (!record || record->infoReceived) {
        return;
    }
    // Set before the vendor and model are judged. A camera turned away below therefore counts as
    // introduced too, and its heartbeats cause no more requests.
    record->infoReceived = true;
    const auto info = decodeRecord<mavlink_camera_information_t, 235>(message);
    const QString vendor = fixedText(info.vendor_name, sizeof(info.vendor_name));
    const QString model  = fixedText(info.model_name, sizeof(info.model_name));

    if (vendor == QLatin1String("NextVision")) {
        auto* camera = new NextVisionCameraControl(&info, _vehicle, message.compid, this);
        // Appended to both lists before either signal goes out, so a listener finds a label for
        // each camera.
        _cameraLabels.append(camera->modelName());
        _cameras->append(camera);
        emit cameraLabelsChanged();
        emit camerasChanged();
        return;
    }
    // This model is created as a pod from the list or the settings, so its own information message
    // must not add a second control.
    if (model == QLatin1String(VntCameraControl::inyyoModel)) {
        return;
    }
    if (vendor == QLatin1String("ZuVU")) {
        // The methane camera class comes with its own support.
        qCDebug(CameraManagerLog) << "ZuVU camera not supported yet, comp" << message.compid;
        return;
    }
    qCDebug(CameraManagerLog) << "_handleCameraInfo:" << model << vendor << "Comp ID:" << message.compid;
    if (!_vehicle->firmwarePlugin()) {
        return;
    }
    // The plugin chooses the control class and may return null. The record then stays without a
    // camera, and later messages from this component are dropped by _findCamera.
    VntCameraControl* camera = _vehicle->firmwarePlugin()->createCameraControl(&info, _vehicle, message.compid, this);
    if (camera) {
        _cameras->append(camera);
        _cameraLabels.append(camera->modelName());
        emit camerasChanged();
        emit cameraLabelsChanged();
    }
}

// Pattern for this and the following handlers: find the camera by the sender's component id,
// decode the payload at the message's full length, and hand it over. Messages from components
// without a control are dropped. The number in each call is the payload length that decodeRecord
// checks against the struct.
void VntCameraManager::_handleCameraSettings(const mavlink_message_t& message)
{
    if (VntCameraControl* camera = _findCamera(message.compid)) {
        camera->handleSettings(decodeRecord<mavlink_camera_settings_t, 13>(message));
    }
}

void VntCameraManager::_handleStorageInfo(const mavlink_message_t& message)
{
    if (VntCameraControl* camera = _findCamera(message.compid)) {
        camera->handleStorageInfo(decodeRecord<mavlink_storage_information_t, 60>(message));
    }
}

void VntCameraManager::_handleCaptureStatus(const mavlink_message_t& message)
{
    if (VntCameraControl* camera = _findCamera(message.compid)) {
        camera->handleCaptureStatus(decodeRecord<mavlink_camera_capture_status_t, 22>(message));
    }
}

void VntCameraManager::_handleVideoStreamInfo(const mavlink_message_t& message)
{
    if (VntCameraControl* camera = _findCamera(message.compid)) {
        camera->handleVideoInfo(decodeRecord<mavlink_video_stream_information_t, 213>(message));
    }
}

void VntCameraManager::_handleVideoStreamStatus(const mavlink_message_t& message)
{
    if (VntCameraControl* camera = _findCamera(message.compid)) {
        camera->handleVideoStatus(decodeRecord<mavlink_video_stream_status_t, 19>(message));
    }
}

void VntCameraManager::_handleGimbalState(const mavlink_message_t& message)
{
    if (VntCameraControl* camera = _findCamera(message.compid)) {
        camera->handleGimbalState(decodeRecord<mavlink_morvik_gimbal_camera_state_t, 66>(message));
    }
}

void VntCameraManager::_handleParamValue(const mavlink_message_t& message)
{
    if (VntCameraControl* camera = _findCamera(message.compid)) {
        camera->handleParamValue(decodeRecord<mavlink_param_ext_value_t, 149>(message));
    }
}

void VntCameraManager::_handleParamAck(const mavlink_message_t& message)
{
    if (VntCameraControl* camera = _findCamera(message.compid)) {
        camera->handleParamAck(decodeRecord<mavlink_param_ext_ack_t, 146>(message));
    }
}

void VntCameraManager::_handleBatteryStatus(const mavlink_message_t& message)
{
    if (VntCameraControl* camera = _findCamera(message.compid)) {
        camera->handleBatteryStatus(decodeRecord<mavlink_battery_status_t, 54>(message));
    }
}

// ---------------------------------------------------------------------------
// Expiry

void VntCameraManager::_cameraTimeout()
{
    SettingsManager* sm = settingsManager();
    // Read once, so all the records in this scan are measured against the same moment.
    const qint64 now = _clock();
    if (sm && sm->flyViewSettings()->showSkydroidCameraControl()->rawValue().toBool()) {
        // While the setting is on, the records under these two keys count as just heard, so the
        // scan below does not expire them.
        for (const char* key : { "106", "107" }) {
            if (CameraStruct* record = _cameraInfoRequest.value(QLatin1String(key))) {
                record->lastHeartbeat.start(now);
            }
        }
    }

    // Works on a copy of the keys, because an entry is taken out of the map inside the loop.
    const QStringList keys = _cameraInfoRequest.keys();
    for (const QString& key : keys) {
        CameraStruct* record = _cameraInfoRequest.value(key);
        // Records that still wait for their information never expire here; their heartbeats keep
        // asking instead. An age of exactly heartbeatTimeoutMsecs is still accepted.
        if (!record || !record->infoReceived || record->lastHeartbeat.elapsed(now) <= heartbeatTimeoutMsecs) {
            continue;
        }
        VntCameraControl* camera = _findCamera(record->compID);
        // Pods made from the settings hear no heartbeats and never expire:
        // they are passed over so the cameras after them still can.
        if (camera && _isPodModel(camera->modelName())) {
            continue;
        }

        // Stays false for a NextVision camera or a record without a camera; only the general
        // branch below reads it from the control.
        bool autoStream = false;
        NextVisionCameraControl* nextVision = nullptr;
        for (int i = 0; i < _cameras->count() && !nextVision; i++) {
            auto* candidate = qobject_cast<NextVisionCameraControl*>(_cameras->get(i));
            if (candidate && candidate->compID() == record->compID) {
                nextVision = candidate;
            }
        }
        if (nextVision) {
            qCWarning(CameraManagerLog) << "NextVisionCamera" << nextVision->modelName()
                                        << "stopped transmitting. Removing from list.";
            // The index is looked up once, before either removal, and used for both lists. Labels
            // can repeat when two cameras share a model, so removal by text could take the wrong
            // one.
            const int index = _cameras->indexOf(nextVision);
            _cameraLabels.removeAt(index);
            _cameras->removeAt(index);
            nextVision->deleteLater();
        } else if (camera && !_findZuVUCamera(record->compID)) {
            qCWarning(CameraManagerLog) << "Camera" << camera->modelName() << "stopped transmitting. Removing from list.";
            const int index = _cameras->indexOf(camera);
            _cameraLabels.removeAt(index);
            _cameras->removeAt(index);
            autoStream = camera->autoStream();
            camera->deleteLater();
        }
        // With the record gone, the component's next heartbeat starts the introduction from the
        // beginning, and a camera that returns is listed again.
        _cameraInfoRequest.remove(key);
        delete record;
        emit cameraLabelsChanged();
        if (_cameras->count() > 0) {
            setCurrentCamera(0);
            emit camerasChanged();
        } else {
            emit camerasChanged();
            // With no camera left there is no current stream either. Listeners are told only if
            // the removed camera had its stream handled automatically.
            if (autoStream) {
                emit streamChanged();
            }
        }
        // Only one record is removed per scan; if several cameras went silent together, the others
        // follow on the next timer ticks.
        break;
    }
}

// ---------------------------------------------------------------------------
// Current camera

VntCameraControl* VntCameraManager::currentCameraInstance()
{
    // The index can point past the end after a removal or before the first camera arrives, so
    // callers must expect null.
    if (_currentCamera < 0 || _currentCamera >= _cameras->count()) {
        return nullptr;
    }
    return qobject_cast<VntCameraControl*>(_cameras->get(_currentCamera));
}

// Ignores the index already in use, a negative one and one past the end. A real change announces
// the stream as well, because the stream belongs to the camera.
void VntCameraManager::setCurrentCamera(int sel)
{
    if (sel == _currentCamera || sel < 0) {
        return;
    }
    if (sel < _cameras->count()) {
        _currentCamera = sel;
        emit currentCameraChanged();
        emit streamChanged();
    }
}

VntVideoStreamInfo* VntCameraManager::currentStreamInstance()
{
    VntCameraControl* camera = currentCameraInstance();
    return camera ? camera->currentStreamInstance() : nullptr;
}

VntVideoStreamInfo* VntCameraManager::thermalStreamInstance()
{
    VntCameraControl* camera = currentCameraInstance();
    return camera ? camera->thermalStreamInstance() : nullptr;
}

bool VntCameraManager::_isPodModel(const QString& model)
{
    // The expiry scan relies on this list, so a new kind of pod that sends no heartbeats has to be
    // added here or it will be removed.
    for (const char* pod : { VntCameraControl::inyyoModel, VntCameraControl::viewlinkModel, VntCameraControl::a8miniModel,
                             VntCameraControl::skydroid2AxisModel, VntCameraControl::skydroid3AxisModel }) {
        if (model == QLatin1String(pod)) {
            return true;
        }
    }
    return false;
}

VntCameraControl* VntCameraManager::_findCamera(int compId)
{
    // Returns the first match in list order, or null. The methods that create pods use the null to
    // tell that a component id is free.
    for (int i = 0; i < _cameras->count(); i++) {
        auto* camera = qobject_cast<VntCameraControl*>(_cameras->get(i));
        if (camera && camera->compID() == compId) {
            return camera;
        }
    }
    return nullptr;
}

QObject* VntCameraManager::_findZuVUCamera(int compId)
{
    // Null for every id, so _rcChannelsChanged returns early without a current camera, and the
    // expiry scan's test of this result always passes.
    Q_UNUSED(compId)
    // The methane camera class is not part of the station yet.
    return nullptr;
}

void VntCameraManager::_stepCamera(int direction)
{
    const qint64 now = _clock();
    // The throttle keeps a held button from racing through the list. It shares its start time with
    // _stepStream, so a camera step also delays the next stream step.
    if (_lastCameraChange.elapsed(now) <= cameraStepThrottleMsecs) {
        return;
    }
    _lastCameraChange.start(now);
    qCDebug(CameraManagerLog) << "Step Camera" << direction;
    // Wraps at both ends: with three cameras, a step back from 0 goes to 2, and a step forward
    // from 2 gives 3 and so 0. With an empty list the result is -1 or 0, and setCurrentCamera
    // ignores both.
    int sel = _currentCamera + direction;
    if (sel < 0) {
        sel = _cameras->count() - 1;
    }
    setCurrentCamera(sel < _cameras->count() ? sel : 0);
}

void VntCameraManager::_stepStream(int direction)
{
    const qint64 now = _clock();
    if (_lastCameraChange.elapsed(now) <= cameraStepThrottleMsecs) {
        return;
    }
    // The throttle starts again even when there turns out to be no camera.
    _lastCameraChange.start(now);
    VntCameraControl* camera = currentCameraInstance();
    if (!camera) {
        return;
    }
    qCDebug(CameraManagerLog) << "Step Camera Stream" << direction;
    const int count = camera->streams() ? camera->streams()->count() : 0;
    // Wraps like the camera step: with two streams, forward from 1 gives 2 and so 0, and back from
    // 0 gives 1.
    int sel = camera->currentStream() + direction;
    if (sel < 0) {
        sel = count - 1;
    }
    if (sel >= count) {
        sel = 0;
    }
    camera->setCurrentStream(sel);
}

// ---------------------------------------------------------------------------
// Slots on the current camera

void VntCameraManager::_stepZoom(int direction)
{
    const qint64 now = _clock();
    // Zoom steps have a throttle of their own, so changing the camera does not delay them.
    if (_lastZoomChange.elapsed(now) <= zoomStepThrottleMsecs) {
        return;
    }
    _lastZoomChange.start(now);
    if (VntCameraControl* camera = currentCameraInstance()) {
        qCDebug(CameraManagerLog) << "Step Camera Zoom" << direction;
        camera->stepZoom(direction);
    }
}

void VntCameraManager::_startZoom(int direction)
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        qCDebug(CameraManagerLog) << "Start Camera Zoom" << direction;
        camera->startZoom(direction);
    }
}

// Neither the start nor the stop of a continuous zoom is throttled; a dropped stop would leave the
// lens moving.
void VntCameraManager::_stopZoom()
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        qCDebug(CameraManagerLog) << "Stop Camera Zoom";
        camera->stopZoom();
    }
}

// Like the slots after it, this acts on the camera that is current when the signal arrives and
// does nothing without one.
void VntCameraManager::_triggerCamera()
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->takePhoto();
    }
}

void VntCameraManager::_startVideoRecording()
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->startVideo();
    }
}

void VntCameraManager::_stopVideoRecording()
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->stopVideo();
    }
}

void VntCameraManager::_toggleVideoRecording()
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->toggleVideo();
    }
}

void VntCameraManager::_setAutoFocus()
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->setAutoFocus();
    }
}

void VntCameraManager::_setFocusLevel(int level)
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->setFocusLevel(static_cast<qreal>(level));
    }
}

void VntCameraManager::_setVideoMode(int mode)
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->setVideoMode(static_cast<VntCameraControl::CameraMode>(mode));
    }
}

void VntCameraManager::_setGimbalMotion(float PitchRate, float YawRate)
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->setGimbalMotion(PitchRate, YawRate);
    }
}

void VntCameraManager::_setThremalMotion(int motion)
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->setThremalMotion(motion);
    }
}

void VntCameraManager::_setLaserMotion(int motion)
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->setLaserMotion(motion);
    }
}

void VntCameraManager::_setAutoTrack(int motion)
{
    // The slot takes an int but the control wants on or off: 0 switches tracking off, any other
    // number on.
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->setAutoTrack(motion != 0);
    }
}

void VntCameraManager::_setGimbalCenter()
{
    if (VntCameraControl* camera = currentCameraInstance()) {
        camera->setGimbalCenter();
    }
}

// ---------------------------------------------------------------------------
// RC channels and joystick

void VntCameraManager::_setMapping(int& member, int value)
{
    // Signals only on a real change, because each signal makes _saveGimbalRcMappingSetting write
    // all the mappings.
    if (member != value) {
        member = value;
        emit gimbalRcMapChanChanged();
    }
}

void VntCameraManager::setCameraSpeed(double speed)
{
    // The full key is the same entry the constructor reads inside its settings group. The speed is
    // saved here alone, not with the channel mappings.
    QSettings().setValue(QStringLiteral("VntCameraManager/cameraSpeed"), speed);
    _cameraSpeed = speed;
    emit cameraSpeedChanged();
}

void VntCameraManager::_saveGimbalRcMappingSetting()
{
    // Writes the complete set each time, whichever mapping changed. The keys have to match those
    // the constructor reads, or a mapping would fall back to 0 at the next start.
    QSettings settings;
    settings.beginGroup(kRcKeyGroup);
    settings.setValue(QStringLiteral("gimbalPitchRcMapChan"), _gimbalPitchRcMapChan);
    settings.setValue(QStringLiteral("gimbalYawRcMapChan"), _gimbalYawRcMapChan);
    settings.setValue(QStringLiteral("gimbalZoomRcMapChan"), _gimbalZoomRcMapChan);
    settings.setValue(QStringLiteral("gimbalCenterRcMapChan"), _gimbalCenterRcMapChan);
    settings.setValue(QStringLiteral("gimbalPhotoRcMapChan"), _gimbalPhotoRcMapChan);
    settings.setValue(QStringLiteral("gimbalVideoStartRcMapChan"), _gimbalVideoStartRcMapChan);
    settings.setValue(QStringLiteral("gimbalVideoStopRcMapChan"), _gimbalVideoStopRcMapChan);
    settings.endGroup();
    qCDebug(CameraManagerLog) << "_saveGimbalRcMappingSetting: " << _gimbalPitchRcMapChan << _gimbalYawRcMapChan
                              << _gimbalZoomRcMapChan << _gimbalCenterRcMapChan;
}

void VntCameraManager::_vehicleReady(bool ready)
{
    VntApplication* app = vntApp();
    // The signal concerns whichever vehicle is active, so a manager reacts only if that is its own
    // vehicle.
    if (!ready || !app || !app->toolbox() || !app->toolbox()->multiVehicleManager()
            || app->toolbox()->multiVehicleManager()->activeVehicle() != _vehicle || !_vehicle) {
        return;
    }
    _vehicleReadyState = true;
    if (JoystickManager* joysticks = app->toolbox()->joystickManager()) {
        // Takes over the joystick already in use, since the signal connected next reports only
        // later changes.
        _activeJoystickChanged(joysticks->activeJoystick());
        // The vehicle can become ready more than once. The unique connection keeps a repeat from
        // calling the slot twice per change.
        connect(joysticks, &JoystickManager::activeJoystickChanged, this, &VntCameraManager::_activeJoystickChanged,
                Qt::UniqueConnection);
    }
}

void VntCameraManager::_activeJoystickChanged(Joystick* joystick)
{
    qCDebug(CameraManagerLog) << "_activeJoystickChanged" << joystick;
    // The old joystick is disconnected first, otherwise it would go on operating the cameras
    // beside the new one. The list must mirror the connect list below; a signal added to only one
    // of them would stay connected or be connected twice. A call with the same joystick ends with
    // one connection each, and null only disconnects.
    if (_activeJoystick) {
        disconnect(_activeJoystick, &Joystick::stepZoom,            this, &VntCameraManager::_stepZoom);
        disconnect(_activeJoystick, &Joystick::startContinuousZoom, this, &VntCameraManager::_startZoom);
        disconnect(_activeJoystick, &Joystick::stopContinuousZoom,  this, &VntCameraManager::_stopZoom);
        disconnect(_activeJoystick, &Joystick::stepCamera,          this, &VntCameraManager::_stepCamera);
        disconnect(_activeJoystick, &Joystick::stepStream,          this, &VntCameraManager::_stepStream);
        disconnect(_activeJoystick, &Joystick::triggerCamera,       this, &VntCameraManager::_triggerCamera);
        disconnect(_activeJoystick, &Joystick::startVideoRecord,    this, &VntCameraManager::_startVideoRecording);
        disconnect(_activeJoystick, &Joystick::stopVideoRecord,     this, &VntCameraManager::_stopVideoRecording);
        disconnect(_activeJoystick, &Joystick::toggleVideoRecord,   this, &VntCameraManager::_toggleVideoRecording);
    }
    _activeJoystick = joystick;
    if (_activeJoystick) {
        connect(_activeJoystick, &Joystick::stepZoom,            this, &VntCameraManager::_stepZoom);
        connect(_activeJoystick, &Joystick::startContinuousZoom, this, &VntCameraManager::_startZoom);
        connect(_activeJoystick, &Joystick::stopContinuousZoom,  this, &VntCameraManager::_stopZoom);
        connect(_activeJoystick, &Joystick::stepCamera,          this, &VntCameraManager::_stepCamera);
        connect(_activeJoystick, &Joystick::stepStream,          this, &VntCameraManager::_stepStream);
        connect(_activeJoystick, &Joystick::triggerCamera,       this, &VntCameraManager::_triggerCamera);
        connect(_activeJoystick, &Joystick::startVideoRecord,    this, &VntCameraManager::_startVideoRecording);
        connect(_activeJoystick, &Joystick::stopVideoRecord,     this, &VntCameraManager::_stopVideoRecording);
        connect(_activeJoystick, &Joystick::toggleVideoRecord,   this, &VntCameraManager::_toggleVideoRecording);
    }
}

namespace {


// A switch channel acts when it jumped more than the given points from the
// remembered value; the very first value is only remembered.
bool rcSwitchJumped(int percent, int& remembered, int jump)
{
    // A negative number means that no value has been seen yet. Remembering the first one without
    // acting keeps the switch's position at start-up from triggering anything.
    if (remembered < 0) {
        remembered = percent;
        return false;
    }
    // Compares with the value at the last action, not with the previous sample, so a slow move
    // adds up until it counts. With a jump of 20 and 50 remembered, 70 does nothing, while 71 acts
    // and becomes the new reference.
    if (std::abs(percent - remembered) > jump) {
        remembered = percent;
        return true;
    }
    return false;
}

} // namespace

// The vehicle's radio drives the current camera, or the methane camera when
// there is no current camera. Each manager keeps its own counters, so two
// vehicles' radios never drive each other's gimbals.
void VntCameraManager::_rcChannelsChanged(int channelCount, int pwmValues[16])
{
    VntCameraControl* camera = currentCameraInstance();
    // The methane camera is looked up only without a current camera, so exactly one of the two
    // pointers is set from here on.
    QObject* methane = camera ? nullptr : _findZuVUCamera(methaneComponent);
    if (!camera && !methane) {
        return;
    }
    // The first channel vouches for the whole sample: outside 1000 to 2000 nothing is evaluated,
    // and the remembered switch values stay as they are.
    if (channelCount <= 0 || pwmValues[0] < 1000 || pwmValues[0] > 2000) {
        return;
    }

    int percent   = 0;
    int pitchRate = 0;
    int yawRate   = 0;
    if (vntRcChannelPercent(_gimbalPitchRcMapChan, channelCount, pwmValues, percent)) {
        // A negative channel number in the mapping reverses the direction of that axis.
        const int sign = _gimbalPitchRcMapChan > 0 ? 1 : -1;
        double rate = 0;
        // 40 to 60 percent is a dead zone around the stick's centre. At 100 percent the rate is 40
        // * 1.6 = 64, and a camera speed of 0.5 makes it 32, or -32 with a reversed mapping.
        if (percent > 60) {
            rate = (percent - 60) * 1.6;
        } else if (percent < 40) {
            rate = (40 - percent) * -1.6;
        }
        pitchRate = static_cast<int>(rate * _cameraSpeed * sign);
        // Tests the stick rather than the rate, because small rates are cut to zero: 61 percent at
        // speed 0.5 gives 0.8 and so 0. The stop counter is still refilled in that case.
        if (percent < 40 || percent > 60) {
            _rcStopCounter = rcStopRepeats;
        }
    }
    if (vntRcChannelPercent(_gimbalYawRcMapChan, channelCount, pwmValues, percent)) {
        const int sign = _gimbalYawRcMapChan > 0 ? 1 : -1;
        double rate = 0;
        if (percent > 60) {
            // Yaw has the opposite sign to pitch: 75 percent gives 15 * -1.6 = -24, and -12 at
            // speed 0.5.
            rate = (percent - 60) * -1.6;
        } else if (percent < 40) {
            rate = (40 - percent) * 1.6;
        }
        yawRate = static_cast<int>(rate * _cameraSpeed * sign);
        if (percent < 40 || percent > 60) {
            _rcStopCounter = rcStopRepeats;
        }
    }
    // The switch acts on a jump in either direction, so flipping it there and back centres the
    // gimbal twice. The value is remembered only when the channel could be read.
    if (vntRcChannelPercent(_gimbalCenterRcMapChan, channelCount, pwmValues, percent)
            && rcSwitchJumped(percent, _rcCenterValue, rcSwitchJump)) {
        if (camera) {
            camera->setGimbalCenter();
        } else {
            QMetaObject::invokeMethod(methane, "setGimbalCenter");
        }
    }
    // Photo, centre and video each remember their own value, so one switch never uses up another's
    // jump.
    if (vntRcChannelPercent(_gimbalPhotoRcMapChan, channelCount, pwmValues, percent)
            && rcSwitchJumped(percent, _rcPhotoValue, rcSwitchJump)) {
        if (camera) {
            camera->takePhoto();
        } else {
            QMetaObject::invokeMethod(methane, "takeSnapshot");
        }
    }
    if (vntRcChannelPercent(_gimbalVideoStartRcMapChan, channelCount, pwmValues, percent)
            && rcSwitchJumped(percent, _rcVideoValue, rcSwitchJump)) {
        // One channel does both: a jump that lands above 70 percent starts the recording, one that
        // lands below 30 stops it. A jump to the middle does neither but is remembered, so the
        // next move is measured from there.
        if (percent > 70) {
            if (camera) {
                camera->startVideo();
            } else {
                QMetaObject::invokeMethod(methane, "recordingVideo", Q_ARG(bool, true));
            }
        } else if (percent < 30) {
            if (camera) {
                camera->stopVideo();
            } else {
                QMetaObject::invokeMethod(methane, "recordingVideo", Q_ARG(bool, false));
            }
        }
    }

    // Sends one pitch and yaw pair to whichever camera was found. The methane camera takes scaled
    // rates with yaw reversed: a full pitch of 64 becomes 0.96, and a yaw of 64 becomes -0.96.
    auto motion = [camera, methane](int pitch, int yaw) {
        if (camera) {
            camera->setGimbalMotion(static_cast<float>(pitch), static_cast<float>(yaw));
        } else {
            qCDebug(CameraManagerLog) << "pitchRate_zuvu: " << pitch * 0.015;
            methane->setProperty("pitchRate", pitch * 0.015);
            methane->setProperty("yawRate", -yaw * 0.015);
        }
    };
    // While the stick moves the gimbal, the zoom channel is not evaluated.
    if (pitchRate != 0 || yawRate != 0) {
        motion(pitchRate, yawRate);
        return;
    }
    // After the stick returns to the centre, a zero rate goes out on each of the next
    // rcStopRepeats samples, and then nothing more is sent. Without the limit, an idle stick would
    // keep overriding gimbal commands from elsewhere.
    if (_rcStopCounter > 0) {
        _rcStopCounter--;
        motion(0, 0);
        return;
    }
    if (vntRcChannelPercent(_gimbalZoomRcMapChan, channelCount, pwmValues, percent)) {
        // _rcZoom keeps its state between samples and reports only what has to change now. The
        // mapping's sign sets the zoom direction, as it does for the gimbal axes.
        const VntRcZoom::Step step = _rcZoom.update(percent, _gimbalZoomRcMapChan > 0 ? 1 : -1);
        // The stop is handled before the start, so a step that asks for both ends the old movement
        // first and the new one stays in effect.
        if (step.stop) {
            if (camera) {
                camera->stopZoom();
            } else if (methane->property("zoom").toInt() != 0) {
                methane->setProperty("zoom", 0);
            }
        }
        if (step.start != 0) {
            if (camera) {
                camera->startZoom(step.start);
            } else {
                methane->setProperty("zoom", step.start);
            }
        }
    }
}
