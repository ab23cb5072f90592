/*
 * Models a plan item that carries one wire mission command, plus optional speed and camera
 * sections that add wire items before and after it. The wire item holds the command, frame and
 * parameters; its change signal enters _missionItemChanged, which marks the item dirty, announces
 * what depends on the field and resets the defaults when the command changes. The altitude is kept
 * apart from parameter 7, which is derived from it by the altitude mode and, in one mode, the
 * terrain height. The editor's facts and the sections are made on first use, so other code here
 * tests their pointers first.
 */
#include "SimpleMissionItem.h"

#include "AppSettings.h"
#include "CameraSection.h"
#include "JsonHelper.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "PlanItemMetaData.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "SharedFactMetaData.h"
#include "SpeedSection.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonValue>
#include <QMetaEnum>

#include <cmath>
#include <limits>

VNT_LOGGING_CATEGORY(SimpleMissionItemLog, "SimpleMissionItemLog")

namespace {

// Shared by every simple item, made by the first one.
struct SharedMetaData {
    // Doubles as the marker that the whole set exists: _setupMetaData fills every member when it
    // finds this one null.
    FactMetaData* altitude     = nullptr;
    FactMetaData* command      = nullptr;
    FactMetaData* frame        = nullptr;
    FactMetaData* latitude     = nullptr;
    FactMetaData* longitude    = nullptr;
    // Serves raw parameters other than a global latitude or longitude: seven decimal places and no
    // limits.
    FactMetaData* defaultParam = nullptr;
    FactMetaData* rawLatitude  = nullptr;   // the default parameter's, bounded to the globe
    FactMetaData* rawLongitude = nullptr;
};

// The pointers start null and are filled by _setupMetaData, so whoever reads them must come after
// _editorState has run once. The rebuild methods keep to this by working only when _editor exists.
SharedMetaData& sharedMetaData()
{
    static SharedMetaData metaData;
    return metaData;
}

// The raw editor's metadata of a parameter: Lat/X and Lon/Y are a latitude
// and a longitude in a global frame (and bounded as such), metres elsewhere.
FactMetaData* rawParamMetaData(int index, int frame)
{
    SharedMetaData& shared = sharedMetaData();
    // The frame decides, not the command. Parameter 5 in a global frame is refused beyond 90
    // degrees, while the same parameter in a local frame is a length in metres, for which 250 is
    // an ordinary value.
    if (MissionItem::isGlobalFrame(frame)) {
        if (index == 5) {
            return shared.rawLatitude;
        }
        if (index == 6) {
            return shared.rawLongitude;
        }
    }
    return shared.defaultParam;
}

// The least value the friendly editor takes for a command parameter, NaN
// for none. A parameter counted in seconds is a duration: a negative hold,
// delay or period means nothing to the vehicle and would shorten the
// mission time. The delay of MAV_CMD_NAV_DELAY is the one duration with a
// meaning below zero: -1 has the vehicle wait for the time of day given in
// the parameters after it.
double paramMinimum(int command, const MissionCmdParamInfo* info)
{
    // The units as the command list gives them, translated alike.
    if (info->units() != QCoreApplication::translate("MissionCommandUIInfo", "secs")) {
        // NaN means no limit. sharedParamMetaData tests for it with isnan and then sets no
        // minimum, so an angle or a distance may be negative.
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The first parameter of cmdNavDelay gets -1, while a later parameter of it counted in
    // seconds, or a waypoint's hold time, gets 0.
    return command == SimpleMissionItem::cmdNavDelay && info->param() == 1 ? -1.0 : 0.0;
}

// Metadata of a command parameter without entries, shared by every item
// showing one alike: the same decimal places, units and least value under
// the same unit settings (the translators are picked by them). Never changed
// once made.
FactMetaData* sharedParamMetaData(int decimalPlaces, const QString& units, double minimum)
{
    static QHash<QString, FactMetaData*> made;
    // The key spells out what the metadata depends on. Two decimals in metres without a limit
    // begins "2|m|nan", which stays apart from "2|m|0" for the same parameter with a minimum of
    // zero.
    QString key = QString::number(decimalPlaces) + QLatin1Char('|') + units + QLatin1Char('|') + QString::number(minimum);
    // The present unit settings join the key, so after the user changes a unit the next rebuild
    // finds or makes another entry. Facts still holding the earlier metadata keep a valid pointer,
    // since entries are not removed. The loop needs the unit kinds from horizontal distance to
    // weight to be consecutive values.
    for (int kind = FactMetaData::UnitKindHorizontalDistance; kind <= FactMetaData::UnitKindWeight; kind++) {
        key += QLatin1Char('|') + QString::number(FactMetaData::unitsSetting(FactMetaData::UnitKind(kind)));
    }
    // A reference into the hash: a new key yields a null pointer, and the assignment below stores
    // the new metadata in the table itself.
    FactMetaData*& metaData = made[key];
    if (!metaData) {
        metaData = new FactMetaData(FactMetaData::valueTypeDouble, sharedFactMetaDataOwner());
        metaData->setDecimalPlaces(decimalPlaces);
        metaData->setRawUnits(units);
        if (!std::isnan(minimum)) {
            metaData->setRawMin(minimum);
        }
        metaData->setBuiltInTranslator();
    }
    return metaData;
}

// Null when there is no application object, so callers test the result. The constructors then
// leave _commandTree null, and the command looks unknown throughout.
VntToolbox* toolbox()
{
    return vntApp() ? vntApp()->toolbox() : nullptr;
}

AppSettings* appSettings()
{
    VntToolbox* tools = toolbox();
    return tools && tools->settingsManager() ? tools->settingsManager()->appSettings() : nullptr;
}

// These keys are written by save and read by load. They are part of the plan file format, so
// renaming one would make load miss the value in plans already saved.
const char* altitudeModeKey        = "AltitudeMode";
const char* altitudeKey            = "Altitude";
const char* amslAltAboveTerrainKey = "AMSLAltAboveTerrain";

// JSON has no NaN, and an altitude above terrain is NaN until the terrain height is known. Null
// stands for it in the file, and nullAsNan turns it back on loading.
QJsonValue nanAsNull(double value)
{
    return qIsNaN(value) ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

double nullAsNan(const QJsonValue& value)
{
    return value.isNull() ? qQNaN() : value.toDouble();
}

} // namespace

// Makes a fresh item with the defaults of its command, or, with forLoad, a bare one that load must
// complete.
SimpleMissionItem::SimpleMissionItem(PlanMasterController* masterController, bool flyView, bool forLoad, QObject* parent)
    : VisualMissionItem(masterController, flyView, parent)
    , _commandTree(toolbox() ? toolbox()->missionCommandTree() : nullptr)
    , _altitude(qQNaN())
    , _amslAltAboveTerrain(qQNaN())
    , _statusSpeeds { qQNaN(), qQNaN(), qQNaN(), qQNaN() }
    , _statusGimbal { qQNaN(), qQNaN() }
{
    _editorQml = QStringLiteral("qrc:/qml/SimpleItemEditor.qml");

    // With forLoad the signals stay unconnected until load has read its values. Connected earlier,
    // the command read from the file would run _setDefaultsForCommand and overwrite parameters.
    if (!forLoad) {
        _connectSignals();
        _updateSections();
        _setDefaultsForCommand();
        // Comes last because both updating the sections and setting the defaults mark the item
        // dirty.
        setDirty(false);
    }
    _commonInit(CoordinateFollowing::ByCall);
}

// Wraps a wire item that already has its values. Nothing is reset to defaults: the altitude mode
// and altitude are worked out from the frame and parameter 7.
SimpleMissionItem::SimpleMissionItem(PlanMasterController* masterController, bool flyView, const MissionItem& missionItem, QObject* parent)
    : VisualMissionItem(masterController, flyView, parent)
    , _missionItem(missionItem)
    , _commandTree(toolbox() ? toolbox()->missionCommandTree() : nullptr)
    , _altitude(qQNaN())
    , _amslAltAboveTerrain(qQNaN())
    , _statusSpeeds { qQNaN(), qQNaN(), qQNaN(), qQNaN() }
    , _statusGimbal { qQNaN(), qQNaN() }
{
    _editorQml = QStringLiteral("qrc:/qml/SimpleItemEditor.qml");

    // The wire carries a frame, not a mode. An altitude above terrain is sent in the global frame
    // as a height above sea level, so it comes back here as absolute: 50 m over ground at 120 m
    // returns as 170 m absolute.
    switch (_missionItem.frame()) {
    case frameGlobal:
        _altitudeMode = VantoraQmlGlobal::AltitudeModeAbsolute;
        break;
    case frameGlobalTerrainAlt:
        _altitudeMode = VantoraQmlGlobal::AltitudeModeTerrainFrame;
        break;
    default:
        _altitudeMode = VantoraQmlGlobal::AltitudeModeRelative;
        break;
    }
    _isCurrentItem = missionItem.isCurrentItem();
    // Needs _missionItem and _commandTree set, as the command's description tells whether
    // parameter 7 is an altitude. For other commands the altitude stays NaN.
    _altitude = specifiesAltitude() ? _missionItem.param7() : qQNaN();

    _connectSignals();
    _updateSections();
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(coordinate());
    setDirty(false);
    _commonInit(CoordinateFollowing::ByCall);
}

// What the editor binds to, made when it first asks.
struct SimpleMissionItem::Editor {
    Editor()
        : altitude(0, QStringLiteral("Altitude"), FactMetaData::valueTypeDouble)
        , amslAltAboveTerrain(0, QStringLiteral("Alt above terrain"), FactMetaData::valueTypeDouble)
    {
    }

    // Mirrors _altitude for the editor. The member is the value the rest of the class reads, and
    // _setAltitude keeps the two equal.
    Fact               altitude;
    Fact               amslAltAboveTerrain;
    // The three lists point to facts of _missionItem, not to copies, so an edit in the editor
    // reaches the wire item directly and comes back through _missionItemChanged.
    QmlObjectListModel textFieldFacts;
    QmlObjectListModel nanFacts;
    QmlObjectListModel comboboxFacts;
    // Metadata of parameters shown as a list of entries: a value the list
    // lacks is added to it, so each item keeps its own. Other parameters
    // share metadata between items.
    std::unique_ptr<FactMetaData> enumParamMetaData[7];
};

// Defined here, where Editor is complete: the unique_ptr holding it cannot be destroyed where the
// type is only declared.
SimpleMissionItem::~SimpleMissionItem() = default;

// Makes the editor state on the first call and returns the same one afterwards. Many items are
// never opened in an editor and so never pay for these facts and lists.
SimpleMissionItem::Editor* SimpleMissionItem::_editorState()
{
    if (_editor) {
        return _editor.get();
    }
    // Set before the steps below, since _setupMetaData reaches through _editor and _rebuildFacts
    // does nothing while it is null.
    _editor = std::make_unique<Editor>();
    _setupMetaData();
    // The present values go in before the connections are made, so opening the editor does not
    // count as an edit.
    _editor->altitude.setRawValue(_altitude);
    _editor->amslAltAboveTerrain.setRawValue(_amslAltAboveTerrain);
    // An edit in the editor goes the way a change made in code goes.
    connect(&_editor->altitude, &Fact::valueChanged, this, [this]() {
        _setAltitude(_editor->altitude.rawValue().toDouble());
    });
    connect(&_editor->amslAltAboveTerrain, &Fact::valueChanged, this, [this]() {
        _amslAltAboveTerrain = _editor->amslAltAboveTerrain.rawValue().toDouble();
    });
    _rebuildFacts();
    return _editor.get();
}

namespace {

// Plain comparison calls NaN different from itself. Then setting an unknown altitude again would
// be taken for a change and announced.
bool sameValue(double a, double b)
{
    return a == b || (qIsNaN(a) && qIsNaN(b));
}

} // namespace

// The one way in for an altitude change, from code or from the editor's fact. It stores the value,
// mirrors it and lets _altitudeChanged derive parameter 7.
void SimpleMissionItem::_setAltitude(double altitude)
{
    if (sameValue(altitude, _altitude)) {
        return;
    }
    // Stored before the fact is set: the fact's valueChanged calls this method again, and that
    // call has to find the value unchanged and return.
    _altitude = altitude;
    if (_editor) {
        _editor->altitude.setRawValue(altitude);
    }
    _altitudeChanged();
}

// Sets both altitudes without deriving parameter 7, which the file has already given. The members
// are assigned first so that the facts' signals find nothing new to follow.
void SimpleMissionItem::_loadAltitudes(double altitude, double amslAltAboveTerrain)
{
    // Read from a file: no edit, nothing follows from it.
    _altitude = altitude;
    _amslAltAboveTerrain = amslAltAboveTerrain;
    if (_editor) {
        _editor->altitude.setRawValue(altitude);
        _editor->amslAltAboveTerrain.setRawValue(amslAltAboveTerrain);
    }
}

void SimpleMissionItem::_setAmslAltAboveTerrain(double altitude)
{
    _amslAltAboveTerrain = altitude;
    if (_editor) {
        _editor->amslAltAboveTerrain.setRawValue(altitude);
    }
}

Fact* SimpleMissionItem::altitude()
{
    return &_editorState()->altitude;
}

Fact* SimpleMissionItem::amslAltAboveTerrain()
{
    return &_editorState()->amslAltAboveTerrain;
}

// Asks for the editor state first, though it returns a fact of the wire item, so that the metadata
// and names are in place before the editor shows it. realYaw and acceptance do the same.
Fact* SimpleMissionItem::realAltitude()
{
    _editorState();
    return _missionItem.param7Fact();
}

Fact* SimpleMissionItem::realYaw()
{
    _editorState();
    return _missionItem.param4Fact();
}

Fact* SimpleMissionItem::acceptance()
{
    _editorState();
    return _missionItem.param2Fact();
}

QmlObjectListModel* SimpleMissionItem::comboboxFacts()
{
    return &_editorState()->comboboxFacts;
}

QmlObjectListModel* SimpleMissionItem::textFieldFacts()
{
    return &_editorState()->textFieldFacts;
}

QmlObjectListModel* SimpleMissionItem::nanFacts()
{
    return &_editorState()->nanFacts;
}

// Makes the shared metadata if no item has yet, then gives it to this item's own facts. The second
// part runs for each item whose editor state is made.
void SimpleMissionItem::_setupMetaData()
{
    SharedMetaData& shared = sharedMetaData();
    if (!shared.altitude) {
        shared.altitude = new FactMetaData(FactMetaData::valueTypeDouble, sharedFactMetaDataOwner());
        shared.altitude->setRawUnits(QStringLiteral("m"));
        shared.altitude->setRawIncrement(1.0);
        shared.altitude->setDecimalPlaces(2);
        shared.altitude->setBuiltInTranslator();

        QStringList commandNames;
        QVariantList commandIds;
        if (_commandTree) {
            for (int command : _commandTree->genericCommandIds()) {
                commandIds << command;
                commandNames << _commandTree->rawName(command);
            }
        }
        shared.command = new FactMetaData(FactMetaData::valueTypeUint32, sharedFactMetaDataOwner());
        shared.command->setEnumInfo(commandNames, commandIds);

        shared.frame = new FactMetaData(FactMetaData::valueTypeUint32, sharedFactMetaDataOwner());
        // Names and values pair up by position, so the two lists must stay equally long and in the
        // same order.
        shared.frame->setEnumInfo(
            { QStringLiteral("MAV_FRAME_GLOBAL"), QStringLiteral("MAV_FRAME_LOCAL_NED"), QStringLiteral("MAV_FRAME_MISSION"),
              QStringLiteral("MAV_FRAME_GLOBAL_RELATIVE_ALT"), QStringLiteral("MAV_FRAME_LOCAL_ENU"), QStringLiteral("MAV_FRAME_GLOBAL_INT"),
              QStringLiteral("MAV_FRAME_GLOBAL_RELATIVE_ALT_INT"), QStringLiteral("MAV_FRAME_LOCAL_OFFSET_NED"), QStringLiteral("MAV_FRAME_BODY_NED"),
              QStringLiteral("MAV_FRAME_BODY_OFFSET_NED"), QStringLiteral("MAV_FRAME_GLOBAL_TERRAIN_ALT"), QStringLiteral("MAV_FRAME_GLOBAL_TERRAIN_ALT_INT") },
            { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });

        // A typed latitude or longitude off the globe is refused: the item
        // could not be drawn, and its legs and the mission's distances would
        // be measured to a place that does not exist.
        shared.latitude = new FactMetaData(FactMetaData::valueTypeDouble, sharedFactMetaDataOwner());
        shared.latitude->setRawUnits(QStringLiteral("deg"));
        shared.latitude->setDecimalPlaces(7);
        shared.latitude->setRawMin(-90.0);
        shared.latitude->setRawMax(90.0);
        shared.longitude = new FactMetaData(FactMetaData::valueTypeDouble, sharedFactMetaDataOwner());
        shared.longitude->setRawUnits(QStringLiteral("deg"));
        shared.longitude->setDecimalPlaces(7);
        shared.longitude->setRawMin(-180.0);
        shared.longitude->setRawMax(180.0);
        shared.defaultParam = new FactMetaData(FactMetaData::valueTypeDouble, sharedFactMetaDataOwner());
        shared.defaultParam->setDecimalPlaces(7);
        shared.rawLatitude = new FactMetaData(FactMetaData::valueTypeDouble, sharedFactMetaDataOwner());
        shared.rawLatitude->setDecimalPlaces(7);
        shared.rawLatitude->setRawMin(-90.0);
        shared.rawLatitude->setRawMax(90.0);
        shared.rawLongitude = new FactMetaData(FactMetaData::valueTypeDouble, sharedFactMetaDataOwner());
        shared.rawLongitude->setDecimalPlaces(7);
        shared.rawLongitude->setRawMin(-180.0);
        shared.rawLongitude->setRawMax(180.0);
    }
    _missionItem.commandFact()->setMetaData(shared.command);
    _missionItem.frameFact()->setMetaData(shared.frame);
    useSharedMetaData(_editor->altitude, shared.altitude);
    useSharedMetaData(_editor->amslAltAboveTerrain, shared.altitude);
}

// Receives every change of the wire item, whether it came from code, an editor fact or the
// defaults. It runs again, nested, for each parameter _setDefaultsForCommand changes while a
// command change is being handled.
void SimpleMissionItem::_missionItemChanged(MissionItem::Field field)
{
    // Handled apart because a renumbering touches nothing but the numbers, and none of the
    // parameter cases below apply.
    if (field == MissionItem::SequenceNumberField) {
        _setDirty();
        emit sequenceNumberChanged(sequenceNumber());
        emit lastSequenceNumberChanged(sequenceNumber());
        emit planChanged(SequenceChange);
        return;
    }
    // A change of the auto-continue flag affects whether the friendly editor may be used, but does
    // not make the item dirty.
    if (field != MissionItem::AutoContinueField) {
        _setDirty();
    }
    switch (field) {
    case MissionItem::Param1Field:
        _possibleAdditionalTimeDelayChanged();
        _signalIfVTOLTransitionCommand();
        break;
    case MissionItem::Param2Field:
        // Parameter 2 is a speed only for a command that sets one. For others the wire item
        // reports NaN, and a changed acceptance radius, say, must not have the flight status
        // worked out again.
        if (!qIsNaN(_missionItem.specifiedFlightSpeed())) {
            emit specifiedFlightSpeedChanged();
            emit planChanged(FlightStatusChange);
        }
        break;
    case MissionItem::Param4Field:
        _possibleVehicleYawChanged();
        break;
    case MissionItem::Param5Field:
    case MissionItem::Param6Field:
        _sendCoordinateChanged();
        break;
    // Parameter 7 is a term of the altitude above sea level in each valid mode, so both the entry
    // and the exit altitude are announced.
    case MissionItem::Param7Field:
        _amslAltsChanged();
        break;
    default:
        break;
    }
    if (field == MissionItem::AutoContinueField || field == MissionItem::CommandField || field == MissionItem::FrameField) {
        _sendFriendlyEditAllowedChanged();
    }
    // Leaving a global frame turns Lat/X from a bounded latitude into plain metres. Only the
    // limits of these two facts are swapped, so the list being edited is not cleared under the
    // user.
    if (field == MissionItem::FrameField && _editor && _rawMode()) {
        _applyRawCoordinateMetaData();
    }
    if (field == MissionItem::CommandField) {
        // Defaults come before the signals, so that whoever reacts to the new command already
        // reads parameters, frame and altitude that belong to it.
        _setDefaultsForCommand();
        emit commandNameChanged();
        emit commandDescriptionChanged();
        emit abbreviationChanged();
        emit specifiesCoordinateChanged();
        emit planChanged(PathChange);
        emit specifiesAltitudeOnlyChanged();
        emit isStandaloneCoordinateChanged();
        emit isLandCommandChanged();
        _sendCommandChanged();
    }
}

// Starts the following of the wire item. Call it once the first values are in place, as both forms
// of load do, because a command change seen after this resets the parameters.
void SimpleMissionItem::_connectSignals()
{
    // load may be called on an item that is already connected. A second connection would handle
    // and announce each change twice.
    if (_signalsConnected) {
        return;
    }
    _signalsConnected = true;

    // One connection follows every value of the wire item (its facts, once
    // made, report through it): a plan holds up to 65,535 items, and a
    // connection per fact and purpose cost more than the item itself.
    connect(&_missionItem, &MissionItem::fieldChanged, this, &SimpleMissionItem::_missionItemChanged);

    // The item's own signals that follow from one another are emitted
    // together where they arise, and those the base class raises are
    // followed through its calls (_terrainAltitudeUpdated() and the others
    // below), not connections.

    if (_missionController) {
        // A relative altitude is measured from the planned home, so moving home changes the height
        // above sea level while parameter 7 stays the same.
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &SimpleMissionItem::_amslAltsChanged);
    }
}

//-----------------------------------------------------------------------------
// Command metadata

MissionCommandUIInfo* SimpleMissionItem::_uiInfo() const
{
    return _commandTree ? _commandTree->uiInfoForCommand(_controllerVehicle, _previousVTOLMode, command()) : nullptr;
}

QString SimpleMissionItem::category() const
{
    MissionCommandUIInfo* info = _uiInfo();
    return info ? info->category() : QString();
}

bool SimpleMissionItem::isLandCommand() const
{
    // Asks for the generic description, so unlike the queries below the answer does not depend on
    // the vehicle or the VTOL mode.
    MissionCommandUIInfo* info = _commandTree ? _commandTree->genericUiInfo(command()) : nullptr;
    return info && info->isLandCommand();
}

bool SimpleMissionItem::isStandaloneCoordinate() const
{
    MissionCommandUIInfo* info = _uiInfo();
    return info && info->isStandaloneCoordinate();
}

bool SimpleMissionItem::specifiesCoordinate() const
{
    MissionCommandUIInfo* info = _uiInfo();
    return info && info->specifiesCoordinate();
}

bool SimpleMissionItem::specifiesAltitudeOnly() const
{
    MissionCommandUIInfo* info = _uiInfo();
    return info && info->specifiesAltitudeOnly();
}

QString SimpleMissionItem::commandDescription() const
{
    if (MissionCommandUIInfo* info = _uiInfo()) {
        return info->description();
    }
    qWarning() << "Should not ask for command description on unknown command";
    return commandName();
}

QString SimpleMissionItem::commandName() const
{
    if (MissionCommandUIInfo* info = _uiInfo()) {
        return info->friendlyName();
    }
    qWarning() << "Request for command name on unknown command";
    return tr("Unknown: %1").arg(command());
}

QString SimpleMissionItem::abbreviation() const
{
    switch (command()) {
    case cmdNavLand:          return tr("Land");
    case cmdNavTakeoff:       return tr("Takeoff");
    case cmdNavVtolTakeoff:   return tr("Transition Direction");
    case cmdNavVtolLand:      return tr("VTOL Land");
    case cmdDoSetRoiLocation:
    case cmdDoSetRoi:         return tr("ROI");
    default:                  return QString();
    }
}

// Tells whether the friendly editor can show the item without hiding something. The command must
// be known and meant for it, auto-continue must be on, and an altitude must be in one of the three
// frames the altitude modes write.
bool SimpleMissionItem::friendlyEditAllowed() const
{
    MissionCommandUIInfo* info = _uiInfo();
    if (!info || !info->friendlyEdit()) {
        return false;
    }
    if (!_missionItem.autoContinue()) {
        return false;
    }
    // The frame matters only where there is an altitude. Commands without one are put in the
    // mission frame by _setDefaultsForCommand and still qualify.
    if (specifiesAltitude()) {
        const int frame = _missionItem.frame();
        if (frame != frameGlobal && frame != frameGlobalRelativeAlt && frame != frameGlobalTerrainAlt) {
            return false;
        }
    }
    return true;
}

bool SimpleMissionItem::rawEdit() const
{
    return _rawMode();
}

void SimpleMissionItem::setRawEdit(bool rawEdit)
{
    // Compares with the mode in effect rather than with _rawEdit alone, and the signal below
    // likewise carries the mode in effect.
    if (rawEdit == this->rawEdit()) {
        return;
    }
    _rawEdit = rawEdit;
    _rebuildFacts();
    emit rawEditChanged(_rawMode());
}

void SimpleMissionItem::setAltitudeMode(VantoraQmlGlobal::AltitudeMode altitudeMode)
{
    if (altitudeMode != _altitudeMode) {
        _altitudeMode = altitudeMode;
        _emitAltitudeModeChanged();
    }
}

void SimpleMissionItem::setSpecifyYaw(bool specifyYaw)
{
    if (specifyYaw != _specifyYaw) {
        _specifyYaw = specifyYaw;
        emit specifyYawChanged();
    }
}

void SimpleMissionItem::setSpecifyAcceptance(bool specifyAcceptance)
{
    if (specifyAcceptance != _specifyAcceptance) {
        _specifyAcceptance = specifyAcceptance;
        emit specifyAcceptanceChanged();
    }
}

// The steps build on each other: the frame and parameter 7 are brought in line with the new mode
// first, and only then are the sea level altitudes and the mode announced, so listeners read
// settled values.
void SimpleMissionItem::_emitAltitudeModeChanged()
{
    _setDirty();
    _altitudeModeChanged();
    _amslAltsChanged();
    emit altitudeModeChanged();
}

// Makes the sections when they are not there yet. Code that only wants to know what a section
// contributes tests the pointer instead, so that counting or saving does not create sections for
// every item in a large plan.
SpeedSection* SimpleMissionItem::speedSection() const
{
    _makeSections();
    return _speedSection;
}

CameraSection* SimpleMissionItem::cameraSection() const
{
    _makeSections();
    return _cameraSection;
}

QObject* SimpleMissionItem::speedSectionObject() const
{
    return speedSection();
}

QObject* SimpleMissionItem::cameraSectionObject() const
{
    return cameraSection();
}

// The wire item changes first, and its signal runs the defaults at once. The sections are renewed
// afterwards because _makeSections decides by the new command whether they are available.
void SimpleMissionItem::setCommand(int command)
{
    if (command != this->command()) {
        _missionItem.setCommand(command);
        _updateSections();
    }
}

//-----------------------------------------------------------------------------
// Defaults

void SimpleMissionItem::_setDefaultsForCommand()
{
    _missionItem.setParam1(0);
    _missionItem.setParam2(0);
    _missionItem.setParam3(0);
    _missionItem.setParam4(0);

    if (specifiesCoordinate() || isStandaloneCoordinate()) {
        // Zero for both means no place was given, and the item goes to the map centre hint. An
        // item already placed keeps its position when its command changes.
        if (_missionItem.param5() == 0 && _missionItem.param6() == 0) {
            _missionItem.setParam5(_mapCenterHint.latitude());
            _missionItem.setParam6(_mapCenterHint.longitude());
        }
    } else {
        _missionItem.setParam5(0);
        _missionItem.setParam6(0);
    }

    // Starts from the relative mode, which also puts the wire item in the relative frame and
    // replaces a frame left by the previous command.
    _altitudeMode = VantoraQmlGlobal::AltitudeModeRelative;
    _emitAltitudeModeChanged();
    _setAmslAltAboveTerrain(qQNaN());

    // With a default altitude of 50 m, the relative mode gives parameter 7 the value 50. If the
    // plan's mode is above terrain and the ground lies at 120 m, the mode change below turns it
    // into 170.
    if (specifiesAltitude()) {
        AppSettings* settings = appSettings();
        const double defaultAltitude = settings ? settings->defaultMissionItemAltitude()->rawValue().toDouble() : 0.0;
        _setAltitude(defaultAltitude);
        _missionItem.setParam7(defaultAltitude);

        VantoraQmlGlobal::AltitudeMode mode = VantoraQmlGlobal::AltitudeModeRelative;
        // An item that defaults as a takeoff keeps the relative mode whatever the plan's global
        // mode is. Others follow the global mode unless it is none.
        if (!_defaultsAsTakeoff() && _missionController
            && _missionController->globalAltitudeMode() != VantoraQmlGlobal::AltitudeModeNone) {
            mode = _missionController->globalAltitudeMode();
        }
        if (mode != _altitudeMode) {
            _altitudeMode = mode;
            _emitAltitudeModeChanged();
        }
    } else {
        _setAltitude(0.0);
        _missionItem.setParam7(0);
        // Comes after the mode change above, which has just set the relative frame. A command
        // without an altitude belongs in the mission frame.
        _missionItem.setFrame(frameMission);
    }

    // The command's own defaults replace the zeros set above, including those of parameters the
    // editor does not show, as showUI is not looked at here. They may also replace the position or
    // parameter 7 if the command lists them.
    if (MissionCommandUIInfo* info = _uiInfo()) {
        for (int i = 1; i <= 7; i++) {
            bool showUI = false;
            if (MissionCmdParamInfo* paramInfo = info->paramInfo(i, showUI)) {
                if (Fact* fact = _paramFact(paramInfo->param())) {
                    fact->setRawValue(paramInfo->defaultValue());
                }
            }
        }
    }

    if (command() == cmdNavWaypoint) {
        // Zero lets the flight controller choose the acceptance radius.
        _missionItem.setParam2(0);
    } else {
        // Landing commands and a region of interest start at zero height instead of the default
        // altitude given above.
        MissionCommandUIInfo* info = _uiInfo();
        if ((info && info->isLandCommand()) || command() == cmdDoSetRoiLocation) {
            _setAltitude(0.0);
            _missionItem.setParam7(0);
        }
    }

    _missionItem.setAutoContinue(true);

    // A new command starts in the friendly editor. The signal still reports raw mode when the
    // command does not allow friendly editing.
    if (_rawEdit) {
        _rawEdit = false;
        _rebuildFacts();
        emit rawEditChanged(!friendlyEditAllowed());
    }
}

//-----------------------------------------------------------------------------
// Sections

void SimpleMissionItem::_updateSections()
{
    // The sections a new command needs are made when first asked for.
    const bool wereMade = _sectionsMade;
    if (_cameraSection) {
        // Deleted later, not at once, since the editor may still be bound to the old section or
        // one of its signals may be on the stack. The pointer is cleared now so nothing here uses
        // it meanwhile.
        _cameraSection->deleteLater();
        _cameraSection = nullptr;
    }
    if (_speedSection) {
        _speedSection->deleteLater();
        _speedSection = nullptr;
    }
    // Must be reset before the signals below: their arguments ask for the sections, which makes
    // the new ones. Still set, it would have them announce null.
    _sectionsMade = false;

    if (wereMade) {
        // Whoever holds the old sections reads the new ones.
        emit cameraSectionChanged(cameraSectionObject());
        emit speedSectionChanged(speedSectionObject());
    }
    _setDirty();
    _updateLastSequenceNumber();
    emit lastSequenceNumberChanged(lastSequenceNumber());
    emit planChanged(SequenceChange);
}

// Makes both sections together, connects them and brings them up to date. It is const because the
// accessors are, and making them does not change what the item stands for.
void SimpleMissionItem::_makeSections() const
{
    if (_sectionsMade) {
        return;
    }
    // Set first, so that an accessor reached while the sections are being set up does not start
    // making them again.
    _sectionsMade = true;
    auto* self = const_cast<SimpleMissionItem*>(this);

    _cameraSection = new CameraSection(_masterController, self);
    _speedSection  = new SpeedSection(_masterController, self);
    // Only a waypoint offers sections. Availability is set before the connections below, so it is
    // not passed on as a change of the plan.
    if (command() == cmdNavWaypoint) {
        _cameraSection->setAvailable(true);
        _speedSection->setAvailable(true);
    }

    // The sections report to the item, which passes on their dirtiness and their item counts. A
    // changed count moves the numbers of the items after this one.
    connect(_cameraSection, &Section::dirtyChanged,     self, &SimpleMissionItem::_sectionDirtyChanged);
    connect(_cameraSection, &Section::itemCountChanged, self, &SimpleMissionItem::_updateLastSequenceNumber);
    // The sections' values are the item's: re-announced, and to the plan.
    connect(_cameraSection, &Section::availableChanged, self, [self]() {
        emit self->specifiedGimbalYawChanged();
        emit self->specifiedGimbalPitchChanged();
        emit self->planChanged(FlightStatusChange);
    });
    connect(_cameraSection, &CameraSection::specifiedGimbalYawChanged, self, [self]() {
        emit self->specifiedGimbalYawChanged();
        emit self->planChanged(FlightStatusChange);
    });
    connect(_cameraSection, &CameraSection::specifiedGimbalPitchChanged, self, [self]() {
        emit self->specifiedGimbalPitchChanged();
        emit self->planChanged(FlightStatusChange);
    });

    connect(_speedSection, &Section::dirtyChanged,     self, &SimpleMissionItem::_sectionDirtyChanged);
    connect(_speedSection, &Section::itemCountChanged, self, &SimpleMissionItem::_updateLastSequenceNumber);
    connect(_speedSection, &SpeedSection::specifiedFlightSpeedChanged, self, [self]() {
        emit self->specifiedFlightSpeedChanged();
        emit self->planChanged(FlightStatusChange);
    });

    // The flight status the item was last given, as the sections would have
    // followed it had they been there.
    if (!qIsNaN(_statusSpeeds[0])) {
        MissionController::MissionFlightStatus_t status;
        status.vehicleSpeed = _statusSpeeds[0];
        status.climbSpeed   = _statusSpeeds[1];
        status.descentSpeed = _statusSpeeds[2];
        status.speed3D      = _statusSpeeds[3];
        status.gimbalYaw    = _statusGimbal[0];
        status.gimbalPitch  = _statusGimbal[1];
        self->_followFlightStatus(status);
    }
}

// Takes wire items next to a waypoint back into its sections. It returns how many items vanished
// before the waypoint, so the caller can correct its index; camera items come after it and are not
// counted.
int SimpleMissionItem::scanForSections(QmlObjectListModel* visualItems, int scanIndex)
{
    if (command() != cmdNavWaypoint || !visualItems) {
        return 0;
    }
    // Gives -1 for an index outside the list or an item of another kind, which matches none of the
    // commands looked for.
    auto commandAt = [visualItems](int index) {
        auto* item = index >= 0 && index < visualItems->count() ? visualItems->value<SimpleMissionItem*>(index) : nullptr;
        return item ? item->command() : -1;
    };
    // Camera items follow the waypoint; nothing to read past the list's end.
    switch (commandAt(scanIndex + 1)) {
    case CameraSection::cmdDoMountControl:
    case CameraSection::cmdDoSetCamTriggDist:
    case CameraSection::cmdImageStartCapture:
    case CameraSection::cmdImageStopCapture:
    case CameraSection::cmdVideoStartCapture:
    case CameraSection::cmdVideoStopCapture:
    case CameraSection::cmdSetCameraMode:
        // The accessor is called only once a camera command is found, so waypoints without one do
        // not get sections made during a scan.
        if (cameraSection()->available()) {
            cameraSection()->scanForSection(visualItems, scanIndex + 1);
        }
        break;
    default:
        break;
    }
    // A speed item precedes it; taking it moves the waypoint down.
    const int previousCount = visualItems->count();
    if (scanIndex > 0 && commandAt(scanIndex - 1) == SpeedSection::cmdDoChangeSpeed && speedSection()->available()) {
        speedSection()->scanForSection(visualItems, scanIndex - 1);
    }
    return previousCount - visualItems->count();
}

//-----------------------------------------------------------------------------
// Small slots

void SimpleMissionItem::_setDirty()
{
    // The rebuild methods raise this flag while they relabel facts, because a new name or new
    // limits on a fact of the wire item is not a change by the user.
    if (!_ignoreDirtyChangeSignals) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

void SimpleMissionItem::_sectionDirtyChanged(bool dirty)
{
    // Only dirtiness is passed up. A section becoming clean says nothing about the item's own
    // changes.
    if (dirty) {
        _setDirty();
    }
}

void SimpleMissionItem::_sendCommandChanged()
{
    // The lists are rebuilt before commandChanged goes out, so an editor reacting to it finds the
    // facts of the new command.
    _rebuildFacts();
    _signalIfVTOLTransitionCommand();
    emit commandChanged(command());
    emit planChanged(CommandChange);
}

void SimpleMissionItem::_sendCoordinateChanged()
{
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(coordinate());
    _coordinateMoved();
    emit planChanged(PathChange);
}

void SimpleMissionItem::_amslAltsChanged()
{
    _amslEntryAltChanged();
    emit amslExitAltChanged(amslExitAlt());
}

// The terrain height is worked into parameter 7 first and the sea level altitudes are announced
// second. The second step is needed even where the first does nothing: in the terrain frame
// parameter 7 stays as it is, but its height above sea level moves with the ground.
void SimpleMissionItem::_terrainAltitudeFollowed()
{
    _terrainAltChanged();
    _amslAltsChanged();
}

void SimpleMissionItem::_terrainAltitudeUpdated()
{
    // Terrain heights that arrive before _connectSignals has run are not followed, so they cannot
    // alter an item that is still being built or loaded.
    if (_signalsConnected) {
        _terrainAltitudeFollowed();
    }
}

void SimpleMissionItem::_wizardModeUpdated()
{
    if (_signalsConnected) {
        emit readyForSaveStateChanged();
    }
}

void SimpleMissionItem::_previousVTOLModeUpdated()
{
    // Only a VTOL vehicle's commands depend on the mode it flies in; elsewhere
    // a rebuild would only re-announce unchanged values (and move the path).
    if (_signalsConnected && _controllerVehicle && VntMAVLink::vehicleClass(_controllerVehicle->vehicleType()) == 20 /* VTOL */) {
        _rebuildFacts();
    }
}

void SimpleMissionItem::_sendFriendlyEditAllowedChanged()
{
    emit friendlyEditAllowedChanged(friendlyEditAllowed());
}

void SimpleMissionItem::_updateLastSequenceNumber()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
    emit planChanged(SequenceChange);
}

void SimpleMissionItem::_possibleAdditionalTimeDelayChanged()
{
    const int cmd = command();
    // For these three commands parameter 1 is a waiting time. The list must match the one in
    // additionalTimeDelay, or a changed delay would not reach the mission time.
    if (cmd == cmdNavWaypoint || cmd == cmdNavDelay || cmd == cmdConditionDelay) {
        emit additionalTimeDelayChanged();
        emit planChanged(FlightStatusChange);
    }
}

void SimpleMissionItem::_possibleVehicleYawChanged()
{
    if (command() == cmdNavWaypoint) {
        emit specifiedVehicleYawChanged();
    }
}

void SimpleMissionItem::_signalIfVTOLTransitionCommand()
{
    if (command() == cmdDoVtolTransition) {
        emit currentVTOLModeChanged();
        emit planChanged(FlightStatusChange);
    }
}

//-----------------------------------------------------------------------------
// Altitude

void SimpleMissionItem::_altitudeModeChanged()
{
    switch (_altitudeMode) {
    case VantoraQmlGlobal::AltitudeModeNone:
        qWarning() << "Internal Error SimpleMissionItem::_altitudeModeChanged: Invalid altitudeMode == AltitudeModeNone";
        break;
    case VantoraQmlGlobal::AltitudeModeRelative:
        _missionItem.setFrame(frameGlobalRelativeAlt);
        break;
    case VantoraQmlGlobal::AltitudeModeAbsolute:
        _missionItem.setFrame(frameGlobal);
        break;
    // Sent as a height above sea level, since the frames have no separate one for this mode.
    // Parameter 7 is unknown until the terrain height is added, and NaN keeps the item from being
    // ready to save until then.
    case VantoraQmlGlobal::AltitudeModeAboveTerrain:
        _missionItem.setFrame(frameGlobal);
        _missionItem.setParam7(qQNaN());
        // Cleared together with parameter 7. _terrainAltChanged skips its write when the stored
        // sum already matches, so a value left here could leave parameter 7 at NaN.
        _setAmslAltAboveTerrain(qQNaN());
        break;
    case VantoraQmlGlobal::AltitudeModeTerrainFrame:
        _missionItem.setFrame(frameGlobalTerrainAlt);
        break;
    }
    _altitudeChanged();
}

// Derives parameter 7 from _altitude. In the above terrain mode _terrainAltChanged writes the sum
// with the ground height; in the others the altitude goes in as it is and the frame gives it its
// meaning.
void SimpleMissionItem::_altitudeChanged()
{
    if (!specifiesAltitude()) {
        return;
    }
    if (_altitudeMode == VantoraQmlGlobal::AltitudeModeAboveTerrain || _altitudeMode == VantoraQmlGlobal::AltitudeModeTerrainFrame) {
        _setAmslAltAboveTerrain(qQNaN());
        _terrainAltChanged();
    }
    if (_altitudeMode != VantoraQmlGlobal::AltitudeModeAboveTerrain) {
        _missionItem.setParam7(_altitude);
    }
}

// Keeps parameter 7 at altitude plus ground height, and acts only in the above terrain mode. With
// 50 m over ground at 120 m it becomes 170; when the terrain is unknown it is NaN.
void SimpleMissionItem::_terrainAltChanged()
{
    if (!specifiesAltitude() || _altitudeMode != VantoraQmlGlobal::AltitudeModeAboveTerrain) {
        return;
    }
    if (qIsNaN(terrainAltitude())) {
        _missionItem.setParam7(qQNaN());
        _setAmslAltAboveTerrain(qQNaN());
    } else {
        const double amsl = _altitude + terrainAltitude();
        // A difference as small as rounding is no change, so a terrain height reported again does
        // not mark the item dirty.
        if (!fuzzyCompare(amsl, _amslAltAboveTerrain)) {
            _missionItem.setParam7(amsl);
            _setAmslAltAboveTerrain(amsl);
        }
    }
    // readyForSaveState looks at whether parameter 7 is NaN, which may just have changed either
    // way.
    emit readyForSaveStateChanged();
}

// The height above sea level at which the item is entered. Relative adds the home altitude (50
// over a home at 120 gives 170), the terrain frame adds the ground height, and the other two
// already hold it. An unknown home or ground height makes the result NaN.
double SimpleMissionItem::amslEntryAlt() const
{
    switch (_altitudeMode) {
    case VantoraQmlGlobal::AltitudeModeRelative: {
        const double homeAltitude = _missionController ? _missionController->plannedHomePosition().altitude() : qQNaN();
        return _missionItem.param7() + homeAltitude;
    }
    case VantoraQmlGlobal::AltitudeModeAbsolute:
    case VantoraQmlGlobal::AltitudeModeAboveTerrain:
        return _missionItem.param7();
    case VantoraQmlGlobal::AltitudeModeTerrainFrame:
        return _missionItem.param7() + terrainAltitude();
    case VantoraQmlGlobal::AltitudeModeNone:
        qWarning() << "Internal Error SimpleMissionItem::amslEntryAlt: Invalid altitudeMode:AltitudeModeNone";
        return qQNaN();
    }
    const QMetaEnum modes = QMetaEnum::fromType<VantoraQmlGlobal::AltitudeMode>();
    qWarning() << "Internal Error SimpleMissionItem::amslEntryAlt: Invalid altitudeMode:" << modes.valueToKey(_altitudeMode);
    return qQNaN();
}

//-----------------------------------------------------------------------------
// Plan item interface

QGeoCoordinate SimpleMissionItem::coordinate() const
{
    const double latitude  = _missionItem.param5();
    const double longitude = _missionItem.param6();
    // A position that is not fully known gives an invalid coordinate instead of one with a NaN
    // part, so callers can test it with isValid.
    if (qIsNaN(latitude) || qIsNaN(longitude)) {
        return QGeoCoordinate();
    }
    return QGeoCoordinate(latitude, longitude);
}

// Takes only latitude and longitude. An altitude in the coordinate is ignored, because the item's
// height is governed by the altitude mode.
void SimpleMissionItem::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (_missionItem.param5() != coordinate.latitude() || _missionItem.param6() != coordinate.longitude()) {
        _missionItem.setParam5(coordinate.latitude());
        _missionItem.setParam6(coordinate.longitude());
    }
}

