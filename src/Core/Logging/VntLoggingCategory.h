#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QStringList>

// Declares a logging category of this unit in a header:
//     Q_DECLARE_LOGGING_CATEGORY(VehicleLog)
// and defines it in the unit's .cpp, registering its name with the register
// before main() runs so the console page can list and switch it:
//     VNT_LOGGING_CATEGORY(VehicleLog, "VehicleLog")
#define VNT_LOGGING_CATEGORY(name, ...)                                  \
    static VntLoggingCategory vntCategory##name(__VA_ARGS__);           \
    Q_LOGGING_CATEGORY(name, __VA_ARGS__)

// Categories that several units share are declared here and defined by the logging unit.
Q_DECLARE_LOGGING_CATEGORY(FirmwareUpgradeLog)
Q_DECLARE_LOGGING_CATEGORY(FirmwareUpgradeVerboseLog)
Q_DECLARE_LOGGING_CATEGORY(MissionCommandsLog)
Q_DECLARE_LOGGING_CATEGORY(MissionItemLog)
Q_DECLARE_LOGGING_CATEGORY(ParameterManagerLog)
Q_DECLARE_LOGGING_CATEGORY(GeotaggingLog)
Q_DECLARE_LOGGING_CATEGORY(RTKGPSLog)
Q_DECLARE_LOGGING_CATEGORY(GuidedActionsControllerLog)
Q_DECLARE_LOGGING_CATEGORY(ADSBVehicleManagerLog)
Q_DECLARE_LOGGING_CATEGORY(LocalizationLog)
Q_DECLARE_LOGGING_CATEGORY(VideoAllLog)
Q_DECLARE_LOGGING_CATEGORY(HardWareSerialLinkLog)
Q_DECLARE_LOGGING_CATEGORY(LinkConfigurationLog)

// The process-wide list of category names and the filter rules built from
// the "LoggingFilters" settings group and the "--logging" option.
class VntLoggingCategoryRegister : public QObject
{
    Q_OBJECT

public:
    static VntLoggingCategoryRegister* instance();

    void registerCategory(const char* category) { _categoryNames.append(QString::fromUtf8(category)); }

    // Sorted copy of every registered name (sorts the stored list too).
    Q_INVOKABLE QStringList registeredCategories();

    Q_INVOKABLE void setCategoryLoggingOn(const QString& category, bool enable);
    Q_INVOKABLE bool categoryLoggingOn(const QString& category);

    // Builds and installs the filter rules. A non-empty argument replaces the
    // stored "--logging" list; an empty one keeps it.
    void setFilterRulesFromSettings(const QString& commandLineLoggingOptions);

    // The rules setFilterRulesFromSettings() would install, without installing them.
    QString filterRules() const;

    static constexpr const char* filterRulesSettingsGroup = "LoggingFilters";

private:
    VntLoggingCategoryRegister() = default;

    QStringList _categoryNames;
    QString     _loggingOptions;
};

// Registers one category name at static-initialisation time.
class VntLoggingCategory
{
public:
    explicit VntLoggingCategory(const char* category) { VntLoggingCategoryRegister::instance()->registerCategory(category); }
};
