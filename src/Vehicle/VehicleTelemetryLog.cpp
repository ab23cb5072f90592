// Vehicle: telemetry the station derives from what the vehicle reports
// (flight time, the airframe's hobbs meter, distances and headings to home,
// to the next waypoint and to the station, the shown mission item, the
// smoothed RC signal strength) and the CSV telemetry log.

#include "Vehicle.h"

#include "AppSettings.h"
#include "FirmwarePlugin.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "VehicleCsvLogger.h"
#include "VehicleFlightClock.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntPositionManager.h"
#include "VntToolbox.h"

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

const char* hobbsHighParam = "LND_FLIGHT_T_HI";
const char* hobbsLowParam  = "LND_FLIGHT_T_LO";

// Looks the manager up on each call and returns null while the application or its toolbox does not
// exist, so callers have to check the result.
VntPositionManager* positionManager()
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    return toolbox ? toolbox->vntPositionManager() : nullptr;
}

} // namespace

// Builds the flight clock and the CSV logger, then wires the signals that refresh the derived
// facts. _missionManager has to exist before this runs, because two connections use it as sender
// and the slots they reach use it directly.
void Vehicle::_initDerivedTelemetry()
{
    // The setting is read when the clock calls this function, not here, so a later change is seen;
    // without settings the answer is false. Passing this as parent ties the clock's lifetime to
    // the vehicle.
    _flightClock = new VehicleFlightClock([this]() {
        return _appSettings && _appSettings->resumeFlightTime()->rawValue().toBool();
    }, this);
    connect(_flightClock, &VehicleFlightClock::updated, this, &Vehicle::_updateFlightTime);

    VehicleCsvLogger::Settings csvSettings;
    csvSettings.enabled = [this]() {
        return _appSettings && _appSettings->saveCsvTelemetry()->rawValue().toBool();
    };
    // An armed vehicle may start a log whatever the setting says; a disarmed one needs
    // telemetrySaveNotArmed. With no settings object only arming counts.
    csvSettings.shouldStart = [this]() {
        return _armed || (_appSettings && _appSettings->telemetrySaveNotArmed()->rawValue().toBool());
    };
    csvSettings.folder = [this]() {
        return _appSettings ? _appSettings->telemetrySavePath() : QString();
    };
    _csvLogger = new VehicleCsvLogger(this, _id, csvSettings, this);
    if (_appSettings) {
        connect(_appSettings, &AppSettings::savePathsChanged, _csvLogger, &VehicleCsvLogger::savePathChanged);
    }
    _csvLogger->start();

    // Either end of the home leg can move, so both signals recompute it. The distance to the
    // station is likewise refreshed by the vehicle's position and by the station's.
    connect(this, &Vehicle::coordinateChanged,        this, &Vehicle::_updateDistanceHeadingToHome);
    connect(this, &Vehicle::homePositionChanged,      this, &Vehicle::_updateDistanceHeadingToHome);
    connect(this, &Vehicle::coordinateChanged,        this, &Vehicle::_updateDistanceToGCS);
    // _vehicleParamLoaded() emits this signal, and the connection then has _updateHobbsMeter()
    // read the parameters into the fact.
    connect(this, &Vehicle::hobbsMeterChanged,        this, &Vehicle::_updateHobbsMeter);
    connect(this, &Vehicle::remoteControlRSSIChanged, this, &Vehicle::_remoteControlRSSIChanged);
    if (VntPositionManager* stationPosition = positionManager()) {
        connect(stationPosition, &VntPositionManager::gcsPositionChanged, this, &Vehicle::_updateDistanceToGCS);
    }
    connect(_missionManager, &MissionManager::currentIndexChanged, this, &Vehicle::_updateHeadingToNextWP);
    connect(_missionManager, &MissionManager::currentIndexChanged, this, &Vehicle::_updateMissionItemIndex);

    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    if (toolbox && toolbox->multiVehicleManager()) {
        connect(toolbox->multiVehicleManager(), &MultiVehicleManager::parameterReadyVehicleAvailableChanged,
                this, &Vehicle::_vehicleParamLoaded);
    }
}