void SimpleMissionItem::setSequenceNumber(int sequenceNumber)
{
    if (_missionItem.sequenceNumber() != sequenceNumber) {
        _missionItem.setSequenceNumber(sequenceNumber);
        emit sequenceNumberChanged(sequenceNumber);
        emit lastSequenceNumberChanged(sequenceNumber);
        emit planChanged(SequenceChange);
        emit abbreviationChanged();
    }
}

// Counts the item and what its sections add. At number 10 with one speed item and two camera items
// this gives 13, and commandSequenceNumber gives 11 as only the speed item goes first. Sections
// not made yet add nothing, as in appendMissionItems.
int SimpleMissionItem::lastSequenceNumber() const
{
    return sequenceNumber() + (_cameraSection ? _cameraSection->itemCount() : 0) + (_speedSection ? _speedSection->itemCount() : 0);
}

int SimpleMissionItem::commandSequenceNumber() const
{
    return sequenceNumber() + (_speedSection ? _speedSection->itemCount() : 0);
}

// Cleaning the item cleans its sections too, or their next report would find them already dirty.
// Marking the item dirty leaves the sections alone.
void SimpleMissionItem::setDirty(bool dirty)
{
    _dirty = dirty;
    if (!dirty) {
        if (_cameraSection) {
            _cameraSection->setDirty(false);
        }
        if (_speedSection) {
            _speedSection->setDirty(false);
        }
    }
    emit dirtyChanged(dirty);
}

