#pragma once

#include <QCoreApplication>
#include <QMap>
#include <QString>

#include <cstdint>

// Which BATTERY_STATUS charge states of each battery have been announced:
// every worse state (low, critical, emergency, failed, unhealthy) is spoken
// once, an OK state or arming starts over. A battery starts as OK, so one
// that is already low when first heard is announced.
class BatteryChargeWarnings
{
    Q_DECLARE_TR_FUNCTIONS(BatteryChargeWarnings)

public:
    // The warning for chargeState (MAV_BATTERY_CHARGE_STATE) of batteryId with
    // its "%1" still open for the battery's name, or empty when there is
    // nothing new to say.
    QString update(uint8_t batteryId, uint8_t chargeState);

    // Forgets what was announced (on arming).
    void reset() { _lowestAnnounced.clear(); }

private:
    QMap<uint8_t, uint8_t> _lowestAnnounced;
};
