/*
 * Steers a gimbal camera through one vehicle command, whose first parameter selects the action,
 * and follows the camera's state from its extension messages. The constructor waits until the
 * vehicle's parameters are ready, then start-up requests reports, starts the periodic timers and
 * begins listening. Rate and zoom setters only store values, which the gimbal timer sends at its
 * next tick; most other commands go out at once. Incoming reports update the recording state, the
 * viewed area's corners and the target position. Without a vehicle, commands are dropped.
 */
#include "NextVisionCameraControl.h"

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VideoManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "mavlink_msg_system_time.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QTime>

#include <cstring>
#include <iterator>

VNT_LOGGING_CATEGORY(NextVisionCameraLog, "NextVisionCameraLog")

namespace {

constexpr int kNvV2ExtensionId   = 248;
constexpr int kNvDigicamControl  = 203;
// The picture the camera's tracking positions refer to.
constexpr double kNvTrackWidth   = 1280.0;
constexpr double kNvTrackHeight  = 720.0;
constexpr double kNvScreenScale  = 255.0;
// Report codes of the report-type list, and the rates of the rate list.
constexpr int kNvReportRates[]   = { 0, 2, 5, 10, 15, 20 };
// The stream codes follow each stream mode as mode + 1, for the modes 0 to 4.
constexpr int kNvLastStreamMode  = 4;
// Stream control is sent twice, then the NUC twice, after these delays.
constexpr int kNvStreamControlDelays[] = { 100, 500 };
// All four delays count from the same call, so the last stream control at 500 ms comes before the
// first NUC at 800 ms.
constexpr int kNvNucDelays[]           = { 800, 1200 };
// At start-up the camera is asked for these reports at rate code 2.
constexpr int kNvStartUpReports[] = { 0, 1, 2, 6, 7 };
// Sent as it stands, without the rate table; setReportRate sends the same number for rate index 1.
constexpr int kNvStartUpReportRate = 2;

// A fixed-size field that is completely filled has no terminating zero, so the length search stops
// at the field's size.
QString nvFixedText(const char* text, size_t size)
{
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, size)));
}

// Copies the bytes because a float in the payload may not be aligned, and reading it through a
// cast pointer would be undefined. The caller must keep offset + 4 within the buffer.
float nvReportFloat(const uint8_t* payload, int offset)
{
    float value;
    std::memcpy(&value, payload + offset, sizeof(value));
    return value;
}

} // namespace

// A null info leaves the names empty, and a null vehicle means start-up is never scheduled. The
// target begins at 1000, 1000, which is outside the range of latitude and longitude and so reads
// as invalid until a real one arrives.
NextVisionCameraControl::NextVisionCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle,
                                                 int componentId, QObject* parent)
    : QObject(parent)
    , _componentId(componentId)
    , _cameraTargetCoordinate(1000, 1000)
    , _vehicle(vehicle)
{
    _streamModes   = QStringList{ tr("Day"), tr("IR"), tr("Fusion"), tr("PIP") };
    _detectorTypes = QStringList{ tr("Human & Vehicle"), tr("Fire  & Smoke"), tr("Human Overboard"), tr("Marine Vessel") };
    _irPolarities  = QStringList{ tr("WhiteHot"), tr("BlackHot") };
    // Positions matter: setReportRate translates entries 3 and 4 into report codes 6 and 7, so
    // reordering this list needs a change there.
    _reportTypes   = QStringList{ tr("System Report"), tr("LOS Report"), tr("Ground Crossing Report"), tr("SD Card Report"),
                       tr("Video Report") };
    // Keeps the QML engine from garbage collecting the object once a page has received it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    if (info) {
        // The whole structure is copied, so the caller's message need not outlive the constructor.
        _info      = *info;
        _modelName = nvFixedText(reinterpret_cast<const char*>(info->model_name), sizeof(info->model_name));
        _vendor    = nvFixedText(reinterpret_cast<const char*>(info->vendor_name), sizeof(info->vendor_name));
    }

    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    // If the parameters are already ready, the change signal may not come again, so start-up is
    // scheduled directly; otherwise the signal triggers it.
    if (parameters && parameters->parametersReady()) {
        _startUpScheduled = true;
        QTimer::singleShot(startUpDelayMsecs, this, &NextVisionCameraControl::_startUp);
    } else if (parameters) {
        connect(parameters, &ParameterManager::parametersReadyChanged, this,
                &NextVisionCameraControl::parametersReadyChanged);
    }
}