VisualMissionItem::ReadyForSaveState SimpleMissionItem::readyForSaveState() const
{
    // The wizard comes first: while it is still asking for data, a missing terrain height is not
    // what holds the item back.
    if (_wizardMode) {
        return NotReadyForSaveData;
    }
    if (specifiesAltitude() && qIsNaN(_missionItem.param7())) {
        return NotReadyForSaveTerrain;
    }
    return ReadyForSave;
}

// A speed set in the section wins over what the command itself gives. The pointer is read
// directly, since a section nobody has opened or filled cannot hold a speed.
double SimpleMissionItem::specifiedFlightSpeed()
{
    if (_speedSection && _speedSection->specifyFlightSpeed()) {
        return _speedSection->flightSpeed()->rawValue().toDouble();
    }
    return _missionItem.specifiedFlightSpeed();
}

double SimpleMissionItem::specifiedClimbSpeed()
{
    if (_speedSection && _speedSection->specifyClimbSpeed()) {
        return _speedSection->climbSpeed()->rawValue().toDouble();
    }
    return _missionItem.specifiedFlightSpeed();
}

double SimpleMissionItem::specifiedDescentSpeed()
{
    if (_speedSection && _speedSection->specifyDescentSpeed()) {
        return _speedSection->descentSpeed()->rawValue().toDouble();
    }
    return _missionItem.specifiedFlightSpeed();
}

