/*
 * Judges from the vehicle's stored offsets whether the compasses and the accelerometer still need
 * calibration. The two parameter tables feed both the tests and the trigger list, so a parameter
 * added to a table is also watched for changes.
 */
#include "APMSensorsComponent.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

namespace {

struct CompassParams {
    const char* deviceId;
    const char* use;
    const char* offsets[3];
};

const CompassParams compassParams[3] = {
    { "COMPASS_DEV_ID",  "COMPASS_USE",  { "COMPASS_OFS_X",  "COMPASS_OFS_Y",  "COMPASS_OFS_Z" } },
    { "COMPASS_DEV_ID2", "COMPASS_USE2", { "COMPASS_OFS2_X", "COMPASS_OFS2_Y", "COMPASS_OFS2_Z" } },
    { "COMPASS_DEV_ID3", "COMPASS_USE3", { "COMPASS_OFS3_X", "COMPASS_OFS3_Y", "COMPASS_OFS3_Z" } },
};

const char* const accelOffsets[3] = { "INS_ACCOFFS_X", "INS_ACCOFFS_Y", "INS_ACCOFFS_Z" };

QVariant value(ParameterManager* parameters, const char* name)
{
    // Reading a missing parameter as 0 makes an absent compass look like one without a device id,
    // which the compass test skips.
    const QString parameter = QString::fromLatin1(name);
    return parameters->parameterExists(-1, parameter) ? parameters->getParameter(-1, parameter)->rawValue() : QVariant(0);
}

} // namespace

APMSensorsComponent::APMSensorsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Sensors"))
{
}

ParameterManager* APMSensorsComponent::_parameters() const
{
    return _vehicle ? _vehicle->parameterManager() : nullptr;
}

bool APMSensorsComponent::setupComplete() const
{
    // Without a parameter manager both tests answer false, so setup then counts as complete.
    return !compassSetupNeeded() && !accelSetupNeeded();
}

QStringList APMSensorsComponent::setupCompleteChangedTriggerList() const
{
    QStringList triggers;
    for (const CompassParams& compass : compassParams) {
        triggers << QString::fromLatin1(compass.deviceId);
    }
    for (const CompassParams& compass : compassParams) {
        triggers << QString::fromLatin1(compass.use);
    }
    for (const CompassParams& compass : compassParams) {
        for (const char* offset : compass.offsets) {
            triggers << QString::fromLatin1(offset);
        }
    }
    for (const char* offset : accelOffsets) {
        triggers << QString::fromLatin1(offset);
    }
    return triggers;
}

bool APMSensorsComponent::compassSetupNeeded(ParameterManager* parameters)
{
    if (!parameters) {
        return false;
    }
    for (const CompassParams& compass : compassParams) {
        if (value(parameters, compass.deviceId).toInt() != 0 && value(parameters, compass.use).toInt() != 0) {
            for (const char* offset : compass.offsets) {
                // A single zero axis is enough: offsets of 12, 0 and -5 still ask for calibration.
                // Compasses that are absent or switched off never get this far.
                if (value(parameters, offset).toFloat() == 0.0f) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool APMSensorsComponent::accelSetupNeeded(ParameterManager* parameters)
{
    if (!parameters) {
        return false;
    }
    for (const char* offset : accelOffsets) {
        // The opposite rule to the compass test: one non-zero axis is enough, so 0, 0.02 and 0
        // count as calibrated. If all three parameters are missing, calibration is needed.
        if (value(parameters, offset).toFloat() != 0.0f) {
            return false;
        }
    }
    return true;
}
