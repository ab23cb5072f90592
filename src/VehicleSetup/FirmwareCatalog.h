#pragma once

#include "FirmwareUpgradeController.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

class FirmwareServers;

// Which firmware file belongs to a board and an operator's choice: the PX4
// build targets by board id, the fixed PX4Flow and SiK radio images, the
// ArduPilot manifest and the names offered from it, and the PX4 release names.
// Pure functions of their arguments; the upgrade controller keeps the state.
class FirmwareCatalog
{
public:
    using Controller = FirmwareUpgradeController;
    using Selection  = FirmwareUpgradeController::FirmwareSelection;
    using Catalogue  = QHash<Selection, QString>;
    using Entry      = FirmwareUpgradeController::ManifestEntry;

    static const QMap<uint32_t, QString>& px4BoardTargetNames();

    static Catalogue px4FlowCatalogue(const FirmwareServers& servers);
    static Catalogue sikRadioCatalogue(const FirmwareServers& servers);

    // The catalogue a flash looks in for boardId: the PX4Flow images (6), the
    // radio image (78), the three PX4 channels of a known target, or nothing.
    static Catalogue boardCatalogue(uint32_t boardId, const Catalogue& px4Flow, const Catalogue& sikRadio,
                                    const FirmwareServers& servers);

    // The usable entries of a manifest's "firmware" array, in order. Entries
    // whose "url" is not https on one of allowedHosts (after raising http to
    // https) are left out and counted in refusedUrls.
    static QList<Entry> parseManifest(const QJsonObject& manifest, const QStringList& allowedHosts, int* refusedUrls = nullptr);

    struct OfferedNames {
        QStringList names;
        QStringList urls;
        int         bestIndex = 0;
    };
    // The entries offered for a board: same build type, ChibiOS choice,
    // vehicle type and board id (9 for a board reported as 255, whose fmuv2
    // entries are skipped); a board in its ArduPilot bootloader ("-BL" port
    // description) picks the entry that names its port as the best one.
    static OfferedNames offeredNames(const QList<Entry>& entries, Controller::FirmwareBuildType_t buildType,
                                     bool chibios, Controller::FirmwareVehicleType_t vehicleType,
                                     uint32_t reportedBoardId, const QString& portDescription);

    // Fills the first stable and the first prerelease name of a release list
    // that are still empty; true when a name was set.
    static bool px4ReleaseNames(const QJsonArray& releases, QString& stable, QString& beta);

    static QString entryText(const Entry& entry);
};