double SimpleMissionItem::specified3DSpeed()
{
    if (_speedSection && _speedSection->specify3DSpeed()) {
        return _speedSection->xyzSpeedFact()->rawValue().toDouble();
    }
    return _missionItem.specifiedFlightSpeed();
}

double SimpleMissionItem::specifiedGimbalYaw()
{
    // Asks whether the section is available, not whether a gimbal angle is set in it: for a
    // waypoint the section's answer counts, even when it has none to give.
    if (_cameraSection && _cameraSection->available()) {
        return _cameraSection->specifiedGimbalYaw();
    }
    return _missionItem.specifiedGimbalYaw();
}

double SimpleMissionItem::specifiedGimbalPitch()
{
    if (_cameraSection && _cameraSection->available()) {
        return _cameraSection->specifiedGimbalPitch();
    }
    return _missionItem.specifiedGimbalPitch();
}

double SimpleMissionItem::specifiedVehicleYaw()
{
    // Parameter 4 is a heading only for a waypoint. Other commands use it differently, and NaN
    // says that no heading is asked for.
    return command() == cmdNavWaypoint ? _missionItem.param4() : qQNaN();
}

void SimpleMissionItem::setMissionFlightStatus(MissionController::MissionFlightStatus_t& status)
{
    VisualMissionItem::setMissionFlightStatus(status);

    // Remembered even when there are no sections, so that _makeSections can replay the status to
    // them later.
    _statusSpeeds[0] = status.vehicleSpeed;
    _statusSpeeds[1] = status.climbSpeed;
    _statusSpeeds[2] = status.descentSpeed;
    _statusSpeeds[3] = status.speed3D;
    _statusGimbal[0] = status.gimbalYaw;
    _statusGimbal[1] = status.gimbalPitch;
    _followFlightStatus(status);
}

