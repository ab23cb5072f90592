#pragma once

#include "VehicleComponent.h"

class Fact;

// The "Frame" setup page of an ArduPilot vehicle: frame class and frame type
// (FRAME_CLASS, FRAME_TYPE). A vehicle without FRAME_CLASS, and a helicopter
// (whose frame is fixed by its firmware), needs no frame setup: the page then
// has no documents and always reports itself complete.
class APMAirframeComponent : public VehicleComponent
{
    Q_OBJECT

public:
    // Decides once, from the parameters loaded now, whether frame setup is needed.
    APMAirframeComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("Frame Setup is used to select the airframe which matches your vehicle."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/AirframeComponentIcon.png"); }
    bool        requiresSetup() const override { return _requiresFrameSetup; }
    // Complete without frame setup; otherwise once FRAME_CLASS is not 0.
    bool        setupComplete() const override;
    QUrl        setupSource() const override;
    QUrl        summaryQmlSource() const override;
    bool        allowSetupWhileArmed() const override  { return false; }
    bool        allowSetupWhileFlying() const override { return false; }
    QStringList setupCompleteChangedTriggerList() const override;

private:
    const QString _name;
    bool          _requiresFrameSetup = false;
    Fact*         _frameClassFact     = nullptr;
};
