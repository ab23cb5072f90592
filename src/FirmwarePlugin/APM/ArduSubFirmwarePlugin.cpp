/*
 * Adapts the ground station to ArduSub by turning the sub's own telemetry into facts and by
 * setting its modes, renames, labels, indicators and stream rates. Each incoming message passes
 * through adjustIncomingMavlinkMessage, which lets the fact group pick out the values it knows and
 * then hands the message to the base plugin. The constructor fills the mode list, the fact group
 * map and the label map for its instance, while the parameter rename map is static and filled
 * once. The indicator lists are built on first request and kept.
 */
#include "ArduSubFirmwarePlugin.h"

#include "Fact.h"
#include "FactMetaData.h"
#include "Vehicle.h"

#include "VntMavlink.h"

#include <QUrl>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Handed to the FactGroup base as its update interval, in milliseconds.
constexpr int submarineUpdateRateMsecs = 300;

const APMFlightModeEntry::NameTable& subModeNames()
{
    using M = ArduSubFirmwarePlugin;
    // The mode entries are given this table's address, so it has to live on after the constructor
    // that reads it.
    static const APMFlightModeEntry::NameTable names {
        { M::MANUAL,       QStringLiteral("Manual") },
        { M::STABILIZE,    QStringLiteral("Stabilize") },
        { M::ACRO,         QStringLiteral("Acro") },
        { M::ALT_HOLD,     QStringLiteral("Depth Hold") },
        { M::AUTO,         QStringLiteral("Auto") },
        { M::GUIDED,       QStringLiteral("Guided") },
        { M::CIRCLE,       QStringLiteral("Circle") },
        { M::SURFACE,      QStringLiteral("Surface") },
        { M::POSHOLD,      QStringLiteral("Position Hold") },
        { M::MOTOR_DETECT, QStringLiteral("Motor Detection") },
    };
    return names;
}

} // namespace

//-----------------------------------------------------------------------------
// Submarine facts

APMSubmarineFactGroup::APMSubmarineFactGroup(QObject* parent)
    : FactGroup(submarineUpdateRateMsecs, QStringLiteral(":/json/Vehicle/SubmarineFact.json"), parent)
    , _camTiltFact            (new Fact(0, QStringLiteral("cameraTilt"),          FactMetaData::valueTypeDouble))
    , _tetherTurnsFact        (new Fact(0, QStringLiteral("tetherTurns"),         FactMetaData::valueTypeDouble))
    , _lightsLevel1Fact       (new Fact(0, QStringLiteral("lights1"),             FactMetaData::valueTypeDouble))
    , _lightsLevel2Fact       (new Fact(0, QStringLiteral("lights2"),             FactMetaData::valueTypeDouble))
    , _pilotGainFact          (new Fact(0, QStringLiteral("pilotGain"),           FactMetaData::valueTypeDouble))
    , _inputHoldFact          (new Fact(0, QStringLiteral("inputHold"),           FactMetaData::valueTypeDouble))
    , _rollPitchToggleFact    (new Fact(0, QStringLiteral("rollPitchToggle"),     FactMetaData::valueTypeDouble))
    , _rangefinderDistanceFact(new Fact(0, QStringLiteral("rangefinderDistance"), FactMetaData::valueTypeDouble))
{
    // Each fact is registered under the name it was constructed with, which can differ from its
    // property: the camTilt property is registered as "cameraTilt".
    for (Fact* fact : { _camTiltFact, _tetherTurnsFact, _lightsLevel1Fact, _lightsLevel2Fact, _pilotGainFact,
                        _inputHoldFact, _rollPitchToggleFact, _rangefinderDistanceFact }) {
        _addFact(fact, fact->name());
    }
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // The roll/pitch toggle is left out of this list because it starts from a state number, set
    // below, rather than from NaN.
    for (Fact* fact : { _camTiltFact, _tetherTurnsFact, _lightsLevel1Fact, _lightsLevel2Fact, _pilotGainFact,
                        _inputHoldFact, _rangefinderDistanceFact }) {
        fact->setRawValue(QVariant(notANumber));
    }
    _rollPitchToggleFact->setRawValue(2);   // "Unavailable" until the vehicle says
}

APMSubmarineFactGroup::~APMSubmarineFactGroup()
{
    // The facts have no Qt parent: the group owns them.
    for (Fact* fact : { _camTiltFact, _tetherTurnsFact, _lightsLevel1Fact, _lightsLevel2Fact, _pilotGainFact,
                        _inputHoldFact, _rollPitchToggleFact, _rangefinderDistanceFact }) {
        delete fact;
    }
}

