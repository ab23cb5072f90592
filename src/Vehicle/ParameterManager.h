#pragma once

#include <QObject>

// A vehicle's parameters as facts, by component id and name.
// TODO: the parameter protocol and cache; for now only the cache location,
// which the application clears on request.
class ParameterManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The folder "ParamCache" next to the settings file.
    static QString parameterCacheDir();
};
