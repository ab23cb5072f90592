#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class AutoPilotPlugin;
class Fact;
class ParameterManager;
class UAS;
class Vehicle;

// Base of every setup-page controller. It finds the vehicle a page works on
// (the active vehicle, else the offline-editing vehicle), hands the page the
// vehicle's parameter facts by component and name, reports parameters that
// the page expects but the vehicle lacks (once per component and name in the
// application's list), and can wait until a list of parameters has been
// re-read from the vehicle. GUI thread only.
class FactPanelController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Vehicle* vehicle READ vehicle CONSTANT)

public:
    // The QML engine creates it without a parent.
    explicit FactPanelController(QObject* parent = nullptr);

    static constexpr int missingParametersCheckMsecs = 500;

    // The parameter's fact (owned by the vehicle, never by QML), or null when
    // the vehicle lacks it; then, with reportMissing, the parameter is reported.
    // Component -1 is the vehicle's default component.
    Q_INVOKABLE Fact* getParameterFact(int componentId, const QString& name, bool reportMissing);
    Q_INVOKABLE Fact* getParameterFact(int componentId, const QString& name) { return getParameterFact(componentId, name, true); }
    Q_INVOKABLE bool  parameterExists(int componentId, const QString& name);

    // Asks the vehicle for the named autopilot parameters again;
    // missingParametersAvailable() follows once all of them exist.
    Q_INVOKABLE void getMissingParameters(const QStringList& rgNames);

    // Null once the vehicle is gone.
    Vehicle* vehicle() const;

signals:
    void missingParametersAvailable();

protected:
    // The active vehicle of the vehicle registry, or null.
    static Vehicle* _activeVehicle();

    // Adds the parameter to the application's missing-parameter report.
    void _reportMissingParameter(int componentId, const QString& name);
    // True when the vehicle has every name on its default component (or there
    // is no vehicle); each missing one is reported.
    bool _allParametersExists(const QStringList& names);

    // Guarded: the vehicle may go while a page's controller lives on, and
    // controllers use it from their timers.
    QPointer<Vehicle>         _vehicle;
    QPointer<UAS>             _uas;
    QPointer<AutoPilotPlugin> _autopilot;

private slots:
    void _checkForMissingParameters();

private:
    // The stored vehicle's parameters, or null.
    ParameterManager* _parameterManager() const;

    QStringList _missingParameterWaitList;
    QTimer      _missingParametersTimer;
};