// ---------------------------------------------------------------------------
// Start-up: once per object, however often the parameters become ready again
// (a second start-up would hand every report to the handler twice).

void NextVisionCameraControl::parametersReadyChanged(bool parametersReady)
{
    // The flag is set when start-up is scheduled, not when it runs, so a second signal during the
    // delay cannot schedule another.
    if (parametersReady && !_startUpScheduled) {
        _startUpScheduled = true;
        QTimer::singleShot(startUpDelayMsecs, this, &NextVisionCameraControl::_startUp);
    }
}

void NextVisionCameraControl::_startUp()
{
    for (int report : kNvStartUpReports) {
        _send(Set_Report_Frequency, report, kNvStartUpReportRate);
    }
    // The timer repeats, so the current rates and zoom are resent at each interval even when
    // unchanged or zero.
    connect(&_gimbalTimer, &QTimer::timeout, this, &NextVisionCameraControl::setGimbalAngle);
    _gimbalTimer.start(gimbalIntervalMsecs);
    connect(&_timeTimer, &QTimer::timeout, this, &NextVisionCameraControl::sendSystemTime);
    _timeTimer.start(systemTimeIntervalMsecs);
    // Only prepared here; the timer starts when a report shows that recording has begun.
    _recordTimer.setSingleShot(false);
    _recordTimer.setInterval(recordTimerMsecs);
    connect(&_recordTimer, &QTimer::timeout, this, &NextVisionCameraControl::recTimerHandler);
    if (_vehicle) {
        // Reports that arrive before this point are not handled.
        connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &NextVisionCameraControl::_messageReceived);
    }
}

// ---------------------------------------------------------------------------
// Commands

void NextVisionCameraControl::_send(DigicamControlCmd command, double p2, double p3, double p4)
{
    // The action goes first, followed by up to three values; the remaining three parameters are
    // sent as zero.
    if (_vehicle) {
        _vehicle->sendCommandDirect(_componentId, kNvDigicamControl, false, command, p2, p3, p4, 0, 0, 0);
    }
}

void NextVisionCameraControl::setGimbalAngle()
{
    _send(Set_Gimbal, _yawRate, _pitchRate, _zoom);
}

void NextVisionCameraControl::setGimbalCenter()
{
    if (_vehicle) {
        _send(Set_System_Mode, Local_Position);
        qCDebug(NextVisionCameraLog) << "setGimbalCenter";
    }
}

// Mode 1 sends the sensor choice at once, then stream code 2 after 100 and 500 ms, then the NUC
// after 800 and 1200 ms. Modes 2 to 4 skip the sensor choice, and a mode outside 0 to 4 uses code
// 0.
void NextVisionCameraControl::setStreamMode(int mode)
{
    if (!_vehicle) {
        return;
    }
    if (mode == 0 || mode == 1) {
        _send(Set_Sensor, mode);
    }
    const int code = mode >= 0 && mode <= kNvLastStreamMode ? mode + 1 : 0;
    // Single shots owned by this object: a deleted camera sends nothing more.
    for (int delay : kNvStreamControlDelays) {
        // The code is captured by value because the local is gone when the timer fires. Shots of
        // an earlier call are not cancelled, but the later call's shots of each kind finish last.
        QTimer::singleShot(delay, this, [this, code]() { sendStreamControl(0, code, 0); });
    }
    for (int delay : kNvNucDelays) {
        QTimer::singleShot(delay, this, &NextVisionCameraControl::sendNuc);
    }
}

void NextVisionCameraControl::sendStreamControl(int param1, int param2, int param3)
{
    if (_vehicle) {
        _send(Stream_Control, param1, param2, param3);
        qCDebug(NextVisionCameraLog) << "sendStreamControl: " << param1 << param2 << param3;
    }
}

void NextVisionCameraControl::sendNuc()
{
    if (_vehicle) {
        _send(Do_NUC);
        qCDebug(NextVisionCameraLog) << "sendNuc";
    }
}

void NextVisionCameraControl::setSensor(int sensor)
{
    if (_vehicle) {
        _send(Set_IR_Polarity, sensor);
        qCDebug(NextVisionCameraLog) << "Set_Sensor: " << sensor;
    }
}

