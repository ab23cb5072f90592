#pragma once

#include <QList>
#include <QVariantList>

#include <functional>

class QGeoCoordinate;
class QGeoRectangle;
class QmlObjectListModel;

// The items of a long plan a map draws: a plan of tens of thousands of
// items cannot have a map visual per item (each costs memory and drawing
// time), so the map asks for those inside the area it shows, at most one per
// cell of a grid laid over that area (a cell about a label wide: in a cell
// the first item in plan order wins, the others would print under its label).
// The answer is bounded by the grid, not by the plan. Any list of points on
// a map can be windowed so (the plan view's items, a vendor waypoint route).
namespace PlanItemWindow {

// Indexes (in list order) of the points 0 .. count - 1 inside area, one per
// cell of a columns x rows grid over it (columns along the longitude, rows
// along the Mercator latitude). pointAt(i) gives point i's coordinate (an
// invalid one: the entry has no place on the map); a point for which kept(i)
// holds is taken whenever it lies inside, even in a taken cell.
QList<int> pick(int count, const std::function<QGeoCoordinate(int)>& pointAt, const std::function<bool(int)>& kept,
                const QGeoRectangle& area, int columns, int rows);

// The same over a plan's visual items (those with a position). The item
// whose sequence numbers (first to last) hold keepSequenceNumber is taken
// whenever it lies inside. Item 0 (the mission settings) is never taken.
QList<int> pick(const QmlObjectListModel& visualItems, const QGeoRectangle& area, int columns, int rows, int keepSequenceNumber);

// A path (QGeoCoordinate values) with the vertices left out that lie
// within tolerance (degrees of longitude, the Mercator latitude scaled
// alike: about a pixel of the map) of the line that replaces them. A long
// straight run is cut every maxRun vertices, which bounds the work to
// maxRun steps a vertex. The first and last vertices stay.
QVariantList thinPath(const QVariantList& path, double tolerance, int maxRun = 256);

} // namespace PlanItemWindow
