/*
 * Runs one receiver on its own thread: opens the serial port, configures a driver, then receives
 * until a stop is requested or the port fails. The driver reaches the port only through
 * callbackEntry(), which runs on this same thread inside configure() and receive(). Reports are
 * filled in place by the driver and leave the thread as signals. A receiver that falls silent gets
 * a fresh driver and a new configuration, while a port error ends the thread.
 */
#include "GPSProvider.h"
#include "GPSDriverAshtech.h"
#include "GPSDriverSBF.h"
#include "GPSDriverUBX.h"
#include "VntLoggingCategory.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <cstring>

namespace {

constexpr int openRetryMs        = 500;
constexpr int openRetries        = 60;      // about 30 s for a port still busy after plugging in
constexpr int receiveTimeoutMs   = 1200;
// With each call running into its 1200 ms time-out, that is about 3.6 s of silence.
constexpr int receiveFailures    = 3;       // silent receive calls in a row before configuring again
constexpr int configureRetryMs   = 500;     // pause before configuring a receiver again
constexpr int writeTimeoutMs     = 2000;    // for a write to leave the host
constexpr int stopCheckMs        = 50;      // longest wait between two looks at the stop flag

} // namespace

GPSProvider::GPSProvider(const QString& device, GPSType type, bool enableSatInfo,
                         double surveyInAccMeters, int surveyInDurationSecs,
                         bool useFixedBaseLocation, double fixedBaseLatitude, double fixedBaseLongitude,
                         float fixedBaseAltitude, float fixedBaseAccuracy,
                         const std::atomic_bool& requestStop, QObject* parent)
    : QThread(parent)
    , _device(device)
    , _type(type)
    , _requestStop(requestStop)
    , _surveyInAccMeters(surveyInAccMeters)
    , _surveyInDurationSecs(surveyInDurationSecs)
    , _useFixedBaseLocation(useFixedBaseLocation)
    , _fixedBaseLatitude(fixedBaseLatitude)
    , _fixedBaseLongitude(fixedBaseLongitude)
    , _fixedBaseAltitude(fixedBaseAltitude)
    , _fixedBaseAccuracy(fixedBaseAccuracy)
{
    qRegisterMetaType<GPSPositionMessage>("GPSPositionMessage");
    qRegisterMetaType<GPSSatelliteMessage>("GPSSatelliteMessage");

    // Without it the drivers are handed a null satellite report.
    if (enableSatInfo) {
        _reportSatInfo = std::make_unique<GPSSatelliteMessage>();
    }
    qCDebug(RTKGPSLog) << "Survey in accuracy:duration" << surveyInAccMeters << surveyInDurationSecs;
}

GPSProvider::~GPSProvider()
{
    // Never leave the thread running under a deleted object: its waits are
    // bounded and watch this flag, so the wait is short.
    _destroying = true;
    wait();
    delete _serial;
}

bool GPSProvider::_stopRequested() const
{
    // The first flag belongs to whoever created the provider; the second is raised by the
    // destructor, so the thread ends even if the owner never asked.
    return _requestStop.load() || _destroying.load();
}

// Sleeps in slices of at most stopCheckMs, so a stop cuts a 500 ms pause short within about 50 ms.
// Answers true after the full time, false when stopped.
bool GPSProvider::_pause(int msecs) const
{
    QElapsedTimer timer;
    timer.start();
    while (!_stopRequested()) {
        const qint64 remaining = msecs - timer.elapsed();
        if (remaining <= 0) {
            return true;
        }
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(remaining, stopCheckMs)));
    }
    return false;
}

bool GPSProvider::_portFailed() const
{
    // The port is always waited on in short slices, so a time-out is an everyday result and not a
    // failure.
    const QSerialPort::SerialPortError error = _serial->error();
    return error != QSerialPort::NoError && error != QSerialPort::TimeoutError;
}

