#include "ADSBVehicleManager.h"

#include "ADSBTCPLink.h"
#include "ADSBVehicleManagerSettings.h"
#include "Fact.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

ADSBVehicleManager::ADSBVehicleManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _adsbVehicles(new QmlObjectListModel(this))
{
    qRegisterMetaType<ADSBVehicleReport>();
    qRegisterMetaType<ADSBVehicle::VehicleInfo_t>("ADSBVehicle::VehicleInfo_t");

    _staleTimer.setInterval(staleCheckIntervalMs);
    _staleTimer.setSingleShot(false);
}

ADSBVehicleManager::~ADSBVehicleManager()
{
    // Stop the reader before the traffic objects go.
    delete _tcpLink;
    _tcpLink = nullptr;
}

void ADSBVehicleManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    connect(&_staleTimer, &QTimer::timeout, this, &ADSBVehicleManager::_cleanupStaleVehicles, Qt::UniqueConnection);
    _staleTimer.start();

    SettingsManager* settingsManager = toolbox ? toolbox->settingsManager() : nullptr;
    ADSBVehicleManagerSettings* settings = settingsManager ? settingsManager->adsbVehicleManagerSettings() : nullptr;
    if (settings && settings->adsbServerConnectEnabled()->rawValue().toBool()) {
        connectToServer(settings->adsbServerHostAddress()->rawValue().toString(),
                        settings->adsbServerPort()->rawValue().toInt());
    }
}

void ADSBVehicleManager::connectToServer(const QString& hostAddress, int port)
{
    delete _tcpLink;
    _tcpLink = new ADSBTCPLink(hostAddress, port, this);
    connect(_tcpLink, &ADSBTCPLink::adsbVehicleUpdate, this, &ADSBVehicleManager::adsbVehicleUpdate, Qt::QueuedConnection);
    connect(_tcpLink, &ADSBTCPLink::error,             this, &ADSBVehicleManager::_tcpError,         Qt::QueuedConnection);
    _tcpLink->start();
}

void ADSBVehicleManager::setStaleTimeouts(int checkIntervalMs, int maxAgeMs)
{
    _maxReportAgeMs = maxAgeMs;
    _staleTimer.setInterval(checkIntervalMs);
}

void ADSBVehicleManager::adsbVehicleUpdate(const ADSBVehicleReport& vehicleInfo)
{
    const uint32_t icaoAddress = vehicleInfo.icaoAddress;
    if (ADSBVehicle* vehicle = _adsbICAOMap.value(icaoAddress, nullptr)) {
        vehicle->update(vehicleInfo);
        return;
    }
    // An aircraft is shown only once it is known where it is.
    if (vehicleInfo.availableFlags & ADSBVehicleReport::LocationAvailable) {
        auto* vehicle = new ADSBVehicle(icaoAddress, this);
        vehicle->update(vehicleInfo);
        _adsbICAOMap.insert(icaoAddress, vehicle);
        _adsbVehicles->append(vehicle);
    }
}

void ADSBVehicleManager::_tcpError(const QString& errorMsg)
{
    if (VntApplication* app = vntApp()) {
        app->showAppMessage(tr("ADSB Server Error: %1").arg(errorMsg), QString());
    }
}

void ADSBVehicleManager::_cleanupStaleVehicles()
{
    for (int i = _adsbVehicles->count() - 1; i >= 0; --i) {
        auto* vehicle = _adsbVehicles->value<ADSBVehicle*>(i);
        if (vehicle && vehicle->msecsSinceLastUpdate() > _maxReportAgeMs) {
            _adsbVehicles->removeAt(i);
            _adsbICAOMap.remove(static_cast<uint32_t>(vehicle->icaoAddress()));
            qCDebug(ADSBVehicleManagerLog) << "Expired" << QString::number(static_cast<uint32_t>(vehicle->icaoAddress()), 16);
            vehicle->deleteLater();
        }
    }
}
