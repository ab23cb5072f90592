/*
 * Decides whether the radio is set up and keeps that answer current as parameters change. The
 * constructor watches the four mapping parameters for good, while _triggerFacts holds the
 * calibration parameters of the channels mapped at the moment. A change in either group reaches
 * _triggerChanged(), which announces the new state and then rebuilds _triggerFacts.
 */
#include "APMRadioComponent.h"

#include "APMSetupPageResources.h"
#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

namespace {

// What ArduPilot leaves in a channel's calibration until it is calibrated.
constexpr int uncalibratedMin  = 1100;
constexpr int uncalibratedMax  = 1900;
constexpr int uncalibratedTrim = 1500;

// Fills the channel number into a name pattern: "RC%1_MIN" with channel 3 gives "RC3_MIN".
QString radioChannelParam(const char* format, int channel)
{
    return QString::fromLatin1(format).arg(channel);
}

} // namespace

APMRadioComponent::APMRadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Radio"))
    , _mapParams({ QStringLiteral("RCMAP_ROLL"), QStringLiteral("RCMAP_PITCH"), QStringLiteral("RCMAP_YAW"), QStringLiteral("RCMAP_THROTTLE") })
{
    APMSetupPageResources::init();
    // _fact() uses the parameter manager without a null test, so nothing may be looked up or
    // connected without one.
    if (!_parameters()) {
        return;
    }
    for (const QString& mapParam : _mapParams) {
        connect(_fact(mapParam), &Fact::valueChanged, this, &APMRadioComponent::_triggerChanged, Qt::UniqueConnection);
    }
    _connectSetupTriggers();
}

QString APMRadioComponent::description() const
{
    return tr("The Radio Component is used to setup which channels on your RC Transmitter you will use for each vehicle control such as Roll, Pitch, Yaw and Throttle. It also allows you to assign switches and dials to the various flight modes. Prior to flight you must also calibrate the extents for all of your channels.");
}

ParameterManager* APMRadioComponent::_parameters() const
{
    return _vehicle ? _vehicle->parameterManager() : nullptr;
}

Fact* APMRadioComponent::_fact(const QString& name) const
{
    return _parameters()->getParameter(-1, name);
}

void APMRadioComponent::_connectSetupTriggers()
{
    // Old connections must go before the list is cleared, as the list is the only record of them.
    // A fact listed twice is disconnected by its first entry, and the second has no effect.
    for (Fact* fact : qAsConst(_triggerFacts)) {
        disconnect(fact, &Fact::valueChanged, this, &APMRadioComponent::_triggerChanged);
    }
    _triggerFacts.clear();

    for (const QString& mapParam : _mapParams) {
        const int channel = _fact(mapParam)->rawValue().toInt();
        for (const char* format : { "RC%1_MIN", "RC%1_MAX", "RC%1_TRIM" }) {
            Fact* fact = _fact(radioChannelParam(format, channel));
            _triggerFacts.append(fact);
            // Unique: two controls mapped to one channel must not announce twice.
            connect(fact, &Fact::valueChanged, this, &APMRadioComponent::_triggerChanged, Qt::UniqueConnection);
        }
    }
}

void APMRadioComponent::_triggerChanged()
{
    emit setupCompleteChanged(setupComplete());
    // A changed mapping moves the watch to the newly mapped channels.
    _connectSetupTriggers();
}

bool APMRadioComponent::setupComplete() const
{
    if (!_parameters()) {
        return false;
    }
    QList<int> channels;
    for (const QString& mapParam : _mapParams) {
        const int channel = _fact(mapParam)->rawValue().toInt();
        // One unmapped control is enough to make setup incomplete, whatever the calibration values
        // are.
        if (channel <= 0) {
            return false;
        }
        channels.append(channel);
    }
    for (int channel : qAsConst(channels)) {
        // One differing value on one channel is enough: a MIN of 1105 on the roll channel
        // completes setup even if the other channels still hold the defaults.
        if (_fact(radioChannelParam("RC%1_MIN", channel))->rawValue().toInt() != uncalibratedMin
            || _fact(radioChannelParam("RC%1_MAX", channel))->rawValue().toInt() != uncalibratedMax
            || _fact(radioChannelParam("RC%1_TRIM", channel))->rawValue().toInt() != uncalibratedTrim) {
            return true;
        }
    }
    // Every mapped channel still at the defaults: the radio was never calibrated.
    return false;
}