bool GPSProvider::_openSerialPort()
{
    // Created here rather than in the constructor because this runs on the provider's thread,
    // which the port object must belong to.
    delete _serial;
    _serial = new QSerialPort();
    _serial->setPortName(_device);

    // Right after plugging in, the system may still hold the port for a while.
    int tries = 0;
    while (!_serial->open(QIODevice::ReadWrite)) {
        // Only a port held by someone else is worth retrying; another error, such as a missing
        // device, ends at once. The 60th failure gives up without a pause, so the waits add up to
        // 59 * 500 ms = 29.5 s.
        if (_serial->error() != QSerialPort::PermissionError || ++tries >= openRetries) {
            break;
        }
        qCDebug(RTKGPSLog) << "Cannot open device... retrying";
        if (!_pause(openRetryMs)) {
            break;
        }
    }
    if (!_serial->isOpen()) {
        if (!_stopRequested()) {
            qCWarning(RTKGPSLog) << "GPS: Failed to open Serial Device" << _device << _serial->errorString();
        }
        return false;
    }
    // _portFailed() reads the stored error, so it has to start out clear of what failed attempts
    // left.
    _serial->clearError();

    // Only a starting rate: the driver changes it through the setBaudrate callback while it
    // configures.
    _serial->setBaudRate(9600);
    _serial->setDataBits(QSerialPort::Data8);
    _serial->setParity(QSerialPort::NoParity);
    _serial->setStopBits(QSerialPort::OneStop);
    _serial->setFlowControl(QSerialPort::NoFlowControl);
    return true;
}

// Builds the driver for the receiver type and gives it the base position or the survey-in limits
// before configure() is called. `baudrate` comes back as the rate to use, or 0 to have the driver
// detect it. The driver keeps writing into this object's report members, so it must not outlive
// them.
std::unique_ptr<GPSBaseStationSupport> GPSProvider::_createDriver(unsigned& baudrate)
{
    std::unique_ptr<GPSBaseStationSupport> driver;
    switch (_type) {
    case trimble:
        driver = std::make_unique<GPSDriverAshtech>(&callbackEntry, this, &_reportGpsPos, _reportSatInfo.get());
        baudrate = GPSDriverAshtech::defaultBaudrate;
        break;
    case septentrio:
        driver = std::make_unique<GPSDriverSBF>(&callbackEntry, this, &_reportGpsPos, _reportSatInfo.get());
        baudrate = 0;
        break;
    case u_blox:
    default:
        driver = std::make_unique<GPSDriverUBX>(&callbackEntry, this, &_reportGpsPos, _reportSatInfo.get());
        baudrate = 0;
        break;
    }

    if (_useFixedBaseLocation) {
        driver->setBasePosition(_fixedBaseLatitude, _fixedBaseLongitude, _fixedBaseAltitude, _fixedBaseAccuracy * 1000.0f);
    } else {
        // The limit is passed in tenths of a millimetre: 2.0 m becomes 20000.
        driver->setSurveyInSpecs(static_cast<uint32_t>(_surveyInAccMeters * 10000.0), static_cast<uint32_t>(_surveyInDurationSecs));
    }
    return driver;
}

void GPSProvider::run()
{
    if (_openSerialPort()) {
        std::unique_ptr<GPSBaseStationSupport> driver;
        while (!_stopRequested()) {
            unsigned baudrate = 0;
            driver.reset();
            driver = _createDriver(baudrate);

            if (driver->configure(baudrate, GPSHelper::OutputMode::RTCM) != 0) {
                // A port that is gone will not come back by configuring again.
                if (_portFailed()) {
                    qCWarning(RTKGPSLog) << "GPS: Serial port error" << _device << _serial->errorString();
                    break;
                }
                // The result can be ignored, as the loop condition looks at the stop flags next.
                _pause(configureRetryMs);
                continue;
            }

            // Drops what an earlier round left in the report, so old values cannot go out with the
            // first new solution.
            _reportGpsPos = GPSPositionMessage();

            int failures = 0;
            while (!_stopRequested() && failures < receiveFailures) {
                const int handled = driver->receive(receiveTimeoutMs);
                // Time-outs (0) and device errors (below 0) count alike. On a dead port the reads
                // fail without waiting, so the three failures pass quickly and the check after the
                // loop finds the cause.
                if (handled <= 0) {
                    ++failures;
                    continue;
                }
                failures = 0;
                if (handled & GPSHelper::PositionUpdated) {
                    // The signal takes a copy, which matters because the next receive() overwrites
                    // the report. One call may set both flags and so emit both signals.
                    emit positionUpdate(_reportGpsPos);
                }
                if ((handled & GPSHelper::SatelliteUpdated) && _reportSatInfo) {
                    emit satelliteInfoUpdate(*_reportSatInfo);
                }
            }

            // Silence without a port error falls through to the outer loop, which configures the
            // receiver again.
            if (!_stopRequested() && _portFailed()) {
                qCWarning(RTKGPSLog) << "GPS: Serial port error" << _device << _serial->errorString();
                break;
            }
        }
        // The driver's callback uses _serial, so the driver goes before the port.
        driver.reset();
    }

    // The port belongs to this thread: close it here, not in the destructor.
    delete _serial;
    _serial = nullptr;
    qCDebug(RTKGPSLog) << "Exiting GPS thread";
}

