/*
 * Draws a mission's terrain and flight path as two line strips that share one scale. Changes of
 * mission, visible width or height only ask for a repaint; updatePaintNode then reads the mission,
 * works out the horizontal scale and the altitude range, fills both strips and hands the new scale
 * to QML through _publishScale. The scale members are therefore results of painting, and the
 * altitude range must be settled before the first vertex is written.
 */
#include "MorvikTerrainProfile.h"

#include "MissionItem.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikWaypointMission.h"
#include "TerrainProfile.h"
#include "TerrainProfileGeometry.h"
#include "VntApplication.h"

#include <QMetaMethod>
#include <QSGGeometryNode>
#include <QThread>

namespace {

// Starting values for a running maximum and minimum: each lies far beyond real heights on the
// wrong side, so the first height replaces it. With 120 m first, qMax(-100000, 120) gives 120.
constexpr double kMorvikProfileHighestStart = -100000.0;
constexpr double kMorvikProfileLowestStart  = 10000000.0;

// A flight point whose height is already above mean sea level, kept apart from the coordinate's
// own altitude, which may still be relative.
struct MorvikProfilePoint
{
    QGeoCoordinate coordinate;
    double         height = 0;
};

} // namespace

MorvikTerrainProfile::MorvikTerrainProfile(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(QQuickItem::ItemHasContents, true);
    connect(this, &QQuickItem::heightChanged, this, &QQuickItem::update);
    connect(this, &MorvikTerrainProfile::visibleWidthChanged, this, &QQuickItem::update);
    connect(this, &MorvikTerrainProfile::_updateSignal, this, &QQuickItem::update, Qt::QueuedConnection);
    if (vntApp()) {
        vntApp()->addCompressedSignal(QMetaMethod::fromSignal(&MorvikTerrainProfile::_updateSignal));
    }
}

void MorvikTerrainProfile::setMission(MorvikMission* mission)
{
    // Dropping the old connection first also keeps setting the same mission twice from connecting
    // it twice.
    if (_mission) {
        disconnect(_mission, &MorvikMission::updateTerrainProfile, this, &MorvikTerrainProfile::_updateSignal);
    }
    _mission = mission;
    if (!mission) {
        return;
    }
    emit missionChanged();
    connect(mission, &MorvikMission::updateTerrainProfile, this, &MorvikTerrainProfile::_updateSignal, Qt::QueuedConnection);
    update();
}

void MorvikTerrainProfile::setVisibleWidth(double visibleWidth)
{
    if (!qFuzzyCompare(_visibleWidth, visibleWidth)) {
        _visibleWidth = visibleWidth;
        emit visibleWidthChanged();
    }
}

// The constructor connects no repaint to this change, and the next paint of a mission with a
// distance overwrites the value.
void MorvikTerrainProfile::setPixelsPerMeter(double pixelsPerMeter)
{
    if (!qFuzzyCompare(_pixelsPerMeter, pixelsPerMeter)) {
        _pixelsPerMeter = pixelsPerMeter;
        emit pixelsPerMeterChanged();
    }
}

void MorvikTerrainProfile::setMinAMSLAlt(double minAMSLAlt)
{
    if (!qFuzzyCompare(_minAMSLAlt, minAMSLAlt)) {
        _minAMSLAlt = minAMSLAlt;
        emit minAMSLAltChanged();
    }
}

void MorvikTerrainProfile::setMaxAMSLAlt(double maxAMSLAlt)
{
    if (!qFuzzyCompare(_maxAMSLAlt, maxAMSLAlt)) {
        _maxAMSLAlt = maxAMSLAlt;
        emit maxAMSLAltChanged();
    }
}

void MorvikTerrainProfile::_publishScale()
{
    // Published on the GUI thread: with a threaded render loop the paint-node
    // update runs on the render thread, where QML bindings must not run.
    auto publish = [this]() {
        // The implicit width comes first because the width is read back from it.
        setImplicitWidth(_visibleWidth);
        setWidth(implicitWidth());
        emit pixelsPerMeterChanged();
        emit minAMSLAltChanged();
        emit maxAMSLAltChanged();
    };
    if (QThread::currentThread() == thread()) {
        publish();
    } else {
        // The call is tied to this item, so one still queued when the item is destroyed is
        // dropped.
        QMetaObject::invokeMethod(this, publish, Qt::QueuedConnection);
    }
}

