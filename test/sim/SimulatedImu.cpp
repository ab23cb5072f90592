/*
 * Feeds a client synthetic accelerometer and compass readings, plus the messages of onboard
 * calibration, through a simulated vehicle. Each timer tick runs sendOnce, which derives all
 * readings from the round counter and sends them as three messages, one per compass, sharing the
 * same acceleration. The readings are therefore repeatable and do not depend on real time. The
 * calibration methods work apart from the timer and send one message per call.
 */
#include "SimulatedImu.h"

#include "SimulatedVehicle.h"

#include "VntMavlink.h"

#include <cmath>
#include <cstring>

namespace {

// Copies the struct's memory as it is, so Record must be a plain struct laid out like the message
// payload, with no pointers.
template<typename Record>
QByteArray bytesOf(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof(record)));
}

} // namespace

// The parent may be another object than the vehicle, so the vehicle has to stay alive for as long
// as the timer runs.
SimulatedImu::SimulatedImu(SimulatedVehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
    connect(&_timer, &QTimer::timeout, this, &SimulatedImu::sendOnce);
}

// An index outside 0 to 2 is ignored. Centre plus or minus radius must fit in 16 bits, because
// sendOnce narrows the result: centre 100 with radius 400 gives -300 to 500.
void SimulatedImu::setMagSphere(int compass, float centreX, float centreY, float centreZ, float radius)
{
    if (compass >= 0 && compass < 3) {
        _spheres[compass].centre[0] = centreX;
        _spheres[compass].centre[1] = centreY;
        _spheres[compass].centre[2] = centreZ;
        _spheres[compass].radius    = radius;
    }
}

// The first sample goes out after one interval, not at once. The round counter is not reset, so a
// restart continues the pattern.
void SimulatedImu::start(int intervalMs)
{
    _timer.start(intervalMs);
}

void SimulatedImu::stop()
{
    _timer.stop();
}

void SimulatedImu::sendOnce()
{
    // Accelerometer: gravity along one axis, or a tumbling reading.
    int16_t acc[3] = { 0, 0, 0 };
    switch (_attitude) {
    case Back:   acc[0] =  1000; break;
    case Front:  acc[0] = -1000; break;
    case Left:   acc[1] =  1000; break;
    case Right:  acc[1] = -1000; break;
    case Up:     acc[2] =  1000; break;
    case Down:   acc[2] = -1000; break;
    case Moving:
        // The three axes change at different rates: rounds 0, 1 and 2 give (-600, 0, -500), (600,
        // 300, -500) and (-600, 600, -500), and the pattern repeats after six rounds.
        acc[0] = static_cast<int16_t>((_rounds % 2) ? 600 : -600);
        acc[1] = static_cast<int16_t>((_rounds % 3) * 300);
        acc[2] = -500;
        break;
    }
    // On odd rounds a resting pose gets _tremor on an axis that carries no gravity, so the 1000
    // stays intact: Back becomes (1000, _tremor, 0).
    if (_attitude != Moving && (_rounds % 2)) {
        acc[(_attitude == Back || _attitude == Front) ? 1 : 0] = _tremor;
    }

    // Magnetometer: a golden-angle spiral over the sphere, one point a round,
    // so every stretch of samples spreads over the whole surface.
    int16_t mag[3][3];
    const int   pointsOnSpiral = 97;
    const int   n = _rounds % pointsOnSpiral;
    // The half step keeps points off the poles: n = 0 gives z = 0.99, n = 48 gives 0 and n = 96
    // gives -0.99. The same direction then serves all three compasses, each with its own centre
    // and radius.
    const float z = 1.0f - 2.0f * (float(n) + 0.5f) / float(pointsOnSpiral);
    const float r = std::sqrt(1.0f - z * z);
    const float phi = float(n) * 2.39996323f;
    const float unit[3] = { r * std::cos(phi), r * std::sin(phi), z };
    for (int compass = 0; compass < 3; compass++) {
        for (int axis = 0; axis < 3; axis++) {
            mag[compass][axis] = static_cast<int16_t>(std::lround(_spheres[compass].centre[axis] + _spheres[compass].radius * unit[axis]));
        }
    }

    mavlink_raw_imu_t raw{};
    // Time advances 20 ms a round whatever the timer interval: round 50 is stamped 1000000
    // microseconds here and 1000 ms in the other two messages.
    raw.time_usec = static_cast<uint64_t>(_rounds) * 20000;
    raw.xacc = acc[0]; raw.yacc = acc[1]; raw.zacc = acc[2];
    raw.xmag = mag[0][0]; raw.ymag = mag[0][1]; raw.zmag = mag[0][2];
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_RAW_IMU, bytesOf(raw)));

    mavlink_scaled_imu2_t second{};
    second.time_boot_ms = static_cast<uint32_t>(_rounds) * 20;
    second.xacc = acc[0]; second.yacc = acc[1]; second.zacc = acc[2];
    second.xmag = mag[1][0]; second.ymag = mag[1][1]; second.zmag = mag[1][2];
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_SCALED_IMU2, bytesOf(second)));

    mavlink_scaled_imu3_t third{};
    third.time_boot_ms = second.time_boot_ms;
    third.xacc = acc[0]; third.yacc = acc[1]; third.zacc = acc[2];
    third.xmag = mag[2][0]; third.ymag = mag[2][1]; third.zmag = mag[2][2];
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_SCALED_IMU3, bytesOf(third)));

    // Advances only after all three messages are out, so they describe the same round.
    _rounds++;
}

// Changes the answer to the cancel command only.
void SimulatedImu::denyOnboardCompassCalibration()
{
    _vehicle->setCommandAnswer(MAV_CMD_DO_CANCEL_MAG_CAL, SimulatedVehicle::CommandAnswer::Refuse, MAV_RESULT_UNSUPPORTED);
}

void SimulatedImu::sendAccelCalPosition(int position)
{
    mavlink_command_long_t command{};
    command.command          = MAV_CMD_ACCELCAL_VEHICLE_POS;
    command.param1           = float(position);
    // Target 0 addresses every system and component in MAVLink, so no particular client id is
    // needed.
    command.target_system    = 0;
    command.target_component = 0;
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_COMMAND_LONG, bytesOf(command)));
}

void SimulatedImu::sendMagCalProgress(uint8_t compassId, uint8_t calMask, uint8_t completionPct)
{
    mavlink_mag_cal_progress_t progress{};
    progress.compass_id     = compassId;
    progress.cal_mask       = calMask;
    progress.cal_status     = 2;   // MAG_CAL_RUNNING_STEP_ONE
    progress.completion_pct = completionPct;
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_MAG_CAL_PROGRESS, bytesOf(progress)));
}

// The status is passed through unchecked, so a test can report success or failure. Fields not set
// here stay zero.
void SimulatedImu::sendMagCalReport(uint8_t compassId, uint8_t calMask, uint8_t calStatus, float fitness)
{
    mavlink_mag_cal_report_t report{};
    report.compass_id = compassId;
    report.cal_mask   = calMask;
    report.cal_status = calStatus;
    report.autosaved  = 1;
    report.fitness    = fitness;
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_MAG_CAL_REPORT, bytesOf(report)));
}