int GPSProvider::callbackEntry(GPSCallbackType type, void* data, int size, void* user)
{
    // `user` is the `this` that _createDriver() handed to the driver.
    return static_cast<GPSProvider*>(user)->_callback(type, data, size);
}

int GPSProvider::_callback(GPSCallbackType type, void* data, int size)
{
    switch (type) {
    case GPSCallbackType::readDeviceData:
        return _readDevice(static_cast<uint8_t*>(data), size);

    case GPSCallbackType::writeDeviceData:
        return _writeDevice(static_cast<const uint8_t*>(data), size);

    case GPSCallbackType::setBaudrate:
        // For this request `size` carries the baud rate and `data` is null.
        return _serial->setBaudRate(size) ? 0 : -1;

    case GPSCallbackType::gotRTCMMessage:
        // QByteArray copies the frame; the parser's buffer behind `data` is reused from the next
        // byte on.
        emit RTCMDataUpdate(QByteArray(static_cast<const char*>(data), size));
        return 0;

    case GPSCallbackType::surveyInStatus: {
        const SurveyInStatus* status = static_cast<const SurveyInStatus*>(data);
        const bool valid  = status->flags & 1;
        const bool active = status->flags & 2;
        qCDebug(RTKGPSLog) << "Position: " << status->latitude << status->longitude << status->altitude;
        qCDebug(RTKGPSLog) << QString("Survey-in status: %1s cur accuracy: %2mm valid: %3 active: %4")
                                  .arg(status->duration).arg(status->mean_accuracy).arg(valid).arg(active);
        emit surveyInStatus(status->duration, status->mean_accuracy, status->latitude, status->longitude,
                            status->altitude, valid, active);
        return 0;
    }
    }
    return 0;
}

int GPSProvider::_readDevice(uint8_t* data, int size)
{
    // The time-out has to be taken out first, since the received bytes overwrite it in the same
    // buffer.
    int32_t timeoutMs = 0;
    memcpy(&timeoutMs, data, sizeof(timeoutMs));

    // Bytes already buffered are returned at once, whatever the time-out.
    if (_serial->bytesAvailable() == 0) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            if (_stopRequested()) {
                return -1;  // lets the driver give up at once
            }
            const qint64 remaining = timeoutMs - timer.elapsed();
            if (remaining <= 0) {
                return 0;
            }
            if (_serial->waitForReadyRead(static_cast<int>(qMin<qint64>(remaining, stopCheckMs)))) {
                break;
            }
            // The wait also answers false when its slice merely ran out, so only a real port error
            // ends the read; otherwise the loop goes on until the full time-out.
            if (_portFailed()) {
                return -1;
            }
        }
    }
    // May return fewer bytes than asked for; the driver's decoder keeps its state between chunks.
    return static_cast<int>(_serial->read(reinterpret_cast<char*>(data), size));
}

int GPSProvider::_writeDevice(const uint8_t* data, int size)
{
    if (_serial->write(reinterpret_cast<const char*>(data), size) != size) {
        return -1;
    }
    // Without an event loop the port only writes while we wait for it.
    QElapsedTimer timer;
    timer.start();
    while (_serial->bytesToWrite() > 0) {
        // The limit covers the whole write, not each slice. Failing here can leave part of the
        // message already sent.
        if (_stopRequested() || timer.elapsed() > writeTimeoutMs) {
            return -1;
        }
        // As in reading, a slice that ran out is no failure by itself.
        if (!_serial->waitForBytesWritten(stopCheckMs) && _portFailed()) {
            return -1;
        }
    }
    return size;
}
