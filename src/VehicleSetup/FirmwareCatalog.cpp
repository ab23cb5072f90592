/*
 * Decides which firmware files fit a connected board and which URLs they come from. Fixed targets
 * become catalogues that map a choice of stack, build type and vehicle type to a URL. The
 * ArduPilot manifest takes two steps: parseManifest reduces it to usable entries, then
 * offeredNames filters those for one board and one set of choices. The lookup maps at the top turn
 * manifest words into enum values, and an unknown word drops the entry. The constant tables are
 * built on first use, and the parsed entries are handed back to the caller, who passes them in
 * again for each question.
 */
#include "FirmwareCatalog.h"
#include "Bootloader.h"
#include "FirmwareServers.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>

namespace {

// Keys are compared exactly, so a release type in other letters or with a suffix is not found.
// parseManifest then falls back to CustomFirmware, which makes it drop the entry.
const QHash<QString, FirmwareUpgradeController::FirmwareBuildType_t>& releaseTypeMap()
{
    static const QHash<QString, FirmwareUpgradeController::FirmwareBuildType_t> map = {
        { QStringLiteral("OFFICIAL"), FirmwareUpgradeController::StableFirmware },
        { QStringLiteral("BETA"),     FirmwareUpgradeController::BetaFirmware },
        { QStringLiteral("DEV"),      FirmwareUpgradeController::DeveloperFirmware },
    };
    return map;
}

// Matched exactly: "Copter" is the only mixed-case key.
const QHash<QString, FirmwareUpgradeController::FirmwareVehicleType_t>& vehicleTypeMap()
{
    static const QHash<QString, FirmwareUpgradeController::FirmwareVehicleType_t> map = {
        { QStringLiteral("Copter"),       FirmwareUpgradeController::CopterFirmware },
        { QStringLiteral("HELICOPTER"),   FirmwareUpgradeController::HeliFirmware },
        { QStringLiteral("FIXED_WING"),   FirmwareUpgradeController::PlaneFirmware },
        { QStringLiteral("GROUND_ROVER"), FirmwareUpgradeController::RoverFirmware },
        { QStringLiteral("SUBMARINE"),    FirmwareUpgradeController::SubFirmware },
    };
    return map;
}

} // namespace

// Lets a FirmwareSelection be the key of a QHash. The hash is built from the three enum fields, so
// a field added to the selection's equality should be mixed in here as well.
uint qHash(const FirmwareUpgradeController::FirmwareSelection& selection, uint seed)
{
    // Each field gets its own bits as long as the enum values below it stay under 256: stack 1,
    // firmware 2 and vehicle 3 pack to 0x010203. Larger values would cause more collisions but no
    // wrong lookups, since QHash also compares the keys.
    return ::qHash((static_cast<uint>(selection.stackType) << 16) | (static_cast<uint>(selection.firmwareType) << 8)
                       | static_cast<uint>(selection.vehicleType),
                   seed);
}

// The names become part of a download path in boardCatalogue, so they must match the server's file
// names exactly. Both 9 and the virtual id 255 have a row, which gives an FMU V2 with the larger
// flash its own build.
const QMap<uint32_t, QString>& FirmwareCatalog::px4BoardTargetNames()
{
    static const QMap<uint32_t, QString> names = {
        { 9,     QStringLiteral("px4_fmu-v2_default") },
        { 255,   QStringLiteral("px4_fmu-v3_default") },
        { 11,    QStringLiteral("px4_fmu-v4_default") },
        { 13,    QStringLiteral("px4_fmu-v4pro_default") },
        { 20,    QStringLiteral("uvify_core_default") },
        { 50,    QStringLiteral("px4_fmu-v5_default") },
        { 51,    QStringLiteral("px4_fmu-v5x_default") },
        { 52,    QStringLiteral("px4_fmu-v6_default") },
        { 53,    QStringLiteral("px4_fmu-v6x_default") },
        { 88,    QStringLiteral("airmind_mindpx-v2_default") },
        { 12,    QStringLiteral("bitcraze_crazyflie_default") },
        { 42,    QStringLiteral("omnibus_f4sd_default") },
        { 33,    QStringLiteral("mro_x21_default") },
        { 65,    QStringLiteral("intel_aerofc-v1_default") },
        { 123,   QStringLiteral("holybro_kakutef7_default") },
        { 41775, QStringLiteral("modalai_fc-v1_default") },
        { 28,    QStringLiteral("nxp_fmuk66-v3_default") },
        { 29,    QStringLiteral("av_x-v1_default") },
        { 30,    QStringLiteral("nxp_fmuk66-e_default") },
        { 31,    QStringLiteral("nxp_fmurt1062-v1_default") },
        { 120,   QStringLiteral("cubepilot_cubeyellow_default") },
        { 136,   QStringLiteral("mro_x21-777_default") },
        { 139,   QStringLiteral("holybro_durandal-v1_default") },
        { 140,   QStringLiteral("cubepilot_cubeorange_default") },
        { 141,   QStringLiteral("mro_ctrl-zero-f7_default") },
        { 1009,  QStringLiteral("cuav_nora_default") },
        { 1010,  QStringLiteral("cuav_x7pro_default") },
        { 1017,  QStringLiteral("mro_pixracerpro_default") },
    };
    return names;
}