// Shows the speeds and gimbal angles in effect at this item wherever the user has not set one
// here. Values the user has specified are never overwritten, and near-equal ones are left alone to
// avoid needless change signals.
void SimpleMissionItem::_followFlightStatus(const MissionController::MissionFlightStatus_t& status)
{
    if (_speedSection && _speedSection->available()) {
        if (!_speedSection->specifyFlightSpeed() && !fuzzyCompare(_speedSection->flightSpeed()->rawValue().toDouble(), status.vehicleSpeed)) {
            qCDebug(SimpleMissionItemLog) << "setMissionFlightStatus GroundSpeed: " << status.vehicleSpeed;
            _speedSection->flightSpeed()->setRawValue(status.vehicleSpeed);
        }
        auto follow = [](bool specified, Fact* fact, double value) {
            if (!specified && !fuzzyCompare(fact->rawValue().toDouble(), value)) {
                fact->setRawValue(value);
            }
        };
        follow(_speedSection->specifyClimbSpeed(),   _speedSection->climbSpeed(),   status.climbSpeed);
        follow(_speedSection->specifyDescentSpeed(), _speedSection->descentSpeed(), status.descentSpeed);
        follow(_speedSection->specify3DSpeed(),      _speedSection->xyzSpeedFact(), status.speed3D);
    }

    if (_cameraSection && _cameraSection->available() && !_cameraSection->specifyGimbal()) {
        // NaN means no gimbal angle is in effect. The section then keeps the value it shows.
        if (!qIsNaN(status.gimbalYaw) && !fuzzyCompare(status.gimbalYaw, _cameraSection->gimbalYaw()->rawValue().toDouble())) {
            _cameraSection->gimbalYaw()->setRawValue(status.gimbalYaw);
        }
        if (!qIsNaN(status.gimbalPitch) && !fuzzyCompare(status.gimbalPitch, _cameraSection->gimbalPitch()->rawValue().toDouble())) {
            _cameraSection->gimbalPitch()->setRawValue(status.gimbalPitch);
        }
    }
}