void NextVisionCameraControl::setDetectorType(int type)
{
    if (_vehicle) {
        _send(Detection_Control, 0, 1);
        _send(Detection_Control, 1, type);
        qCDebug(NextVisionCameraLog) << "setDetectorType: " << type;
    }
}

void NextVisionCameraControl::setTrackOnPosition(double x, double y)
{
    if (_vehicle) {
        // Maps 0 to 255 onto the tracking picture without clamping: 127.5, 127.5 becomes 640, 360.
        const double px = x / kNvScreenScale * kNvTrackWidth;
        const double py = y / kNvScreenScale * kNvTrackHeight;
        _send(Set_System_Mode, GRR, px, py);
        qCDebug(NextVisionCameraLog) << "Track on Position: " << px << py;
    }
}

void NextVisionCameraControl::setReportRate(int reportType, int rate)
{
    if (!_vehicle) {
        return;
    }
    const int report = reportType == 3 ? 6 : reportType == 4 ? 7 : reportType;
    // The rate is an index into the table, and a value outside it is sent unchanged. For example,
    // report type 3 with rate 3 sends report 6 at 10, while rate 7 is sent as 7.
    const int sentRate = rate >= 0 && rate < int(std::size(kNvReportRates)) ? kNvReportRates[rate] : rate;
    _send(Set_Report_Frequency, report, sentRate);
    qCDebug(NextVisionCameraLog) << "setReportRate: " << report << sentRate;
}

void NextVisionCameraControl::toggleVideoRecording()
{
    if (_vehicle) {
        // Decides from the last state the camera reported, not from the last command sent.
        const int on = _recordingCh0 ? 0 : 1;
        _send(Set_Rec_State, on);
        qCDebug(NextVisionCameraLog) << "toggleVideoRecording: " << on;
    }
}

void NextVisionCameraControl::setRecordingCh0(bool recording)
{
    if (_vehicle) {
        // The stored state is left alone; it changes when a report confirms it.
        _send(Set_Rec_State, recording ? 1 : 0);
        qCDebug(NextVisionCameraLog) << "setRecording" << recording;
    }
}

void NextVisionCameraControl::takeSnapshot()
{
    if (!_vehicle) {
        return;
    }
    _send(Take_Snap_Shot);
    // Counts requests sent, not pictures the camera has confirmed.
    _snapshotCnt++;
    emit snapshotCntChanged();
    qCDebug(NextVisionCameraLog) << "takeSnapshot";
    VntApplication* app = vntApp();
    // The station grabs its own image of the video as well, and skips this if the video manager is
    // not there.
    if (app && app->toolbox() && app->toolbox()->videoManager()) {
        app->toolbox()->videoManager()->grabImage();
    }
}

void NextVisionCameraControl::sendSystemTime()
{
    if (!_vehicle || !_vehicle->vehicleLinkManager()) {
        return;
    }
    // Locking the weak pointer keeps the link alive until the send is done, and yields null when
    // there is no primary link.
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    VntApplication* app = vntApp();
    MAVLinkProtocol* protocol = app && app->toolbox() ? app->toolbox()->mavlinkProtocol() : nullptr;
    if (!link || !protocol) {
        return;
    }
    mavlink_message_t message;
    // Wall time is converted from milliseconds to microseconds, and uptime stays in milliseconds,
    // where 32 bits wrap after about 49.7 days.
    mavlink_msg_system_time_pack_chan(static_cast<uint8_t>(protocol->getSystemId()),
                                      static_cast<uint8_t>(protocol->getComponentId()), link->mavlinkChannel(),
                                      &message, static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 1000,
                                      static_cast<uint32_t>(app->uptimeMsecs()));
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}

// ---------------------------------------------------------------------------
// Setters

void NextVisionCameraControl::setPitchRate(double rate)
{
    if (rate != _pitchRate) {   // a NaN always differs
        _pitchRate = rate;
        emit gimbalAngleChanged();
    }
}

// Pitch and yaw share one signal, so a listener has to read both rates.
void NextVisionCameraControl::setYawRate(double rate)
{
    if (rate != _yawRate) {
        _yawRate = rate;
        emit gimbalAngleChanged();
    }
}

void NextVisionCameraControl::setZoom(ZoomAction zoom)
{
    if (zoom != _zoom) {
        _zoom = zoom;
        emit zoomActionChanged();
    }
}

void NextVisionCameraControl::setSnapshotCnt(int count)
{
    if (count != _snapshotCnt) {
        _snapshotCnt = count;
        emit snapshotCntChanged();
    }
}

