/*
 * Sets up the rover's flight modes and parameter renames, and answers an altitude change with a
 * message instead of a command. The constructor derives the mode entries from the static name
 * table on each construction, but fills the static rename map only when the shared flag is still
 * false. The map and the highest minor version are read separately, so both have to change
 * together.
 */
#include "ArduRoverFirmwarePlugin.h"

#include "VntApplication.h"

namespace {

const APMFlightModeEntry::NameTable& roverModeNames()
{
    using M = ArduRoverFirmwarePlugin;
    // Must outlive this call, since the constructor passes the table's address into each entry.
    static const APMFlightModeEntry::NameTable names {
        { M::MANUAL,       QStringLiteral("Manual") },
        { M::ACRO,         QStringLiteral("Acro") },
        { M::STEERING,     QStringLiteral("Steering") },
        { M::HOLD,         QStringLiteral("Hold") },
        { M::LOITER,       QStringLiteral("Loiter") },
        { M::SIMPLE,       QStringLiteral("Simple") },
        { M::AUTO,         QStringLiteral("Auto") },
        { M::RTL,          QStringLiteral("RTL") },
        { M::SMART_RTL,    QStringLiteral("Smart RTL") },
        { M::GUIDED,       QStringLiteral("Guided") },
        { M::INITIALIZING, QStringLiteral("Initializing") },
    };
    return names;
}

} // namespace

bool ArduRoverFirmwarePlugin::_remapParamNameIntialized = false;

FirmwarePlugin::remapParamNameMajorVersionMap_t& ArduRoverFirmwarePlugin::_remapParamName()
{
    static remapParamNameMajorVersionMap_t map;
    return map;
}

ArduRoverFirmwarePlugin::ArduRoverFirmwarePlugin()
{
    QList<APMFlightModeEntry> entries;
    const APMFlightModeEntry::NameTable& names = roverModeNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // HOLD (4) becomes settable, INITIALIZING (16) does not, yet both get their name from the
        // same table.
        entries.append(APMFlightModeEntry(it.key(), it.key() != INITIALIZING, &names));
    }
    setFlightModeEntries(entries);

    // Flag and map are both static, so a second instance finds the renames in place and skips this
    // block.
    if (!_remapParamNameIntialized) {
        // Current name -> the name rover firmware below 3.5 uses.
        remapParamNameMap_t& rover35 = _remapParamName()[3][5];
        rover35[QStringLiteral("BATT_ARM_VOLT")]  = QStringLiteral("ARMING_VOLT_MIN");
        rover35[QStringLiteral("BATT2_ARM_VOLT")] = QStringLiteral("ARMING_VOLT2_MIN");
        _remapParamNameIntialized = true;
    }
}

void ArduRoverFirmwarePlugin::guidedModeChangeAltitude(Vehicle* vehicle, double altitudeChange, bool pauseVehicle)
{
    Q_UNUSED(vehicle)
    Q_UNUSED(altitudeChange)
    Q_UNUSED(pauseVehicle)
    if (vntApp()) {
        // Reached only when an application object exists; without one the request ends with no
        // message.
        vntApp()->showAppMessage(QStringLiteral("Change altitude not supported."));
    }
}

const FirmwarePlugin::remapParamNameMajorVersionMap_t& ArduRoverFirmwarePlugin::paramNameRemapMajorVersionMap() const
{
    return _remapParamName();
}

int ArduRoverFirmwarePlugin::remapParamNameHighestMinorVersion(int majorVersionNumber) const
{
    // Matches the [3][5] key filled in the constructor; major 4, for example, gives -1 as it has
    // no renames.
    return majorVersionNumber == 3 ? 5 : -1;
}

QString ArduRoverFirmwarePlugin::offlineEditingParamFile(Vehicle* vehicle)
{
    return QStringLiteral(":/FirmwarePlugin/APM/Rover.OfflineEditing.params");
}
