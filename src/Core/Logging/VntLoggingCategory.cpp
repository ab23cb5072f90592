/*
 * Keeps the names of the logging categories and turns the stored switches and the command-line
 * list into one rule text for Qt. Static objects behind VNT_LOGGING_CATEGORY add their names
 * through instance() during static initialisation. The console switches only write to QSettings,
 * so a change reaches the log output when setFilterRulesFromSettings() next runs and installs what
 * filterRules() builds. Order matters throughout, since of two Qt rules that match a category the
 * later one wins.
 */
#include "VntLoggingCategory.h"

#include <QSettings>

VNT_LOGGING_CATEGORY(FirmwareUpgradeLog,         "FirmwareUpgradeLog")
VNT_LOGGING_CATEGORY(FirmwareUpgradeVerboseLog,  "FirmwareUpgradeVerboseLog")
VNT_LOGGING_CATEGORY(MissionCommandsLog,         "MissionCommandsLog")
VNT_LOGGING_CATEGORY(MissionItemLog,             "MissionItemLog")
VNT_LOGGING_CATEGORY(ParameterManagerLog,        "ParameterManagerLog")
VNT_LOGGING_CATEGORY(GeotaggingLog,              "GeotaggingLog")
VNT_LOGGING_CATEGORY(RTKGPSLog,                  "RTKGPSLog")
VNT_LOGGING_CATEGORY(GuidedActionsControllerLog, "GuidedActionsControllerLog")
VNT_LOGGING_CATEGORY(ADSBVehicleManagerLog,      "ADSBVehicleManagerLog")
VNT_LOGGING_CATEGORY(LocalizationLog,            "LocalizationLog")
VNT_LOGGING_CATEGORY(VideoAllLog,                "VideoAllLog")
VNT_LOGGING_CATEGORY(HardWareSerialLinkLog,      "HardWareSerialLinkLog")
VNT_LOGGING_CATEGORY(LinkConfigurationLog,       "LinkConfigurationLog")

namespace {
const char* const videoAllLogName = "VideoAllLog";

QString onRule(const QString& category)
{
    return QStringLiteral("%1.debug=true\n").arg(category);
}
}

VntLoggingCategoryRegister* VntLoggingCategoryRegister::instance()
{
    // Created on first use, possibly during static initialisation; never deleted.
    static VntLoggingCategoryRegister* const s_instance = new VntLoggingCategoryRegister();
    return s_instance;
}

QStringList VntLoggingCategoryRegister::registeredCategories()
{
    _categoryNames.sort(Qt::CaseSensitive);
    return _categoryNames;
}

void VntLoggingCategoryRegister::setCategoryLoggingOn(const QString& category, bool enable)
{
    QSettings settings;
    settings.beginGroup(filterRulesSettingsGroup);
    settings.setValue(category, enable);
}

bool VntLoggingCategoryRegister::categoryLoggingOn(const QString& category)
{
    QSettings settings;
    settings.beginGroup(filterRulesSettingsGroup);
    return settings.value(category, false).toBool();
}

QString VntLoggingCategoryRegister::filterRules() const
{
    // This must come first: it turns debug output off for names ending in "Log", and the lines
    // appended below then turn single categories on again.
    QString rules = QStringLiteral("*Log.debug=false\n");
    bool videoAll = false;

    QSettings settings;
    settings.beginGroup(filterRulesSettingsGroup);
    for (const QString& category : _categoryNames) {
        if (settings.value(category, false).toBool()) {
            rules += onRule(category);
            // The choice is remembered here because the video categories it stands for are
            // appended once, after both sources have been read.
            videoAll |= (category == QLatin1String(videoAllLogName));
        }
    }

    if (!_loggingOptions.isEmpty()) {
        const QStringList parts = _loggingOptions.split(QLatin1Char(','));
        // "full" counts only as the first entry. It turns on the names ending in "Log", and the
        // entries after it are still added, which matters for categories whose name ends
        // otherwise.
        if (parts.first() == QLatin1String("full")) {
            rules += QStringLiteral("*Log.debug=true\n");
            for (int i = 1; i < parts.count(); i++) {
                rules += onRule(parts[i]);
            }
        } else {
            for (const QString& part : parts) {
                rules += onRule(part);
                videoAll |= (part == QLatin1String(videoAllLogName));
            }
        }
    }

    // One switch opens three further categories. For the option "VideoAllLog,MissionItemLog" the
    // text holds the general off rule, the two named categories, these three, and last
    // GStreamerAPILog, which is on whatever the settings say.
    if (videoAll) {
        rules += onRule(QStringLiteral("VideoManagerLog"));
        rules += onRule(QStringLiteral("VideoReceiverLog"));
        rules += onRule(QStringLiteral("GStreamerLog"));
    }
    rules += onRule(QStringLiteral("GStreamerAPILog"));
    return rules;
}

void VntLoggingCategoryRegister::setFilterRulesFromSettings(const QString& commandLineLoggingOptions)
{
    if (!commandLineLoggingOptions.isEmpty()) {
        // Kept in a member so that later calls with an empty argument, after a switch has changed,
        // still apply the command-line list.
        _loggingOptions = commandLineLoggingOptions;
    }
    const QString rules = filterRules();
    qDebug() << "Filter rules" << rules;
    QLoggingCategory::setFilterRules(rules);
}
