#pragma once

#include "VntTool.h"

#include <QByteArray>
#include <QGeoCoordinate>
#include <QHostAddress>
#include <QTimer>

class MorvikServicesSettings;
class MultiVehicleManager;
class QUdpSocket;
class Vehicle;

// Reports position, altitude, attitude and speed of the vehicle with system
// id 1 to the vendor's upload server: one 57-byte UDP datagram per upload,
// from local port 6605 to the server's port 6605, nothing expected back.
//
// Runs only with the "upload enabled" setting on and both the destination
// and the sender id set: the retry timer then binds the socket
// (connectToServer), the upload timer sends once a second (msgUpLoad).
// GUI thread only.
class MorvikCloudUploadManager : public VntTool
{
    Q_OBJECT

public:
    static constexpr quint16 port             = 6605;
    static constexpr int     datagramSize     = 57;
    static constexpr int     retryIntervalMs  = 3000;
    static constexpr int     uploadIntervalMs = 1000;

    // One upload's values: the vehicle's coordinate and the raw values of its facts.
    struct Telemetry {
        QGeoCoordinate coordinate;
        double altitudeAMSL     = 0;   // m
        double heading          = 0;   // degrees
        double roll             = 0;   // degrees
        double pitch            = 0;   // degrees
        double altitudeRelative = 0;   // m
        double groundSpeed      = 0;   // m/s
    };

    MorvikCloudUploadManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
    // Follows the given settings and vehicles (the toolbox's, or a test's).
    void start(MorvikServicesSettings* settings, MultiVehicleManager* vehicles);

    // The datagram for one upload.
    static QByteArray datagram(quint64 senderId, qint64 timeMs, const Telemetry& telemetry);
    static Telemetry telemetryOf(Vehicle* vehicle);

    bool isBound() const { return _bound; }

public slots:
    void connectToServer();
    void msgUpLoad();
    void readBytes();

private:
    void _settingsChanged();
    bool _readDestination();

    bool                    _bound = false;
    QUdpSocket*             _socket = nullptr;
    QHostAddress            _destination;
    QTimer                  _retryTimer;
    quint16                 _port = port;
    QTimer                  _uploadTimer;

    quint64                 _senderId = 0;
    MorvikServicesSettings* _settings = nullptr;
    MultiVehicleManager*    _vehicles = nullptr;
};