//-----------------------------------------------------------------------------
// Flight time and hobbs meter

void Vehicle::_flightTimerStart()
{
    if (_flightClock) {
        _flightClock->start();
    }
    // The zero time stands only until the clock's next update, when _updateFlightTime() replaces
    // it with the clock's seconds.
    _flightDistanceFact->setRawValue(0);
    _flightTimeFact->setRawValue(0);
}

void Vehicle::_updateFlightTime(double seconds)
{
    _flightTimeFact->setRawValue(seconds);
    emit flightTimeUpdate();
}

QString Vehicle::flightTime() const
{
    return _flightClock ? _flightClock->text(_armed) : QStringLiteral("00:00:00");
}

QString Vehicle::hobbsMeter()
{
    const QString high = QLatin1String(hobbsHighParam);
    const QString low  = QLatin1String(hobbsLowParam);
    // Both parameters must exist before either is read, so a vehicle with only one of them, or
    // with no parameter manager yet, shows the placeholder text rather than half a reading.
    if (!_parameterManager || !_parameterManager->parameterExists(_defaultComponentId, high)
            || !_parameterManager->parameterExists(_defaultComponentId, low)) {
        return VehicleDerivedTelemetry::noHobbsMeterText();
    }
    const uint32_t highValue = _parameterManager->getParameter(_defaultComponentId, high)->rawValue().toUInt();
    const uint32_t lowValue  = _parameterManager->getParameter(_defaultComponentId, low)->rawValue().toUInt();
    const QString  text      = VehicleDerivedTelemetry::hobbsMeterText(highValue, lowValue);
    qCDebug(VehicleLog) << "Hobbs Meter:" << text << "(" << highValue << lowValue << ")";
    return text;
}

void Vehicle::_updateHobbsMeter()
{
    _hobbsFact->setRawValue(hobbsMeter());
}

void Vehicle::_vehicleParamLoaded(bool ready)
{
    // A false value is ignored, so the fact keeps the text it had when parameters stop being
    // available.
    if (ready) {
        emit hobbsMeterChanged();
    }
}

//-----------------------------------------------------------------------------
// Distances and headings

void Vehicle::_updateDistanceHeadingToHome()
{
    const VehicleDerivedTelemetry::DistanceHeading toHome = VehicleDerivedTelemetry::toHome(_coordinate, _homePosition);
    _distanceToHomeFact->setRawValue(toHome.distance);
    _headingToHomeFact->setRawValue(toHome.heading);
}

void Vehicle::_updateDistanceToGCS()
{
    VntPositionManager* stationPosition = positionManager();
    // With no position manager an invalid coordinate stands for the station, leaving
    // VehicleDerivedTelemetry::distance() to decide what the fact shows.
    _distanceToGCSFact->setRawValue(VehicleDerivedTelemetry::distance(
        _coordinate, stationPosition ? stationPosition->gcsPosition() : QGeoCoordinate()));
}

void Vehicle::_updateHeadingToNextWP()
{
    _headingToNextWPFact->setRawValue(VehicleDerivedTelemetry::headingToNextWaypoint(
        _coordinate, _missionManager->currentIndex(), _missionManager->missionItems()));
}

void Vehicle::_updateMissionItemIndex()
{
    // ArduPilot missions carry home as item 0; the others number from 1 for the user.
    const bool homeIsFirst = _firmwarePlugin && _firmwarePlugin->homeIsFirstMissionItem();
    // A current index of 3 is shown as 3 where home is item 0 and as 4 otherwise. With no firmware
    // plugin the offset of 1 applies.
    _missionItemIndexFact->setRawValue(_missionManager->currentIndex() + (homeIsFirst ? 0 : 1));
}

//-----------------------------------------------------------------------------
// RC signal strength

void Vehicle::_remoteControlRSSIChanged(uint8_t rssi)
{
    // The smoothing depends on earlier reports, so each raw value passes through the filter once
    // and only its output goes on to _setRcRSSI().
    _setRcRSSI(_rcRssiFilter.update(rssi));
}