QSGNode* MorvikTerrainProfile::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* /*updatePaintNodeData*/)
{
    using namespace TerrainProfileGeometry;

    QSGNode* root = oldNode;
    if (!root) {
        root = createRoot({ QColor("green"), QColor("orange") }, { QSGGeometry::DrawLineStrip, QSGGeometry::DrawLineStrip }, 3, window());
    }
    if (!_mission || _mission->missionDistance() == 0) {
        return root;
    }
    // 800 pixels over 2000 m give 0.4, so a point 500 m along the route lies at x 200.
    _pixelsPerMeter = _visibleWidth / _mission->missionDistance();

    QList<TerrainPathQuery::PathHeightInfo_t> segments;
    QList<MorvikProfilePoint> flightPoints;
    int terrainPoints = 0;
    const auto* mapping = qobject_cast<const MorvikMappingAreaMission*>(_mission.data());
    const auto* waypoints = qobject_cast<const MorvikWaypointMission*>(_mission.data());
    if (mapping || waypoints) {
        segments = mapping ? mapping->terrainHeights() : waypoints->terrainHeights();
        if (segments.isEmpty()) {
            return root;
        }
        double highest = kMorvikProfileHighestStart;
        double lowest = kMorvikProfileLowestStart;
        // Relative altitudes are measured from the take-off point: the first terrain height.
        double reference = 0;
        for (const TerrainPathQuery::PathHeightInfo_t& segment : qAsConst(segments)) {
            terrainPoints += segment.heights.count();
            for (double height : segment.heights) {
                highest = qMax(highest, height);
                lowest = qMin(lowest, height);
            }
        }
        // If the first leg has no heights, the reference stays 0 and relative altitudes are used
        // as they are. With 120 m as the first height, a relative 50 m is drawn at 170 m.
        if (!segments.first().heights.isEmpty()) {
            reference = segments.first().heights.first();
        }

        double flightHighest = kMorvikProfileHighestStart;
        double flightLowest = kMorvikProfileLowestStart;
        // Each point widens the range, but one that is not drawn stays out of flightPoints and so
        // out of the route distance too.
        auto addFlightPoint = [&](const QGeoCoordinate& coordinate, int frame, bool drawn) {
            const double height = coordinate.altitude() + (frame == PathPoint::RelativeFrame ? reference : 0);
            flightHighest = qMax(flightHighest, height);
            flightLowest = qMin(flightLowest, height);
            if (drawn) {
                flightPoints.append({ coordinate, height });
            }
        };
        if (mapping) {
            for (const PathPoint& point : mapping->flightPathPoints()) {
                addFlightPoint(point.coordinate, point.frame, point.kind != PathPoint::PointExitStart);
            }
        } else {
            for (const MissionItem* item : waypoints->flightPathItems()) {
                if (item) {
                    addFlightPoint(item->coordinate(), item->frame(), true);
                }
            }
        }
        // Without flight points the start values lose both comparisons and the terrain alone sets
        // the range.
        double maxAMSL = qMax(highest, flightHighest);
        double minAMSL = qMin(lowest, flightLowest);
        widenRange(minAMSL, maxAMSL);
        _minAMSLAlt = minAMSL;
        _maxAMSLAlt = maxAMSL;
    }

    QSGGeometryNode* terrainNode = child(root, TerrainLine);
    QSGGeometryNode* flightNode = child(root, FlightLine);
    // Both counts are final here and must match what the loops below write. For other mission
    // kinds both are 0.
    allocate(terrainNode, terrainPoints);
    allocate(flightNode, flightPoints.count());

    const double itemHeight = height();
    auto x = [this](double d) { return float(d * _pixelsPerMeter); };
    auto y = [this, itemHeight](double h) { return yFor(h, _minAMSLAlt, _maxAMSLAlt, itemHeight); };

    // One running distance over all legs: a leg's first height lies where the
    // previous leg ended.
    int terrainIndex = 0;
    double distance = 0;
    for (const TerrainPathQuery::PathHeightInfo_t& segment : qAsConst(segments)) {
        for (int i = 0; i < segment.heights.count(); ++i) {
            if (i > 0) {
                // The last step of a leg has its own length. Four heights with 30 m between them
                // and 12 m at the end lie at 0, 30, 60 and 72 m, and the next leg starts at 72.
                distance += i == segment.heights.count() - 1 ? segment.finalDistanceBetween : segment.distanceBetween;
            }
            if (terrainIndex >= terrainPoints) {
                qCDebug(TerrainProfileLog) << "Error: terrainProfileVertexIndex > cTerrainProfilePoints" << terrainIndex << terrainPoints;
                return root;
            }
            setVertex(terrainNode, terrainIndex++, x(distance), y(segment.heights[i]));
        }
    }

    distance = 0;
    for (int i = 0; i < flightPoints.count(); ++i) {
        setVertex(flightNode, i, x(distance), y(flightPoints[i].height));
        if (i + 1 < flightPoints.count()) {
            const QGeoCoordinate& from = flightPoints[i].coordinate;
            const QGeoCoordinate& to = flightPoints[i + 1].coordinate;
            // distanceTo ignores altitude, so climbs do not stretch the line. A step with an
            // invalid end adds nothing, which leaves both points at the same x.
            if (from.isValid() && to.isValid()) {
                distance += from.distanceTo(to);
            }
        }
    }

    _publishScale();
    return root;
}