// Applies a new altitude to items that have one, but leaves the two landing commands alone, as
// they start at zero height and end on the ground. _setAltitude then works out parameter 7 for the
// item's mode.
void SimpleMissionItem::applyNewAltitude(double newAltitude)
{
    MissionCommandUIInfo* info = _uiInfo();
    if (info && (info->specifiesCoordinate() || info->specifiesAltitudeOnly())
        && command() != cmdNavLand && command() != cmdNavVtolLand) {
        _setAltitude(newAltitude);
    }
}

double SimpleMissionItem::additionalTimeDelay() const
{
    const int cmd = command();
    if (cmd == cmdNavWaypoint || cmd == cmdNavDelay || cmd == cmdConditionDelay) {
        // A wait never shortens the flight: a negative hold read from a
        // vehicle or a file is no wait, and NAV_DELAY's -1 (wait for a
        // time of day) is a wait of unknown length, counted as none.
        const double seconds = _missionItem.param1();
        // A hold of 30 counts as 30 seconds, while -1, NaN and infinity count as 0. One NaN let
        // through would spoil the sum of the whole mission time.
        return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    }
    return 0;
}

//-----------------------------------------------------------------------------
// Wire items and plan files

void SimpleMissionItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    int seqNum = sequenceNumber();
    const int startSeqNum = seqNum;
    if (_speedSection) {
        _speedSection->appendSectionItems(items, missionItemParent, seqNum);
    }
    if (seqNum != startSeqNum) {
        _missionItem.setSequenceNumber(seqNum);
    }
    // A copy is handed out, with missionItemParent as its parent, so the list does not refer to
    // the item's own _missionItem.
    items.append(new MissionItem(_missionItem, missionItemParent));
    seqNum++;
    if (_cameraSection) {
        _cameraSection->appendSectionItems(items, missionItemParent, seqNum);
    }
}

