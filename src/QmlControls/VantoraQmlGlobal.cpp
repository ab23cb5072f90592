/*
 * Gives QML one object through which it reaches the station's services and a few stored values.
 * The constructor restores the flight map's position and zoom; setToolbox() must then run before
 * the service pointers are of use. Firmware flags and protocol values are asked of their managers
 * at each read, with fallbacks when a manager is null. Map position and zoom live in static
 * members and are written to the settings on each change, while the other settings helpers go
 * straight to QSettings.
 */
#include "VantoraQmlGlobal.h"

#include "FirmwarePluginManager.h"

#include "GPSRTKFactGroup.h"
#include "MAVLinkProtocol.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMapLimits.h"
#include "VntPalette.h"
#include "VntToolbox.h"

#include <QLineF>
#include <QQmlEngine>
#include <QSettings>

#include <cmath>

namespace {

// These keys are used both to restore and to save, inside the group flightMapPositionGroup;
// changing one makes values stored earlier unreachable.
const char* const latitudeKey  = "Latitude";
const char* const longitudeKey = "Longitude";
const char* const zoomKey      = "FlightMapZoom";

constexpr int firmwareClassPX4         = 12;   // MAV_AUTOPILOT_PX4
constexpr int firmwareClassArduPilot   = 3;    // MAV_AUTOPILOT_ARDUPILOTMEGA

// Equal within a relative tolerance that has an absolute floor, so that a
// computed crossing a rounding error away from 0 still equals 0 (a purely
// relative comparison never matches there).
bool sameCoordinate(double a, double b)
{
    constexpr double tolerance = 1e-9;
    // The allowed gap is 1e-9 up to magnitude 1 and grows with the values beyond it. For 0 and
    // 1e-12 the limit is 1e-9, so they match; for 1000 and 1000.0000005 the limit is about 1e-6
    // and the gap 5e-7, so they match too.
    return qAbs(a - b) <= tolerance * qMax(1.0, qMax(qAbs(a), qAbs(b)));
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return sameCoordinate(a.x(), b.x()) && sameCoordinate(a.y(), b.y());
}

}

// These starting values double as the defaults when the settings hold no entry. Because they are
// static, a second instance falls back to the values in effect at that time.
QGeoCoordinate VantoraQmlGlobal::_flightMapPosition(0, 0);
double         VantoraQmlGlobal::_flightMapZoom = 2.0;

VantoraQmlGlobal::VantoraQmlGlobal(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    // The converter is a member and is destroyed with this object, so the QML engine must not try
    // to delete it.
    QQmlEngine::setObjectOwnership(&_unitsConversion, QQmlEngine::CppOwnership);

    // A default QSettings finds its storage by the organization and application names, so both
    // must be set before this object is constructed.
    QSettings settings;
    settings.beginGroup(QLatin1String(flightMapPositionGroup));
    _flightMapPosition.setLatitude(settings.value(QLatin1String(latitudeKey), _flightMapPosition.latitude()).toDouble());
    _flightMapPosition.setLongitude(settings.value(QLatin1String(longitudeKey), _flightMapPosition.longitude()).toDouble());
    _flightMapZoom = settings.value(QLatin1String(zoomKey), _flightMapZoom).toDouble();
}

VantoraQmlGlobal::~VantoraQmlGlobal() = default;

void VantoraQmlGlobal::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    // The pointers are copied once, so the toolbox must already have created its tools; one added
    // later is not seen until this runs again. A null toolbox leaves the pointers as they were.
    if (toolbox) {
        _morvikRadioController          = toolbox->morvikRadioController();
        _morvikMissionController        = toolbox->morvikMissionController();
        _morvikTerrainController        = toolbox->morvikTerrainController();
        _morvikVehicleSettingController = toolbox->morvikVehicleSettingController();
        _morvikUpdateManager            = toolbox->morvikUpdateManager();
        _morvikMapItemManger            = toolbox->morvikMapItemManger();
        _userDataManerger               = toolbox->userDataManerger();
        _linkManager                    = toolbox->linkManager();
        _multiVehicleManager            = toolbox->multiVehicleManager();
        _mapEngineManager               = toolbox->mapEngineManager();
        _positionManager                = toolbox->vntPositionManager();
        _missionCommandTree             = toolbox->missionCommandTree();
        _videoManager                   = toolbox->videoManager();
        _mavlinkLogManager              = toolbox->mavlinkLogManager();
        _corePlugin                     = toolbox->corePlugin();
        _firmwarePluginManager          = toolbox->firmwarePluginManager();
        _settingsManager                = toolbox->settingsManager();
        _airspaceManager                = toolbox->airspaceManager();
        _adsbVehicleManager             = toolbox->adsbVehicleManager();
        _mavlinkProtocol                = toolbox->mavlinkProtocol();
    }
    VntApplication* app = vntApp();
    _gpsRtk = app ? app->gpsRtkFactGroup() : nullptr;

    // A repeated call keeps the first palette, since QML reads it as a CONSTANT property and would
    // not learn of a replacement. It is a child of this object, which deletes it.
    if (!_globalPalette) {
        _globalPalette = new VntPalette(this);
        _globalPalette->setColorGroupEnabled(true);
        QQmlEngine::setObjectOwnership(_globalPalette, QQmlEngine::CppOwnership);
    }
}