// Both images sit under the stable build and the default vehicle type, so the stack type alone
// tells them apart. A lookup with a beta or developer build type finds nothing.
FirmwareCatalog::Catalogue FirmwareCatalog::px4FlowCatalogue(const FirmwareServers& servers)
{
    Catalogue catalogue;
    catalogue.insert({ Controller::PX4FlowPX4, Controller::StableFirmware, Controller::DefaultVehicleFirmware },
                     servers.px4FirmwareUrl(QStringLiteral("/Flow/master/px4flow.px4")).toString());
    catalogue.insert({ Controller::PX4FlowAPM, Controller::StableFirmware, Controller::DefaultVehicleFirmware },
                     servers.ardupilotFirmwareUrl(QStringLiteral("/Tools/PX4Flow/px4flow-klt-latest.px4")).toString());
    return catalogue;
}

// The radio has a single image, so exactly one selection leads to a URL. It is an .ihx file, which
// FirmwareImage loads as address blocks and not as a flat binary.
FirmwareCatalog::Catalogue FirmwareCatalog::sikRadioCatalogue(const FirmwareServers& servers)
{
    Catalogue catalogue;
    catalogue.insert({ Controller::ThreeDRRadio, Controller::StableFirmware, Controller::DefaultVehicleFirmware },
                     servers.px4FirmwareUrl(QStringLiteral("/SiK/stable/radio~hm_trp.ihx")).toString());
    return catalogue;
}

// The PX4Flow and radio catalogues are passed in ready made and returned as they are; only a PX4
// board's catalogue is put together here, from its target name.
FirmwareCatalog::Catalogue FirmwareCatalog::boardCatalogue(uint32_t boardId, const Catalogue& px4Flow,
                                                           const Catalogue& sikRadio, const FirmwareServers& servers)
{
    if (boardId == Bootloader::boardIdPX4Flow) {
        return px4Flow;
    }
    if (boardId == Bootloader::boardIdSiKRadio1000) {
        return sikRadio;
    }
    Catalogue catalogue;
    // The iterator may be compared with constEnd() from a second call because
    // px4BoardTargetNames() returns a reference to one static map. An id that is not in the table
    // leaves the catalogue empty.
    const auto target = px4BoardTargetNames().constFind(boardId);
    if (target != px4BoardTargetNames().constEnd()) {
        const QString path = QStringLiteral("/Firmware/%1/%2.px4");
        // The two-argument arg() fills folder and target in one pass: board 50 gives
        // /Firmware/stable/px4_fmu-v5_default.px4. The developer build differs in that its folder
        // is called master.
        catalogue.insert({ Controller::AutoPilotStackPX4, Controller::StableFirmware, Controller::DefaultVehicleFirmware },
                         servers.px4FirmwareUrl(path.arg(QStringLiteral("stable"), target.value())).toString());
        catalogue.insert({ Controller::AutoPilotStackPX4, Controller::BetaFirmware, Controller::DefaultVehicleFirmware },
                         servers.px4FirmwareUrl(path.arg(QStringLiteral("beta"), target.value())).toString());
        catalogue.insert({ Controller::AutoPilotStackPX4, Controller::DeveloperFirmware, Controller::DefaultVehicleFirmware },
                         servers.px4FirmwareUrl(path.arg(QStringLiteral("master"), target.value())).toString());
    }
    return catalogue;
}

