#pragma once

#include "VehicleComponent.h"

// The "Motors" page: spin each motor on the ground to check motor control and
// direction. Base of the motor pages; the motor test page document asks its page
// object for each motor's label through motorIndexToLetter.
class MotorComponent : public VehicleComponent
{
    Q_OBJECT

public:
    MotorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr)
        : VehicleComponent(vehicle, autopilot, parent), _name(tr("Motors")) {}

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("Motors Setup is used to manually test motor control and direction."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/MotorComponentIcon.svg"); }
    bool        requiresSetup() const override { return false; }
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/MotorComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(); }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

    // Display label of the motor at zero-based index: "A", "B", ... "Z", then
    // the one-based motor number.
    Q_INVOKABLE virtual QString motorIndexToLetter(int index) const
    {
        return index >= 0 && index < 26 ? QString(QChar('A' + index)) : QString::number(index + 1);
    }

private:
    const QString _name;
};
