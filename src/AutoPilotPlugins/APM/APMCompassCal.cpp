/*
 * Calibrates up to three compasses: collects magnetometer samples while the vehicle is turned on
 * each of six sides, fits a sphere to each compass's samples and sends the negated centre to the
 * vehicle as its offsets. APMCompassCal saves and zeroes the old offsets, starts a CalWorkerThread
 * and copies incoming IMU messages into the worker's records. The worker reads those records under
 * imuMutex and answers through queued signals, so it never touches the vehicle or its parameters
 * itself. compassInUse must be filled before the thread starts. After a failure or a cancel the
 * saved offsets are written back.
 */
#include "APMCompassCal.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleCommandQueue.h"
#include "VntLoggingCategory.h"

#include "VntMavlink.h"

#include <QDateTime>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

VNT_LOGGING_CATEGORY(APMCompassCalLog, "APMCompassCalLog")

namespace {

constexpr int severityInfo = 6;   // MAV_SEVERITY_INFO

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

//-----------------------------------------------------------------------------
// Worker

CalWorkerThread::CalWorkerThread(int vehicleId, const APMCompassCalTiming& timing)
    : QThread(nullptr)
    , _vehicleId(vehicleId)
    , _timing(timing)
{
}

QString CalWorkerThread::sideName(int side)
{
    // The order has to match the numbers sideFromAcceleration() returns: 0 is "back" and 5 is
    // "down".
    static const char* const names[] = { "back", "front", "left", "right", "up", "down", "error" };
    return QString::fromLatin1(names[(side >= 0 && side <= errorSide) ? side : errorSide]);
}

// Finds the axis that carries gravity: one axis must be beyond 800 either way and the other two
// within 200 of zero, limits excluded. (950, 40, -120) gives 0, while a tilted (700, 700, 0) fits
// no line and gives errorSide. At most one condition can hold, so their order does not matter.
int CalWorkerThread::sideFromAcceleration(int xacc, int yacc, int zacc)
{
    if (xacc > 800 && std::abs(yacc) < 200 && std::abs(zacc) < 200)   return 0;
    if (xacc < -800 && std::abs(yacc) < 200 && std::abs(zacc) < 200)  return 1;
    if (yacc > 800 && std::abs(xacc) < 200 && std::abs(zacc) < 200)   return 2;
    if (yacc < -800 && std::abs(xacc) < 200 && std::abs(zacc) < 200)  return 3;
    if (zacc > 800 && std::abs(xacc) < 200 && std::abs(yacc) < 200)   return 4;
    if (zacc < -800 && std::abs(xacc) < 200 && std::abs(yacc) < 200)  return 5;
    return errorSide;
}

// Runs on the worker thread, so it uses the id copied at construction instead of asking the
// vehicle.
void CalWorkerThread::_emitVehicleTextMessage(const QString& text)
{
    emit vehicleTextMessage(_vehicleId, 0, severityInfo, text);
    qCDebug(APMCompassCalLog) << text;
}

// The thread's body. calibrationEnded is emitted last, after any offsetsReady from _calibrate();
// both are queued to the same receiver, so the offsets are handled before the end is.
void CalWorkerThread::run()
{
    const CalResult result = _calibrate();
    if (result == CalOk) {
        _emitVehicleTextMessage(QStringLiteral("[cal] progress <100>"));
        _emitVehicleTextMessage(QStringLiteral("[cal] calibration done: mag"));
    }
    emit calibrationEnded(result);
}

// Runs the whole calibration in stages: allocate buffers, collect all sides, fit each compass,
// free the buffers, report the offsets. A failed stage skips the later ones except the freeing, so
// every return lies after the buffers are released.
CalWorkerThread::CalResult CalWorkerThread::_calibrate()
{
    CalResult result = CalOk;
    CollectionState state;
    state.secondsPerSide      = _timing.secondsPerSide;
    state.microsecondsPerSide = _timing.microsecondsPerSide;

    for (int compass = 0; compass < maxCompasses; compass++) {
        if (!compassInUse[compass]) {
            continue;
        }
        state.xSamples[compass] = new (std::nothrow) float[maxSamples];
        state.ySamples[compass] = new (std::nothrow) float[maxSamples];
        state.zSamples[compass] = new (std::nothrow) float[maxSamples];
        // nothrow gives a null pointer instead of an exception, which must not leave run().
        // Buffers that were allocated before the failure are released by the common loop below.
        if (!state.xSamples[compass] || !state.ySamples[compass] || !state.zSamples[compass]) {
            _emitVehicleTextMessage(QStringLiteral("[cal] ERROR: out of memory"));
            result = CalFailed;
        }
    }

    float centre[maxCompasses][3] = {};
    if (result == CalOk) {
        result = _calibrateFromOrientation(state);
        if (result == CalOk) {
            for (int compass = 0; compass < maxCompasses; compass++) {
                if (!compassInUse[compass]) {
                    continue;
                }
                float radius = 0;
                // With a delta of 0 the fit stops early only when a step changes nothing at all;
                // otherwise it does all 100 iterations.
                sphereFitLeastSquares(state.xSamples[compass], state.ySamples[compass], state.zSamples[compass],
                                      state.samplesPerCompass[compass], 100, 0.0f,
                                      &centre[compass][0], &centre[compass][1], &centre[compass][2], &radius);
                // One bad compass fails the whole run, but the loop goes on so that each bad
                // compass is reported.
                if (std::isnan(centre[compass][0]) || std::isnan(centre[compass][1]) || std::isnan(centre[compass][2])) {
                    _emitVehicleTextMessage(QStringLiteral("[cal] ERROR: NaN in sphere fit for mag %1").arg(compass));
                    result = CalFailed;
                }
            }
        }
    }

    // Reached after success, failure and cancel alike. Deleting a null pointer does nothing, so a
    // buffer whose allocation failed needs no check.
    for (int compass = 0; compass < maxCompasses; compass++) {
        delete[] state.xSamples[compass];
        delete[] state.ySamples[compass];
        delete[] state.zSamples[compass];
    }

    if (result != CalOk) {
        return result;
    }

    // Offsets are reported in a loop of their own, after all fits have succeeded, so a run never
    // sends new offsets for some compasses and then fails on another.
    for (int compass = 0; compass < maxCompasses; compass++) {
        if (!compassInUse[compass]) {
            continue;
        }
        // The offset is what moves the sphere's centre to the origin when added to a reading: a
        // centre of (120, -40, 15) gives (-120, 40, -15).
        const float x = -centre[compass][0];
        const float y = -centre[compass][1];
        const float z = -centre[compass][2];
        _emitVehicleTextMessage(QStringLiteral("[cal] mag #%1 off: x:%2 y:%3 z:%4").arg(compass)
                                    .arg(double(x), 0, 'g').arg(double(y), 0, 'g').arg(double(z), 0, 'g'));
        emit offsetsReady(compass, x, y, z);
    }
    return CalOk;
}

// Repeats until all sides are collected: lists the pending sides, waits for the vehicle to be held
// still, then samples the side found. The sides may come in any order.
CalWorkerThread::CalResult CalWorkerThread::_calibrateFromOrientation(CollectionState& state)
{
    CalResult result = CalOk;
    // A fixed point in time, renewed only when a side is completed. Motion, a slanted position or
    // a side already done therefore does not extend the wait.
    qint64 orientationDeadline = nowMs() + _timing.orientationTimeoutMsecs;

    while (!cancelRequested) {
        bool allDone = true;
        QString pending;
        for (int side = 0; side < sideCount; side++) {
            if (!state.sideCollected[side]) {
                allDone = false;
                pending += QLatin1Char(' ') + sideName(side);
            }
        }
        if (allDone) {
            return result;
        }
        _emitVehicleTextMessage(QStringLiteral("[cal] pending:%1").arg(pending));
        _emitVehicleTextMessage(QStringLiteral("[cal] hold vehicle still on a pending side"));

        const int side = _detectOrientation(orientationDeadline);
        if (side == -1) {
            return CalCancelled;
        }
        if (side == -2) {
            // Nobody holds the vehicle still on a side (or no RAW_IMU arrives):
            // give up rather than wait for ever with the offsets zeroed.
            _emitVehicleTextMessage(QStringLiteral("[cal] ERROR: no still side detected for %1 seconds")
                                        .arg(_timing.orientationTimeoutMsecs / 1000));
            return CalFailed;
        }
        // The vehicle was still, but not squarely on one side; the next round tries again until
        // the deadline.
        if (side == errorSide) {
            _emitVehicleTextMessage(QStringLiteral("[cal] detected motion, hold still..."));
            continue;
        }
        if (state.sideCollected[side]) {
            _emitVehicleTextMessage(QStringLiteral("%1 side already completed").arg(sideName(side)));
            _emitVehicleTextMessage(QStringLiteral("rotate to a pending side"));
            continue;
        }

        _emitVehicleTextMessage(QStringLiteral("[cal] %1 orientation detected").arg(sideName(side)));
        result = _collectSideSamples(side, state);
        if (result != CalOk) {
            return result;
        }
        _emitVehicleTextMessage(QStringLiteral("[cal] %1 side done, rotate to a different side").arg(sideName(side)));
        // Marked only after complete sampling. The deadline then starts afresh, so the time spent
        // rotating does not count against the next side.
        state.sideCollected[side] = true;
        orientationDeadline = nowMs() + _timing.orientationTimeoutMsecs;
        QThread::msleep(200);
    }
    return CalCancelled;
}

// Waits until the vehicle has been still for longer than stillMsecs and returns the side it rests
// on. Other results are errorSide for a position that is no clear side, -1 for a cancel and -2
// when the deadline has passed.
int CalWorkerThread::_detectOrientation(qint64 orientationDeadlineMs)
{
    bool   stillSeen  = false;
    qint64 stillSince = 0;
    int16_t acc[3] = { 0, 0, 0 };

    for (;;) {
        {
            // Held only for the copy, so the message handlers on the other thread are not blocked
            // during the evaluation and the sleep.
            QMutexLocker lock(&imuMutex);
            acc[0] = latestRawImu.xacc;
            acc[1] = latestRawImu.yacc;
            acc[2] = latestRawImu.zacc;
        }
        bool still = true;
        for (int axis = 0; axis < 3; axis++) {
            // Compares with the previous poll, not with the start of the still period. A jump of
            // 100 or more on one axis, say from 0 to 150, counts as motion, while a slow drift in
            // smaller steps does not.
            const auto difference = static_cast<int16_t>(std::abs(int(acc[axis]) - int(_previousAcc[axis])));
            still = still && difference < 100;
            _previousAcc[axis] = acc[axis];
        }
        if (still) {
            if (stillSeen) {
                if (nowMs() - stillSince > _timing.stillMsecs) {
                    break;
                }
            } else {
                stillSeen  = true;
                stillSince = nowMs();
            }
        } else {
            // Motion discards the time gathered so far: the still period has to be unbroken.
            stillSeen = false;
        }
        if (cancelRequested) {
            return -1;
        }
        if (nowMs() > orientationDeadlineMs) {
            return -2;
        }
        QThread::msleep(1);
    }

    const int side = sideFromAcceleration(acc[0], acc[1], acc[2]);
    if (side == errorSide) {
        _emitVehicleTextMessage(QStringLiteral("[cal] ERROR: invalid orientation"));
        // Reports the timeout at once instead of letting the caller announce motion and begin
        // another round.
        if (nowMs() > orientationDeadlineMs) {
            return -2;
        }
    }
    return side;
}

// Takes one sample of each compass in use per turn, until pointsPerSide turns are done or the time
// for the side is up. A cancel is noticed at the start of each turn.
CalWorkerThread::CalResult CalWorkerThread::_collectSideSamples(int side, CollectionState& state)
{
    _emitVehicleTextMessage(QStringLiteral("[cal] Rotate vehicle around the detected orientation"));
    _emitVehicleTextMessage(QStringLiteral("[cal] Continue rotation for %1 seconds").arg(state.secondsPerSide));

    const uint64_t deadline = static_cast<uint64_t>(nowMs()) * 1000 + state.microsecondsPerSide;
    // Spreads the samples evenly over the side's time: 10 seconds and 40 points would give a pause
    // of 250000 microseconds. The work between the pauses comes on top, so the deadline can end
    // the loop a little before the last point.
    const unsigned long pauseUs = static_cast<unsigned long>(state.microsecondsPerSide / state.pointsPerSide);

    // Counts the samples of this side; it hides the sideCount that _calibrateFromOrientation()
    // loops over.
    unsigned sideCount = 0;
    while (sideCount < state.pointsPerSide) {
        if (cancelRequested) {
            return CalCancelled;
        }
        for (int compass = 0; compass < maxCompasses; compass++) {
            if (!compassInUse[compass]) {
                continue;
            }
            int16_t mag[3];
            {
                // Takes the latest values received, so the three axes belong to one message. If no
                // new message has come since the last turn, the same reading is stored again.
                QMutexLocker lock(&imuMutex);
                mag[0] = latestScaledImu[compass].xmag;
                mag[1] = latestScaledImu[compass].ymag;
                mag[2] = latestScaledImu[compass].zmag;
            }
            // Never beyond the buffers, whatever the timing.
            const unsigned index = state.samplesPerCompass[compass];
            if (index < maxSamples) {
                state.xSamples[compass][index] = float(mag[0]);
                state.ySamples[compass][index] = float(mag[1]);
                state.zSamples[compass][index] = float(mag[2]);
                state.samplesPerCompass[compass]++;
            }
        }
        sideCount++;

        // A side adds up to 16 points to the share of the finished sides. With two sides done and
        // half of the third sampled this is 33 + 8 = 41; at the end of that side 49, followed by
        // 50 once sidesDone is 3.
        const float sidePart  = std::trunc(float(sideCount) / float(state.pointsPerSide) * 16.0f);
        const float donePart  = std::trunc(float(state.sidesDone) * 100.0f / 6.0f);
        _emitVehicleTextMessage(QStringLiteral("[cal] %1 side calibration: progress <%2>")
                                    .arg(sideName(side)).arg(int(sidePart + donePart)));

        QThread::usleep(pauseUs);
        if (static_cast<uint64_t>(nowMs()) * 1000 >= deadline) {
            break;
        }
    }

    _emitVehicleTextMessage(QStringLiteral("[cal] %1 side done, rotate to a different side").arg(sideName(side)));
    state.sidesDone++;
    _emitVehicleTextMessage(QStringLiteral("[cal] progress <%1>").arg(int(std::trunc(float(state.sidesDone) * 100.0f / 6.0f))));
    return CalOk;
}

// Finds the centre and radius that best fit the points in the least squares sense. The samples are
// read once, to form sums; the iterations then work on the averaged sums alone, so their cost does
// not depend on count. The result is the centre reached when the step became small enough or
// maxIterations ran out.
void CalWorkerThread::sphereFitLeastSquares(const float x[], const float y[], const float z[], unsigned count,
                                            unsigned maxIterations, float delta,
                                            float* centreX, float* centreY, float* centreZ, float* radius)
{
    float xSum = 0, ySum = 0, zSum = 0;
    float x2Sum = 0, y2Sum = 0, z2Sum = 0;
    float x3Sum = 0, y3Sum = 0, z3Sum = 0;
    float xySum = 0, xzSum = 0, yzSum = 0;
    float x2ySum = 0, x2zSum = 0, y2xSum = 0, y2zSum = 0, z2xSum = 0, z2ySum = 0;

    for (unsigned i = 0; i < count; i++) {
        const float x2 = x[i] * x[i];
        const float y2 = y[i] * y[i];
        const float z2 = z[i] * z[i];
        xSum += x[i];  ySum += y[i];  zSum += z[i];
        x2Sum += x2;   y2Sum += y2;   z2Sum += z2;
        x3Sum += x2 * x[i];  y3Sum += y2 * y[i];  z3Sum += z2 * z[i];
        xySum += x[i] * y[i];  xzSum += x[i] * z[i];  yzSum += y[i] * z[i];
        x2ySum += x2 * y[i];  x2zSum += x2 * z[i];
        y2xSum += y2 * x[i];  y2zSum += y2 * z[i];
        z2xSum += z2 * x[i];  z2ySum += z2 * y[i];
    }

    // Means and moments; a count of 0 gives NaN, which the caller reports.
    const float n = float(count);
    const float xMean = xSum / n, yMean = ySum / n, zMean = zSum / n;
    const float x2 = x2Sum / n, y2 = y2Sum / n, z2 = z2Sum / n;
    const float x3 = x3Sum / n, y3 = y3Sum / n, z3 = z3Sum / n;
    const float XY = xySum / n, XZ = xzSum / n, YZ = yzSum / n;
    const float X2Y = x2ySum / n, X2Z = x2zSum / n, Y2X = y2xSum / n;
    const float Y2Z = y2zSum / n, Z2X = z2xSum / n, Z2Y = z2ySum / n;

    // F0 is the mean squared distance of the points from the origin. F0 to F4 depend on the
    // samples alone and stay fixed while the centre moves.
    const float F0 = x2 + y2 + z2;
    const float F1 = 0.5f * F0;
    const float F2 = -8.0f * (x3 + Y2X + Z2X);
    const float F3 = -8.0f * (X2Y + y3 + Z2Y);
    const float F4 = -8.0f * (X2Z + Y2Z + z3);

    // The search starts at the mean of the points, which is already near the centre if they are
    // spread evenly over the sphere.
    float A = xMean, B = yMean, C = zMean;
    float A2 = A * A, B2 = B * B, C2 = C * C;
    float QS  = A2 + B2 + C2;
    float QB  = -2.0f * (A * xMean + B * yMean + C * zMean);
    // Mean squared distance from the current centre. For two points at x = 90 and x = 110 with y =
    // z = 0 the centre starts at 100, F0 is 10100, QB -20000 and QS 10000, which leaves 100, a
    // radius of 10.
    float Rsq = F0 + QB + QS;
    float Q0  = 0.5f * (QS - Rsq);
    float Q1  = F1 + Q0;
    float Q2  = 8.0f * (QS - Rsq + QB + F0);

    for (unsigned iteration = 0; iteration < maxIterations; iteration++) {
        float aA = Q2 + 16.0f * (A2 - 2.0f * A * xMean + x2);
        float aB = Q2 + 16.0f * (B2 - 2.0f * B * yMean + y2);
        float aC = Q2 + 16.0f * (C2 - 2.0f * C * zMean + z2);
        // An axis on which the points do not spread gives a divisor near zero; 1 takes its place
        // to keep the division below finite.
        aA = std::fabs(aA) < FLT_EPSILON ? 1.0f : aA;
        aB = std::fabs(aB) < FLT_EPSILON ? 1.0f : aB;
        aC = std::fabs(aC) < FLT_EPSILON ? 1.0f : aC;

        // The three new coordinates are all computed from the old centre, so A, B and C must not
        // be overwritten before the last one is done.
        const float nA = A - ((F2 + 16.0f * (B * XY + C * XZ + xMean * (-A2 - Q0) + A * (x2 + Q1 - C * zMean - B * yMean))) / aA);
        const float nB = B - ((F3 + 16.0f * (A * XY + C * YZ + yMean * (-B2 - Q0) + B * (y2 + Q1 - A * xMean - C * zMean))) / aB);
        const float nC = C - ((F4 + 16.0f * (A * XZ + B * YZ + zMean * (-C2 - Q0) + C * (z2 + Q1 - A * xMean - B * yMean))) / aC);

        const float dA = nA - A, dB = nB - B, dC = nC - C;
        // With NaN values this comparison is false, so the loop runs to its limit and the NaN
        // reaches the caller's check.
        if (dA * dA + dB * dB + dC * dC <= delta) {
            break;
        }

        A = nA;  B = nB;  C = nC;
        // These values all derive from the centre and have to be recomputed in this order before
        // the next step; Rsq also gives the final radius.
        A2 = A * A;  B2 = B * B;  C2 = C * C;
        QS  = A2 + B2 + C2;
        QB  = -2.0f * (A * xMean + B * yMean + C * zMean);
        Rsq = F0 + QB + QS;
        Q0  = 0.5f * (QS - Rsq);
        Q1  = F1 + Q0;
        Q2  = 8.0f * (QS - Rsq + QB + F0);
    }

    *centreX = A;
    *centreY = B;
    *centreZ = C;
    *radius  = std::sqrt(Rsq);
}

//-----------------------------------------------------------------------------
// Station side

const char* const APMCompassCal::compassParamNames[3][4] = {
    { "COMPASS_OFS_X",  "COMPASS_OFS_Y",  "COMPASS_OFS_Z",  "COMPASS_DEV_ID" },
    { "COMPASS_OFS2_X", "COMPASS_OFS2_Y", "COMPASS_OFS2_Z", "COMPASS_DEV_ID2" },
    { "COMPASS_OFS3_X", "COMPASS_OFS3_Y", "COMPASS_OFS3_Z", "COMPASS_DEV_ID3" },
};

// The sensor number that MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS expects as its first parameter for
// each of the three magnetometers; -1 for an index out of range.
int APMCompassCal::sensorId(int compass)
{
    static const int ids[3] = { 2, 5, 6 };
    return (compass >= 0 && compass < 3) ? ids[compass] : -1;
}

APMCompassCal::APMCompassCal(QObject* parent)
    : QObject(parent)
{
}

// A QThread must not be destroyed while it runs, so the worker is asked to stop and waited for.
// Without the cancel request the wait would last until the calibration ended by itself.
APMCompassCal::~APMCompassCal()
{
    if (_worker) {
        if (_worker->isRunning()) {
            _worker->cancelRequested = true;
            _worker->wait();
        }
        delete _worker;
        _worker = nullptr;
    }
}

// A null vehicle is accepted with a warning; startCalibration() then refuses to start.
void APMCompassCal::setVehicle(Vehicle* vehicle)
{
    if (!vehicle) {
        qCWarning(APMCompassCalLog) << "vehicle == NULL";
    }
    _vehicle = vehicle;
}

// A finished worker is kept until the next start, so a worker that exists is not necessarily
// running.
bool APMCompassCal::running() const
{
    return _worker && _worker->isRunning();
}

void APMCompassCal::_emitVehicleTextMessage(const QString& text)
{
    qCDebug(APMCompassCalLog) << text;
    emit vehicleTextMessage(_vehicle ? _vehicle->id() : 0, 0, severityInfo, text);
}

// The unique connections keep a repeated start from having each message handled twice.
void APMCompassCal::_connectImu(bool connectIt)
{
    if (!_vehicle) {
        return;
    }
    if (connectIt) {
        connect(_vehicle.data(), &Vehicle::mavlinkRawImu,     this, &APMCompassCal::_handleMavlinkRawImu,     Qt::UniqueConnection);
        connect(_vehicle.data(), &Vehicle::mavlinkScaledImu2, this, &APMCompassCal::_handleMavlinkScaledImu2, Qt::UniqueConnection);
        connect(_vehicle.data(), &Vehicle::mavlinkScaledImu3, this, &APMCompassCal::_handleMavlinkScaledImu3, Qt::UniqueConnection);
    } else {
        disconnect(_vehicle.data(), &Vehicle::mavlinkRawImu,     this, &APMCompassCal::_handleMavlinkRawImu);
        disconnect(_vehicle.data(), &Vehicle::mavlinkScaledImu2, this, &APMCompassCal::_handleMavlinkScaledImu2);
        disconnect(_vehicle.data(), &Vehicle::mavlinkScaledImu3, this, &APMCompassCal::_handleMavlinkScaledImu3);
    }
}

// Prepares a run and starts the worker. Ignored without a vehicle or while a calibration runs. The
// worker is created before the loop over the compasses because that loop fills its compassInUse.
void APMCompassCal::startCalibration()
{
    if (!_vehicle) {
        qCWarning(APMCompassCalLog) << "startCalibration without a vehicle";
        return;
    }
    if (running()) {
        qCWarning(APMCompassCalLog) << "startCalibration while a calibration runs: ignored";
        return;
    }

    // Asks for the raw sensor stream at a higher rate for sampling; a cancel or a failed run sets
    // it to 2.
    _vehicle->requestDataStream(MAV_DATA_STREAM_RAW_SENSORS, 10);
    _connectImu(true);
    _emitVehicleTextMessage(QStringLiteral("[cal] calibration started: mag"));

    delete _worker;   // a finished one
    _worker    = new CalWorkerThread(_vehicle->id(), _timing);
    _cancelled = false;
    connect(_worker, &CalWorkerThread::vehicleTextMessage, this, &APMCompassCal::vehicleTextMessage, Qt::QueuedConnection);
    connect(_worker, &CalWorkerThread::offsetsReady,       this, &APMCompassCal::_sendOffsets,       Qt::QueuedConnection);
    connect(_worker, &CalWorkerThread::calibrationEnded,   this, &APMCompassCal::_workerEnded,       Qt::QueuedConnection);

    ParameterManager* parameters = _vehicle->parameterManager();
    for (int compass = 0; compass < 3; compass++) {
        // Cleared for each compass so that values saved by an earlier run cannot be restored after
        // this one.
        _offsetsSaved[compass] = false;
        bool inUse = false;
        const QString deviceIdName = QString::fromLatin1(compassParamNames[compass][3]);
        if (parameters && parameters->parameterExists(-1, deviceIdName)) {
            // A compass counts as present when its device id parameter exists and is above zero.
            inUse = parameters->getParameter(-1, deviceIdName)->rawValue().toInt() > 0;
            // Only a present compass is zeroed: one that is absent keeps
            // whatever the vehicle holds, since nothing is fitted for it.
            if (inUse) {
                for (int axis = 0; axis < 3; axis++) {
                    const QString name = QString::fromLatin1(compassParamNames[compass][axis]);
                    if (!parameters->parameterExists(-1, name)) {
                        continue;
                    }
                    Fact* offset = parameters->getParameter(-1, name);
                    // Saved before it is overwritten. The fitted offset is later sent as it
                    // stands, without adding the saved one, so the old offset has to be zero while
                    // samples are taken.
                    _savedOffsets[compass][axis] = offset->rawValue().toFloat();
                    offset->setRawValue(0.0);
                }
                _offsetsSaved[compass] = true;
            }
        }
        _worker->compassInUse[compass] = inUse;
        qCDebug(APMCompassCalLog) << QStringLiteral("Compass %1 available: %2").arg(compass).arg(inUse ? 1 : 0);
    }

    // Last, because from here on the worker reads compassInUse without a lock.
    _worker->start();
}

// Asks the worker to stop but does not wait for it, and restores stream rate and offsets at once.
// The worker notices the request at its next check, and its end arrives later through
// _workerEnded().
void APMCompassCal::cancelCalibration()
{
    // Read before the request is made: the worker could stop at once, and running() would then be
    // false although its own calibrationEnded is still to come.
    const bool wasRunning = running();
    if (_worker) {
        _worker->cancelRequested = true;
    }
    // Tells _workerEnded() that the clean-up has been done here and only the end is left to pass
    // on.
    _cancelled = true;
    _connectImu(false);
    if (_vehicle) {
        _vehicle->requestDataStream(MAV_DATA_STREAM_RAW_SENSORS, 2);
    }
    _restoreOffsets();
    _emitVehicleTextMessage(QStringLiteral("[cal] calibration cancelled"));
    if (!wasRunning) {
        // No worker will report the end.
        emit calibrationEnded(CalWorkerThread::CalCancelled);
    }
}

// Writes back the offsets startCalibration() saved. Compasses that were not zeroed are left alone.
void APMCompassCal::_restoreOffsets()
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    for (int compass = 0; compass < 3; compass++) {
        if (!_offsetsSaved[compass]) {
            continue;
        }
        // Clearing the flag makes a second call do nothing, so offsets changed in the meantime are
        // not overwritten.
        _offsetsSaved[compass] = false;
        for (int axis = 0; axis < 3; axis++) {
            const QString name = QString::fromLatin1(compassParamNames[compass][axis]);
            if (parameters && parameters->parameterExists(-1, name)) {
                parameters->getParameter(-1, name)->setRawValue(_savedOffsets[compass][axis]);
            }
        }
    }
}

