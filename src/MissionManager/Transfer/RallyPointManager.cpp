/*
 * Sends rally points through the inherited plan transfer and rebuilds them from the items it reads
 * back. A send parks its points in _sendPoints, and the transfer's end decides whether they become
 * the held _points. The base class's completion signals for sending and loading lead into two
 * private slots, which update the points first and then emit this class's own signals.
 */
#include "RallyPointManager.h"

#include "MissionItem.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(RallyPointManagerLog, "RallyPointManagerLog")

namespace {

constexpr int      cmdRallyPoint             = 5100;   // MAV_CMD_NAV_RALLY_POINT
constexpr int      frameGlobalRelativeAlt    = 3;      // MAV_FRAME_GLOBAL_RELATIVE_ALT
constexpr uint64_t capabilityMissionRally    = 0x8000; // MAV_PROTOCOL_CAPABILITY_MISSION_RALLY
constexpr unsigned minimumProtocolVersion    = 200;

} // namespace

RallyPointManager::RallyPointManager(Vehicle* vehicle)
    : PlanManager(vehicle, RallyPlan)
{
    // The signals redeclared in this class hide the base ones, so the sources are named through
    // PlanManager.
    connect(this, &PlanManager::inProgressChanged,        this, &RallyPointManager::inProgressChanged);
    connect(this, &PlanManager::error,                    this, &RallyPointManager::error);
    connect(this, &PlanManager::removeAllComplete,        this, &RallyPointManager::removeAllComplete);
    connect(this, &PlanManager::sendComplete,             this, &RallyPointManager::_sendComplete);
    connect(this, &PlanManager::newMissionItemsAvailable, this, &RallyPointManager::_planManagerLoadComplete);
}

bool RallyPointManager::supported() const
{
    return (_vehicle->capabilityBits() & capabilityMissionRally) && _vehicle->maxProtoVersion() >= minimumProtocolVersion;
}

void RallyPointManager::sendRallyPointsToVehicle(const QList<QGeoCoordinate>& rgPoints)
{
    if (inProgress()) {
        // The running transfer still reports into the points it was given.
        qCDebug(RallyPointManagerLog) << "sendRallyPointsToVehicle called while transaction in progress";
        return;
    }

    // Set before the write, which can report sendComplete at once when it rejects an item.
    _sendPoints = rgPoints;

    QList<MissionItem*> items;
    for (const QGeoCoordinate& point : rgPoints) {
        // Parented to the manager, not the vehicle, so the items of a rejected plan are deleted
        // with it.
        items.append(new MissionItem(0, cmdRallyPoint, frameGlobalRelativeAlt, 0, 0, 0, 0,
                                     point.latitude(), point.longitude(), point.altitude(), false, false, this));
    }
    writeMissionItems(items);
}

void RallyPointManager::_sendComplete(bool error)
{
    if (error) {
        // After a failed send no points are held, not even the earlier ones.
        _points.clear();
    } else {
        _points = _sendPoints;
    }
    _sendPoints.clear();
    emit sendComplete(error);
}

void RallyPointManager::_planManagerLoadComplete(bool removeAllRequested)
{
    Q_UNUSED(removeAllRequested)

    _points.clear();
    for (const MissionItem* item : qAsConst(_missionItems)) {
        if (item->command() != cmdRallyPoint) {
            qCDebug(RallyPointManagerLog) << QStringLiteral("RallyPointManager load: Unsupported command %1").arg(item->command());
            // Points before the foreign item stay, later ones are dropped: rally, rally, other,
            // rally yields two points.
            break;
        }
        _points.append(QGeoCoordinate(item->param5(), item->param6(), item->param7()));
    }

    emit loadComplete();
}
