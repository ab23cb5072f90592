#pragma once

#include "VntTool.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

class MissionCommandList;
class MissionCommandUIInfo;
class Vehicle;

// Which mission commands exist for which vehicle, and how the plan editor shows them.
//
// At hand-over it loads one command list per (firmware class, vehicle class) that
// the firmware plugins name. On the first question about a pair it merges the
// general lists and the specific ones into one description per command and keeps
// the result for the rest of the run: the any-firmware any-vehicle base list, then
// the any-firmware list of the vehicle class, then the firmware's any-vehicle list,
// then the firmware's list of the vehicle class.
//
// Firmware class: 12 (PX4) and 3 (ArduPilot) stay, every other autopilot is 0.
// Vehicle class: VntMAVLink::vehicleClass of the vehicle type.
//
// GUI thread only.
class MissionCommandTree : public VntTool
{
    Q_OBJECT

public:
    MissionCommandTree(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;

    // The merged description of command for vehicle, or null. A VTOL vehicle can
    // be described as a fixed-wing (1) or multi-rotor (2) one through
    // vtolVehicleClassOverride; 0 keeps its own class.
    MissionCommandUIInfo* uiInfoForCommand(Vehicle* vehicle, int vtolVehicleClassOverride, int command);

    // Names from the base list, whatever the vehicle; "MAV_CMD(<id>)" for a
    // command the base list does not hold.
    QString friendlyName(int command) const;
    QString rawName(int command) const;

    // The base list's command ids, ascending.
    const QList<int>& genericCommandIds() const;
    // The base list's description of command (any firmware, any vehicle), or null.
    MissionCommandUIInfo* genericUiInfo(int command) const;

    // The command picker's categories for the vehicle's own classes, in the order
    // of the first command of each, then the all-commands category.
    Q_INVOKABLE QStringList categoriesForVehicle(Vehicle* vehicle);

    // The commands (MissionCommandUIInfo*) of a category, or of every category for
    // the all-commands text, that the vehicle's firmware can fly. Without
    // showFlyThroughCommands, commands that fly to a coordinate are left out
    // unless the coordinate stands alone (such as a region of interest).
    Q_INVOKABLE QVariantList getCommandsForCategory(Vehicle* vehicle, const QString& category, bool showFlyThroughCommands);

private:
    using CommandMap = QMap<int, MissionCommandUIInfo*>;

    void _firmwareAndVehicleClassInfo(Vehicle* vehicle, int vtolVehicleClassOverride,
                                      int& firmwareClass, int& vehicleClass) const;
    MissionCommandList* _staticList(int firmwareClass, int vehicleClass) const;
    MissionCommandList* _baseList() const { return _staticList(0, 0); }
    void buildVehicleCommands(Vehicle* vehicle, int vtolVehicleClassOverride);
    void mergeListIntoCommands(const MissionCommandList* list, CommandMap& commands);

    QString _allCommandsCategory;

    QMap<int, QMap<int, MissionCommandList*>> _staticCommandTree;
    QMap<int, QMap<int, CommandMap>>          _allCommands;
    QMap<int, QMap<int, QStringList>>         _supportedCategories;
};