// Receives the worker's end on the station side and passes it on in each case. After a success the
// flags are cleared so that a later cancelCalibration() does not write the old offsets over the
// new ones.
void APMCompassCal::_workerEnded(int result)
{
    if (result == CalWorkerThread::CalOk) {
        // The fitted offsets are on their way: nothing to put back.
        for (bool& saved : _offsetsSaved) {
            saved = false;
        }
    } else if (!_cancelled) {
        // A failed run must not leave the vehicle with zeroed offsets.
        _connectImu(false);
        if (_vehicle) {
            _vehicle->requestDataStream(MAV_DATA_STREAM_RAW_SENSORS, 2);
        }
        _restoreOffsets();
    }
    emit calibrationEnded(result);
}

void APMCompassCal::_sendOffsets(int compass, float x, float y, float z)
{
    // The command queue holds one MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS per
    // component at a time (a second would be refused as a duplicate), so the
    // compasses' offsets go one after another.
    _pendingOffsets.append(PendingOffsets{ compass, x, y, z });
    // With three compasses the first offsets go out at once and the other two wait in the list;
    // each result then sends the next.
    if (!_offsetsInFlight) {
        _sendNextOffsets();
    }
}

namespace {

// The result handler deletes this. A command still queued when the vehicle
// goes gets no result, so the vehicle is its parent and frees it then.
struct OffsetsResultData : QObject {
    OffsetsResultData(APMCompassCal* owner, QObject* vehicle)
        : QObject(vehicle)
        , cal(owner)
    {
    }
    // Becomes null if the calibration object is destroyed while the command is still under way.
    QPointer<APMCompassCal> cal;
};

} // namespace

