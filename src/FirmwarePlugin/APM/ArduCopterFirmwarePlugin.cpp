/*
 * Supplies the copter-specific data that the base plugin works with: a mode-number-to-name table,
 * a parameter rename map, the landing action and the answers about frame and offline parameters.
 * The constructor turns the name table into flight mode entries for each instance, while the
 * rename map is shared by all instances and filled by the first one constructed. Lookups then go
 * through paramNameRemapMajorVersionMap and remapParamNameHighestMinorVersion, which have to agree
 * on the minor versions covered.
 */
#include "ArduCopterFirmwarePlugin.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

namespace {

const APMFlightModeEntry::NameTable& copterModeNames()
{
    using M = ArduCopterFirmwarePlugin;
    // Built once and kept for the life of the program, because the constructor hands its address
    // to each flight mode entry. "Land", "Brake" and "Loiter" must stay spelled as in the header's
    // mode getters and guidedModeLand, which name modes by text.
    static const APMFlightModeEntry::NameTable names {
        { M::STABILIZE,    QStringLiteral("Stabilize") },
        { M::ACRO,         QStringLiteral("Acro") },
        { M::ALT_HOLD,     QStringLiteral("Altitude Hold") },
        { M::AUTO,         QStringLiteral("Auto") },
        { M::GUIDED,       QStringLiteral("Guided") },
        { M::LOITER,       QStringLiteral("Loiter") },
        { M::RTL,          QStringLiteral("RTL") },
        { M::CIRCLE,       QStringLiteral("Circle") },
        { M::LAND,         QStringLiteral("Land") },
        { M::DRIFT,        QStringLiteral("Drift") },
        { M::SPORT,        QStringLiteral("Sport") },
        { M::FLIP,         QStringLiteral("Flip") },
        { M::AUTOTUNE,     QStringLiteral("Autotune") },
        { M::POS_HOLD,     QStringLiteral("Position Hold") },
        { M::BRAKE,        QStringLiteral("Brake") },
        { M::THROW,        QStringLiteral("Throw") },
        { M::AVOID_ADSB,   QStringLiteral("Avoid ADSB") },
        { M::GUIDED_NOGPS, QStringLiteral("Guided No GPS") },
        { M::SMART_RTL,    QStringLiteral("Smart RTL") },
        { M::FLOWHOLD,     QStringLiteral("Flow Hold") },
        { M::ZIGZAG,       QStringLiteral("ZigZag") },
    };
    return names;
}

} // namespace

bool ArduCopterFirmwarePlugin::_remapParamNameIntialized = false;

FirmwarePlugin::remapParamNameMajorVersionMap_t& ArduCopterFirmwarePlugin::_remapParamName()
{
    // A function-local static is constructed on first call, so the map exists whenever a
    // constructor asks for it, regardless of static initialization order across source files.
    static remapParamNameMajorVersionMap_t map;
    return map;
}