// Works through the array once and drops what can't be offered before it looks at the URL, so
// refusedUrls counts just the entries that were usable apart from their address. A missing
// "firmware" array gives an empty list and a count of 0.
QList<FirmwareCatalog::Entry> FirmwareCatalog::parseManifest(const QJsonObject& manifest, const QStringList& allowedHosts,
                                                             int* refusedUrls)
{
    QList<Entry> entries;
    int refused = 0;
    const QJsonArray firmwareArray = manifest.value(QLatin1String("firmware")).toArray();
    entries.reserve(firmwareArray.count());

    for (const QJsonValue& value : firmwareArray) {
        const QJsonObject firmwareJson = value.toObject();

        // The two fallback values are not among the values of the maps, so they can stand for "not
        // recognised" in the test below.
        const Controller::FirmwareVehicleType_t vehicleType =
            vehicleTypeMap().value(firmwareJson.value(QLatin1String("mav-type")).toString(), Controller::DefaultVehicleFirmware);
        const Controller::FirmwareBuildType_t buildType =
            releaseTypeMap().value(firmwareJson.value(QLatin1String("mav-firmware-version-type")).toString(), Controller::CustomFirmware);
        const QString format   = firmwareJson.value(QLatin1String("format")).toString();
        const QString platform = firmwareJson.value(QLatin1String("platform")).toString();

        // Only the two JSON formats that FirmwareImage can load pass; other builds of the same
        // firmware listed in the manifest are skipped without being counted.
        if (vehicleType == Controller::DefaultVehicleFirmware || buildType == Controller::CustomFirmware
                || (format != QLatin1String("apj") && format != QLatin1String("px4"))) {
            continue;
        }
        // A platform with "-heli" in its name is kept for the helicopter type alone. The same
        // platform listed as "Copter" would otherwise show up among the multicopter choices.
        if (platform.contains(QLatin1String("-heli")) && vehicleType != Controller::HeliFirmware) {
            continue;
        }

        // The checked URL is the one stored, not the manifest's own text, because the check may
        // have raised http to https. An empty result means refused.
        const QUrl url = FirmwareServers::checkedFirmwareUrl(firmwareJson.value(QLatin1String("url")).toString(), allowedHosts);
        if (url.isEmpty()) {
            refused++;
            continue;
        }

        Entry entry;
        // A missing or non-numeric board_id becomes 0, so such an entry is offered only to a board
        // that reports 0.
        entry.boardId      = static_cast<uint32_t>(firmwareJson.value(QLatin1String("board_id")).toInt());
        entry.firmwareType = buildType;
        entry.vehicleType  = vehicleType;
        entry.url          = url.toString();
        entry.version      = firmwareJson.value(QLatin1String("mav-firmware-version")).toString();
        const QJsonArray bootloaderArray = firmwareJson.value(QLatin1String("bootloader_str")).toArray();
        for (const QJsonValue& bootloaderName : bootloaderArray) {
            entry.bootloaderPortNames.append(bootloaderName.toString());
        }
        // The file format decides the ChibiOS flag: "apj" sets it and "px4" clears it.
        // offeredNames later compares the flag with the operator's choice.
        entry.chibios = format == QLatin1String("apj");
        entry.fmuv2   = platform.contains(QLatin1String("fmuv2"));
        QString brandName = firmwareJson.value(QLatin1String("brand_name")).toString();
        if (brandName.isEmpty()) {
            brandName = platform;
        }
        entry.friendlyName = QStringLiteral("%1 - %2").arg(brandName, entry.version);
        entries.append(entry);
    }

    if (refusedUrls) {
        *refusedUrls = refused;
    }
    return entries;
}

