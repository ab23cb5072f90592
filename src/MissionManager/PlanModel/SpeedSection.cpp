/*
 * Turns the speed settings of a plan item into DO_CHANGE_SPEED mission items and reads such items
 * back. Each setting pairs a fact holding the value with a flag that says whether it is written.
 * The constructor fills the facts with defaults and only then connects them, so a new section is
 * not dirty. scanForSection moves matching items out of the visual list into facts and flags;
 * appendSectionItems does the reverse, one item per set flag. The scan does nothing until
 * setAvailable has accepted the plan's vehicle class.
 */
#include "SpeedSection.h"

#include "MissionItem.h"
#include "PlanItemMetaData.h"
#include "PlanItemsResources.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <cmath>
#include <utility>

FactMetaData::NameToMetaDataMap_t SpeedSection::_metaDataMap;

namespace {

constexpr int classFixedWing  = 1;
constexpr int classMultiRotor = 2;

// The vendor's automatic horizontal speed, in cm/s.
const char* autoSpeedParameter = "PC_AutoVXY";

} // namespace

SpeedSection::SpeedSection(PlanMasterController* masterController, QObject* parent)
    : Section(masterController, parent)
    , _flightSpeedFact(0, QStringLiteral("FlightSpeed"), FactMetaData::valueTypeDouble)
    , _climbSpeedFact(0, QStringLiteral("ClimbSpeed"), FactMetaData::valueTypeDouble)
    , _descentSpeedFact(0, QStringLiteral("DescentSpeed"), FactMetaData::valueTypeDouble)
    , _xyzSpeedFact(0, QStringLiteral("3DSpeed"), FactMetaData::valueTypeDouble)
{
    initPlanItemResources();
    // The map is shared by all sections. It is read only while empty, so a first read that yielded
    // nothing is tried again by the next section.
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/SpeedSection.FactMetaData.json"), nullptr);
    }

    Vehicle* controllerVehicle = masterController ? masterController->controllerVehicle() : nullptr;
    double flightSpeed = 0;
    if (controllerVehicle) {
        flightSpeed = _vehicleClass() == classMultiRotor ? controllerVehicle->defaultHoverSpeed() : controllerVehicle->defaultCruiseSpeed();
    }
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    Vehicle* activeVehicle = toolbox && toolbox->multiVehicleManager() ? toolbox->multiVehicleManager()->activeVehicle() : nullptr;
    ParameterManager* parameters = activeVehicle ? activeVehicle->parameterManager() : nullptr;
    // The parameter is read from the active vehicle, which need not be the plan's controller
    // vehicle, and replaces the default chosen above. It is scaled from cm/s to m/s: 500 becomes
    // 5.0.
    if (parameters && parameters->parameterExists(-1, QString::fromLatin1(autoSpeedParameter))) {
        flightSpeed = parameters->getParameter(-1, QString::fromLatin1(autoSpeedParameter))->rawValue().toDouble() * 0.01;
    }

    if (FactMetaData* flightSpeedMetaData = _metaDataMap.value(QStringLiteral("FlightSpeed"))) {
        // Every new section makes its speed the shared default.
        flightSpeedMetaData->setRawDefaultValue(flightSpeed);
        useSharedMetaData(_flightSpeedFact, flightSpeedMetaData);
    }
    _flightSpeedFact.setRawValue(flightSpeed);

    if (FactMetaData* metaData = _metaDataMap.value(QStringLiteral("ClimbSpeed"))) {
        useSharedMetaData(_climbSpeedFact, metaData);
    }
    if (FactMetaData* metaData = _metaDataMap.value(QStringLiteral("DescentSpeed"))) {
        useSharedMetaData(_descentSpeedFact, metaData);
    }
    if (FactMetaData* metaData = _metaDataMap.value(QStringLiteral("3DSpeed"))) {
        useSharedMetaData(_xyzSpeedFact, metaData);
    }
    _climbSpeedFact.setRawValue(controllerVehicle ? controllerVehicle->defaultClimbSpeed() : 0.0);
    _descentSpeedFact.setRawValue(controllerVehicle ? controllerVehicle->defaultDescentSpeed() : 0.0);
    _xyzSpeedFact.setRawValue(default3DSpeed);

    for (auto signal : { &SpeedSection::specifyFlightSpeedChanged, &SpeedSection::specifyClimbSpeedChanged,
                         &SpeedSection::specifyDecentSpeedChanged, &SpeedSection::specify3DSpeedChanged }) {
        connect(this, signal, this, &SpeedSection::settingsSpecifiedChanged);
        connect(this, signal, this, &SpeedSection::_updateSpecifiedFlightSpeed);
    }
    // A speed the section writes is edited: the plan changed. One it does
    // not write (it follows the flight before it) changes nothing.
    const std::pair<Fact*, const bool*> written[] = { { &_flightSpeedFact, &_specifyFlightSpeed },
                                                      { &_climbSpeedFact, &_specifyClimbSpeed },
                                                      { &_descentSpeedFact, &_specifyDescentSpeed },
                                                      { &_xyzSpeedFact, &_specify3DSpeed } };
    for (const auto& speed : written) {
        // The lambda keeps the flag's address, not its value, so it sees the flag as it is when
        // the speed changes. The flag lives as long as this, the connection's context.
        const bool* specified = speed.second;
        connect(speed.first, &Fact::valueChanged, this, [this, specified]() {
            if (*specified) {
                setDirty(true);
            }
        });
        connect(speed.first, &Fact::valueChanged, this, &SpeedSection::_updateSpecifiedFlightSpeed);
    }
}

