/*
 * Builds a fact group for RTK survey-in values. The constructor creates nine facts, registers them
 * with the FactGroup base under the same names, and clears the three boolean flags. Nothing here
 * updates the facts afterwards; new values come from whoever owns the group.
 */
#include "GPSRTKFactGroup.h"
#include "VehicleFactGroupSupport.h"

namespace {

// In milliseconds, handed to the FactGroup base as its update rate.
constexpr int rtkUpdateRateMsecs = 1000;
}

GPSRTKFactGroup::GPSRTKFactGroup(QObject* parent)
    : FactGroup(rtkUpdateRateMsecs, vehicleFactMetaDataFile("GPSRTKFact.json"), parent)
    , _connectedFact        (new Fact(0, QStringLiteral("connected"),        FactMetaData::valueTypeBool,   this))
    , _currentDurationFact  (new Fact(0, QStringLiteral("currentDuration"),  FactMetaData::valueTypeDouble, this))
    , _currentAccuracyFact  (new Fact(0, QStringLiteral("currentAccuracy"),  FactMetaData::valueTypeDouble, this))
    , _currentLatitudeFact  (new Fact(0, QStringLiteral("currentLatitude"),  FactMetaData::valueTypeDouble, this))
    , _currentLongitudeFact (new Fact(0, QStringLiteral("currentLongitude"), FactMetaData::valueTypeDouble, this))
    , _currentAltitudeFact  (new Fact(0, QStringLiteral("currentAltitude"),  FactMetaData::valueTypeFloat,  this))
    , _validFact            (new Fact(0, QStringLiteral("valid"),            FactMetaData::valueTypeBool,   this))
    , _activeFact           (new Fact(0, QStringLiteral("active"),           FactMetaData::valueTypeBool,   this))
    , _numSatellitesFact    (new Fact(0, QStringLiteral("numSatellites"),    FactMetaData::valueTypeInt32,  this))
{
    // Each name is spelled twice, once inside the Fact and once as its key in the group. Change
    // both together, or the fact is registered under a name other than its own.
    _addFact(_connectedFact,        QStringLiteral("connected"));
    _addFact(_currentDurationFact,  QStringLiteral("currentDuration"));
    _addFact(_currentAccuracyFact,  QStringLiteral("currentAccuracy"));
    _addFact(_currentLatitudeFact,  QStringLiteral("currentLatitude"));
    _addFact(_currentLongitudeFact, QStringLiteral("currentLongitude"));
    _addFact(_currentAltitudeFact,  QStringLiteral("currentAltitude"));
    _addFact(_validFact,            QStringLiteral("valid"));
    _addFact(_activeFact,           QStringLiteral("active"));
    _addFact(_numSatellitesFact,    QStringLiteral("numSatellites"));

    // The flags start at a definite false, so nothing reads as connected, valid or active before
    // the first update. The numeric facts get no starting value here.
    _connectedFact->setRawValue(false);
    _validFact->setRawValue(false);
    _activeFact->setRawValue(false);
}
