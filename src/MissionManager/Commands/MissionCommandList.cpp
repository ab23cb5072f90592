/*
 * Loads one JSON resource of mission command descriptions into a map keyed by command id. The
 * constructor does all the work: it registers the compiled-in resources, then reads the file
 * object by object and publishes the sorted ids as its last step. Lookups afterwards only read the
 * map.
 */
#include "MissionCommandList.h"

#include "JsonHelper.h"
#include "MissionCommandUIInfo.h"
#include "VntLoggingCategory.h"

#include <QJsonArray>

// Resources compiled into a static library must be registered by hand.
static void initMissionCommandResources()
{
    // A list is built for each resource, but registering once per run is enough.
    static bool initialised = false;
    if (!initialised) {
        Q_INIT_RESOURCE(MissionCommands);
        initialised = true;
    }
}

namespace {
constexpr const char* mavCmdInfoFileType = "MavCmdInfo";
constexpr const char* mavCmdInfoKey      = "mavCmdInfo";
constexpr int         mavCmdInfoVersion  = 1;
}

MissionCommandList::MissionCommandList(const QString& jsonFilename, bool baseCommandList, QObject* parent)
    : QObject(parent)
{
    initMissionCommandResources();
    _loadMavCmdInfoJson(jsonFilename, baseCommandList);
}

MissionCommandUIInfo* MissionCommandList::uiInfoForCommand(int command) const
{
    // The list keeps ownership of the description it returns.
    return _infoMap.value(command, nullptr);
}

void MissionCommandList::_loadMavCmdInfoJson(const QString& jsonFilename, bool baseCommandList)
{
    if (jsonFilename.isEmpty()) {
        return;
    }
    qCDebug(MissionCommandsLog) << "Loading" << jsonFilename;

    int version = 0;
    QString errorString;
    const QJsonObject jsonObject = JsonHelper::openInternalJsonFile(jsonFilename, QLatin1String(mavCmdInfoFileType),
                                                                    mavCmdInfoVersion, mavCmdInfoVersion,
                                                                    version, errorString);
    if (!errorString.isEmpty()) {
        qCWarning(MissionCommandsLog) << "Internal Error: " << errorString;
        return;
    }

    const QJsonValue infoValue = jsonObject.value(QLatin1String(mavCmdInfoKey));
    if (!infoValue.isArray()) {
        qCWarning(MissionCommandsLog) << jsonFilename << "mavCmdInfo not array";
        return;
    }

    const QJsonArray infoArray = infoValue.toArray();
    for (const QJsonValue& info : infoArray) {
        if (!info.isObject()) {
            qCWarning(MissionCommandsLog) << jsonFilename << "mavCmdArray should contain objects";
            return;
        }

        auto* uiInfo = new MissionCommandUIInfo(this);
        QString loadError;
        if (!uiInfo->loadJsonInfo(info.toObject(), baseCommandList, loadError)) {
            // The object is not in the map yet, so dropping it leaves no dangling entry. Returning
            // here also skips the assignment of _ids.
            uiInfo->deleteLater();
            qCWarning(MissionCommandsLog) << jsonFilename << loadError;
            return;
        }

        // A later object for the same command replaces the earlier one.
        if (MissionCommandUIInfo* replaced = _infoMap.value(uiInfo->intCommand(), nullptr)) {
            replaced->deleteLater();
        }
        _infoMap[uiInfo->intCommand()] = uiInfo;
    }

    // Taken from the map, so ids are sorted and unique: a file listing 22, 16 and 22 again gives
    // 16, 22.
    _ids = _infoMap.keys();   // ascending
}