ArduCopterFirmwarePlugin::ArduCopterFirmwarePlugin()
{
    QList<APMFlightModeEntry> entries;
    const APMFlightModeEntry::NameTable& names = copterModeNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        entries.append(APMFlightModeEntry(it.key(), true /* settable */, &names));
    }
    setFlightModeEntries(entries);

    // Later instances skip the fill and reuse the shared map. The flag is a plain bool without
    // locking, so first construction must not happen on two threads at once.
    if (!_remapParamNameIntialized) {
        remapParamNameMajorVersionMap_t& map = _remapParamName();

        // Current name -> the name firmware below that minor version uses.
        remapParamNameMap_t& copter36 = map[3][6];
        copter36[QStringLiteral("BATT_AMP_PERVLT")]  = QStringLiteral("BATT_AMP_PERVOL");
        copter36[QStringLiteral("BATT2_AMP_PERVLT")] = QStringLiteral("BATT2_AMP_PERVOL");
        copter36[QStringLiteral("BATT_LOW_MAH")]     = QStringLiteral("FS_BATT_MAH");
        copter36[QStringLiteral("BATT_LOW_VOLT")]    = QStringLiteral("FS_BATT_VOLTAGE");
        copter36[QStringLiteral("BATT_FS_LOW_ACT")]  = QStringLiteral("FS_BATT_ENABLE");
        copter36[QStringLiteral("PSC_ACCZ_P")]       = QStringLiteral("ACCEL_Z_P");
        copter36[QStringLiteral("PSC_ACCZ_I")]       = QStringLiteral("ACCEL_Z_I");

        // Applies to 3.6 as well as older firmware: on 3.6, RC7_OPTION maps to CH7_OPT, while the
        // renames filed under 3.6 no longer apply.
        remapParamNameMap_t& copter37 = map[3][7];
        copter37[QStringLiteral("BATT_ARM_VOLT")]  = QStringLiteral("ARMING_VOLT_MIN");
        copter37[QStringLiteral("BATT2_ARM_VOLT")] = QStringLiteral("ARMING_VOLT2_MIN");
        copter37[QStringLiteral("RC7_OPTION")]     = QStringLiteral("CH7_OPT");
        copter37[QStringLiteral("RC8_OPTION")]     = QStringLiteral("CH8_OPT");
        copter37[QStringLiteral("RC9_OPTION")]     = QStringLiteral("CH9_OPT");
        copter37[QStringLiteral("RC10_OPTION")]    = QStringLiteral("CH10_OPT");
        copter37[QStringLiteral("RC11_OPTION")]    = QStringLiteral("CH11_OPT");
        copter37[QStringLiteral("RC12_OPTION")]    = QStringLiteral("CH12_OPT");
        copter37[QStringLiteral("TUNE_MAX")]       = QStringLiteral("TUNE_LOW");

        // Never reached: major 4 has no minor version to walk (see below).
        remapParamNameMap_t& copter40 = map[4][0];
        copter40[QStringLiteral("TUNE_MIN")] = QStringLiteral("TUNE_HIGH");

        _remapParamNameIntialized = true;
    }
}

const FirmwarePlugin::remapParamNameMajorVersionMap_t& ArduCopterFirmwarePlugin::paramNameRemapMajorVersionMap() const
{
    return _remapParamName();
}

int ArduCopterFirmwarePlugin::remapParamNameHighestMinorVersion(int majorVersionNumber) const
{
    // The 7 matches the highest minor key filled under major 3; adding a table for a later minor
    // means raising it too. Any other major gives -1.
    return majorVersionNumber == 3 ? 7 : -1;
}

void ArduCopterFirmwarePlugin::guidedModeLand(Vehicle* vehicle)
{
    // When the action is refused, nothing is sent and _endGuidedAction is not called; once begun,
    // it is ended whether or not the mode change succeeded.
    if (_beginGuidedAction(vehicle)) {
        _setFlightModeAndWait(vehicle, QStringLiteral("Land"));
        _endGuidedAction(vehicle);
    }
}

bool ArduCopterFirmwarePlugin::xConfigMotors(Vehicle* vehicle)
{
    ParameterManager* parameters = vehicle->parameterManager();
    // The order matters: the manager and then the parameter's existence are checked before
    // getParameter's result is dereferenced. A missing FRAME gives false, the same answer as FRAME
    // 0; FRAME 1 gives true.
    return parameters && parameters->parameterExists(-1, QStringLiteral("FRAME"))
        && parameters->getParameter(-1, QStringLiteral("FRAME"))->rawValue().toInt() != 0;
}

QString ArduCopterFirmwarePlugin::offlineEditingParamFile(Vehicle* vehicle)
{
    // The ":/" prefix is a Qt resource path, so the file must be listed in the application's
    // resources; the vehicle does not affect the choice.
    return QStringLiteral(":/FirmwarePlugin/APM/Copter.OfflineEditing.params");
}