// Frees the data of the finished command and sends the next offsets. The result is not looked at,
// so a refused command for one compass does not hold up the others.
void APMCompassCal::_offsetsResultHandler(void* data, int compId, MAV_RESULT result, int failureCode)
{
    Q_UNUSED(compId)
    Q_UNUSED(result)
    Q_UNUSED(failureCode)
    auto* resultData = static_cast<OffsetsResultData*>(data);
    // Copied out first, because the original goes with resultData.
    QPointer<APMCompassCal> cal = resultData->cal;
    delete resultData;
    if (cal) {
        cal->_offsetsInFlight = false;
        cal->_sendNextOffsets();
    }
}

// Sends the oldest waiting offsets as one command. With an empty list it returns and
// _offsetsInFlight stays false, so the next _sendOffsets() call sends at once.
void APMCompassCal::_sendNextOffsets()
{
    if (!_vehicle || _pendingOffsets.isEmpty()) {
        return;
    }
    const PendingOffsets offsets = _pendingOffsets.takeFirst();
    _offsetsInFlight = true;
    auto* data = new OffsetsResultData(this, _vehicle);
    // The lambda captures nothing; the handler finds its way back to this object through data.
    _vehicle->_sendMavCommandWorker(false, false, true /* showError */,
                                    [](void* handlerData, int compId, MAV_RESULT result, VehicleCommandQueue::MavCmdResultFailureCode_t failureCode) {
                                        APMCompassCal::_offsetsResultHandler(handlerData, compId, result, int(failureCode));
                                    },
                                    data, _vehicle->defaultComponentId(), MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS, 0,
                                    float(sensorId(offsets.compass)), offsets.x, offsets.y, offsets.z, 0, 0, 0);
}

