/*
 * Turns each RC channel update from the vehicle into the number of the flight-mode slot now
 * selected. An update first replaces the stored channel values, then looks up the mapped channel
 * and its calibration parameters, and hands these to slotForPwm, which does the arithmetic without
 * touching any state. The constructor subscribes to updates only when a vehicle and all the
 * parameters it checks exist.
 */
#include "PX4SimpleFlightModesController.h"

#include "Fact.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(PX4SimpleFlightModesControllerLog, "PX4SimpleFlightModesControllerLog")

PX4SimpleFlightModesController::PX4SimpleFlightModesController(QObject* parent)
    : FactPanelController(parent)
{
    QStringList used;
    for (int slot = 1; slot <= 6; ++slot) {
        used << QStringLiteral("COM_FLTMODE%1").arg(slot);
    }
    used << QStringLiteral("RC_MAP_FLTMODE");
    if (_allParametersExists(used) && _vehicle) {
        connect(_vehicle, &Vehicle::rcChannelsChanged, this, &PX4SimpleFlightModesController::_rcChannelsChanged);
    }
}

void PX4SimpleFlightModesController::setRcChannelValues(const QVariantList& values)
{
    if (values != _rcChannelValues) {
        _rcChannelValues = values;
        emit rcChannelValuesChanged();
    }
}

// Scales the pulse to x, from -1 at min through 0 in the dead zone to 1 at max, then maps x to a
// slot. With min 1000, trim 1500, max 2000, dz 10 and rev 1, a pwm of 1750 gives x = 240/490, s of
// about 4.65 and so slot 5; the centre gives s of about 3.25, slot 4.
int PX4SimpleFlightModesController::slotForPwm(int pwm, int rev, int min, int max, int trim, int dz)
{
    float x = 0.0f;
    const float upperSpan = static_cast<float>(max - trim - dz);
    const float lowerSpan = static_cast<float>(trim - dz - min);
    if (pwm > trim + dz && upperSpan > 0.0f) {
        x = static_cast<float>(pwm - trim - dz) / upperSpan;
    } else if (pwm < trim - dz && lowerSpan > 0.0f) {
        x = static_cast<float>(pwm - trim + dz) / lowerSpan;
    }
    const float s = ((static_cast<float>(rev) * x + 1.05f) * 6.0f + 1.0f / 6.0f) / 2.1f + 1.0f / 6.0f;
    int slot = static_cast<int>(s);
    // At x = 1, s is about 6.10, so full deflection would land on a seventh slot without this cap.
    if (slot >= 6) {
        slot = 5;
    }
    return slot + 1;
}

void PX4SimpleFlightModesController::_rcChannelsChanged(int channelCount, int pwmValues[maxChannels])
{
    QVariantList values;
    for (int i = 0; i < channelCount && i < maxChannels; ++i) {
        values.append(pwmValues[i]);
    }
    _rcChannelValues = values;
    emit rcChannelValuesChanged();

    Fact* modeChannelFact = getParameterFact(-1, QStringLiteral("RC_MAP_FLTMODE"));
    if (!modeChannelFact) {
        qCCritical(PX4SimpleFlightModesControllerLog) << "RC_MAP_FLTMODE Fact is NULL in" << __FILE__ << __LINE__;
        return;
    }
    const int modeChannel = modeChannelFact->rawValue().toInt();
    if (modeChannel == 0) {
        return;
    }

    int calibration[5];
    // The suffixes follow the order of slotForPwm's parameters, because the values are passed on
    // by position.
    const char* suffixes[5] = { "REV", "MIN", "MAX", "TRIM", "DZ" };
    for (int k = 0; k < 5; ++k) {
        const QString name = QStringLiteral("RC%1_%2").arg(modeChannel).arg(QLatin1String(suffixes[k]));
        Fact* fact = getParameterFact(-1, name);
        if (!fact) {
            qCCritical(PX4SimpleFlightModesControllerLog) << name << "Fact is NULL in" << __FILE__ << __LINE__;
            return;
        }
        calibration[k] = fact->rawValue().toInt();
    }

    const int index = modeChannel - 1;
    if (index < 0 || index > channelCount || index >= maxChannels) {
        return;
    }

    _activeFlightMode = 0;
    // A reading of -1 is not scaled; it is reported as slot 0, which is none of the six.
    if (pwmValues[index] == -1) {
        emit activeFlightModeChanged(0);
        return;
    }
    _activeFlightMode = slotForPwm(pwmValues[index], calibration[0], calibration[1], calibration[2], calibration[3], calibration[4]);
    emit activeFlightModeChanged(_activeFlightMode);
}