void APMSubmarineFactGroup::handleSubMessage(const mavlink_message_t& message)
{
    // Messages are told apart by id alone; the sender is not looked at, so values from two
    // submarines would land in the same facts.
    switch (message.msgid) {
    case MAVLINK_MSG_ID_RANGEFINDER: {
        mavlink_rangefinder_t rangefinder;
        mavlink_msg_rangefinder_decode(&message, &rangefinder);
        _rangefinderDistanceFact->setRawValue(rangefinder.distance);
        break;
    }
    case MAVLINK_MSG_ID_NAMED_VALUE_FLOAT: {
        mavlink_named_value_float_t named;
        mavlink_msg_named_value_float_decode(&message, &named);
        // The name need not end in a zero byte: read at most its 10 characters.
        const QString name = QString::fromLatin1(named.name, int(strnlen(named.name, sizeof(named.name))));
        // Maps the name sent by the vehicle to its fact and a factor. Lights1 = 0.5 is stored as
        // 50, while TetherTrn = 3 stays 3. The table is local because it holds this group's fact
        // pointers.
        const struct { const char* name; Fact* fact; float scale; } values[] = {
            { "CamTilt",   _camTiltFact,         100.0f },
            { "TetherTrn", _tetherTurnsFact,     1.0f },
            { "Lights1",   _lightsLevel1Fact,    100.0f },
            { "Lights2",   _lightsLevel2Fact,    100.0f },
            { "PilotGain", _pilotGainFact,       100.0f },
            { "InputHold", _inputHoldFact,       1.0f },
            { "RollPitch", _rollPitchToggleFact, 1.0f },
        };
        for (const auto& value : values) {
            // The match is exact and case-sensitive; a name that is not in the table leaves the
            // facts as they were.
            if (name == QLatin1String(value.name)) {
                value.fact->setRawValue(named.value * value.scale);
                break;
            }
        }
        break;
    }
    default:
        break;
    }
}

//-----------------------------------------------------------------------------
// Plugin

bool ArduSubFirmwarePlugin::_remapParamNameIntialized = false;

FirmwarePlugin::remapParamNameMajorVersionMap_t& ArduSubFirmwarePlugin::_remapParamName()
{
    // Built on first use, which keeps it independent of the order in which static objects are
    // initialised.
    static remapParamNameMajorVersionMap_t map;
    return map;
}

ArduSubFirmwarePlugin::ArduSubFirmwarePlugin()
    : _submarineFacts(this)
{
    // In the order the operator is offered them: Manual first.
    const APMFlightModeEntry::NameTable& names = subModeNames();
    QList<APMFlightModeEntry> entries;
    for (uint32_t mode : { MANUAL, STABILIZE, ACRO, ALT_HOLD, AUTO, GUIDED, CIRCLE, SURFACE, POSHOLD, MOTOR_DETECT }) {
        // Surface and Motor Detection still get an entry, so they can be named when reported, but
        // are marked as not settable.
        entries.append(APMFlightModeEntry(mode, mode != SURFACE && mode != MOTOR_DETECT, &names));
    }
    setFlightModeEntries(entries);

    if (!_remapParamNameIntialized) {
        // Current name -> the name ArduSub below that minor version uses.
        remapParamNameMap_t& sub35 = _remapParamName()[3][5];
        // Makes 40 renames, four for each channel from 5 to 14: SERVO5_MIN maps to RC5_MIN and
        // SERVO14_REVERSED to RC14_REVERSED. Channels outside that range get none.
        for (int channel = 5; channel <= 14; channel++) {
            for (const char* suffix : { "FUNCTION", "MIN", "MAX", "REVERSED" }) {
                sub35[QStringLiteral("SERVO%1_%2").arg(channel).arg(QLatin1String(suffix))] =
                    QStringLiteral("RC%1_%2").arg(channel).arg(QLatin1String(suffix));
            }
        }
        sub35[QStringLiteral("FENCE_ALT_MIN")] = QStringLiteral("FENCE_DEPTH_MAX");

        // Kept apart from the 3.5 block because the minor version is the key: firmware 3.5 still
        // uses these older names but already has the SERVO ones.
        remapParamNameMap_t& sub36 = _remapParamName()[3][6];
        const char* const renames36[][2] = {
            { "BATT_ARM_VOLT", "ARMING_MIN_VOLT" }, { "BATT2_ARM_VOLT", "ARMING_MIN_VOLT2" },
            { "BATT_AMP_PERVLT", "BATT_AMP_PERVOLT" }, { "BATT2_AMP_PERVLT", "BATT2_AMP_PERVOL" },
            { "BATT_LOW_MAH", "FS_BATT_MAH" }, { "BATT_LOW_VOLT", "FS_BATT_VOLTAGE" },
            { "BATT_FS_LOW_ACT", "FS_BATT_ENABLE" }, { "PSC_POSXY_P", "POS_XY_P" }, { "PSC_POSZ_P", "POS_Z_P" },
            { "PSC_VELXY_P", "VEL_XY_P" }, { "PSC_VELXY_I", "VEL_XY_I" }, { "PSC_VELXY_IMAX", "VEL_XY_IMAX" },
            { "PSC_VELZ_P", "VEL_Z_P" }, { "PSC_ACCZ_I", "ACCEL_Z_I" }, { "PSC_ACCZ_D", "ACCEL_Z_D" },
            { "PSC_ACCZ_P", "ACCEL_Z_P" }, { "PSC_ACCZ_IMAX", "ACCEL_Z_IMAX" }, { "PSC_ACCZ_FILT", "ACCEL_Z_FILT" },
        };
        // Column 0 is the current name and becomes the key; column 1 is the older name. Swapping a
        // pair would turn its lookup around.
        for (const auto& rename : renames36) {
            sub36[QString::fromLatin1(rename[0])] = QString::fromLatin1(rename[1]);
        }
        _remapParamNameIntialized = true;
    }

    // The map holds a pointer to a member, so the group stays owned by this plugin and must not be
    // deleted through the map.
    _factGroups.insert(QStringLiteral("apmSubInfo"), &_submarineFacts);

    // Keys are fact metadata names and values are the labels that adjustFactMetaData writes over
    // the short description.
    _factRenameMap.insert(QStringLiteral("altitudeRelative"), QStringLiteral("Depth"));
    _factRenameMap.insert(QStringLiteral("flightTime"),       QStringLiteral("Dive Time"));
    // Mapped to a null string, so these three lose their short description instead of getting a
    // new one.
    _factRenameMap.insert(QStringLiteral("altitudeAMSL"),     QString());
    _factRenameMap.insert(QStringLiteral("hobbs"),            QString());
    _factRenameMap.insert(QStringLiteral("airSpeed"),         QString());
}

