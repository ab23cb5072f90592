/*
 * Drives a gimbal camera with a methane sensor through vendor commands and turns its readings into
 * a chart and an alarm. The setters for pitch, yaw and zoom only store values and refill a repeat
 * counter; a timer sends them, while the other commands leave at once. Readings arrive as MAVLink
 * messages of the followed vehicle and feed the chart series, and a second timer compares the last
 * one with the chart's warning value. Arming creates the folders and the log of a flight. Without
 * a vehicle nothing is sent and no message is read.
 */
#include "ZuVUCameraControl.h"

#include "AppSettings.h"
#include "AudioOutput.h"
#include "MorvikChartController.h"
#include "MorvikChartData.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VideoManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>
#include <QSettings>

#include <cstring>

VNT_LOGGING_CATEGORY(ZuVUCameraLog, "ZuVUCameraLog")

namespace {

constexpr int kZuDigicamControl = 203;
// The vendor's actions in param1.
constexpr int kZuRates    = 0;
constexpr int kZuSnapshot = 1;
constexpr int kZuRecord   = 2;
constexpr int kZuDown     = 3;
constexpr int kZuCentre   = 4;
constexpr int kZuLaser    = 5;
constexpr int kZuRedLine  = 6;
// The camera takes its rates in hundredths.
constexpr double kZuRateScale = 100.0;
// The chart series of the readings: a line with its maximum marked.
constexpr int kZuPpmSeriesType = 1;
constexpr int kZuPpmSeriesMaximum = 1;
constexpr int kZuLogVersion = 1;
const char* const kZuMoveSpeedKey = "ZuVUCameraControl/moveSpeed";
const char* const kZuCameraFolder = "Camera ZUVU";

QString zuFixedText(const uint8_t* text, size_t size)
{
    const char* chars = reinterpret_cast<const char*>(text);
    return QString::fromUtf8(chars, static_cast<int>(strnlen(chars, size)));
}

// Copies the bytes instead of casting the pointer, because fields at offsets such as 5 and 9 may
// be misaligned for a direct access. The caller keeps offset plus sizeof(T) inside the buffer.
template<typename T>
T zuReadAt(const uint8_t* payload, int offset)
{
    T value;
    std::memcpy(&value, payload + offset, sizeof(value));
    return value;
}

QDateTime zuSystemClock()
{
    return QDateTime::currentDateTime();
}

} // namespace

ZuVUCameraControl::ZuVUCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int componentId,
                                     QObject* parent)
    : QObject(parent)
    , _componentId(componentId)
    , _vehicle(vehicle)
    , _clock(zuSystemClock)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // Seeded from the vehicle, so that a camera created in flight does not take a repeated armed
    // signal for a new flight.
    _armed = vehicle && vehicle->armed();
    if (info) {
        _info      = *info;
        _modelName = zuFixedText(info->model_name, sizeof(info->model_name));
        _vendor    = zuFixedText(info->vendor_name, sizeof(info->vendor_name));
    }
    emit infoChanged();

    QSettings settings;
    // Without this test a missing key would read as 0, and every pitch and yaw rate is multiplied
    // by the move speed.
    if (settings.contains(QLatin1String(kZuMoveSpeedKey))) {
        _moveSpeed = settings.value(QLatin1String(kZuMoveSpeedKey)).toDouble();
    }

    _chart = new MorvikChartController(this);
    _ppmSeries = new MorvikChartData(_chart, QStringLiteral("ppm"), kZuPpmSeriesType, kZuPpmSeriesMaximum);
    _chart->addChartData(_ppmSeries);
    connect(_chart, &MorvikChartController::warningChanged, this, &ZuVUCameraControl::redLineValueChangeSlot);

    VntApplication* app = vntApp();
    if (app && app->toolbox() && app->toolbox()->multiVehicleManager()) {
        MultiVehicleManager* vehicles = app->toolbox()->multiVehicleManager();
        connect(vehicles, &MultiVehicleManager::activeVehicleAvailableChanged, this,
                &ZuVUCameraControl::activeVehicleAvailableChanged);
        connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &ZuVUCameraControl::activeVehicleChanged);
    }
    _connectVehicle();

    connect(&_rateTimer, &QTimer::timeout, this, &ZuVUCameraControl::setGimbalRate);
    _rateTimer.start(rateIntervalMsecs);
    connect(&_alarmTimer, &QTimer::timeout, this, &ZuVUCameraControl::alarmTimerTrigger);
    _alarmTimer.start(alarmIntervalMsecs);
}