QString VantoraQmlGlobal::appName() const
{
    return QCoreApplication::applicationName();
}

QString VantoraQmlGlobal::vntVersion() const
{
    return QCoreApplication::applicationVersion();
}

QList<int> VantoraQmlGlobal::_supportedFirmwareClasses() const
{
    // Without a manager the list is empty, which makes all the firmware flags false or 0.
    return _firmwarePluginManager ? _firmwarePluginManager->supportedFirmwareClasses() : QList<int>();
}

VantoraQmlGlobal::FirmwareSupport VantoraQmlGlobal::firmwareSupport(const QList<int>& firmwareClasses,
                                                                    const std::function<QList<int>(int)>& vehicleClasses)
{
    FirmwareSupport support;
    support.singleFirmware = firmwareClasses.count() == 1;
    // The order of the tests matters: first() needs a non-empty list, which singleFirmware
    // ensures, and an empty function must not be called. With classes {12} and one vehicle class,
    // both single flags and px4Pro are true and apm is 0; with {3, 12} both single flags are
    // false, px4Pro is true and apm is 1.
    support.singleVehicle  = support.singleFirmware && vehicleClasses && vehicleClasses(firmwareClasses.first()).count() == 1;
    support.px4Pro         = firmwareClasses.contains(firmwareClassPX4);
    support.apm            = firmwareClasses.contains(firmwareClassArduPilot) ? 1 : 0;
    return support;
}

bool VantoraQmlGlobal::singleFirmwareSupport() const
{
    // Passing no vehicle lookup leaves singleVehicle false, which does not matter here as only
    // singleFirmware is read.
    return firmwareSupport(_supportedFirmwareClasses(), nullptr).singleFirmware;
}

bool VantoraQmlGlobal::singleVehicleSupport() const
{
    // The lambda captures this local copy of the pointer and is called before firmwareSupport()
    // returns, so it does not outlive the manager pointer it holds.
    FirmwarePluginManager* manager = _firmwarePluginManager;
    return firmwareSupport(_supportedFirmwareClasses(), [manager](int firmwareClass) {
        return manager ? manager->supportedVehicleClasses(firmwareClass) : QList<int>();
    }).singleVehicle;
}

bool VantoraQmlGlobal::px4ProFirmwareSupported() const
{
    return firmwareSupport(_supportedFirmwareClasses(), nullptr).px4Pro;
}

int VantoraQmlGlobal::apmFirmwareSupported() const
{
    return firmwareSupport(_supportedFirmwareClasses(), nullptr).apm;
}

void VantoraQmlGlobal::setFlightMapPosition(const QGeoCoordinate& coordinate)
{
    if (coordinate == _flightMapPosition) {
        return;
    }
    // Rebuilt from latitude and longitude alone, so an altitude is dropped and the stored position
    // has the same form as one restored from the settings.
    _flightMapPosition = QGeoCoordinate(coordinate.latitude(), coordinate.longitude());

    QSettings settings;
    settings.beginGroup(QLatin1String(flightMapPositionGroup));
    settings.setValue(QLatin1String(latitudeKey), _flightMapPosition.latitude());
    settings.setValue(QLatin1String(longitudeKey), _flightMapPosition.longitude());
    emit flightMapPositionChanged(coordinate);
}

