#pragma once

#include "GPSReports.h"
#include "VntTool.h"

#include <QString>

#include <atomic>

class GPSProvider;

// Connects an RTK GPS base-station receiver on a serial port and reports its
// state; the application mirrors the reports into its RTK fact group.
//
// At most one receiver at a time: connecting always disconnects first. The
// receiver runs on the provider's own thread; its reports arrive here queued.
// GUI thread only.
class GPSManager : public VntTool
{
    Q_OBJECT

public:
    static constexpr int stopWaitMs = 2000;

    GPSManager(VntApplication* app, VntToolbox* toolbox);
    ~GPSManager() override;

    void setToolbox(VntToolbox* toolbox) override;

    // device: the serial port's system location; gpsType: the USB board name,
    // which picks the receiver kind ("trimble", "septentrio", else u-blox).
    void connectGPS(const QString& device, const QString& gpsType);
    void disconnectGPS();
    // A provider exists and its thread runs.
    bool connected() const;

signals:
    void onConnect();
    void onDisconnect();
    // duration in s, accuracy in mm, position in degrees and metres.
    void surveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid, bool active);
    void satelliteUpdate(int numSats);

private slots:
    void GPSPositionUpdate(GPSPositionMessage msg);
    void GPSSatelliteUpdate(GPSSatelliteMessage msg);

private:
    GPSProvider*     _gpsProvider = nullptr;
    std::atomic_bool _requestStop{false};
};
