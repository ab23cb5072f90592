#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>

class SimulatedVehicle;

// The inertial sensors of a simulated ArduPilot vehicle for the sensor
// calibrations: RAW_IMU (compass 0), SCALED_IMU2 and SCALED_IMU3 (compasses
// 1 and 2) at a steady rate, the accelerometer showing one of six still
// attitudes (or a moving vehicle), each magnetometer a point walking over a
// sphere of its own centre and radius. Besides it sends what an onboard
// calibration sends to the station: ACCELCAL_VEHICLE_POS requests and
// MAG_CAL_PROGRESS / MAG_CAL_REPORT. Lives on the vehicle's thread.
class SimulatedImu : public QObject
{
    Q_OBJECT

public:
    // Still attitudes in the order of the station-side calibration's sides:
    // gravity read along +x, -x, +y, -y, +z, -z (1000 raw units).
    enum Attitude { Back, Front, Left, Right, Up, Down, Moving };

    explicit SimulatedImu(SimulatedVehicle* vehicle, QObject* parent = nullptr);

    void setAttitude(Attitude attitude) { _attitude = attitude; }
    Attitude attitude() const           { return _attitude; }
    // A hand that is not quite still: a still attitude's x reading (y for
    // Back and Front) alternates between 0 and this many raw units, one
    // sample to the next.
    void setTremor(int16_t amplitude)   { _tremor = amplitude; }

    // Magnetometer sphere of compass 0..2 (raw units).
    void setMagSphere(int compass, float centreX, float centreY, float centreZ, float radius);

    // Sends the three messages every intervalMs.
    void start(int intervalMs = 20);
    void stop();
    // One round of the three messages now.
    void sendOnce();
    int  rounds() const { return _rounds; }

    // Makes the vehicle refuse MAV_CMD_DO_CANCEL_MAG_CAL, the probe by which
    // the station learns whether it can calibrate its compasses on board.
    void denyOnboardCompassCalibration();

    // ArduPilot's request to hold a position (1..6, 16777215 success, 16777216 failure).
    void sendAccelCalPosition(int position);
    void sendMagCalProgress(uint8_t compassId, uint8_t calMask, uint8_t completionPct);
    void sendMagCalReport(uint8_t compassId, uint8_t calMask, uint8_t calStatus, float fitness);

private:
    struct Sphere {
        float centre[3] = { 0, 0, 0 };
        float radius    = 400;
    };

    SimulatedVehicle* _vehicle;
    QTimer            _timer;
    Attitude          _attitude = Down;
    int16_t           _tremor   = 0;
    Sphere            _spheres[3];
    int               _rounds = 0;
};
