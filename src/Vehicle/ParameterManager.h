#pragma once

#include <QObject>
#include <QString>

class Fact;
class Vehicle;

// A vehicle's parameters as facts, by component id and name.
// TODO: the parameter protocol and cache. Until the download exists the
// vehicle has no parameters; single parameters can already be asked for.
class ParameterManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool parametersReady READ parametersReady NOTIFY parametersReadyChanged)

public:
    // Owned by vehicle.
    explicit ParameterManager(Vehicle* vehicle);

    // The folder "ParamCache" next to the settings file.
    static QString parameterCacheDir();

    // Whether every parameter of the vehicle has been received.
    bool parametersReady() const { return _parametersReady; }

    // Whether componentId (-1: the vehicle's default component) has the parameter.
    bool parameterExists(int componentId, const QString& name) const;
    // The parameter's fact; a placeholder fact of the manager for a parameter
    // the component does not have (ask parameterExists first).
    Fact* getParameter(int componentId, const QString& name);
    // Asks the vehicle to send the parameter again (PARAM_REQUEST_READ on the
    // primary link); the value arrives later.
    void refreshParameter(int componentId, const QString& name);

signals:
    void parametersReadyChanged(bool parametersReady);

private:
    Vehicle* _vehicle          = nullptr;
    Fact*    _defaultParameter = nullptr;
    bool     _parametersReady  = false;
};
