/*
 * Owns the receiver's provider thread and the forwarder of its RTCM frames, and turns the thread's
 * life into one onConnect and one onDisconnect per connection. connectGPS() tears down the old
 * pair, reads the settings, wires the new pair and starts the thread. A generation counter and the
 * _endReported flag decide whether the thread's own end or disconnectGPS() reports the disconnect.
 */
#include "GPSManager.h"
#include "GPSProvider.h"
#include "RTCMMavlink.h"
#include "RTKSettings.h"
#include "SettingsManager.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

VNT_LOGGING_CATEGORY(GPSManagerLog, "GPSManagerLog")

GPSManager::GPSManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    // Queued signals between threads can only carry types known to Qt's meta-type system.
    qRegisterMetaType<GPSPositionMessage>();
    qRegisterMetaType<GPSSatelliteMessage>();
}

GPSManager::~GPSManager()
{
    disconnectGPS();
}

void GPSManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}

bool GPSManager::connected() const
{
    // A thread that ended by itself leaves the provider object in place until the next disconnect,
    // so the pointer alone does not tell.
    return _gpsProvider && _gpsProvider->isRunning();
}

void GPSManager::connectGPS(const QString& device, const QString& gpsType)
{
    GPSProvider::GPSType type = GPSProvider::u_blox;
    if (gpsType.contains(QLatin1String("trimble"), Qt::CaseInsensitive)) {
        type = GPSProvider::trimble;
        qCDebug(GPSManagerLog) << "Connecting Trimble device";
    } else if (gpsType.contains(QLatin1String("septentrio"), Qt::CaseInsensitive)) {
        type = GPSProvider::septentrio;
        qCDebug(GPSManagerLog) << "Connecting Septentrio device";
    } else {
        qCDebug(GPSManagerLog) << "Connecting U-blox device";
    }

    disconnectGPS();
    // Must follow disconnectGPS(), which raises the flag; otherwise the new provider would find a
    // stop already requested.
    _requestStop = false;

    // Read once per connection: changed RTK settings apply at the next one.
    double surveyInAccMeters    = 2.0;
    int    surveyInDurationSecs = 180;
    bool   useFixedBase         = false;
    double fixedLatitude        = 0;
    double fixedLongitude       = 0;
    float  fixedAltitude        = 0;
    float  fixedAccuracy        = 0;
    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    // Without a toolbox or RTK settings the values above stand: a survey-in of at least 180 s to 2
    // m.
    if (RTKSettings* rtk = settingsManager ? settingsManager->rtkSettings() : nullptr) {
        fixedAccuracy        = rtk->fixedBasePositionAccuracy()->rawValue().toFloat();
        fixedAltitude        = rtk->fixedBasePositionAltitude()->rawValue().toFloat();
        fixedLongitude       = rtk->fixedBasePositionLongitude()->rawValue().toDouble();
        fixedLatitude        = rtk->fixedBasePositionLatitude()->rawValue().toDouble();
        useFixedBase         = rtk->useFixedBasePosition()->rawValue().toBool();
        surveyInDurationSecs = rtk->surveyInMinObservationDuration()->rawValue().toInt();
        surveyInAccMeters    = rtk->surveyInAccuracyLimit()->rawValue().toDouble();
    }

    _gpsProvider = new GPSProvider(device, type, true, surveyInAccMeters, surveyInDurationSecs, useFixedBase,
                                   fixedLatitude, fixedLongitude, fixedAltitude, fixedAccuracy, _requestStop);
    _rtcmMavlink = new RTCMMavlink(_toolbox, this);

    // Wired before the thread starts: a provider that ends at once (a port
    // that does not open) still reports its end.
    connect(_gpsProvider, &GPSProvider::RTCMDataUpdate,      _rtcmMavlink, &RTCMMavlink::RTCMDataUpdate);
    connect(_gpsProvider, &GPSProvider::positionUpdate,      this, &GPSManager::GPSPositionUpdate);
    connect(_gpsProvider, &GPSProvider::satelliteInfoUpdate, this, &GPSManager::GPSSatelliteUpdate);
    // The end of this provider's thread, unless a later disconnect already
    // reported it: a stale queued end must not follow the next onConnect.
    const quint32 generation = ++_providerGeneration;
    _endReported = false;
    // Having this object as context makes the call run queued on its thread, possibly long after
    // the provider is gone. Example: the first provider has generation 1, disconnecting makes it 2
    // and the next connect 3, so a late end carrying 1 is ignored.
    connect(_gpsProvider, &QThread::finished, this, [this, generation]() {
        if (generation == _providerGeneration && !_endReported) {
            _endReported = true;
            emit onDisconnect();
        }
    });
    connect(_gpsProvider, &GPSProvider::surveyInStatus,      this, &GPSManager::surveyInStatus);
    _gpsProvider->start();

    // Tells that the thread was started, not that a receiver answered. An end of the thread is
    // queued and so is handled only after control returns to the event loop.
    emit onConnect();
}

void GPSManager::disconnectGPS()
{
    // With no provider there is nothing to report, so repeated calls are harmless.
    if (_gpsProvider) {
        _requestStop = true;
        if (!_gpsProvider->wait(stopWaitMs)) {
            qWarning() << "Failed to wait for GPS thread exit. Consider increasing the timeout";
        }
        // Its destructor waits for a thread that overran the bounded wait.
        delete _gpsProvider;
        _gpsProvider = nullptr;
        // Outdates an end still waiting in the event queue; the report is then made right here,
        // unless the thread's own end was already handled.
        ++_providerGeneration;
        if (!_endReported) {
            _endReported = true;
            emit onDisconnect();
        }
    }
    // Goes after the provider, whose thread emits frames to it until it has ended.
    delete _rtcmMavlink;
    _rtcmMavlink = nullptr;
}

void GPSManager::GPSPositionUpdate(GPSPositionMessage msg)
{
    // The values are logged in the report's raw units, millimetres and 1e-7 degrees: a lat of
    // 473977000 is 47.3977 degrees.
    qCDebug(GPSManagerLog) << QStringLiteral("GPS: got position update: alt=%1, long=%2, lat=%3")
                              .arg(msg.alt).arg(msg.lon).arg(msg.lat);
}

void GPSManager::GPSSatelliteUpdate(GPSSatelliteMessage msg)
{
    qCDebug(GPSManagerLog) << QStringLiteral("GPS: got satellite info update, %1 satellites").arg(msg.count);
    emit satelliteUpdate(msg.count);
}
