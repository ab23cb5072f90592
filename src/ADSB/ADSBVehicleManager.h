#pragma once

#include "ADSBVehicle.h"
#include "ADSBVehicleReport.h"
#include "QmlObjectListModel.h"
#include "VntRateLimiter.h"
#include "VntTool.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>

#include <cstdint>

class ADSBTCPLink;

// The ADS-B traffic the fly view shows: one ADSBVehicle per aircraft, merged
// from the reports of an SBS-1 server (read by ADSBTCPLink when the ADS-B
// settings enable it at start-up) and from the vehicles' ADSB_VEHICLE
// messages. An aircraft enters the list with its first report that carries a
// location and leaves it two minutes after its last report.
//
// The table is bounded: a receiver (or a hostile server) that reports more
// aircraft than maxVehicles gets the extra ones dropped, with a rate-limited
// warning, until older ones expire. Expiry is linear in the table's size: the
// traffic objects have no QObject parent (removing one child from a parent
// with many is itself linear), the list is rebuilt once per pass, and the
// expired objects are deleted together after the pass. The manager owns the
// traffic objects and deletes those left when it goes.
//
// GUI thread: the list, the map and the traffic objects are touched only
// here; the TCP reader's reports arrive by queued signals.
class ADSBVehicleManager : public VntTool
{
    Q_OBJECT

    Q_PROPERTY(QmlObjectListModel* adsbVehicles READ adsbVehicles CONSTANT)

public:
    static constexpr int staleCheckIntervalMs = 1000;
    static constexpr int maxReportAgeMs       = 120000;
    // More aircraft than any receiver hears at once.
    static constexpr int maxVehicles          = 5000;
    // An expiry pass that removes more rows than this resets the list in one
    // go instead of removing the rows one by one.
    static constexpr int maxRowRemovals       = 32;

    ADSBVehicleManager(VntApplication* app, VntToolbox* toolbox);
    ~ADSBVehicleManager() override;

    // VntTool: starts the stale check and, when enabled in the ADS-B
    // settings, the SBS-1 reader.
    void setToolbox(VntToolbox* toolbox) override;

    // Starts reading SBS-1 text from host:port (setToolbox calls it when the
    // settings enable the server). Replaces a reader that runs.
    void connectToServer(const QString& hostAddress, int port);

    // The stale check's period and the age at which an aircraft expires
    // (tests shorten them). Restarts a running check.
    void setStaleTimeouts(int checkIntervalMs, int maxAgeMs);

    QmlObjectListModel* adsbVehicles() const { return _adsbVehicles; }
    // The SBS-1 reader, null when none runs.
    ADSBTCPLink* tcpLink() const { return _tcpLink; }
    // The aircraft with this address, or null.
    ADSBVehicle* vehicleForAddress(uint32_t icaoAddress) const { return _adsbICAOMap.value(icaoAddress, nullptr); }
    // New aircraft dropped because the table was full.
    quint64 droppedVehicleCount() const { return _droppedVehicles.total(); }

public slots:
    // Merges one traffic report. The vehicles call it directly; the TCP
    // reader's reports arrive queued.
    void adsbVehicleUpdate(const ADSBVehicleReport& vehicleInfo);
    // Tells the user the SBS-1 server could not be reached.
    void _tcpError(const QString& errorMsg);

private slots:
    void _cleanupStaleVehicles();
    void _deleteExpiredVehicles();

private:
    QTimer                        _staleTimer;
    QmlObjectListModel*           _adsbVehicles = nullptr;
    QMap<uint32_t, ADSBVehicle*>  _adsbICAOMap;      // owns the traffic objects
    QList<ADSBVehicle*>           _expiredVehicles;  // owned until deleted after the pass
    ADSBTCPLink*                  _tcpLink      = nullptr;
    int                           _maxReportAgeMs = maxReportAgeMs;
    VntRateLimiter                _droppedVehicles;
};