void SimpleMissionItem::save(QJsonArray& missionItems)
{
    QList<MissionItem*> items;
    appendMissionItems(items, this);
    // The speed items come first, so with one of them the item's own object is at index 1. Only
    // that object carries the altitude keys; the section items are written as plain commands.
    const int ownIndex = _speedSection ? _speedSection->itemCount() : 0;
    for (int i = 0; i < items.count(); i++) {
        QJsonObject object;
        items[i]->save(object);
        if (i == ownIndex && specifiesAltitude()) {
            object[QString::fromLatin1(altitudeModeKey)]        = static_cast<int>(_altitudeMode);
            object[QString::fromLatin1(altitudeKey)]            = nanAsNull(_altitude);
            object[QString::fromLatin1(amslAltAboveTerrainKey)] = nanAsNull(_amslAltAboveTerrain);
        }
        missionItems.append(object);
    }
    // The items were made only to be written out. Without this they would pile up as children of
    // this item with each save.
    qDeleteAll(items);
}

// Reads the wire item, then the altitude keys. It can still fail after _missionItem has taken new
// values, so an item whose load returned false should be discarded, not used further.
bool SimpleMissionItem::load(const QJsonObject& json, int sequenceNumber, QString& errorString)
{
    if (!_missionItem.load(json, sequenceNumber, errorString)) {
        return false;
    }

    if (specifiesAltitude()) {
        const QString modeKey    = QString::fromLatin1(altitudeModeKey);
        const QString altKey     = QString::fromLatin1(altitudeKey);
        const QString terrainKey = QString::fromLatin1(amslAltAboveTerrainKey);
        // One of the keys is enough to require all three, as an altitude cannot be read without
        // its mode. A plan with none of them gets its mode from the frame and its altitude from
        // parameter 7.
        if (json.contains(modeKey) || json.contains(altKey) || json.contains(terrainKey)) {
            const QList<JsonHelper::KeyValidateInfo> keyInfo {
                { altitudeModeKey,        QJsonValue::Double, true },
                { altitudeKey,            QJsonValue::Double, true },
                { amslAltAboveTerrainKey, QJsonValue::Double, true },
            };
            if (!JsonHelper::validateKeys(json, keyInfo, errorString)) {
                return false;
            }
            const int mode = json[modeKey].toInt();
            if (mode < VantoraQmlGlobal::AltitudeModeNone || mode > VantoraQmlGlobal::AltitudeModeTerrainFrame) {
                errorString = tr("Invalid altitude mode: %1").arg(mode);
                return false;
            }
            _altitudeMode = static_cast<VantoraQmlGlobal::AltitudeMode>(mode);
            _loadAltitudes(nullAsNan(json[altKey]), nullAsNan(json[terrainKey]));
        } else {
            _altitudeMode = _missionItem.frame() == frameGlobalRelativeAlt ? VantoraQmlGlobal::AltitudeModeRelative
                                                                           : VantoraQmlGlobal::AltitudeModeAbsolute;
            _loadAltitudes(_missionItem.param7(), qQNaN());
        }
    }

    // Connected only now, with all values read. The remaining steps mark the item dirty, so it is
    // declared clean at the very end.
    _connectSignals();
    _updateSections();
    _rebuildFacts();
    setDirty(false);
    return true;
}