// Only records the mode for listeners; setStreamMode sends the commands and does not update this
// value.
void NextVisionCameraControl::setCurrentStreamMode(int mode)
{
    if (mode != _currentStreamMode) {
        _currentStreamMode = mode;
        emit currentStreamModeChanged();
    }
}

void NextVisionCameraControl::setLosAreaCoordPath(const QVariantList& path)
{
    if (path != _losAreaCoordPath) {
        _losAreaCoordPath = path;
        emit losAreaCoordPathChanged();
    }
}

void NextVisionCameraControl::setCameraTargetCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _cameraTargetCoordinate) {
        _cameraTargetCoordinate = coordinate;
        emit targetCoordinateChanged();
    }
}

QString NextVisionCameraControl::recordTimeStr() const
{
    // 3725000 ms is shown as 01:02:05.
    return QTime(0, 0).addMSecs(_recordTime).toString(QStringLiteral("hh:mm:ss"));
}

void NextVisionCameraControl::recTimerHandler()
{
    // The start is held as milliseconds since midnight: a start at 10:00:00 is 36000000, and five
    // seconds later the result is 5000. A negative start gives 0.
    _recordTime = _recordStart < 0 ? 0 : QTime(0, 0).msecsTo(QTime::currentTime()) - _recordStart;
    emit recordTimeChanged();
}

// ---------------------------------------------------------------------------
// Reports

void NextVisionCameraControl::_messageReceived(const mavlink_message_t& message)
{
    // Only the vehicle's own camera: another system's component 108 steers nothing here.
    if (message.msgid != kNvV2ExtensionId || message.compid != cameraComponentId || !_vehicle
            || message.sysid != _vehicle->id()) {
        return;
    }
    handleV2Extension(message);
}

void NextVisionCameraControl::handleV2Extension(const mavlink_message_t& message)
{
    // MAVLink 2 drops trailing zero bytes: the payload is read zero-filled.
    uint8_t payload[MAVLINK_MAX_PAYLOAD_LEN] = {};
    std::memcpy(payload, _MAV_PAYLOAD(&message), qMin<size_t>(message.len, sizeof(payload)));
    // The report type is little-endian in the first two bytes, so 01 00 is type 1.
    const uint16_t type = static_cast<uint16_t>(payload[0] | (payload[1] << 8));

    switch (type) {
    case 0: {
        // Only the low four bits count: 0x21 means recording, 0x12 does not.
        const bool recording = (payload[15] & 0x0F) == 1;
        // Acts on changes only; repeated reports would otherwise keep moving the start time.
        if (recording != _recordingCh0) {
            if (recording) {
                _recordStart = QTime(0, 0).msecsTo(QTime::currentTime());
                _recordTimer.start();
            } else {
                _recordTimer.stop();
                emit recordTimeChanged();
            }
            _recordingCh0 = recording;
            emit recordingChanged();
        }
        break;
    }
    case 1: {
        QVariantList corners;
        bool valid = true;
        for (int corner = 0; corner < 4; corner++) {
            // Corners start at bytes 14, 22, 30 and 38, each a latitude followed by a longitude,
            // so the last one ends before byte 46.
            const int offset = 14 + corner * 8;
            const QGeoCoordinate point(nvReportFloat(payload, offset), nvReportFloat(payload, offset + 4));
            valid = valid && point.isValid();
            corners.append(QVariant::fromValue(point));
        }
        // One invalid corner clears the whole path, so a partial outline is never published.
        _losAreaCoordPath = valid ? corners : QVariantList();
        emit losAreaCoordPathChanged();
        break;
    }
    case 2: {
        const QGeoCoordinate target(nvReportFloat(payload, 2), nvReportFloat(payload, 6), 0);
        // A zero in either coordinate counts as no target, which also covers a short, zero-filled
        // payload. The previous target is then kept.
        if (target.isValid() && target.latitude() != 0 && target.longitude() != 0) {
            _cameraTargetCoordinate = target;
            emit targetCoordinateChanged();
            qCDebug(NextVisionCameraLog) << "_targetCoordinate: " << target.latitude() << target.longitude();
        }
        break;
    }
    default:
        emit recordingChanged();
        return;
    }
    // Sent even when the recording state did not change, so listeners must not treat it as a start
    // or stop.
    emit recordingChanged();
}
