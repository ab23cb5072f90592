/*
 * Keeps a takeoff's coordinate and the launch position in step. The launch is not stored here but
 * read from and written to the settings item, which may be null. _init and both load methods
 * derive from vehicle class and coordinates whether the two points coincide. That flag then
 * decides whether setCoordinate carries the launch along and where setLaunchCoordinate puts a
 * takeoff that has no place yet. An item constructed for loading gets its flag only in load.
 */
#include "TakeoffMissionItem.h"

#include "MissionSettingsItem.h"
#include "MultiVehicleManager.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QtMath>

namespace {

constexpr int classFixedWing = 1;
constexpr int classVTOL      = 20;

VntToolbox* toolbox()
{
    return vntApp() ? vntApp()->toolbox() : nullptr;
}

} // namespace

TakeoffMissionItem::TakeoffMissionItem(PlanMasterController* masterController, bool flyView, MissionSettingsItem* settingsItem, bool forLoad, QObject* parent)
    : SimpleMissionItem(masterController, flyView, forLoad, parent)
    , _settingsItem(settingsItem)
{
    _init(forLoad);
}

TakeoffMissionItem::TakeoffMissionItem(const MissionItem& missionItem, PlanMasterController* masterController, bool flyView, MissionSettingsItem* settingsItem, QObject* parent)
    : SimpleMissionItem(masterController, flyView, missionItem, parent)
    , _settingsItem(settingsItem)
{
    _init(false);
}

TakeoffMissionItem::~TakeoffMissionItem() = default;

void TakeoffMissionItem::_init(bool forLoad)
{
    _editorQml = QStringLiteral("qrc:/qml/SimpleItemEditor.qml");
    if (_settingsItem) {
        connect(_settingsItem, &VisualMissionItem::coordinateChanged, this, &TakeoffMissionItem::launchCoordinateChanged);
    }

    if (_flyView) {
        _setLaunchTakeoffAtSameLocationFromState();
        return;
    }

    // The plan's own launch position wins. Only when it has none is the active vehicle's home
    // borrowed and stored in the settings item.
    QGeoCoordinate home = _settingsItem ? _settingsItem->coordinate() : QGeoCoordinate();
    if (!home.isValid()) {
        VntToolbox* tools = toolbox();
        Vehicle* activeVehicle = tools && tools->multiVehicleManager() ? tools->multiVehicleManager()->activeVehicle() : nullptr;
        if (activeVehicle) {
            home = activeVehicle->homePosition();
            if (home.isValid() && _settingsItem) {
                _settingsItem->setCoordinate(home);
            }
        }
    }

    if (!forLoad) {
        _setLaunchTakeoffAtSameLocationFromState();
        if (home.isValid() && coordinate().isValid()) {
            _wizardMode = false;
        } else if (!_launchTakeoffAtSameLocation) {
            _wizardMode = true;
        } else if (home.isValid()) {
            _wizardMode = false;
            // The base setter is enough: the launch is already at home and needs no writing back.
            SimpleMissionItem::setCoordinate(home);
        } else {
            _wizardMode = true;
        }
        // The steps above can mark the item dirty, but a newly created one holds no edits yet.
        setDirty(false);
    }
}

void TakeoffMissionItem::_setLaunchTakeoffAtSameLocationFromState()
{
    bool same = true;
    const int vehicleClass = _controllerVehicle ? VntMAVLink::vehicleClass(_controllerVehicle->vehicleType()) : 0;
    if (!specifiesCoordinate()) {
        same = true;
    } else if (vehicleClass == classFixedWing || vehicleClass == classVTOL) {
        same = false;
    } else {
        // Latitude and longitude are compared exactly, and altitude is ignored. While either point
        // is invalid the two count as the same.
        const QGeoCoordinate launch = launchCoordinate();
        const QGeoCoordinate takeoff = coordinate();
        if (launch.isValid() && takeoff.isValid()) {
            same = launch.latitude() == takeoff.latitude() && launch.longitude() == takeoff.longitude();
        }
    }
    setLaunchTakeoffAtSameLocation(same);
}

