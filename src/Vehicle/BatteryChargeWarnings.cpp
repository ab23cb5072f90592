/*
 * Turns a stream of charge state reports into warnings given once per worsening. For each battery
 * the map keeps the worst state announced so far, and only a higher state number gets past it.
 */
#include "BatteryChargeWarnings.h"

namespace {
constexpr uint8_t chargeStateOk        = 1;   // MAV_BATTERY_CHARGE_STATE_OK
constexpr uint8_t chargeStateLow       = 2;
constexpr uint8_t chargeStateCritical  = 3;
constexpr uint8_t chargeStateEmergency = 4;
constexpr uint8_t chargeStateFailed    = 5;
constexpr uint8_t chargeStateUnhealthy = 6;
}

QString BatteryChargeWarnings::update(uint8_t batteryId, uint8_t chargeState)
{
    // A battery first heard is taken as OK: its first report, even a bad one, is news.
    uint8_t& lowest = _lowestAnnounced.insert(batteryId, _lowestAnnounced.value(batteryId, chargeStateOk)).value();

    QString warning;
    switch (chargeState) {
    case chargeStateOk:
        lowest = chargeStateOk;
        return QString();
    case chargeStateLow:
        warning = tr("battery %1 level low");
        break;
    case chargeStateCritical:
        warning = tr("battery %1 level is critical");
        break;
    case chargeStateEmergency:
        warning = tr("battery %1 level emergency");
        break;
    case chargeStateFailed:
        warning = tr("battery %1 failed");
        break;
    case chargeStateUnhealthy:
        warning = tr("battery %1 unhealthy");
        break;
    default:
        return QString();
    }
    // Relies on the state numbers rising with severity. After emergency (4), a low (2) is silent
    // and leaves the 4 in place, while failed (5) is announced.
    if (lowest >= chargeState) {
        return QString();
    }
    lowest = chargeState;
    return warning;
}