void VantoraQmlGlobal::setFlightMapZoom(double zoom)
{
    // A NaN never equals the stored zoom, so it is stored like any change.
    if (zoom == _flightMapZoom) {
        return;
    }
    // Stored before the signal, so a slot that reads flightMapZoom gets the new value.
    _flightMapZoom = zoom;
    QSettings settings;
    settings.beginGroup(QLatin1String(flightMapPositionGroup));
    settings.setValue(QLatin1String(zoomKey), zoom);
    emit flightMapZoomChanged(zoom);
}

void VantoraQmlGlobal::setSkipSetupPage(bool skip)
{
    if (skip != _skipSetupPage) {
        // Kept in memory only: it starts as false in each new instance.
        _skipSetupPage = skip;
        emit skipSetupPageChanged();
    }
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
        // The protocol handler holds the id; no copy is kept here, so the getter asks the handler
        // again.
        _mavlinkProtocol->setSystemId(id);
    }
    emit mavlinkSystemIDChanged(id);
}

void VantoraQmlGlobal::saveGlobalSetting(const QString& key, const QString& value)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(globalSettingsGroup));
    // The group becomes a prefix, so key "a" is stored as "VntQml/a". The bool helpers use the
    // same group, and saving a bool under a key used for a string replaces it.
    settings.setValue(key, value);
}

QString VantoraQmlGlobal::loadGlobalSetting(const QString& key, const QString& defaultValue)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(globalSettingsGroup));
    return settings.value(key, defaultValue).toString();
}

void VantoraQmlGlobal::saveBoolGlobalSetting(const QString& key, bool value)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(globalSettingsGroup));
    settings.setValue(key, value);
}

bool VantoraQmlGlobal::loadBoolGlobalSetting(const QString& key, bool defaultValue)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(globalSettingsGroup));
    // Some storage formats return the value as text; toBool() then takes "false", "0" and empty
    // text as false and other text as true.
    return settings.value(key, defaultValue).toBool();
}

void VantoraQmlGlobal::deleteAllSettingsNextBoot()
{
    // Written without a group, at the top level of the settings; the matching remove below must
    // address the same place.
    QSettings().setValue(QLatin1String(VntApplication::deleteAllSettingsKey), true);
}

void VantoraQmlGlobal::clearDeleteAllSettingsNextBoot()
{
    // The key is removed rather than set to false because its presence is what counts. Removing an
    // absent key does nothing.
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

bool VantoraQmlGlobal::linesIntersect(QPointF xLine1, QPointF yLine1, QPointF xLine2, QPointF yLine2) const
{
    QPointF intersection;
    const QLineF lineA(xLine1, yLine1);
    const QLineF lineB(xLine2, yLine2);
    // Parallel segments have no intersection, so even overlapping ones give false. With A from
    // (0,0) to (10,0), B from (5,-5) to (5,5) meets it at (5,0) and gives true; B from (0,-5) to
    // (0,5) meets it at A's end (0,0) and gives false. An end of B lying inside A still counts as
    // a crossing.
    return lineA.intersects(lineB, &intersection) == QLineF::BoundedIntersection
        && !samePoint(intersection, xLine1)
        && !samePoint(intersection, yLine1);
}

QGeoCoordinate VantoraQmlGlobal::mapClamped(const QGeoCoordinate& coordinate) const
{
    return VntMapLimits::clampedToMap(coordinate);
}

double VantoraQmlGlobal::mercatorY(double latitude) const
{
    return VntMapLimits::mercatorY(latitude);
}

QString VantoraQmlGlobal::altitudeModeExtraUnits(int altMode) const
{
    // The relative mode has no case here and so gets no suffix, although
    // altitudeModeShortDescription() does name it. The texts are translated at each call, so they
    // follow the translator installed at that time.
    switch (altMode) {
    case AltitudeModeAbsolute:
        return tr("(AMSL)");
    case AltitudeModeAboveTerrain:
        return tr("(Abv Terr)");
    case AltitudeModeTerrainFrame:
        return tr("(TerrF)");
    default:
        return QString();
    }
}

QString VantoraQmlGlobal::altitudeModeShortDescription(int altMode) const
{
    switch (altMode) {
    case AltitudeModeRelative:
        return tr("Relative To Launch");
    case AltitudeModeAbsolute:
        return tr("Above Mean Sea Level");
    case AltitudeModeAboveTerrain:
        return tr("Above Terrain");
    case AltitudeModeTerrainFrame:
        return tr("Terrain Frame");
    default:
        return QString();
    }
}