ZuVUCameraControl::~ZuVUCameraControl()
{
    if (_logFile.isOpen()) {
        _logFile.write(_logDocument.toJson(QJsonDocument::Indented));
        _logFile.close();
    }
    _rateTimer.stop();
    _alarmTimer.stop();
    _disconnectVehicle();
}

Vehicle* ZuVUCameraControl::vehicle() const
{
    return _vehicle.data();
}

void ZuVUCameraControl::setClock(Clock clock)
{
    // An empty function falls back to the system clock, because calling an empty std::function
    // throws.
    _clock = clock ? std::move(clock) : Clock(zuSystemClock);
}

// ---------------------------------------------------------------------------
// The vehicle: the camera follows the active one, whichever vehicle's camera
// manager made it.

void ZuVUCameraControl::_connectVehicle()
{
    if (_vehicle) {
        _vehicleConnections << connect(_vehicle, &Vehicle::mavlinkMessageReceived, this,
                                       &ZuVUCameraControl::mavlinkMessageReceived);
        _vehicleConnections << connect(_vehicle, &Vehicle::armedChanged, this, &ZuVUCameraControl::armedChanged);
    }
}

void ZuVUCameraControl::_disconnectVehicle()
{
    for (const QMetaObject::Connection& connection : qAsConst(_vehicleConnections)) {
        disconnect(connection);
    }
    _vehicleConnections.clear();
}

void ZuVUCameraControl::activeVehicleAvailableChanged(bool res)
{
    Q_UNUSED(res)
}

void ZuVUCameraControl::activeVehicleChanged(Vehicle* activeVehicle)
{
    if (activeVehicle == _vehicle) {
        return;
    }
    // The old connections go before the new ones are added, since _disconnectVehicle drops the
    // whole list. A null vehicle adds none, and commands then do nothing until another vehicle
    // becomes active. The component id stays the same across vehicles.
    _disconnectVehicle();
    _vehicle = activeVehicle;
    _connectVehicle();
}

// ---------------------------------------------------------------------------
// Commands

void ZuVUCameraControl::_send(int action, double param2, double param3, double param4)
{
    if (_vehicle) {
        _vehicle->sendCommandDirect(_componentId, kZuDigicamControl, false, action, param2, param3, param4, 0, 0, 0);
    }
}

void ZuVUCameraControl::takeSnapshot()
{
    // Checked here as well as in _send, so that without a vehicle neither the counter nor the
    // local image grab runs.
    if (!_vehicle) {
        return;
    }
    _send(kZuSnapshot);
    _snapshotCount++;
    emit snapshotCntChanged();
    qCDebug(ZuVUCameraLog) << "ZuVUCameraControl takeSnapshot";
    VntApplication* app = vntApp();
    if (app && app->toolbox() && app->toolbox()->videoManager()) {
        app->toolbox()->videoManager()->grabImage();
    }
}

void ZuVUCameraControl::recordingVideo(bool value)
{
    if (_vehicle) {
        _send(kZuRecord, value ? 1 : 0);
        qCDebug(ZuVUCameraLog) << "ZuVUCameraControl recordingVideo";
    }
}

void ZuVUCameraControl::setGimbaDown()
{
    if (_vehicle) {
        _send(kZuDown);
        qCDebug(ZuVUCameraLog) << "ZuVUCameraControl ZuVUCameraControl";
    }
}

void ZuVUCameraControl::setGimbalCenter()
{
    if (_vehicle) {
        _send(kZuCentre);
        qCDebug(ZuVUCameraLog) << "ZuVUCameraControl setGimbalCenter";
    }
}

void ZuVUCameraControl::setLaser(bool value)
{
    if (_vehicle) {
        _send(kZuLaser, value ? 1 : 0);
        qCDebug(ZuVUCameraLog) << "ZuVUCameraControl setLaser";
    }
}

