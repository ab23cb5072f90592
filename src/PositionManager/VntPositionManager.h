#pragma once

#include "VntTool.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>

class QGeoPositionInfoSource;
class QNmeaPositionInfoSource;
class QIODevice;

// The ground station's own position: from the core plugin's source when it
// offers one, else from the system's default source, or from an NMEA device.
class VntPositionManager : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate gcsPosition READ gcsPosition NOTIFY gcsPositionChanged)

public:
    VntPositionManager(VntApplication* app, VntToolbox* toolbox);
    ~VntPositionManager() override;

    void setToolbox(VntToolbox* toolbox) override;

    // Invalid while there is no source or no fix.
    QGeoCoordinate gcsPosition() const { return _gcsPosition; }

    // Replaces the NMEA source by one reading `device` in real-time mode and
    // selects it. The caller keeps owning the device.
    void setNmeaDevice(QIODevice* device);

signals:
    void gcsPositionChanged(QGeoCoordinate gcsPosition);

private slots:
    void _positionUpdated(const QGeoPositionInfo& update);

private:
    void _setPositionSource(QGeoPositionInfoSource* source);

    QGeoPositionInfoSource*  _currentSource = nullptr;
    QGeoPositionInfoSource*  _defaultSource = nullptr;
    QNmeaPositionInfoSource* _nmeaSource    = nullptr;
    QGeoCoordinate           _gcsPosition;
};