// Feeds two records from one message: latestRawImu, whose acceleration _detectOrientation()
// watches, and the first compass's record, from which _collectSideSamples() takes its samples.
void APMCompassCal::_handleMavlinkRawImu(mavlink_message_t message)
{
    if (!_worker) {
        return;
    }
    mavlink_raw_imu_t imu;
    mavlink_msg_raw_imu_decode(&message, &imu);
    // Taken after decoding, to keep it short, and held over both records so that the worker does
    // not see one of them half written.
    QMutexLocker lock(&_worker->imuMutex);
    APMRawImuRecord& raw = _worker->latestRawImu;
    raw.time_usec = imu.time_usec;
    raw.xacc  = imu.xacc;  raw.yacc  = imu.yacc;  raw.zacc  = imu.zacc;
    raw.xgyro = imu.xgyro; raw.ygyro = imu.ygyro; raw.zgyro = imu.zgyro;
    raw.xmag  = imu.xmag;  raw.ymag  = imu.ymag;  raw.zmag  = imu.zmag;
    raw.id = imu.id;
    raw.temperature = imu.temperature;
    // Only the sensor axes are copied; the time and temperature of this record are not set here.
    APMScaledImuRecord& first = _worker->latestScaledImu[0];
    first.xacc  = raw.xacc;  first.yacc  = raw.yacc;  first.zacc  = raw.zacc;
    first.xgyro = raw.xgyro; first.ygyro = raw.ygyro; first.zgyro = raw.zgyro;
    first.xmag  = raw.xmag;  first.ymag  = raw.ymag;  first.zmag  = raw.zmag;
}