// Returns 0 without a vehicle. That matches neither class constant, so setAvailable refuses it and
// a scan takes nothing.
int SpeedSection::_vehicleClass() const
{
    Vehicle* vehicle = _masterController ? _masterController->controllerVehicle() : nullptr;
    return vehicle ? VntMAVLink::vehicleClass(vehicle->vehicleType()) : 0;
}

void SpeedSection::setAvailable(bool available)
{
    const int vehicleClass = _vehicleClass();
    if (available && !_available && (vehicleClass == classFixedWing || vehicleClass == classMultiRotor)) {
        _available = true;
        emit availableChanged(true);
    }
}

void SpeedSection::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

// The flag is stored before the signal goes out, because _updateSpecifiedFlightSpeed runs inside
// the emit and must read the new state. Writing the value a flag already has emits nothing and
// does not make the section dirty.
void SpeedSection::_setFlag(bool& flag, bool value, void (SpeedSection::*signal)(bool))
{
    if (flag != value) {
        flag = value;
        emit (this->*signal)(value);
        setDirty(true);
        emit itemCountChanged(itemCount());
    }
}

void SpeedSection::setSpecifyFlightSpeed(bool specify)  { _setFlag(_specifyFlightSpeed, specify, &SpeedSection::specifyFlightSpeedChanged); }
void SpeedSection::setSpecifyClimbSpeed(bool specify)   { _setFlag(_specifyClimbSpeed, specify, &SpeedSection::specifyClimbSpeedChanged); }
void SpeedSection::setSpecifyDescentSpeed(bool specify) { _setFlag(_specifyDescentSpeed, specify, &SpeedSection::specifyDecentSpeedChanged); }
void SpeedSection::setSpecify3DSpeed(bool specify)      { _setFlag(_specify3DSpeed, specify, &SpeedSection::specify3DSpeedChanged); }

// Must agree with appendSectionItems: flight and 3D speed together give 2 here and two items
// there.
int SpeedSection::itemCount() const
{
    return int(_specifyFlightSpeed) + int(_specifyClimbSpeed) + int(_specifyDescentSpeed) + int(_specify3DSpeed);
}

// NaN tells listeners that no flight speed is set; a 0 could be mistaken for a real speed.
void SpeedSection::_updateSpecifiedFlightSpeed()
{
    emit specifiedFlightSpeedChanged(_specifyFlightSpeed ? _flightSpeedFact.rawValue().toDouble() : qQNaN());
}