bool ArduSubFirmwarePlugin::isCapable(const Vehicle* vehicle, FirmwareCapability capability)
{
    Q_UNUSED(vehicle)
    const int available = SetFlightModeCapability | PauseVehicleCapability;
    // True only if each requested flag is among the available ones. Asking for pause alone
    // succeeds; pause combined with a flag outside the two fails as a whole. A request of 0
    // succeeds.
    return (capability & available) == capability;
}

bool ArduSubFirmwarePlugin::adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message)
{
    // The facts read the message first, because the base class receives a pointer through which it
    // may alter it.
    _submarineFacts.handleSubMessage(*message);
    return APMFirmwarePlugin::adjustIncomingMavlinkMessage(vehicle, message);
}

const FirmwarePlugin::remapParamNameMajorVersionMap_t& ArduSubFirmwarePlugin::paramNameRemapMajorVersionMap() const
{
    return _remapParamName();
}

int ArduSubFirmwarePlugin::remapParamNameHighestMinorVersion(int majorVersionNumber) const
{
    // 6 is the higher of the two minor keys, 5 and 6, filled under major 3. Returning 5 would
    // leave the 3.6 renames out of reach of a caller that stops at this number.
    return majorVersionNumber == 3 ? 6 : -1;
}

const QVariantList& ArduSubFirmwarePlugin::toolIndicators(const Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    if (_toolIndicators.isEmpty()) {
        // Runs only while the list is empty; later calls return the same list, so the reference
        // stays usable as long as the plugin lives.
        for (const char* indicator : { "qrc:/toolbar/MessageIndicator.qml", "qrc:/toolbar/BatteryIndicator.qml",
                                       "qrc:/toolbar/JoystickIndicator.qml" }) {
            _toolIndicators.append(QVariant::fromValue(QUrl::fromUserInput(QString::fromLatin1(indicator))));
        }
    }
    return _toolIndicators;
}

const QVariantList& ArduSubFirmwarePlugin::modeIndicators(const Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    if (_modeIndicators.isEmpty()) {
        // Cached in the same way as the tool indicators, and likewise the same for each vehicle.
        for (const char* indicator : { "qrc:/toolbar/ModeIndicator.qml", "qrc:/toolbar/ArmedIndicator.qml" }) {
            _modeIndicators.append(QVariant::fromValue(QUrl::fromUserInput(QString::fromLatin1(indicator))));
        }
    }
    return _modeIndicators;
}

void ArduSubFirmwarePlugin::adjustFactMetaData(int vehicleType, FactMetaData* metaData)
{
    Q_UNUSED(vehicleType)
    if (metaData && _factRenameMap.contains(metaData->name())) {
        // Goes by the metadata name alone and ignores the vehicle type. Testing with contains()
        // rather than by value is what lets a null label replace the old text.
        metaData->setShortDescription(_factRenameMap.value(metaData->name()));
    }
}

void ArduSubFirmwarePlugin::requestStreams(Vehicle* vehicle)
{
    // Each pair is a stream id and the rate requested for it: EXTRA1 is asked for at 20,
    // RAW_SENSORS at 2. The vehicle is used without a check, so it must not be null.
    const std::pair<int, unsigned short> streams[] = {
        { MAV_DATA_STREAM_RAW_SENSORS,     2 },
        { MAV_DATA_STREAM_EXTENDED_STATUS, 2 },
        { MAV_DATA_STREAM_RC_CHANNELS,     2 },
        { MAV_DATA_STREAM_POSITION,        3 },
        { MAV_DATA_STREAM_EXTRA1,          20 },
        { MAV_DATA_STREAM_EXTRA2,          10 },
        { MAV_DATA_STREAM_EXTRA3,          3 },
    };
    for (const auto& stream : streams) {
        vehicle->requestDataStream(stream.first, stream.second);
    }
}