// Every 200 ms: one change of the rates or the zoom goes out ten times, each
// time with the latest values.
void ZuVUCameraControl::setGimbalRate()
{
    if (!_vehicle || _rateRepeatCount <= 0) {
        return;
    }
    _rateRepeatCount--;
    // Yaw goes first, then pitch. With a rate of 0.5 and a move speed of 0.4 the camera gets 0.5 *
    // 100 * 0.4 = 20; the zoom goes out unscaled.
    _send(kZuRates, _yawRate * kZuRateScale * _moveSpeed, _pitchRate * kZuRateScale * _moveSpeed, _zoom);
    qCDebug(ZuVUCameraLog) << "ZuVUCameraControl setGimbalRate: " << _yawRate << _pitchRate << _zoom;
}

// The chart's red line is the camera's own alarm threshold too.
void ZuVUCameraControl::redLineValueChangeSlot(qlonglong time, double warningValue)
{
    Q_UNUSED(time)
    if (_vehicle) {
        // The alarm in alarmTimerTrigger reads the chart's own warning value, so it follows the
        // new line even when no vehicle is there to receive it.
        _redLine = warningValue;
        _send(kZuRedLine, warningValue);
        qCDebug(ZuVUCameraLog) << "ZuVUCameraControl redLineValueChangeSlot: " << warningValue;
    }
}

// ---------------------------------------------------------------------------
// Setters

void ZuVUCameraControl::setLight(double light)
{
    if (!(light == _light)) {   // a NaN always differs
        _light = light;
        emit cameraStatusChanged();
    }
}

void ZuVUCameraControl::setPpm(double ppm)
{
    if (!(ppm == _ppm)) {
        _ppm = ppm;
        emit cameraStatusChanged();
    }
}

void ZuVUCameraControl::setPitchRate(double rate)
{
    // Only stores the rate and refills the counter; the next timer tick sends it. A change after
    // four of the ten sends starts the ten again, 14 in all, and pitch and yaw set between two
    // ticks share one message. qFuzzyCompare is relative, so against 0 a non-zero rate counts as a
    // change, and so does the return to 0.
    if (!qFuzzyCompare(rate, _pitchRate)) {
        _pitchRate = rate;
        _rateRepeatCount = rateRepeats;
        emit gimbalAngleChanged();
    }
}

void ZuVUCameraControl::setYawRate(double rate)
{
    if (!qFuzzyCompare(rate, _yawRate)) {
        _yawRate = rate;
        _rateRepeatCount = rateRepeats;
        emit gimbalAngleChanged();
    }
}

void ZuVUCameraControl::setZoom(int zoom)
{
    if (zoom != _zoom) {
        _zoom = zoom;
        // Zoom shares the counter with the rates, so each zoom message repeats the current yaw and
        // pitch rates too.
        _rateRepeatCount = rateRepeats;
        emit zoomChanged();
    }
}

void ZuVUCameraControl::setMoveSpeed(double speed)
{
    if (!qFuzzyCompare(speed, _moveSpeed)) {
        // Does not refill the counter: a burst under way uses the new speed from its next tick,
        // otherwise the camera gets it with the next change of rate or zoom.
        _moveSpeed = speed;
        emit moveSpeedChanged();
        QSettings().setValue(QLatin1String(kZuMoveSpeedKey), speed);
    }
}

void ZuVUCameraControl::setImageSavePath(const QString& path)
{
    if (path != _imageSavePath) {
        _imageSavePath = path;
        emit imageSavePathChanged();
    }
}

// ---------------------------------------------------------------------------
// Readings and the alarm

