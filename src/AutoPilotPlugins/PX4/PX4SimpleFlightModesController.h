#pragma once

#include "FactPanelController.h"

#include <QVariantList>

// Single-channel flight-mode selection: follows which of the six
// "COM_FLTMODE<n>" slots the mode channel ("RC_MAP_FLTMODE") selects now, from
// the vehicle's RC channel values and the channel's calibration. GUI thread only.
class PX4SimpleFlightModesController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(int          activeFlightMode READ activeFlightMode NOTIFY activeFlightModeChanged)
    Q_PROPERTY(int          channelCount     READ channelCount     CONSTANT)
    Q_PROPERTY(QVariantList rcChannelValues  READ rcChannelValues  WRITE setRcChannelValues NOTIFY rcChannelValuesChanged)

public:
    static constexpr int maxChannels = 18;

    explicit PX4SimpleFlightModesController(QObject* parent = nullptr);

    int          activeFlightMode() const { return _activeFlightMode; }
    int          channelCount() const     { return maxChannels; }
    QVariantList rcChannelValues() const  { return _rcChannelValues; }
    void         setRcChannelValues(const QVariantList& values);

    // The slot (1 to 6) a PWM value selects on a channel with this calibration;
    // a channel whose half range has no width reads as centred.
    static int slotForPwm(int pwm, int rev, int min, int max, int trim, int dz);

signals:
    void activeFlightModeChanged(int activeFlightMode);
    void rcChannelValuesChanged();

public slots:
    void _rcChannelsChanged(int channelCount, int pwmValues[maxChannels]);

private:
    int          _activeFlightMode = 0;
    QVariantList _rcChannelValues;
};
