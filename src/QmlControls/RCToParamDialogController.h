#pragma once

#include "Fact.h"

#include <QObject>
#include <QPointer>

// Backs the dialog that binds a parameter to an RC channel for tuning from the
// transmitter: the binding's scale, centre, minimum and maximum as facts, the
// last three seeded from the parameter. The parameter is read again from the
// vehicle, and `ready` turns true once the vehicle has reported its value.
// GUI thread only.
class RCToParamDialogController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Fact* tuningFact READ tuningFact WRITE setTuningFact NOTIFY tuningFactChanged)
    Q_PROPERTY(bool  ready      READ ready      WRITE setReady      NOTIFY readyChanged)
    Q_PROPERTY(Fact* scale      READ scale      CONSTANT)
    Q_PROPERTY(Fact* center     READ center     CONSTANT)
    Q_PROPERTY(Fact* min        READ min        CONSTANT)
    Q_PROPERTY(Fact* max        READ max        CONSTANT)

public:
    explicit RCToParamDialogController(QObject* parent = nullptr);

    Fact* tuningFact() const { return _tuningFact; }
    bool  ready() const      { return _ready; }
    Fact* scale() const      { return _scaleFact; }
    Fact* center() const     { return _centerFact; }
    Fact* min() const        { return _minFact; }
    Fact* max() const        { return _maxFact; }

    // Seeds centre, minimum and maximum from fact and asks the active vehicle
    // for the parameter again; with no active vehicle nothing is asked and the
    // dialog stays not ready.
    void setTuningFact(Fact* fact);
    void setReady(bool ready);

    // Times the metadata resource was read (once per program).
    static int metaDataLoads() { return _metaDataLoads; }

signals:
    void tuningFactChanged(Fact* fact);
    void readyChanged(bool ready);

public slots:
    void _parameterUpdated();

private:
    Fact* _makeFact(const QString& name);

    QPointer<Fact> _tuningFact;
    bool  _ready      = false;
    Fact* _scaleFact  = nullptr;
    Fact* _centerFact = nullptr;
    Fact* _minFact    = nullptr;
    Fact* _maxFact    = nullptr;

    static QMap<QString, FactMetaData*> _metaDataMap;
    static int _metaDataLoads;
};