void ZuVUCameraControl::mavlinkMessageReceived(const mavlink_message_t& message)
{
    // Readings are taken from the fixed methane component, whatever component id this object sends
    // its commands to; the system id keeps other vehicles' sensors out.
    if (!_vehicle || message.msgid != deviceDataMessageId || message.sysid != _vehicle->id()
            || message.compid != methaneComponentId) {
        return;
    }
    // MAVLink 2 drops trailing zero bytes: the payload is read zero-filled.
    uint8_t payload[deviceDataLength] = {};
    // The minimum keeps a longer message from overrunning the buffer. A payload cut to 12 bytes
    // fills the light's bytes 9 to 11 and leaves its byte 12 zero.
    std::memcpy(payload, _MAV_PAYLOAD(&message), qMin<size_t>(message.len, sizeof(payload)));
    _ppm        = zuReadAt<int32_t>(payload, 5);
    _light      = zuReadAt<uint32_t>(payload, 9);
    _further[0] = zuReadAt<int16_t>(payload, 13);
    _further[1] = zuReadAt<int16_t>(payload, 15);
    _further[2] = zuReadAt<int16_t>(payload, 17);
    _statusB    = payload[19];
    _statusA    = payload[20];
    emit cameraStatusChanged();
    if (_chart && _ppmSeries) {
        _ppmSeries->setNewestData(_ppm);
    }
}

void ZuVUCameraControl::alarmTimerTrigger()
{
    // Written as a negated >= so that a NaN on either side raises no alarm; a reading equal to the
    // warning value does.
    if (!_chart || !(_ppm >= _chart->warningValue())) {
        return;
    }
    const qint64 now = _clock().toMSecsSinceEpoch();
    // The timer ticks on while the reading stays high, so the alarm repeats only after more than
    // alarmMsecs, the same time that is handed to the message.
    if (now - _lastAlarmMsecs <= alarmMsecs) {
        return;
    }
    _lastAlarmMsecs = now;
    const QString text = tr("Methane alarm !!!");
    qCWarning(ZuVUCameraLog) << text << _ppm;
    if (VntApplication* app = vntApp()) {
        app->showIndicatorMessage(alarmMsecs, text);
    }
    _say(text);
}

void ZuVUCameraControl::_say(const QString& text)
{
    VntApplication* app = vntApp();
    if (app && app->toolbox() && app->toolbox()->audioOutput()) {
        app->toolbox()->audioOutput()->say(text);
    }
}

// ---------------------------------------------------------------------------
// Arming: each arming after a disarmed state starts a flight with its own
// image folder and log.

void ZuVUCameraControl::armedChanged(bool armed)
{
    const bool starts = armed && !_armed;
    // Stored before the early return, so that a disarming is remembered and the next arming counts
    // as a start. From a disarmed state, armed, armed, disarmed, armed gives two starts.
    _armed = armed;
    if (!starts) {
        return;
    }
    VntApplication* app = vntApp();
    if (!app || !app->toolbox() || !app->toolbox()->settingsManager()) {
        return;
    }
    const QString saveFolder = app->toolbox()->settingsManager()->appSettings()->savePath()->rawValue().toString();
    if (saveFolder.isEmpty() || !QDir(saveFolder).exists()) {
        return;
    }
    QDir camera(QDir(saveFolder).filePath(QLatin1String(kZuCameraFolder)));
    if (!camera.exists() && !QDir().mkpath(camera.path())) {
        return;
    }
    const QDateTime now = _clock();
    const QString date = now.toString(QStringLiteral("yyyy-MM-dd"));
    // The log goes into the folder of the day, the images into a folder per flight beside it.
    camera.mkpath(date);
    _flightName = now.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
    if (!camera.mkpath(_flightName)) {
        return;
    }
    // Set before the log is opened, so the images still get their folder when the log cannot be
    // written.
    _imageSavePath = camera.filePath(_flightName);
    emit imageSavePathChanged();

    if (_logFile.isOpen()) {
        // A QFile must be closed before setFileName gives it another name.
        _logFile.close();
    }
    _logFile.setFileName(camera.filePath(date + QLatin1Char('/') + _flightName + QStringLiteral(".ailog")));
    if (!_logFile.open(QFile::WriteOnly | QFile::Truncate | QFile::Text)) {
        qCWarning(ZuVUCameraLog) << "Cannot write the flight log" << _logFile.fileName() << _logFile.errorString();
        return;
    }
    QJsonObject root;
    root.insert(QStringLiteral("date"), _flightName);
    root.insert(QStringLiteral("logVersion"), kZuLogVersion);
    root.insert(QStringLiteral("Alarm points"), QJsonArray());
    _logDocument = QJsonDocument(root);
    _logFile.write(_logDocument.toJson(QJsonDocument::Indented));
    _logFile.close();
}