QGeoCoordinate TakeoffMissionItem::launchCoordinate() const
{
    return _settingsItem ? _settingsItem->coordinate() : QGeoCoordinate();
}

void TakeoffMissionItem::setLaunchTakeoffAtSameLocation(bool launchTakeoffAtSameLocation)
{
    if (launchTakeoffAtSameLocation == _launchTakeoffAtSameLocation) {
        return;
    }
    _launchTakeoffAtSameLocation = launchTakeoffAtSameLocation;
    // Switching the flag on moves the launch to the takeoff, not the reverse. With an invalid
    // takeoff coordinate neither point moves.
    if (launchTakeoffAtSameLocation) {
        setLaunchCoordinate(coordinate());
    }
    emit launchTakeoffAtSameLocationChanged(launchTakeoffAtSameLocation);
    SimpleMissionItem::setDirty(true);
}

void TakeoffMissionItem::setLaunchCoordinate(const QGeoCoordinate& launchCoordinate)
{
    if (!launchCoordinate.isValid()) {
        return;
    }
    if (_settingsItem) {
        _settingsItem->setCoordinate(launchCoordinate);
    }
    // A takeoff that already has a place stays there; only the launch has moved.
    if (coordinate().isValid()) {
        return;
    }

    QGeoCoordinate takeoffCoordinate;
    if (_launchTakeoffAtSameLocation) {
        takeoffCoordinate = launchCoordinate;
    } else {
        VntToolbox* tools = toolbox();
        PlanViewSettings* planView = tools && tools->settingsManager() ? tools->settingsManager()->planViewSettings() : nullptr;
        double distance = planView ? planView->vtolTransitionDistance()->rawValue().toDouble() : 300.0;
        const int vehicleClass = _controllerVehicle ? VntMAVLink::vehicleClass(_controllerVehicle->vehicleType()) : 0;
        if (vehicleClass == classFixedWing) {
            const double altitude = this->altitude()->rawValue().toDouble();
            if (altitudeMode() == VantoraQmlGlobal::AltitudeModeRelative) {
                // Ground distance of a straight climb at 30 degrees: 50 m of altitude gives 50 /
                // 0.577, about 86.6 m. At altitude 0 the transition distance is kept. In the other
                // altitude modes 50 gives 75 m.
                if (altitude != 0.0) {
                    distance = altitude / qTan(qDegreesToRadians(fixedWingClimbAngleDegrees));
                }
            } else {
                distance = altitude * 1.5;
            }
        }
        // Azimuth 0 places the takeoff due north of the launch.
        takeoffCoordinate = launchCoordinate.atDistanceAndAzimuth(distance, 0);
    }
    SimpleMissionItem::setCoordinate(takeoffCoordinate);
}

void TakeoffMissionItem::setCoordinate(const QGeoCoordinate& newCoordinate)
{
    if (newCoordinate != coordinate()) {
        SimpleMissionItem::setCoordinate(newCoordinate);
    }
    // Runs even if the takeoff did not change, so a launch that was moved on its own is pulled
    // back to the takeoff.
    if (_launchTakeoffAtSameLocation && _settingsItem) {
        _settingsItem->setCoordinate(newCoordinate);
    }
}

bool TakeoffMissionItem::load(const QJsonObject& json, int sequenceNumber, QString& errorString)
{
    // The flag depends on the coordinate being read, so it is derived after the base class has
    // loaded and left alone on failure. Wizard mode ends either way.
    const bool success = SimpleMissionItem::load(json, sequenceNumber, errorString);
    if (success) {
        _setLaunchTakeoffAtSameLocationFromState();
    }
    _wizardMode = false;
    return success;
}

bool TakeoffMissionItem::load(QTextStream& loadStream)
{
    const bool success = SimpleMissionItem::load(loadStream);
    if (success) {
        _setLaunchTakeoffAtSameLocationFromState();
    }
    _wizardMode = false;
    return success;
}
