/*
 * Maintains a grid of instrument values, stored as a list of columns that each hold a list of
 * cells, and keeps its layout in QSettings. Edits to the grid or to a cell's properties end in
 * _saveLayout(), which rewrites the whole layout. _loadLayout() goes the other way: it picks the
 * user or default group, rebuilds the grid through the same append methods and fills the cells.
 * Because those methods also save, _preventSave must stay set during a load. Layouts are kept per
 * vehicle class, so a change of the offline vehicle's class loads another one.
 */
#include "FactValueGrid.h"

#include "Fact.h"
#include "InstrumentValueData.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QColor>
#include <QDir>
#include <QSettings>

namespace {

// These keys are the stored format. Changing one makes existing layouts lose that value on the
// next load, unless LayoutVersion changes too and forces a reset.
const char* const versionKey        = "version";
const char* const fontSizeKey       = "fontSize";
const char* const rowCountKey       = "rowCount";
const char* const columnsKey        = "columns";
const char* const rowsKey           = "rows";
const char* const textKey           = "text";
const char* const showUnitsKey      = "showUnits";
const char* const iconKey           = "icon";
const char* const rangeTypeKey      = "rangeType";
const char* const rangeValuesKey    = "rangeValues";
const char* const rangeColorsKey    = "rangeColors";
const char* const rangeOpacitiesKey = "rangeOpacities";
const char* const rangeIconsKey     = "rangeIcons";
const char* const factGroupNameKey  = "factGroupName";
const char* const factNameKey       = "factName";

constexpr int mavTypeGeneric = 0;

// One list shared by all grids, filled by the first grid built with the QQuickItem constructor.
QStringList& sharedIconNames()
{
    static QStringList names;
    return names;
}

// Null when the application or its toolbox does not exist, so callers check the result before use.
MultiVehicleManager* multiVehicleManager()
{
    VntApplication* app = vntApp();
    return app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
}

// A missing key gives the caller's fallback, but a stored value that is not an integer gives 0:
// with a fallback of 5, no key reads as 5 and "abc" reads as 0.
int intValue(const QSettings& settings, const char* key, int missing)
{
    bool ok = false;
    const int value = settings.value(QLatin1String(key), missing).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

FactValueGrid::FactValueGrid(QQuickItem* parent)
    : QQuickItem(parent)
{
    if (sharedIconNames().isEmpty()) {
        QStringList names = QDir(QStringLiteral(":/InstrumentValueIcons/")).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        sharedIconNames() = names;
    }
    // No layout is loaded yet, because the settings group names are not set at this point;
    // componentComplete() does that.
    _init();
}

// Builds a grid tied to a default settings group without loading anything or listing icons. As
// long as no user group is set, its saves go to that default group.
FactValueGrid::FactValueGrid(const QString& defaultSettingsGroup)
    : QQuickItem(nullptr)
    , _defaultSettingsGroup(defaultSettingsGroup)
{
    _init();
}

void FactValueGrid::_init()
{
    _columns = new QmlObjectListModel(this);
    if (MultiVehicleManager* manager = multiVehicleManager(); manager && manager->offlineEditingVehicle()) {
        connect(manager->offlineEditingVehicle(), &Vehicle::vehicleTypeChanged, this, &FactValueGrid::_offlineVehicleTypeChanged);
    }
    // setFontSize() does not save by itself; this connection does it.
    connect(this, &FactValueGrid::fontSizeChanged, this, &FactValueGrid::_saveLayout);
    _vehicleClass = _offlineVehicleClass();
}

int FactValueGrid::_offlineVehicleClass() const
{
    // An unknown type counts as generic.
    int mavType = mavTypeGeneric;
    MultiVehicleManager* manager = multiVehicleManager();
    if (manager && manager->offlineEditingVehicle() && manager->offlineEditingVehicle()->vehicleType() >= 0) {
        mavType = manager->offlineEditingVehicle()->vehicleType();
    }
    return VntMAVLink::vehicleClass(mavType);
}

void FactValueGrid::_offlineVehicleTypeChanged()
{
    const int vehicleClass = _offlineVehicleClass();
    // Vehicle types of the same class share a layout, so a switch between them keeps the grid. The
    // new class must be stored before loading because settingsGroupName() builds the group name
    // from it.
    if (vehicleClass != _vehicleClass) {
        _vehicleClass = vehicleClass;
        _loadLayout();
    }
}

QStringList FactValueGrid::iconNames()
{
    return sharedIconNames();
}

QStringList FactValueGrid::fontSizeNames()
{
    return { QStringLiteral("Default"), QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large") };
}

// Appends the vehicle class to the base name: "Values" with class 2 becomes "Values-2". Loading,
// saving and resetting all have to use this name to meet in the same group.
QString FactValueGrid::settingsGroupName(const QString& baseName) const
{
    return QStringLiteral("%1-%2").arg(baseName).arg(_vehicleClass);
}

// Stores the name without reloading: the grid keeps its content, and the next load or save uses
// the new group.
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

void FactValueGrid::componentComplete()
{
    // By now QML has assigned the initial properties, so the load sees the group names set there.
    QQuickItem::componentComplete();
    _loadLayout();
}

InstrumentValueData* FactValueGrid::_createValue(QmlObjectListModel* column)
{
    auto* value = new InstrumentValueData(this, column);
    // The initial fact and text are set before the connections below, so creating a cell does not
    // save once per property. The text comes from the fact, hence the order.
    value->setFact(QStringLiteral("Vehicle"), QStringLiteral("AltitudeRelative"));
    value->setText(value->fact() ? value->fact()->shortDescription() : QString());
    connect(value, &InstrumentValueData::factNameChanged,       this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::factGroupNameChanged,  this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::textChanged,           this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::showUnitsChanged,      this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::iconChanged,           this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::rangeTypeChanged,      this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::rangeValuesChanged,    this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::rangeColorsChanged,    this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::rangeOpacitiesChanged, this, &FactValueGrid::_saveLayout);
    connect(value, &InstrumentValueData::rangeIconsChanged,     this, &FactValueGrid::_saveLayout);
    return value;
}

QmlObjectListModel* FactValueGrid::appendColumn()
{
    auto* column = new QmlObjectListModel(_columns);
    _columns->append(column);

    // A new column gets as many cells as the others have. In an empty grid it gets one cell, and
    // the row count goes from 0 to 1.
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

void FactValueGrid::deleteLastColumn()
{
    // The last remaining column stays, so this cannot empty the grid.
    if (_columns->count() < 2) {
        return;
    }
    // removeAt() hands back the removed column; its deletion waits for the event loop, as QML
    // items may still refer to it.
    _columns->removeAt(_columns->count() - 1)->deleteLater();
    _saveLayout();
}

void FactValueGrid::appendRow()
{
    for (int i = 0; i < _columns->count(); i++) {
        auto* column = _columns->value<QmlObjectListModel*>(i);
        column->append(_createValue(column));
    }
    // Counted even when there are no columns; the next appendColumn() then creates that many
    // cells.
    _rowCount++;
    emit rowCountChanged(_rowCount);
    _saveLayout();
}

void FactValueGrid::deleteLastRow()
{
    if (_rowCount < 2) {
        return;
    }
    // Takes one cell from each column, which keeps the columns equally long and in step with
    // _rowCount.
    for (int i = 0; i < _columns->count(); i++) {
        auto* column = _columns->value<QmlObjectListModel*>(i);
        column->removeAt(column->count() - 1)->deleteLater();
    }
    _rowCount--;
    emit rowCountChanged(_rowCount);
    _saveLayout();
}

// Leaves it to the core plugin to provide a layout for the default group. Without a plugin nothing
// happens, and _loadLayout() carries on with what the settings hold.
void FactValueGrid::_createDefaults() const
{
    VntApplication* app = vntApp();
    if (app && app->toolbox() && app->toolbox()->corePlugin()) {
        app->toolbox()->corePlugin()->createValueGridDefaults(_defaultSettingsGroup);
    }
}

void FactValueGrid::resetToDefaults()
{
    // With the user group gone, _loadLayout() finds no user layout and asks for the defaults
    // again.
    QSettings().remove(settingsGroupName(_userSettingsGroup));
    _loadLayout();
}

void FactValueGrid::_saveLayout()
{
    // During a load the grid is only partly built, and saving it would overwrite the layout being
    // read.
    if (_preventSave) {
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
    // Empties the current group first, so cells of a formerly larger grid do not remain beside the
    // new ones.
    settings.remove(QString());

    settings.setValue(QLatin1String(versionKey),  LayoutVersion);
    settings.setValue(QLatin1String(fontSizeKey), int(_fontSize));
    settings.setValue(QLatin1String(rowCountKey), _rowCount);

    settings.beginWriteArray(QLatin1String(columnsKey));
    for (int col = 0; col < _columns->count(); col++) {
        auto* column = _columns->value<QmlObjectListModel*>(col);
        // The index becomes part of the key path, and the inner array restarts for each column.
        // Both arrays must be closed in reverse order, or later keys land in the wrong place.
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
    settings.setValue(QLatin1String(textKey),      value->text());
    settings.setValue(QLatin1String(showUnitsKey), value->showUnits());
    settings.setValue(QLatin1String(iconKey),      value->icon());
    settings.setValue(QLatin1String(rangeTypeKey), int(value->rangeType()));
    if (value->rangeType() != InstrumentValueData::NoRangeInfo) {
        settings.setValue(QLatin1String(rangeValuesKey), value->rangeValues());
    }
    // Stores just the list that belongs to the current range type; _loadValue() reads back the
    // same one.
    switch (value->rangeType()) {
    case InstrumentValueData::ColorRange:
        settings.setValue(QLatin1String(rangeColorsKey), value->rangeColors());
        break;
    case InstrumentValueData::OpacityRange:
        settings.setValue(QLatin1String(rangeOpacitiesKey), value->rangeOpacities());
        break;
    case InstrumentValueData::IconSelectRange:
        settings.setValue(QLatin1String(rangeIconsKey), value->rangeIcons());
        break;
    case InstrumentValueData::NoRangeInfo:
        break;
    }
    settings.setValue(QLatin1String(factGroupNameKey), value->factGroupName());
    settings.setValue(QLatin1String(factNameKey),      value->factName());
}

void FactValueGrid::_loadLayout()
{
    _preventSave = true;

    // QML may still be showing the old columns until columnsChanged is emitted below, so they are
    // deleted later rather than now.
    _columns->deleteLater();
    _columns = new QmlObjectListModel(this);
    // Starting from 0 lets the first appendColumn() in _readGroup() create exactly one row.
    _rowCount = 0;

    const QString defaultGroup = settingsGroupName(_defaultSettingsGroup);
    const QString userGroup = settingsGroupName(_userSettingsGroup);

    QSettings settings;
    if (!settings.childGroups().contains(userGroup)) {
        _createDefaults();
    }
    // The default group wins when both exist. That does not hide the operator's layout, since
    // _saveLayout() removes the default group whenever it writes the user group. After a first
    // edit only the user group is left, and it is chosen here.
    QString group = settings.childGroups().contains(defaultGroup) ? defaultGroup : userGroup;

    settings.beginGroup(group);
    // A group without a version, or one that does not exist, reads as version 0.
    const int version = settings.value(QLatin1String(versionKey), 0).toInt();
    if (version != LayoutVersion) {
        if (VntApplication* app = vntApp()) {
            app->showAppMessage(
                tr("Settings version %1 for %2 is not supported. Setup will be reset to defaults.").arg(version).arg(_userSettingsGroup),
                tr("Load Settings"));
        }
        settings.remove(QString());
        settings.endGroup();
        // Whichever group was unreadable, the freshly written default layout is shown now.
        settings.remove(group);
        // QSettings objects of one process share their data, so defaults written through another
        // object can be read here at once.
        _createDefaults();
        group = defaultGroup;
        settings.beginGroup(group);
    }
    _readGroup(settings);
    settings.endGroup();

    // Emitted after the cells are filled, so QML receives a complete grid. Saving is enabled again
    // last, so handlers that run during this signal do not write the layout back.
    emit columnsChanged(_columns);
    _preventSave = false;
}

void FactValueGrid::_readGroup(QSettings& settings)
{
    const int fontSize = intValue(settings, fontSizeKey, DefaultFontSize);
    // Sets the member directly; an unknown size falls back to the default instead of becoming an
    // invalid enum value.
    _fontSize = fontSize >= DefaultFontSize && fontSize <= LargeFontSize ? static_cast<FontSize>(fontSize) : DefaultFontSize;
    // Both counts come from the settings and are limited before any cell is created, so a damaged
    // value cannot build a huge grid. Negative counts become 0.
    const int rows = qBound(0, intValue(settings, rowCountKey, 0), maxRowCount);
    const int columns = qBound(0, settings.beginReadArray(QLatin1String(columnsKey)), maxColumnCount);
    if (rows > 0 && columns > 0) {
        // The order gives the right shape: for 3 rows and 2 columns, the first call makes 1 cell,
        // two appendRow() calls make it 3, and the last appendColumn() adds a second column of 3.
        // If either count is 0 the grid stays empty.
        appendColumn();
        for (int i = 1; i < rows; i++) {
            appendRow();
        }
        for (int i = 1; i < columns; i++) {
            appendColumn();
        }
    }
    // Cells that the settings do not list keep the altitude fact and text from _createValue().
    for (int col = 0; col < columns && col < _columns->count(); col++) {
        settings.setArrayIndex(col);
        auto* column = _columns->value<QmlObjectListModel*>(col);
        const int storedRows = settings.beginReadArray(QLatin1String(rowsKey));
        // A hand-edited file may list more cells than its row count.
        for (int row = 0; row < storedRows && row < column->count(); row++) {
            settings.setArrayIndex(row);
            _loadValue(settings, column->value<InstrumentValueData*>(row));
        }
        settings.endArray();
    }
    settings.endArray();
    // Emitted even if the size is the same as before. The connected _saveLayout() returns at once
    // because _loadLayout() still blocks saving.
    emit fontSizeChanged(_fontSize);
}

void FactValueGrid::_loadValue(QSettings& settings, InstrumentValueData* value)
{
    const QString factName = settings.value(QLatin1String(factNameKey)).toString();
    // Without a stored name the cell keeps the fact from _createValue(), but its text is still
    // replaced below, by an empty one if none is stored.
    if (!factName.isEmpty()) {
        value->setFact(settings.value(QLatin1String(factGroupNameKey)).toString(), factName);
    }
    value->setText(settings.value(QLatin1String(textKey)).toString());
    value->setShowUnits(settings.value(QLatin1String(showUnitsKey), true).toBool());
    value->setIcon(settings.value(QLatin1String(iconKey)).toString());

    int rangeType = intValue(settings, rangeTypeKey, InstrumentValueData::NoRangeInfo);
    // Checked before the cast, so the switch below meets only known range types.
    if (rangeType < InstrumentValueData::NoRangeInfo || rangeType > InstrumentValueData::IconSelectRange) {
        rangeType = InstrumentValueData::NoRangeInfo;
    }
    // Must come before the lists: the threshold fallback and the switch below both read the value
    // after its type is set.
    value->setRangeType(static_cast<InstrumentValueData::RangeType>(rangeType));
    if (value->rangeType() == InstrumentValueData::NoRangeInfo) {
        return;
    }

    QVariantList thresholds;
    for (const QVariant& threshold : settings.value(QLatin1String(rangeValuesKey)).toList()) {
        // Settings files may return numbers as text, so each entry is converted; text that is not
        // a number becomes 0.
        thresholds.append(threshold.toDouble());
    }
    if (thresholds.isEmpty()) {
        thresholds = value->rangeValues(); // keep the reset's thresholds
    }
    value->setRangeValues(thresholds);

    // One entry per band; a short list is filled with the type's default.
    auto bandList = [&settings, &thresholds](const char* key, InstrumentValueData::RangeType type) {
        QVariantList list = settings.value(QLatin1String(key)).toList();
        // Thresholds separate bands, so there is one band more than thresholds: 10 and 20 make
        // three. With one stored color, two defaults are added; a longer list is passed on uncut.
        // The thresholds must be final before this runs, as it counts them.
        while (list.count() < thresholds.count() + 1) {
            list.append(InstrumentValueData::defaultRangeEntry(type));
        }
        return list;
    };
    switch (value->rangeType()) {
    case InstrumentValueData::ColorRange:
        value->setRangeColors(bandList(rangeColorsKey, InstrumentValueData::ColorRange));
        break;
    case InstrumentValueData::OpacityRange:
        value->setRangeOpacities(bandList(rangeOpacitiesKey, InstrumentValueData::OpacityRange));
        break;
    case InstrumentValueData::IconSelectRange:
        value->setRangeIcons(bandList(rangeIconsKey, InstrumentValueData::IconSelectRange));
        break;
    case InstrumentValueData::NoRangeInfo:
        break;
    }
}