void SpeedSection::appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum)
{
    // Each item takes the current number and advances the caller's counter: from 5, with flight
    // and climb speed set, the items get 5 and 6 and seqNum ends at 7. The -1 and the zeros after
    // it are what scanForSection demands, so other values here would keep the section from
    // recognising its own items.
    auto append = [&](double speedType, double speed) {
        items.append(new MissionItem(seqNum++, cmdDoChangeSpeed, frameMission,
                                     speedType, speed, -1, 0, 0, 0, 0,
                                     true, false, missionItemParent));
    };
    if (_specifyFlightSpeed) {
        // scanForSection accepts the same pairing of class and type, groundspeed for multirotors
        // and airspeed for fixed wing, so a written speed can be read back.
        append(_vehicleClass() == classMultiRotor ? speedTypeGroundspeed : speedTypeAirspeed, _flightSpeedFact.rawValue().toDouble());
    }
    if (_specifyClimbSpeed) {
        append(speedTypeClimb, std::fabs(_climbSpeedFact.rawValue().toDouble()));
    }
    if (_specifyDescentSpeed) {
        append(speedTypeDescent, std::fabs(_descentSpeedFact.rawValue().toDouble()));
    }
    if (_specify3DSpeed) {
        append(speedType3D, std::fabs(_xyzSpeedFact.rawValue().toDouble()));
    }
}

bool SpeedSection::scanForSection(QmlObjectListModel* visualItems, int scanIndex)
{
    if (!_available || !visualItems || scanIndex >= visualItems->count() || scanIndex <= 0) {
        return false;
    }
    const int vehicleClass = _vehicleClass();
    // One item of each speed type: the section writes one of each, so an
    // earlier item of a type already taken (a list that sets the flight
    // speed twice in a row) stays an item of its own, and the plan keeps
    // the vehicle's numbering of every item after it.
    QList<double> takenTypes;
    int index = scanIndex;
    // With scanIndex 4 and speed items of different types at 3 and 4, the one at 4 is taken first,
    // then the one at 3, and the walk ends at 2 if another kind of item stands there. Position 0
    // is not examined. With scanIndex 1 the index stays put and the shrinking count ends the loop.
    while (index > 0 && index < visualItems->count()) {
        auto* item = visualItems->value<SimpleMissionItem*>(index);
        if (!item) {
            break;
        }
        MissionItem& missionItem = item->missionItem();
        // An item that also sets the throttle or uses a later parameter ends the scan and stays in
        // the list: the section has no field for those values, and taking it would lose them.
        if (missionItem.command() != cmdDoChangeSpeed || missionItem.param3() != -1
            || missionItem.param4() != 0 || missionItem.param5() != 0 || missionItem.param6() != 0 || missionItem.param7() != 0) {
            break;
        }

        const double speedType = missionItem.param1();
        const double speed     = missionItem.param2();
        if (takenTypes.contains(speedType)) {
            break;
        }
        // Recorded before it is known whether the section takes the type, so a repeated
        // unsupported type ends the scan as well.
        takenTypes.append(speedType);
        bool taken = true;
        if (vehicleClass == classMultiRotor) {
            if (speedType == speedTypeGroundspeed) {
                // The value goes in before the flag, so the signals raised by setting the flag
                // carry the new speed and not the default.
                _flightSpeedFact.setRawValue(speed);
                setSpecifyFlightSpeed(true);
            } else if (speedType == speedTypeClimb) {
                _climbSpeedFact.setRawValue(speed);
                setSpecifyClimbSpeed(true);
            } else if (speedType == speedTypeDescent) {
                _descentSpeedFact.setRawValue(std::fabs(speed));
                setSpecifyDescentSpeed(true);
            } else if (speedType == speedType3D) {
                _xyzSpeedFact.setRawValue(std::fabs(speed));
                setSpecify3DSpeed(true);
            } else {
                taken = false;
            }
        } else if (vehicleClass == classFixedWing && speedType == speedTypeAirspeed) {
            _flightSpeedFact.setRawValue(speed);
            setSpecifyFlightSpeed(true);
        } else {
            // A fixed-wing speed type other than airspeed, or a plan whose
            // vehicle class no longer has a speed section.
            break;
        }

        if (taken) {
            visualItems->removeAt(index)->deleteLater();
        }
        if (scanIndex == 1) {
            // The next item moved up into position 1. An item left in place
            // would be examined again without end: it ends the scan.
            if (!taken) {
                break;
            }
        } else {
            // On the way to the front an item that was not taken is stepped over, and the ones
            // before it are still examined.
            index--;
        }
    }
    return false;
}
