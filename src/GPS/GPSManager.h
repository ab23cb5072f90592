#pragma once

#include "GPSReports.h"
#include "VntTool.h"

#include <QString>

#include <atomic>

class GPSProvider;
class RTCMMavlink;

// Connects an RTK GPS base-station receiver on a serial port and reports its
// state; the application mirrors the reports into its RTK fact group.
//
// At most one receiver at a time: connecting always disconnects first. The
// receiver runs on the provider's own thread; its reports arrive here queued,
// and its RTCM frames go on to every vehicle through the forwarder this
// manager holds while connected. The RTK settings are read at each connection.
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
    // Asks the provider thread to end and waits for it at most stopWaitMs
    // (with a warning past that), then deletes the provider and the forwarder.
    void disconnectGPS();
    // A provider exists and its thread runs.
    bool connected() const;
    // The forwarder of the receiver's frames; null while disconnected.
    RTCMMavlink* rtcmMavlink() const { return _rtcmMavlink; }

signals:
    // Once per connection each: onDisconnect follows when the provider's
    // thread ends by itself (port failure) or at disconnectGPS, whichever
    // comes first.
    void onConnect();
    void onDisconnect();
    // duration in s, accuracy in mm, position in degrees and metres.
    void surveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid, bool active);
    void satelliteUpdate(int numSats);

private slots:
    void GPSPositionUpdate(GPSPositionMessage msg);
    void GPSSatelliteUpdate(GPSSatelliteMessage msg);

private:
    GPSProvider*     _gpsProvider = nullptr;   // owned
    RTCMMavlink*     _rtcmMavlink = nullptr;   // owned
    quint32          _providerGeneration = 0;  // which provider a queued thread end belongs to
    bool             _endReported = true;      // onDisconnect sent for the current provider
    std::atomic_bool _requestStop{false};
};
