#pragma once

#include "MavlinkTypes.h"
#include "mavlink_enums.h"

#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(APMCompassCalLog)

// The fields of RAW_IMU and SCALED_IMU the calibration reads, in their
// published wire layout (so a trimmed payload decodes as trailing zeros).
struct APMRawImuRecord {
    uint64_t time_usec;
    int16_t  xacc, yacc, zacc, xgyro, ygyro, zgyro, xmag, ymag, zmag;
    uint8_t  id;
    int16_t  temperature;
};
struct APMScaledImuRecord {
    uint32_t time_boot_ms;
    int16_t  xacc, yacc, zacc, xgyro, ygyro, zgyro, xmag, ymag, zmag;
    int16_t  temperature;
};

// Pacing of a station-side calibration. The defaults are what the operator
// is told ("Continue rotation for 10 seconds", hold still one second); tests
// shorten them.
struct APMCompassCalTiming {
    unsigned secondsPerSide           = 10;         // shown to the operator
    uint64_t microsecondsPerSide      = 10000000;   // sampling window of one side
    int      stillMsecs               = 1000;       // stillness needed before a side is classified
    int      orientationTimeoutMsecs  = 60000;      // no still, valid side for this long: the run fails
};

// Runs one station-side compass calibration: waits for the vehicle to be held
// still on each of its six sides, samples up to three magnetometers while the
// operator rotates it about that side's vertical axis, fits a sphere to each
// compass's samples and hands the negated centres back as offsets.
//
// run() and everything it calls execute on this thread. The GUI thread only
// writes the IMU records (under imuMutex) and the cancel flag; results leave
// by signals, which the owner receives queued.
class CalWorkerThread : public QThread
{
    Q_OBJECT

public:
    enum CalResult { CalOk = 0, CalFailed = 1, CalCancelled = 2 };

    static constexpr int maxCompasses    = 3;
    static constexpr int sideCount       = 6;
    static constexpr int errorSide       = 6;
    static constexpr unsigned pointsPerSide = 40;
    static constexpr unsigned maxSamples = pointsPerSide * sideCount;   // 240 per compass

    CalWorkerThread(int vehicleId, const APMCompassCalTiming& timing);

    // Filled before start(); not touched afterwards.
    bool compassInUse[maxCompasses] = { false, false, false };

    QMutex             imuMutex;
    APMRawImuRecord    latestRawImu{};
    APMScaledImuRecord latestScaledImu[maxCompasses]{};

    std::atomic<bool> cancelRequested{ false };

    // The side's name as the texts show it; index 6 is "error".
    static QString sideName(int side);
    // The side a still accelerometer reading shows (raw RAW_IMU units), 6 for none.
    static int sideFromAcceleration(int xacc, int yacc, int zacc);
    // Iterative least-squares sphere fit in single precision. Always succeeds;
    // a degenerate input gives NaN in the centre.
    static void sphereFitLeastSquares(const float x[], const float y[], const float z[], unsigned count,
                                      unsigned maxIterations, float delta,
                                      float* centreX, float* centreY, float* centreZ, float* radius);

signals:
    void vehicleTextMessage(int vehicleId, int compId, int severity, QString text);
    // Offsets for compass 0..2, to be sent to the vehicle by the GUI thread.
    void offsetsReady(int compass, float x, float y, float z);
    // The end of run(): a CalResult.
    void calibrationEnded(int result);

protected:
    void run() override;

private:
    struct CollectionState {
        unsigned sidesDone          = 0;
        unsigned pointsPerSide      = CalWorkerThread::pointsPerSide;
        unsigned secondsPerSide     = 10;
        uint64_t microsecondsPerSide = 10000000;
        unsigned samplesPerCompass[maxCompasses] = { 0, 0, 0 };
        bool     sideCollected[sideCount]        = { false, false, false, false, false, false };
        float*   xSamples[maxCompasses]          = { nullptr, nullptr, nullptr };
        float*   ySamples[maxCompasses]          = { nullptr, nullptr, nullptr };
        float*   zSamples[maxCompasses]          = { nullptr, nullptr, nullptr };
    };

    CalResult _calibrate();
    CalResult _calibrateFromOrientation(CollectionState& state);
    // The still side, errorSide for a still reading of no side; -1 when
    // cancelled, -2 when the orientation time-out passed.
    int       _detectOrientation(qint64 orientationDeadlineMs);
    CalResult _collectSideSamples(int side, CollectionState& state);
    void      _emitVehicleTextMessage(const QString& text);

    const int                 _vehicleId;
    const APMCompassCalTiming _timing;
    int16_t                   _previousAcc[3] = { 0, 0, 0 };
};

// The station side of a compass calibration for vehicles that cannot
// calibrate their compasses themselves. Raises the raw-sensor stream, zeroes
// the offset parameters of every present compass (device id above 0), feeds
// the worker the latest IMU messages and sends the fitted offsets. Every
// end other than success puts the saved offsets back. GUI thread.
class APMCompassCal : public QObject
{
    Q_OBJECT

public:
    explicit APMCompassCal(QObject* parent = nullptr);
    ~APMCompassCal() override;

    // The offset X, Y, Z and device-id parameter names of compass 0..2.
    static const char* const compassParamNames[3][4];
    // MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS sensor id of compass 0..2 (2, 5, 6).
    static int sensorId(int compass);

    void setVehicle(Vehicle* vehicle);
    void setTiming(const APMCompassCalTiming& timing) { _timing = timing; }

    // Ignored (with a log line) while a calibration runs.
    void startCalibration();
    void cancelCalibration();
    bool running() const;

signals:
    void vehicleTextMessage(int vehicleId, int compId, int severity, QString text);
    // A calibration ended: CalWorkerThread::CalResult.
    void calibrationEnded(int result);

private slots:
    void _handleMavlinkRawImu(mavlink_message_t message);
    void _handleMavlinkScaledImu2(mavlink_message_t message);
    void _handleMavlinkScaledImu3(mavlink_message_t message);
    void _sendOffsets(int compass, float x, float y, float z);
    void _workerEnded(int result);

private:
    void _emitVehicleTextMessage(const QString& text);
    void _connectImu(bool connectIt);
    void _restoreOffsets();
    void _sendNextOffsets();
    static void _offsetsResultHandler(void* data, int compId, MAV_RESULT result, int failureCode);

    struct PendingOffsets {
        int   compass;
        float x, y, z;
    };

    QPointer<Vehicle>    _vehicle;
    CalWorkerThread*     _worker = nullptr;
    APMCompassCalTiming  _timing;
    float                _savedOffsets[3][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } };
    bool                 _offsetsSaved[3]    = { false, false, false };
    bool                 _cancelled          = false;
    QList<PendingOffsets> _pendingOffsets;
    bool                 _offsetsInFlight    = false;
};
