/*
 * Keeps a table of aircraft by address and the list model shown to the user in step with each
 * other. setToolbox() starts the repeating stale check and, if enabled, the TCP reader; reports
 * enter through adsbVehicleUpdate(), which updates a known aircraft or adds a new one to both map
 * and model. The stale check takes old aircraft out of both and parks them in _expiredVehicles,
 * which a queued _deleteExpiredVehicles() empties.
 */
#include "ADSBVehicleManager.h"

#include "ADSBTCPLink.h"
#include "ADSBVehicleManagerSettings.h"
#include "Fact.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <utility>

ADSBVehicleManager::ADSBVehicleManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _adsbVehicles(new QmlObjectListModel(this))
{
    // Queued signals look up argument types by name, and the reader's signal spells its argument
    // with the alias, so both names are registered.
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

    // The model lets go of its pointers before the objects behind them are deleted.
    _adsbVehicles->clear();
    qDeleteAll(_adsbICAOMap);
    _adsbICAOMap.clear();
    // Called directly, because a queued call still waiting is discarded along with this object.
    _deleteExpiredVehicles();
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
    // Blocks until the old reader's thread has ended; with no reader this does nothing.
    delete _tcpLink;
    _tcpLink = new ADSBTCPLink(hostAddress, port, this);
    // Connected before start(), so an early connection error has a receiver.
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
    if (!(vehicleInfo.availableFlags & ADSBVehicleReport::LocationAvailable)) {
        return;
    }
    // Tested after the lookup above, so a full table still updates the aircraft it holds.
    if (_adsbICAOMap.count() >= maxVehicles) {
        if (const qint64 dropped = _droppedVehicles.hit()) {
            qCWarning(ADSBVehicleManagerLog) << "ADS-B traffic table full (" << maxVehicles << "aircraft): dropped"
                                             << dropped << "new aircraft";
        }
        return;
    }
    // No QObject parent: see the class comment. The map owns it.
    auto* vehicle = new ADSBVehicle(icaoAddress);
    // Filled in before it joins the model, so views find a position in the new row and its age is
    // already running.
    vehicle->update(vehicleInfo);
    _adsbICAOMap.insert(icaoAddress, vehicle);
    _adsbVehicles->append(vehicle);
}

void ADSBVehicleManager::_tcpError(const QString& errorMsg)
{
    if (VntApplication* app = vntApp()) {
        app->showAppMessage(tr("ADSB Server Error: %1").arg(errorMsg), QString());
    }
}

void ADSBVehicleManager::_cleanupStaleVehicles()
{
    const QList<QObject*>& objects = _adsbVehicles->objectList();
    QList<QObject*> kept;
    QList<int>      expiredRows;
    kept.reserve(objects.count());
    for (int row = 0; row < objects.count(); ++row) {
        auto* vehicle = qobject_cast<ADSBVehicle*>(objects[row]);
        // An age of exactly the limit is kept. An object that is not an ADSBVehicle is kept too.
        if (vehicle && vehicle->msecsSinceLastUpdate() > _maxReportAgeMs) {
            expiredRows.append(row);
        } else {
            kept.append(objects[row]);
        }
    }
    if (expiredRows.isEmpty()) {
        return;
    }

    // Must be read before the loop appends: a list that already has entries means a deletion call
    // is still queued, and it will take the new ones as well.
    const bool deleteLaterQueued = !_expiredVehicles.isEmpty();
    for (int row : qAsConst(expiredRows)) {
        auto* vehicle = qobject_cast<ADSBVehicle*>(objects[row]);
        const uint32_t icaoAddress = static_cast<uint32_t>(vehicle->icaoAddress());
        _adsbICAOMap.remove(icaoAddress);
        qCDebug(ADSBVehicleManagerLog) << "Expired" << QString::number(icaoAddress, 16);
        _expiredVehicles.append(vehicle);
    }

    // A few rows go one by one, so the map keeps the other aircraft's items;
    // many go in one reset, which costs the same whatever their number.
    if (expiredRows.count() <= maxRowRemovals) {
        // From the highest row down, so the remaining indexes stay right: with rows 2 and 5,
        // removing 2 first would move 5 to 4.
        for (int i = expiredRows.count() - 1; i >= 0; --i) {
            _adsbVehicles->removeAt(expiredRows[i]);
        }
    } else {
        _adsbVehicles->swapObjectList(kept);
    }

    // Views may still hold the objects until the event in progress ends.
    if (!deleteLaterQueued) {
        QMetaObject::invokeMethod(this, &ADSBVehicleManager::_deleteExpiredVehicles, Qt::QueuedConnection);
    }
}

void ADSBVehicleManager::_deleteExpiredVehicles()
{
    // The member is emptied before the deletes, so no later call can meet the same pointers.
    const QList<ADSBVehicle*> expired = std::exchange(_expiredVehicles, {});
    qDeleteAll(expired);
}
