#pragma once

#include "GPSHelper.h"
#include "GPSReports.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class QSerialPort;
class GPSBaseStationSupport;

// Both reports cross from the provider thread to the GUI thread by value.
Q_DECLARE_METATYPE(GPSPositionMessage)
Q_DECLARE_METATYPE(GPSSatelliteMessage)

// Drives one RTK GPS receiver as a base station on a thread of its own: opens
// the serial port, configures the receiver through the driver for its kind
// (survey-in or a fixed position, RTCM 3 output) and reads it until a stop is
// requested or the port fails, configuring it again after a failed set-up or
// a silence of three receive time-outs.
//
// Runs on its own thread: the serial port and the driver live there, and
// every result leaves by a signal carrying a copy (connect them queued, or
// automatically from the GUI thread). The only shared state is the stop flag,
// which the thread reads. Every wait in the thread is bounded and checks the
// stop flag, so the thread ends within about a tenth of a second of a stop
// request; the destructor requests a stop of its own and waits for the thread
// to finish, so a provider is never destroyed while its thread still runs.
class GPSProvider : public QThread
{
    Q_OBJECT

public:
    enum GPSType {
        u_blox     = 0,
        trimble    = 1,     // Ashtech protocol
        septentrio = 2,     // SBF protocol
    };

    // `requestStop` must outlive the provider. Accuracies in metres, position
    // in degrees and metres (WGS84), duration in seconds.
    GPSProvider(const QString& device, GPSType type, bool enableSatInfo,
                double surveyInAccMeters, int surveyInDurationSecs,
                bool useFixedBaseLocation, double fixedBaseLatitude, double fixedBaseLongitude,
                float fixedBaseAltitude, float fixedBaseAccuracy,
                const std::atomic_bool& requestStop, QObject* parent = nullptr);
    ~GPSProvider() override;

    // The drivers' entry into the provider; `user` is the provider.
    static int callbackEntry(GPSCallbackType type, void* data, int size, void* user);

signals:
    void positionUpdate(GPSPositionMessage message);
    void satelliteInfoUpdate(GPSSatelliteMessage message);
    // One whole RTCM 3 frame.
    void RTCMDataUpdate(QByteArray message);
    // duration in s, accuracy in mm, position in degrees and metres (WGS84).
    void surveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid, bool active);

protected:
    void run() override;

private:
    int  _callback(GPSCallbackType type, void* data, int size);
    int  _readDevice(uint8_t* data, int size);
    int  _writeDevice(const uint8_t* data, int size);
    bool _openSerialPort();
    bool _portFailed() const;
    bool _stopRequested() const;
    bool _pause(int msecs) const;
    std::unique_ptr<GPSBaseStationSupport> _createDriver(unsigned& baudrate);

    const QString              _device;
    const GPSType              _type;
    const std::atomic_bool&    _requestStop;
    std::atomic_bool           _destroying { false };

    const double _surveyInAccMeters;
    const int    _surveyInDurationSecs;
    const bool   _useFixedBaseLocation;
    const double _fixedBaseLatitude;
    const double _fixedBaseLongitude;
    const float  _fixedBaseAltitude;
    const float  _fixedBaseAccuracy;

    GPSPositionMessage                   _reportGpsPos;
    std::unique_ptr<GPSSatelliteMessage> _reportSatInfo;
    QSerialPort*                         _serial = nullptr;    // created and deleted by the thread
};
