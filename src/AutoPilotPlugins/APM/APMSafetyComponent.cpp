/*
 * Picks the safety page, its summary and its description by vehicle type. setupSource() and
 * summaryQmlSource() both go through _variant(), so page and summary belong to the same group of
 * vehicles.
 */
#include "APMSafetyComponent.h"

#include "APMSetupPageResources.h"
#include "Vehicle.h"

namespace {
constexpr int safetyPageSubmarineType = 12;
const char* const safetyNotSupportedSource = "qrc:/qml/APMNotSupported.qml";
}

APMSafetyComponent::APMSafetyComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Safety"))
{
    APMSetupPageResources::init();
}

// MAV_TYPE 1 to 4 (plane, quadrotor, coaxial, helicopter), 10 (ground rover)
// and 13 to 15 (hexa-, octo- and tricopter) share the common page.
APMSafetyComponent::Variant APMSafetyComponent::_variant() const
{
    // The -1 used without a vehicle matches none of the ranges and ends as NotSupported.
    const int type = _vehicle ? _vehicle->vehicleType() : -1;
    if ((type >= 1 && type <= 4) || type == 10 || (type >= 13 && type <= 15)) {
        return Variant::Common;
    }
    return type == safetyPageSubmarineType ? Variant::Sub : Variant::NotSupported;
}

QString APMSafetyComponent::description() const
{
    // Tests the type directly instead of the variant, so unsupported vehicles, and no vehicle, get
    // the common text.
    if (_vehicle && _vehicle->vehicleType() == safetyPageSubmarineType) {
        return tr("Safety Setup is used to setup failsafe actions, leak detection, and arming checks.");
    }
    return tr("Safety Setup is used to setup triggers for Return to Land as well as the settings for Return to Land itself.");
}

QUrl APMSafetyComponent::setupSource() const
{
    switch (_variant()) {
    case Variant::Common: return QUrl(QStringLiteral("qrc:/qml/APMSafetyComponent.qml"));
    case Variant::Sub:    return QUrl(QStringLiteral("qrc:/qml/APMSafetyComponentSub.qml"));
    // Leaves the switch for the shared page below. With no default label, a compiler can warn when
    // a new variant is not handled.
    case Variant::NotSupported: break;
    }
    return QUrl(QString::fromLatin1(safetyNotSupportedSource));
}

QUrl APMSafetyComponent::summaryQmlSource() const
{
    switch (_variant()) {
    case Variant::Common: return QUrl(QStringLiteral("qrc:/qml/APMSafetyComponentSummary.qml"));
    case Variant::Sub:    return QUrl(QStringLiteral("qrc:/qml/APMSafetyComponentSummarySub.qml"));
    case Variant::NotSupported: break;
    }
    return QUrl(QString::fromLatin1(safetyNotSupportedSource));
}
