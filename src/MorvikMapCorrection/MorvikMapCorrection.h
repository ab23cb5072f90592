#pragma once

#include "VntTool.h"

#include <QGeoCoordinate>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(MorvikMapCorrectionLog)

// Converts single coordinates between WGS-84 and the GCJ-02 datum in which
// the "GoogleCN" map provider draws its tiles inside a region around China,
// and tells whether that provider is the selected one.
//
// The conversions do not look at isMapCorrectionEnabled: the caller decides
// when to convert. Both return a coordinate with latitude and longitude only;
// a coordinate outside the region comes back unchanged (without altitude).
// The way back is one step, not an iteration, so a round trip ends a few
// metres from its start.
//
// GUI thread only.
class MorvikMapCorrection : public VntTool
{
    Q_OBJECT

public:
    MorvikMapCorrection(VntApplication* app, VntToolbox* toolbox);

    Q_PROPERTY(bool isMapCorrectionEnabled READ isMapCorrectionEnabled NOTIFY isMapCorrectionEnabledChanged)

    Q_INVOKABLE QGeoCoordinate wgs84ToGcj02(const QGeoCoordinate& coord) const;
    Q_INVOKABLE QGeoCoordinate gcj02ToWgs84(const QGeoCoordinate& coord) const;

    bool isMapCorrectionEnabled() const { return _isMapCorrectionEnabled; }

    // Follows the map provider setting from here on.
    void setToolbox(VntToolbox* toolbox) override;

    // The corrected region, bounds included.
    static bool isInCorrectedRegion(double latitude, double longitude);
    // The two series of the offset, in metres on the reference ellipsoid,
    // at x = longitude - 105, y = latitude - 35.
    static double latitudeOffsetSeries(double x, double y);
    static double longitudeOffsetSeries(double x, double y);

    // The provider whose tiles are drawn in GCJ-02.
    static constexpr const char* correctedProvider = "GoogleCN";

signals:
    void isMapCorrectionEnabledChanged();

private slots:
    void mapProviderChangedHandler();

private:
    // The offsets in degrees of latitude and longitude at a point.
    static void _offsets(double latitude, double longitude, double& dLat, double& dLon);
    bool _providerIsCorrected() const;

    bool _isMapCorrectionEnabled = false;
};
