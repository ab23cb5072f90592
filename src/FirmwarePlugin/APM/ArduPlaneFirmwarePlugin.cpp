/*
 * Builds the plane's flight mode entries and supplies the parameter renames and the offline
 * parameter file for planes. Construction turns the static mode name table into entries, hands
 * them to setFlightModeEntries, then fills the rename map if no earlier instance has done so. The
 * map and its flag are static and shared by all instances, while the mode entries are set on each
 * construction. The highest minor version reported must stay in step with the keys put into the
 * map.
 */
#include "ArduPlaneFirmwarePlugin.h"

namespace {

const APMFlightModeEntry::NameTable& planeModeNames()
{
    using M = ArduPlaneFirmwarePlugin;
    // Static because its address is given to each entry in the constructor and must stay valid
    // after this function returns.
    static const APMFlightModeEntry::NameTable names {
        { M::MANUAL,        QStringLiteral("Manual") },
        { M::CIRCLE,        QStringLiteral("Circle") },
        { M::STABILIZE,     QStringLiteral("Stabilize") },
        { M::TRAINING,      QStringLiteral("Training") },
        { M::ACRO,          QStringLiteral("Acro") },
        { M::FLY_BY_WIRE_A, QStringLiteral("FBW A") },
        { M::FLY_BY_WIRE_B, QStringLiteral("FBW B") },
        { M::CRUISE,        QStringLiteral("Cruise") },
        { M::AUTOTUNE,      QStringLiteral("Autotune") },
        { M::AUTO,          QStringLiteral("Auto") },
        { M::RTL,           QStringLiteral("RTL") },
        { M::LOITER,        QStringLiteral("Loiter") },
        { M::TAKEOFF,       QStringLiteral("Takeoff") },
        { M::AVOID_ADSB,    QStringLiteral("Avoid ADSB") },
        { M::GUIDED,        QStringLiteral("Guided") },
        { M::INITIALIZING,  QStringLiteral("Initializing") },
        { M::QSTABILIZE,    QStringLiteral("QuadPlane Stabilize") },
        { M::QHOVER,        QStringLiteral("QuadPlane Hover") },
        { M::QLOITER,       QStringLiteral("QuadPlane Loiter") },
        { M::QLAND,         QStringLiteral("QuadPlane Land") },
        { M::QRTL,          QStringLiteral("QuadPlane RTL") },
        { M::QAUTOTUNE,     QStringLiteral("QuadPlane AutoTune") },
        { M::QACRO,         QStringLiteral("QuadPlane Acro") },
        { M::THERMAL,       QStringLiteral("Thermal") },
    };
    return names;
}

} // namespace

bool ArduPlaneFirmwarePlugin::_remapParamNameIntialized = false;

FirmwarePlugin::remapParamNameMajorVersionMap_t& ArduPlaneFirmwarePlugin::_remapParamName()
{
    // Created on the first call, so no caller can reach the map before it is constructed.
    static remapParamNameMajorVersionMap_t map;
    return map;
}

ArduPlaneFirmwarePlugin::ArduPlaneFirmwarePlugin()
{
    QList<APMFlightModeEntry> entries;
    const APMFlightModeEntry::NameTable& names = planeModeNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // Shown when the plane reports them, never offered.
        const bool settable = it.key() != AVOID_ADSB && it.key() != INITIALIZING;
        // RTL (11) is entered as settable; AVOID_ADSB (14) and INITIALIZING (16) are not.
        entries.append(APMFlightModeEntry(it.key(), settable, &names));
    }
    setFlightModeEntries(entries);

    if (!_remapParamNameIntialized) {
        // Current name -> the name plane firmware below 3.10 uses.
        remapParamNameMap_t& plane310 = _remapParamName()[3][10];
        plane310[QStringLiteral("BATT_ARM_VOLT")]  = QStringLiteral("ARMING_VOLT_MIN");
        plane310[QStringLiteral("BATT2_ARM_VOLT")] = QStringLiteral("ARMING_VOLT2_MIN");
        _remapParamNameIntialized = true;
    }
}

const FirmwarePlugin::remapParamNameMajorVersionMap_t& ArduPlaneFirmwarePlugin::paramNameRemapMajorVersionMap() const
{
    return _remapParamName();
}

int ArduPlaneFirmwarePlugin::remapParamNameHighestMinorVersion(int majorVersionNumber) const
{
    // The 10 is the minor key filled in the constructor, so a block added under a higher minor
    // needs this raised too. Any other major, such as 4, gives -1 because the map holds nothing
    // for it.
    return majorVersionNumber == 3 ? 10 : -1;
}

QString ArduPlaneFirmwarePlugin::offlineEditingParamFile(Vehicle* vehicle)
{
    return QStringLiteral(":/FirmwarePlugin/APM/Plane.OfflineEditing.params");
}
