#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class AutoPilotPlugin;
class QQmlContext;
class QQuickItem;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(VehicleComponentLog)

// One page of the vehicle setup view: its name, description and icon, the QML
// document that edits its parameters, an optional summary document, and whether
// the vehicle is set up as far as this page goes.
//
// The setup-complete state is not stored: each page computes it from vehicle
// parameters when asked. setupTriggerSignals() makes a change of any parameter of
// setupCompleteChangedTriggerList() re-announce the state. GUI thread only.
class VehicleComponent : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString name                  READ name                  CONSTANT)
    Q_PROPERTY(QString description           READ description           CONSTANT)
    Q_PROPERTY(bool    requiresSetup         READ requiresSetup         CONSTANT)
    Q_PROPERTY(bool    setupComplete         READ setupComplete         NOTIFY setupCompleteChanged)
    Q_PROPERTY(QString iconResource          READ iconResource          CONSTANT)
    Q_PROPERTY(QUrl    setupSource           READ setupSource           NOTIFY setupSourceChanged)
    Q_PROPERTY(QUrl    summaryQmlSource      READ summaryQmlSource      CONSTANT)
    Q_PROPERTY(bool    allowSetupWhileArmed  READ allowSetupWhileArmed  CONSTANT)
    Q_PROPERTY(bool    allowSetupWhileFlying READ allowSetupWhileFlying CONSTANT)

public:
    // A page without vehicle or plugin is still made, with a warning.
    VehicleComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual QString iconResource() const = 0;
    virtual bool    requiresSetup() const = 0;
    virtual bool    setupComplete() const = 0;
    virtual QUrl    setupSource() const = 0;
    virtual QUrl    summaryQmlSource() const = 0;
    virtual bool    allowSetupWhileArmed() const { return false; }
    virtual bool    allowSetupWhileFlying() const { return false; }

    // Places the page's summary button under parent, built in context's engine.
    virtual void addSummaryQmlComponent(QQmlContext* context, QQuickItem* parent);

    // The parameters whose change may change setupComplete().
    virtual QStringList setupCompleteChangedTriggerList() const = 0;

    // Connects the trigger parameters the vehicle has; the others are skipped
    // silently (not every airframe carries every parameter).
    virtual void setupTriggerSignals();

    Vehicle*         vehicle() const   { return _vehicle; }
    AutoPilotPlugin* autopilot() const { return _autopilot; }

signals:
    void setupCompleteChanged(bool setupComplete);
    void setupSourceChanged();

protected slots:
    void _triggerUpdated(QVariant value);

protected:
    Vehicle*         _vehicle   = nullptr;
    AutoPilotPlugin* _autopilot = nullptr;
};