bool SimpleMissionItem::load(QTextStream& loadStream)
{
    if (!_missionItem.load(loadStream)) {
        return false;
    }
    if (specifiesAltitude()) {
        _altitudeMode = _missionItem.frame() == frameGlobalRelativeAlt ? VantoraQmlGlobal::AltitudeModeRelative
                                                                       : VantoraQmlGlobal::AltitudeModeAbsolute;
        _loadAltitudes(_missionItem.param7(), qQNaN());
    }
    _connectSignals();
    _updateSections();
    _rebuildFacts();
    setDirty(false);
    return true;
}

//-----------------------------------------------------------------------------
// Editor fact lists

Fact* SimpleMissionItem::_paramFact(int index)
{
    switch (index) {
    case 1: return _missionItem.param1Fact();
    case 2: return _missionItem.param2Fact();
    case 3: return _missionItem.param3Fact();
    case 4: return _missionItem.param4Fact();
    case 5: return _missionItem.param5Fact();
    case 6: return _missionItem.param6Fact();
    case 7: return _missionItem.param7Fact();
    default: return nullptr;
    }
}

// Gives a fact the name, units, precision and limits of the parameter it currently stands for. The
// same fact serves quite different parameters as the command changes.
void SimpleMissionItem::_applyParamInfo(Fact* fact, int index, const MissionCmdParamInfo* info, bool withEnums)
{
    fact->setName(info->label());
    if (!withEnums) {
        fact->setMetaData(sharedParamMetaData(info->decimalPlaces(), info->units(), paramMinimum(command(), info)));
        return;
    }
    // Kept per item and reused on later rebuilds for the same parameter. The index runs from 1 to
    // 7, the array from 0 to 6.
    std::unique_ptr<FactMetaData>& paramMetaData = _editor->enumParamMetaData[index - 1];
    if (!paramMetaData) {
        paramMetaData = std::make_unique<FactMetaData>(FactMetaData::valueTypeDouble);
    }
    paramMetaData->setDecimalPlaces(info->decimalPlaces());
    paramMetaData->setEnumInfo(info->enumStrings(), info->enumValues());
    paramMetaData->setRawUnits(info->units());
    paramMetaData->setBuiltInTranslator();
    fact->setMetaData(paramMetaData.get());
}

void SimpleMissionItem::_rebuildFacts()
{
    // Lists nobody asked for yet are built when first asked for.
    if (!_editor) {
        return;
    }
    _rebuildTextFieldFacts();
    _rebuildNaNFacts();
    _rebuildComboBoxFacts();
}

// Lists the parameters edited as plain numbers. Raw mode shows all seven under generic names;
// friendly mode shows those the command describes, under their own labels.
void SimpleMissionItem::_rebuildTextFieldFacts()
{
    if (!_editor) {
        return;
    }
    QmlObjectListModel& list = _editor->textFieldFacts;
    list.clear();
    // Relabelling is no edit.
    const bool ignore = _ignoreDirtyChangeSignals;
    _ignoreDirtyChangeSignals = true;

    SharedMetaData& shared = sharedMetaData();
    if (_rawMode()) {
        const QStringList names { QStringLiteral("Param1"), QStringLiteral("Param2"), QStringLiteral("Param3"), QStringLiteral("Param4"),
                                  QStringLiteral("Lat/X"), QStringLiteral("Lon/Y"), QStringLiteral("Alt/Z") };
        for (int i = 1; i <= 7; i++) {
            Fact* fact = _paramFact(i);
            fact->setName(names[i - 1]);
            fact->setMetaData(rawParamMetaData(i, _missionItem.frame()));
            list.append(fact);
        }
    } else {
        // Position and altitude are added here for these two commands and do not depend on the
        // parameter descriptions read below.
        if (command() == cmdNavWaypoint || command() == cmdNavTakeoff) {
            Fact* latitude = _missionItem.param5Fact();
            latitude->setName(tr("Latitude"));
            shared.latitude->setRawUnits(tr("deg"));
            latitude->setMetaData(shared.latitude);
            list.append(latitude);

            Fact* longitude = _missionItem.param6Fact();
            longitude->setName(tr("Longitude"));
            shared.longitude->setRawUnits(tr("deg"));
            longitude->setMetaData(shared.longitude);
            list.append(longitude);

            Fact* altitude = _missionItem.param7Fact();
            altitude->setName(tr("Altitude"));
            altitude->setMetaData(shared.altitude);
            list.append(altitude);
        }
        if (MissionCommandUIInfo* info = _uiInfo()) {
            for (int i = 1; i <= 7; i++) {
                bool showUI = false;
                const MissionCmdParamInfo* paramInfo = info->paramInfo(i, showUI);
                // Sorts by kind of editor: parameters with a list of entries go to the combo
                // boxes, those that may be left unchanged as NaN go to _rebuildNaNFacts, and the
                // rest belong here.
                if (paramInfo && showUI && paramInfo->enumStrings().isEmpty() && !paramInfo->nanUnchanged()) {
                    Fact* fact = _paramFact(i);
                    _applyParamInfo(fact, i, paramInfo, false);
                    list.append(fact);
                }
            }
        }
    }
    _ignoreDirtyChangeSignals = ignore;
}

void SimpleMissionItem::_applyRawCoordinateMetaData()
{
    FactMetaData* latitude  = rawParamMetaData(5, _missionItem.frame());
    FactMetaData* longitude = rawParamMetaData(6, _missionItem.frame());
    // Changing between two global frames, or between two others, leaves the limits as they are,
    // and the facts need not announce new metadata.
    if (_missionItem.param5Fact()->metaData() == latitude && _missionItem.param6Fact()->metaData() == longitude) {
        return;
    }
    // New limits are no edit.
    const bool ignore = _ignoreDirtyChangeSignals;
    _ignoreDirtyChangeSignals = true;
    _missionItem.param5Fact()->setMetaData(latitude);
    _missionItem.param6Fact()->setMetaData(longitude);
    _ignoreDirtyChangeSignals = ignore;
}

void SimpleMissionItem::_rebuildNaNFacts()
{
    QmlObjectListModel& list = _editor->nanFacts;
    list.clear();
    // Raw mode shows all seven parameters as text fields, so this list stays empty there.
    if (_rawMode()) {
        return;
    }
    const bool ignore = _ignoreDirtyChangeSignals;
    _ignoreDirtyChangeSignals = true;
    if (MissionCommandUIInfo* info = _uiInfo()) {
        for (int i = 1; i <= 7; i++) {
            bool showUI = false;
            const MissionCmdParamInfo* paramInfo = info->paramInfo(i, showUI);
            if (paramInfo && showUI && paramInfo->nanUnchanged()) {
                Fact* fact = _paramFact(i);
                _applyParamInfo(fact, i, paramInfo, false);
                list.append(fact);
            }
        }
    }
    _ignoreDirtyChangeSignals = ignore;
}

void SimpleMissionItem::_rebuildComboBoxFacts()
{
    QmlObjectListModel& list = _editor->comboboxFacts;
    list.clear();
    const bool ignore = _ignoreDirtyChangeSignals;
    _ignoreDirtyChangeSignals = true;
    if (_rawMode()) {
        // Raw mode lets the user choose any command and frame. Picking one changes the wire item
        // and comes back through _missionItemChanged.
        list.append(_missionItem.commandFact());
        list.append(_missionItem.frameFact());
    } else if (MissionCommandUIInfo* info = _uiInfo()) {
        for (int i = 1; i <= 7; i++) {
            bool showUI = false;
            const MissionCmdParamInfo* paramInfo = info->paramInfo(i, showUI);
            if (paramInfo && showUI && !paramInfo->enumStrings().isEmpty()) {
                Fact* fact = _paramFact(i);
                _applyParamInfo(fact, i, paramInfo, true);
                list.append(fact);
            }
        }
    }
    _ignoreDirtyChangeSignals = ignore;
}
