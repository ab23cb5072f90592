// The choice of the parameter metadata file of a vehicle and the cache of
// PX4-type metadata files beside the settings file (newer editions taken from
// firmware images replace the one compiled into the program).

#include "CompInfoParam.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

// Defined in CompInfoParam.cpp; both files log to the same category.
Q_DECLARE_LOGGING_CATEGORY(CompInfoParamLog)

namespace {

constexpr int px4FirmwareType     = 12;   // MAV_AUTOPILOT_PX4
constexpr int wantedPx4MajorVersion = 1;

} // namespace

QString CompInfoParam::_cachedMetaDataFilePath(int firmwareType, int majorVersion)
{
    // Only the folder is taken from the application's path. The file name carries firmware type
    // and major version, so editions of different major versions never share a file.
    const QDir settingsDir = QFileInfo(VntApplication::cachedParameterMetaDataFile()).dir();
    return settingsDir.absoluteFilePath(QStringLiteral("%1.%2.%3.xml")
                                            .arg(QStringLiteral("ParameterFactMetaData")).arg(firmwareType).arg(majorVersion));
}

FirmwarePlugin* CompInfoParam::anyVehicleTypeFirmwarePlugin(int firmwareType)
{
    VntApplication* app = vntApp();
    // Each link of the chain may be missing, for example without a running application; callers
    // then get null and have to test for it.
    FirmwarePluginManager* manager = app && app->toolbox() ? app->toolbox()->firmwarePluginManager() : nullptr;
    if (!manager) {
        return nullptr;
    }
    // Only the class lookup folds other firmware types to 0; the plugin is still requested with
    // the type as given. An empty class list falls back to vehicle type 2.
    const int firmwareClass = firmwareType == px4FirmwareType || firmwareType == Vehicle::mavAutopilotArduPilot ? firmwareType : 0;
    const QList<int> vehicleClasses = manager->supportedVehicleClasses(firmwareClass);
    const int vehicleType = vehicleClasses.isEmpty() ? 2 : vehicleClasses.first();
    return manager->pluginForAutopilot(firmwareType, vehicleType);
}

QString CompInfoParam::_parameterMetaDataFile(Vehicle* vehicle, int firmwareType, int& majorVersion, int& minorVersion)
{
    // The vehicle's own plugin goes first. Without a vehicle, as when a file is being cached, any
    // plugin of the firmware type serves to find and compare files.
    FirmwarePlugin* plugin = vehicle && vehicle->firmwarePlugin() ? vehicle->firmwarePlugin() : anyVehicleTypeFirmwarePlugin(firmwareType);
    if (!plugin) {
        // On this way out the version arguments keep what the caller put in them.
        return QString();
    }
    if (firmwareType != px4FirmwareType) {
        return plugin->internalParameterMetaDataFile(vehicle);
    }

    QString candidate;
    // -1 stands for a version not read; it can never equal the wanted major version, so an unread
    // cache file is not chosen.
    int candidateMajor = -1;
    int candidateMinor = -1;
    const QString cacheFile = _cachedMetaDataFilePath(px4FirmwareType, wantedPx4MajorVersion);
    if (QFile::exists(cacheFile)) {
        plugin->parameterMetaDataVersionInfo(cacheFile, candidateMajor, candidateMinor);
        // The version stamp inside the file decides, not its name. On a mismatch candidate stays
        // empty and the built-in file is used.
        if (candidateMajor == wantedPx4MajorVersion) {
            qCDebug(CompInfoParamLog) << "Direct cache hit on file:major:minor" << cacheFile << candidateMajor << candidateMinor;
            candidate = cacheFile;
        } else {
            qCWarning(CompInfoParamLog) << "Parameter meta data cache corruption:" << cacheFile
                                        << "major version does not match file name" << "actual:excepted"
                                        << candidateMajor << wantedPx4MajorVersion;
        }
    }

    const QString internalFile = plugin->internalParameterMetaDataFile(vehicle);
    int internalMajor = -1;
    int internalMinor = -1;
    plugin->parameterMetaDataVersionInfo(internalFile, internalMajor, internalMinor);
    qCDebug(CompInfoParamLog) << "Internal metadata file:major:minor" << internalFile << internalMajor << internalMinor;

    // The cache has to be strictly newer: with 1.20 cached and 1.18 built in the cache wins, with
    // 1.20 on both sides the built-in file does. A built-in file of another major version loses to
    // a valid cache.
    const bool useCandidate = !candidate.isEmpty()
        && (internalMajor != wantedPx4MajorVersion || candidateMinor > internalMinor);
    QString file;
    if (useCandidate) {
        file         = candidate;
        majorVersion = candidateMajor;
        minorVersion = candidateMinor;
    } else {
        file         = internalFile;
        majorVersion = internalMajor;
        minorVersion = internalMinor;
    }
    qCDebug(CompInfoParamLog) << "_parameterMetaDataFile returning file:major:minor" << file << majorVersion << minorVersion;
    return file;
}

void CompInfoParam::_cachePX4MetaDataFile(const QString& metaDataFile)
{
    FirmwarePlugin* plugin = anyVehicleTypeFirmwarePlugin(px4FirmwareType);
    if (!plugin) {
        return;
    }
    int newMajor = -1;
    int newMinor = -1;
    plugin->parameterMetaDataVersionInfo(metaDataFile, newMajor, newMinor);
    if (newMajor != wantedPx4MajorVersion) {
        if (vntApp()) {
            vntApp()->showAppMessage(tr("Internal Error: Parameter MetaData major must be 1"));
        }
        newMajor = wantedPx4MajorVersion;
    }

    int bestMajor = -1;
    int bestMinor = -1;
    // No vehicle is passed, so the new file is measured against what a lookup by firmware type
    // alone would choose, be it the cached or the built-in file.
    const QString bestFile = _parameterMetaDataFile(nullptr, px4FirmwareType, bestMajor, bestMinor);
    qCDebug(CompInfoParamLog) << "ParameterManager::cacheMetaDataFile cacheHit file:firmware:major;minor"
                              << bestFile << px4FirmwareType << bestMajor << bestMinor;
    if (!bestFile.isEmpty() && bestMajor == newMajor) {
        // Only an older edition stops here: minor 19 against a best of 20 returns, while an equal
        // 20 goes on to the copy.
        if (newMinor < bestMinor) {
            return;
        }
        // The built-in file is a resource: removing it fails harmlessly.
        QFile::remove(bestFile);
    }

    const QString cacheFile = _cachedMetaDataFilePath(px4FirmwareType, newMajor);
    qCDebug(CompInfoParamLog) << "ParameterManager::cacheMetaDataFile caching file:" << cacheFile;
    // QFile::copy() does not overwrite an existing file, which is why the removal comes before it.
    QFile::copy(metaDataFile, cacheFile);
}
