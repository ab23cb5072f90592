/*
 * Settles in the constructor whether frame setup applies, and lets the page documents, the
 * completeness and the trigger list follow from that one flag. The flag is not worked out again
 * later, while the value of FRAME_CLASS is read afresh on each call of setupComplete().
 */
#include "APMAirframeComponent.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

namespace {

const char* const frameClassParam = "FRAME_CLASS";
constexpr int     airframeHeliMavType = 4;

} // namespace

APMAirframeComponent::APMAirframeComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Frame"))
{
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    const QString frameClass = QString::fromLatin1(frameClassParam);
    // If the parameter manager or FRAME_CLASS is missing, the members keep their defaults: no
    // setup required and a null fact.
    if (parameters && parameters->parameterExists(-1, frameClass)) {
        _frameClassFact     = parameters->getParameter(-1, frameClass);
        _requiresFrameSetup = vehicle->vehicleType() != airframeHeliMavType;
    }
}

bool APMAirframeComponent::setupComplete() const
{
    if (!_requiresFrameSetup) {
        return true;
    }
    // For example, FRAME_CLASS 0 gives false and 1 gives true.
    return _frameClassFact && _frameClassFact->rawValue().toInt() != 0;
}

QUrl APMAirframeComponent::setupSource() const
{
    return _requiresFrameSetup ? QUrl(QStringLiteral("qrc:/qml/APMAirframeComponent.qml")) : QUrl();
}

QUrl APMAirframeComponent::summaryQmlSource() const
{
    return _requiresFrameSetup ? QUrl(QStringLiteral("qrc:/qml/APMAirframeComponentSummary.qml")) : QUrl();
}

QStringList APMAirframeComponent::setupCompleteChangedTriggerList() const
{
    return _requiresFrameSetup ? QStringList{ QString::fromLatin1(frameClassParam) } : QStringList();
}