namespace {

// The SCALED_IMU2 and SCALED_IMU3 structures are separate types with the same field names, so a
// template serves both. The caller must hold imuMutex.
template<typename Scaled>
void copyScaled(const Scaled& imu, APMScaledImuRecord& record)
{
    record.time_boot_ms = imu.time_boot_ms;
    record.xacc  = imu.xacc;  record.yacc  = imu.yacc;  record.zacc  = imu.zacc;
    record.xgyro = imu.xgyro; record.ygyro = imu.ygyro; record.zgyro = imu.zgyro;
    record.xmag  = imu.xmag;  record.ymag  = imu.ymag;  record.zmag  = imu.zmag;
    record.temperature = imu.temperature;
}

} // namespace

void APMCompassCal::_handleMavlinkScaledImu2(mavlink_message_t message)
{
    if (!_worker) {
        return;
    }
    mavlink_scaled_imu2_t imu;
    mavlink_msg_scaled_imu2_decode(&message, &imu);
    QMutexLocker lock(&_worker->imuMutex);
    // Index 1 is the second compass, the one startCalibration() enables through COMPASS_DEV_ID2.
    copyScaled(imu, _worker->latestScaledImu[1]);
}

void APMCompassCal::_handleMavlinkScaledImu3(mavlink_message_t message)
{
    if (!_worker) {
        return;
    }
    mavlink_scaled_imu3_t imu;
    mavlink_msg_scaled_imu3_decode(&message, &imu);
    QMutexLocker lock(&_worker->imuMutex);
    // Index 2 is the third compass, enabled through COMPASS_DEV_ID3.
    copyScaled(imu, _worker->latestScaledImu[2]);
}
