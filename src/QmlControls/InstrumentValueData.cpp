#include "InstrumentValueData.h"

#include "Fact.h"
#include "FactGroup.h"
#include "MultiVehicleManager.h"
#include "VntApplication.h"
#include "VntToolbox.h"

namespace {
const char* const vehicleFactGroupName = "Vehicle";
}

InstrumentValueData::InstrumentValueData(FactValueGrid* factValueGrid, QObject* parent)
    : QObject(parent)
    , _factValueGrid(factValueGrid)
{
}

FactGroup* InstrumentValueData::_vehicleFactGroup() const
{
    VntApplication* app = vntApp();
    MultiVehicleManager* manager = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    if (!manager) {
        return nullptr;
    }
    QObject* vehicle = manager->activeVehicle();
    if (!vehicle) {
        vehicle = manager->offlineEditingVehicle();
    }
    // The vehicle carries its facts as a fact group.
    return qobject_cast<FactGroup*>(vehicle);
}

void InstrumentValueData::setFact(const QString& factGroupName, const QString& factName)
{
    _fact = nullptr;
    _factGroupName = factGroupName;
    _factName = factName;

    FactGroup* group = _vehicleFactGroup();
    if (group && factGroupName != QLatin1String(vehicleFactGroupName)) {
        group = group->factGroupNames().contains(factGroupName, Qt::CaseInsensitive) ? group->getFactGroup(factGroupName) : nullptr;
    }
    if (group && group->factExists(factName)) {
        _fact = group->getFact(factName);
    }

    emit factChanged(_fact);
    emit factNameChanged(_factName);
    emit factGroupNameChanged(_factGroupName);
}

void InstrumentValueData::setText(const QString& text)
{
    if (text != _text) {
        _text = text;
        emit textChanged(_text);
    }
}

void InstrumentValueData::setIcon(const QString& icon)
{
    if (icon != _icon) {
        _icon = icon;
        emit iconChanged(_icon);
    }
}

void InstrumentValueData::setShowUnits(bool showUnits)
{
    if (showUnits != _showUnits) {
        _showUnits = showUnits;
        emit showUnitsChanged(_showUnits);
    }
}
