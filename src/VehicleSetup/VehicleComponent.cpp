/*
 * Builds a page's summary button from QML and turns changes of its trigger parameters into
 * setupCompleteChanged signals. Control runs from a Fact's valueChanged through _triggerUpdated()
 * to the signal, with the state computed anew each time. setupTriggerSignals() calls a pure
 * virtual method, so it must run only once the derived page is constructed.
 */
#include "VehicleComponent.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>

VNT_LOGGING_CATEGORY(VehicleComponentLog, "VehicleComponentLog")

VehicleComponent::VehicleComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _autopilot(autopilot)
{
    if (!vehicle || !autopilot) {
        qCWarning(VehicleComponentLog) << "Internal error";
    }
}

void VehicleComponent::addSummaryQmlComponent(QQmlContext* context, QQuickItem* parent)
{
    if (!context) {
        qCWarning(VehicleComponentLog) << "Internal error";
        return;
    }

    QQmlComponent component(context->engine(), QUrl(QStringLiteral("qrc:/qml/VehicleComponentSummaryButton.qml")));
    if (component.status() == QQmlComponent::Error) {
        qCWarning(VehicleComponentLog) << component.errors();
        return;
    }

    QObject* object = component.create(context);
    QQuickItem* item = qobject_cast<QQuickItem*>(object);
    // The cast gives null both for a failed create() and for a root that is no QQuickItem; in the
    // second case the object exists and is deleted here.
    if (!item) {
        qCWarning(VehicleComponentLog) << "Internal error";
        delete object;
        return;
    }
    item->setParentItem(parent);
    // Set after create(), so the document's bindings are first evaluated before this property
    // holds the page.
    item->setProperty("vehicleComponent", QVariant::fromValue(this));
}

void VehicleComponent::setupTriggerSignals()
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters) {
        return;
    }
    const QStringList triggers = setupCompleteChangedTriggerList();
    for (const QString& name : triggers) {
        if (parameters->parameterExists(-1, name)) {
            connect(parameters->getParameter(-1, name), &Fact::valueChanged, this, &VehicleComponent::_triggerUpdated);
        }
    }
}

void VehicleComponent::_triggerUpdated(QVariant)
{
    emit setupCompleteChanged(setupComplete());
}