// Text for the debug log; build and vehicle type appear as their enum numbers.
QString FirmwareCatalog::entryText(const Entry& entry)
{
    return QStringLiteral("board_id(%1) type(%2) vehicle(%3) url(%4) version(%5) name(%6) chibios(%7) fmuv2(%8)")
        .arg(entry.boardId).arg(entry.firmwareType).arg(entry.vehicleType)
        .arg(entry.url, entry.version, entry.friendlyName)
        .arg(entry.chibios).arg(entry.fmuv2);
}

// names and urls run in parallel, so the index picked in one is valid in the other, and bestIndex
// refers to both. With no matching entry both lists are empty although bestIndex is 0, so a caller
// must check the size first.
FirmwareCatalog::OfferedNames FirmwareCatalog::offeredNames(const QList<Entry>& entries, Controller::FirmwareBuildType_t buildType,
                                                            bool chibios, Controller::FirmwareVehicleType_t vehicleType,
                                                            uint32_t reportedBoardId, const QString& portDescription)
{
    OfferedNames offered;
    offered.bestIndex = -1;

    // A board reported as 255 is matched against entries for 9, because the manifest lists both
    // kinds under that id. The fmuv2 flag then separates them: an entry for 9 with "fmuv2" in its
    // platform is skipped for a 255 board but kept for a board that reports 9.
    const bool     fmuv3Board   = reportedBoardId == Bootloader::boardIdPX4FMUV3;
    const uint32_t boardIdMatch = fmuv3Board ? Bootloader::boardIdPX4FMUV2 : reportedBoardId;
    const bool     inBootloader = portDescription.endsWith(QLatin1String("-BL"));

    for (const Entry& entry : entries) {
        if (entry.firmwareType != buildType || entry.chibios != chibios || entry.vehicleType != vehicleType
                || entry.boardId != boardIdMatch) {
            continue;
        }
        if (fmuv3Board && entry.fmuv2) {
            qCDebug(FirmwareUpgradeLog) << "Skipping fmuv2 manifest entry for fmuv3 board:" << entryText(entry);
            continue;
        }
        qCDebug(FirmwareUpgradeLog) << "Board id match:" << entryText(entry);
        // The count is taken before the entry is appended, so it is the index the entry is about
        // to get: with two names in the list, the third match sets bestIndex to 2. The -1 test
        // keeps the first match if several entries name the port.
        if (inBootloader && offered.bestIndex == -1 && entry.bootloaderPortNames.contains(portDescription)) {
            qCDebug(FirmwareUpgradeLog) << "Bootloader best match:" << entryText(entry);
            offered.bestIndex = offered.names.count();
        }
        offered.names.append(entry.friendlyName);
        offered.urls.append(entry.url);
    }

    // Without a best match, several candidates get a prompt in front, paired with an empty URL so
    // that both lists stay aligned and index 0 selects no firmware. A single candidate gets no
    // prompt and is itself index 0. After a best match nothing is prepended, as that would shift
    // its index.
    if (offered.bestIndex == -1) {
        offered.bestIndex = 0;
        if (offered.names.count() > 1) {
            offered.names.prepend(QCoreApplication::translate("FirmwareUpgradeController", "Choose board type"));
            offered.urls.prepend(QString());
        }
    }
    return offered;
}

// Names that are already filled on entry are kept, so the caller must clear them to get fresh
// ones.
bool FirmwareCatalog::px4ReleaseNames(const QJsonArray& releases, QString& stable, QString& beta)
{
    bool found = false;
    // The walk ends as soon as both names are known. For a list of prerelease, release,
    // prerelease, the first sets beta, the second sets stable and the third is not looked at.
    for (int i = 0; i < releases.count() && (stable.isEmpty() || beta.isEmpty()); i++) {
        const QJsonObject release = releases.at(i).toObject();
        const bool prerelease = release.value(QLatin1String("prerelease")).toBool();
        if (stable.isEmpty() && !prerelease) {
            stable = release.value(QLatin1String("name")).toString();
            found  = true;
        } else if (beta.isEmpty() && prerelease) {
            beta  = release.value(QLatin1String("name")).toString();
            found = true;
        }
    }
    return found;
}
