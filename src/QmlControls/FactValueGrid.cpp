#include "FactValueGrid.h"

#include "Fact.h"
#include "InstrumentValueData.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QSettings>

namespace {

const char* const versionKey       = "version";
const char* const fontSizeKey      = "fontSize";
const char* const rowCountKey      = "rowCount";
const char* const columnsKey       = "columns";
const char* const rowsKey          = "rows";
const char* const textKey          = "text";
const char* const showUnitsKey     = "showUnits";
const char* const iconKey          = "icon";
const char* const rangeTypeKey     = "rangeType";
const char* const factGroupNameKey = "factGroupName";
const char* const factNameKey      = "factName";

constexpr int layoutVersion = 1;
constexpr int mavTypeGeneric = 0;

}

FactValueGrid::FactValueGrid(QQuickItem* parent)
    : QQuickItem(parent)
{
    _init();
}

FactValueGrid::FactValueGrid(const QString& defaultSettingsGroup)
    : QQuickItem(nullptr)
    , _defaultSettingsGroup(defaultSettingsGroup)
{
    _init();
}

void FactValueGrid::_init()
{
    _columns = new QmlObjectListModel(this);

    // The grid serves the offline vehicle's class; an unknown type counts as generic.
    int mavType = mavTypeGeneric;
    VntApplication* app = vntApp();
    MultiVehicleManager* manager = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    if (manager && manager->offlineEditingVehicle() && manager->offlineEditingVehicle()->vehicleType() >= 0) {
        mavType = manager->offlineEditingVehicle()->vehicleType();
    }
    _vehicleClass = VntMAVLink::vehicleClass(mavType);

    connect(this, &FactValueGrid::fontSizeChanged, this, &FactValueGrid::_saveLayout);
}

QString FactValueGrid::settingsGroupName(const QString& baseName) const
{
    return QStringLiteral("%1-%2").arg(baseName).arg(_vehicleClass);
}

void FactValueGrid::setUserSettingsGroup(const QString& group)
{
    if (group != _userSettingsGroup) {
        _userSettingsGroup = group;
        emit userSettingsGroupChanged(group);
    }
}

void FactValueGrid::setDefaultSettingsGroup(const QString& group)
{
    if (group != _defaultSettingsGroup) {
        _defaultSettingsGroup = group;
        emit defaultSettingsGroupChanged(group);
    }
}

void FactValueGrid::setFontSize(FontSize fontSize)
{
    if (fontSize != _fontSize) {
        _fontSize = fontSize;
        emit fontSizeChanged(fontSize);
    }
}

InstrumentValueData* FactValueGrid::_createValue(QmlObjectListModel* column)
{
    auto* value = new InstrumentValueData(this, column);
    value->setFact(QStringLiteral("Vehicle"), QStringLiteral("AltitudeRelative"));
    value->setText(value->fact() ? value->fact()->shortDescription() : QString());
    connect(value, &InstrumentValueData::factNameChanged,      this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::factGroupNameChanged, this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::textChanged,          this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::showUnitsChanged,     this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::iconChanged,          this, &FactValueGrid::_saveLayout);
    return value;
}

QmlObjectListModel* FactValueGrid::appendColumn()
{
    auto* column = new QmlObjectListModel(_columns);
    _columns->append(column);

    const int rows = qMax(_rowCount, 1);
    for (int i = 0; i < rows; i++) {
        column->append(_createValue(column));
    }
    if (rows != _rowCount) {
        _rowCount = rows;
        emit rowCountChanged(_rowCount);
    }
    _saveLayout();
    return column;
}

void FactValueGrid::appendRow()
{
    for (int i = 0; i < _columns->count(); i++) {
        auto* column = _columns->value<QmlObjectListModel*>(i);
        column->append(_createValue(column));
    }
    _rowCount++;
    emit rowCountChanged(_rowCount);
    _saveLayout();
}

void FactValueGrid::_saveLayout()
{
    if (_userSettingsGroup.isEmpty() && _defaultSettingsGroup.isEmpty()) {
        // A grid that QML has not named yet has nowhere to write.
        return;
    }
    QSettings settings;
    if (_userSettingsGroup.isEmpty()) {
        settings.beginGroup(settingsGroupName(_defaultSettingsGroup));
    } else {
        // The operator's own layout replaces the default one.
        settings.remove(settingsGroupName(_defaultSettingsGroup));
        settings.beginGroup(settingsGroupName(_userSettingsGroup));
    }
    settings.remove(QString());

    settings.setValue(QLatin1String(versionKey),  layoutVersion);
    settings.setValue(QLatin1String(fontSizeKey), int(_fontSize));
    settings.setValue(QLatin1String(rowCountKey), _rowCount);

    settings.beginWriteArray(QLatin1String(columnsKey));
    for (int col = 0; col < _columns->count(); col++) {
        auto* column = _columns->value<QmlObjectListModel*>(col);
        settings.setArrayIndex(col);
        settings.beginWriteArray(QLatin1String(rowsKey));
        for (int row = 0; row < column->count(); row++) {
            settings.setArrayIndex(row);
            _saveValue(settings, column->value<InstrumentValueData*>(row));
        }
        settings.endArray();
    }
    settings.endArray();
}

void FactValueGrid::_saveValue(QSettings& settings, InstrumentValueData* value) const
{
    settings.setValue(QLatin1String(textKey),          value->text());
    settings.setValue(QLatin1String(showUnitsKey),     value->showUnits());
    settings.setValue(QLatin1String(iconKey),          value->icon());
    settings.setValue(QLatin1String(rangeTypeKey),     0);     // no range rules yet
    settings.setValue(QLatin1String(factGroupNameKey), value->factGroupName());
    settings.setValue(QLatin1String(factNameKey),      value->factName());
}
