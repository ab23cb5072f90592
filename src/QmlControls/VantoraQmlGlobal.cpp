#include "VantoraQmlGlobal.h"

#include "ADSBVehicleManager.h"
#include "AirspaceManager.h"
#include "MAVLinkProtocol.h"
#include "QmlUnitsConversion.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QQmlEngine>
#include <QSettings>

VantoraQmlGlobal::VantoraQmlGlobal(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _unitsConversion(new QmlUnitsConversion(this))
{
    QQmlEngine::setObjectOwnership(_unitsConversion, QQmlEngine::CppOwnership);
}

VantoraQmlGlobal::~VantoraQmlGlobal() = default;

void VantoraQmlGlobal::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    if (!toolbox) {
        return;
    }
    _corePlugin         = toolbox->corePlugin();
    _adsbVehicleManager = toolbox->adsbVehicleManager();
    _airspaceManager    = toolbox->airspaceManager();
    _settingsManager    = toolbox->settingsManager();
    _mavlinkProtocol    = toolbox->mavlinkProtocol();
}

bool VantoraQmlGlobal::isVersionCheckEnabled() const
{
    return _mavlinkProtocol && _mavlinkProtocol->versionCheckEnabled();
}

int VantoraQmlGlobal::mavlinkSystemID() const
{
    return _mavlinkProtocol ? _mavlinkProtocol->getSystemId() : 0;
}

void VantoraQmlGlobal::setIsVersionCheckEnabled(bool enable)
{
    if (_mavlinkProtocol) {
        _mavlinkProtocol->enableVersionCheck(enable);
    }
    emit isVersionCheckEnabledChanged(enable);
}

void VantoraQmlGlobal::setMavlinkSystemID(int id)
{
    if (_mavlinkProtocol) {
        _mavlinkProtocol->setSystemId(id);
    }
    emit mavlinkSystemIDChanged(id);
}

void VantoraQmlGlobal::deleteAllSettingsNextBoot()
{
    QSettings().setValue(QLatin1String(VntApplication::deleteAllSettingsKey), true);
}

void VantoraQmlGlobal::clearDeleteAllSettingsNextBoot()
{
    QSettings().remove(QLatin1String(VntApplication::deleteAllSettingsKey));
}

QStringList VantoraQmlGlobal::loggingCategories() const
{
    return VntLoggingCategoryRegister::instance()->registeredCategories();
}

void VantoraQmlGlobal::setCategoryLoggingOn(const QString& category, bool enable)
{
    VntLoggingCategoryRegister::instance()->setCategoryLoggingOn(category, enable);
}

bool VantoraQmlGlobal::categoryLoggingOn(const QString& category) const
{
    return VntLoggingCategoryRegister::instance()->categoryLoggingOn(category);
}

void VantoraQmlGlobal::updateLoggingFilterRules()
{
    VntLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
}
