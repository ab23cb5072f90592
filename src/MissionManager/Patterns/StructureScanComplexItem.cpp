/*
 * Plans a camera flight around a structure as horizontal rings stacked in layers. The traced
 * outline is cleaned, wound clockwise and offset by the camera's surface distance to give
 * _flightPolygon, the ring that is flown. The signal connections made in the constructor carry
 * changes from the outline, facts and camera to the ring, layer count, distance and shot count.
 * appendMissionItems, lastSequenceNumber and the flight path segments read the same ring and layer
 * count, so a change to the flown sequence has to be made in all three.
 */
#include "StructureScanComplexItem.h"

#include "AppSettings.h"
#include "JsonHelper.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "ScanPatternsResources.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLineF>
#include <QMetaMethod>
#include <QPointF>

#include <algorithm>
#include <cmath>

// One metadata map serves all structure scans; structureMetaData fills it when the first scan is
// constructed.
VNT_LOGGING_CATEGORY(StructureScanComplexItemLog, "StructureScanComplexItemLog")

FactMetaData::NameToMetaDataMap_t StructureScanComplexItem::_metaDataMap;

namespace {

constexpr int frameMission          = 2;  // MAV_FRAME_MISSION
constexpr int frameGlobalRelativeAlt = 3; // MAV_FRAME_GLOBAL_RELATIVE_ALT

// These command numbers are MAVLink MAV_CMD values and go into the mission items unchanged.
constexpr int cmdNavWaypoint          = 16;
constexpr int cmdDoSetRoiWpNextOffset = 196;
constexpr int cmdDoSetRoiNone         = 197;
constexpr int cmdDoSetCamTriggDist    = 206;

// Vertices closer than this are one vertex.
constexpr double duplicateVertexMetres = 0.05;
// A vertex whose edges turn by less than this (sine of the angle, either
// straight on or straight back) lies on the line through its neighbours: the
// offset edges around it would be parallel and could not be intersected.
constexpr double collinearSine = 1e-6;

// Each name has two uses: it is the key of the fact's metadata in the settings-group resource and
// the key of its value in the plan file. Changing one would break the metadata lookup and make
// load reject existing plans, since load requires all of these keys.
const char* const scanBottomAltName   = "ScanBottomAlt";
const char* const structureHeightName = "StructureHeight";
const char* const layersName          = "Layers";
const char* const gimbalPitchName     = "GimbalPitch";
const char* const startFromTopName    = "StartFromTop";
const char* const entranceAltName     = "EntranceAltitude";

const char* const jsonCameraCalcKey = "CameraCalc";

// Loads the map on first use, from the constructor's member initialisers. The resource has to be
// registered before the JSON file is read, or its path would not resolve. The metadata is created
// without a parent and shared, so a scan must not delete or alter it. A name that is not in the
// map yields a null pointer.
FactMetaData* structureMetaData(FactMetaData::NameToMetaDataMap_t& map, const char* name)
{
    if (map.isEmpty()) {
        vntInitScanPatternResources();
        map = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/StructureScan.SettingsGroup.json"), nullptr);
    }
    return map.value(QString::fromLatin1(name));
}

// Shoelace formula: half the sum of the cross products of successive vertices, with the modulo
// closing the polygon. The sign gives the winding. For (0,0), (10,0), (10,10), (0,10) the terms
// are 0, 100, 100 and 0, so the result is +100, counter-clockwise with x east and y north.
double signedArea(const QList<QPointF>& points)
{
    double sum = 0;
    for (int i = 0; i < points.count(); i++) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % points.count()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

} // namespace

// The order of the steps matters. The entrance altitude is set before any connection exists, so it
// triggers no handler. The connections come before the layer calculation and the file import, so
// that both drive the dependent values through the normal handlers. The dirty flag is cleared last
// because those handlers set it.
StructureScanComplexItem::StructureScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlOrShpFile, QObject* parent)
    : ComplexMissionItem(masterController, flyView, parent)
    , _structurePolygon(this)
    , _flightPolygon(this)
    , _cameraCalc(masterController, QString::fromLatin1(settingsGroup))
    , _scanBottomAltFact(QString::fromLatin1(settingsGroup), structureMetaData(_metaDataMap, scanBottomAltName))
    , _structureHeightFact(QString::fromLatin1(settingsGroup), structureMetaData(_metaDataMap, structureHeightName))
    , _layersFact(QString::fromLatin1(settingsGroup), structureMetaData(_metaDataMap, layersName))
    , _gimbalPitchFact(QString::fromLatin1(settingsGroup), structureMetaData(_metaDataMap, gimbalPitchName))
    , _startFromTopFact(QString::fromLatin1(settingsGroup), structureMetaData(_metaDataMap, startFromTopName))
    , _entranceAltFact(QString::fromLatin1(settingsGroup), structureMetaData(_metaDataMap, entranceAltName))
{
    _editorQml = QStringLiteral("qrc:/qml/StructureScanEditor.qml");

    // A new scan enters at the plan's default altitude, whatever was stored.
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    if (toolbox && toolbox->settingsManager()) {
        _entranceAltFact.setRawValue(toolbox->settingsManager()->appSettings()->defaultMissionItemAltitude()->rawValue());
    }

    for (Fact* fact : std::initializer_list<Fact*>{ &_entranceAltFact, &_scanBottomAltFact, &_layersFact, &_gimbalPitchFact, &_startFromTopFact }) {
        connect(fact, &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);
    }
    connect(&_startFromTopFact, &Fact::valueChanged, this, &StructureScanComplexItem::_signalTopBottomAltChanged);
    // The layer count fixes how far the last layer lies from the first, so a new count moves the
    // top altitude when starting from the bottom, and the bottom altitude when starting from the
    // top.
    connect(&_layersFact,       &Fact::valueChanged, this, &StructureScanComplexItem::_signalTopBottomAltChanged);

    // A change to any of these three inputs computes the layer count anew and replaces the current
    // one, even if it was set by hand.
    connect(&_structureHeightFact,                   &Fact::valueChanged, this, &StructureScanComplexItem::_recalcLayerInfo);
    connect(&_scanBottomAltFact,                     &Fact::valueChanged, this, &StructureScanComplexItem::_recalcLayerInfo);
    connect(_cameraCalc.adjustedFootprintFrontal(),  &Fact::valueChanged, this, &StructureScanComplexItem::_recalcLayerInfo);

    connect(&_entranceAltFact, &Fact::valueChanged, this, &StructureScanComplexItem::_updateCoordinateAltitudes);

    // The outline's pathChanged starts the main chain: the ring is rebuilt, and the ring's own
    // pathChanged then updates the bounding cube, scan distance, shot count and segments. Handlers
    // that need the finished ring must therefore connect to _flightPolygon, not to
    // _structurePolygon.
    connect(&_structurePolygon, &VntMapPolygon::dirtyChanged,     this, &StructureScanComplexItem::_polygonDirtyChanged);
    connect(&_structurePolygon, &VntMapPolygon::pathChanged,      this, &StructureScanComplexItem::_rebuildFlightPolygon);
    connect(&_structurePolygon, &VntMapPolygon::isValidChanged,   this, &StructureScanComplexItem::readyForSaveStateChanged);
    connect(&_structurePolygon, &VntMapPolygon::isValidChanged,   this, &StructureScanComplexItem::_updateWizardMode);
    connect(&_structurePolygon, &VntMapPolygon::traceModeChanged, this, &StructureScanComplexItem::_updateWizardMode);

    connect(&_structurePolygon, &VntMapPolygon::countChanged, this, &StructureScanComplexItem::_updateLastSequenceNumber);
    connect(&_layersFact,       &Fact::valueChanged,          this, &StructureScanComplexItem::_updateLastSequenceNumber);
    // The ring can hold fewer vertices than the outline (cleaned vertices):
    // the item count follows the ring.
    connect(&_flightPolygon,    &VntMapPolygon::countChanged, this, &StructureScanComplexItem::_updateLastSequenceNumber);
    connect(&_flightPolygon,    &VntMapPolygon::isValidChanged, this, &StructureScanComplexItem::readyForSaveStateChanged);

    connect(&_flightPolygon, &VntMapPolygon::pathChanged, this, &StructureScanComplexItem::_flightPathChanged);

    // The surface distance is the amount the outline is offset by, so a new camera distance needs
    // a new ring even though the outline has not moved.
    connect(_cameraCalc.distanceToSurface(), &Fact::valueChanged, this, &StructureScanComplexItem::_rebuildFlightPolygon);

    connect(&_flightPolygon,                      &VntMapPolygon::pathChanged, this, &StructureScanComplexItem::_recalcCameraShots);
    connect(_cameraCalc.adjustedFootprintSide(),  &Fact::valueChanged,         this, &StructureScanComplexItem::_recalcCameraShots);
    connect(&_layersFact,                         &Fact::valueChanged,         this, &StructureScanComplexItem::_recalcCameraShots);

    connect(&_cameraCalc, &CameraCalc::isManualCameraChanged, this, &StructureScanComplexItem::_updateGimbalPitch);

    connect(&_layersFact,    &Fact::valueChanged,         this, &StructureScanComplexItem::_recalcScanDistance);
    connect(&_flightPolygon, &VntMapPolygon::pathChanged, this, &StructureScanComplexItem::_recalcScanDistance);

    connect(this, &StructureScanComplexItem::wizardModeChanged, this, &StructureScanComplexItem::readyForSaveStateChanged);

    // The scan is entered and left at the same vertex and altitude, so the exit altitude signal is
    // simply chained to the entry one.
    connect(&_entranceAltFact, &Fact::valueChanged, this, &StructureScanComplexItem::_amslEntryAltChanged);
    connect(this, &StructureScanComplexItem::amslEntryAltChanged, this, &StructureScanComplexItem::amslExitAltChanged);

    // The lowest and highest altitudes take in both the layers and the entrance altitude, so they
    // are signalled for a change in either, here and in the two connections below.
    for (auto signal : { &StructureScanComplexItem::topFlightAltChanged, &StructureScanComplexItem::bottomFlightAltChanged }) {
        connect(this, signal, this, &StructureScanComplexItem::minAMSLAltitudeChanged);
        connect(this, signal, this, &StructureScanComplexItem::maxAMSLAltitudeChanged);
    }
    connect(&_entranceAltFact, &Fact::valueChanged, this, &StructureScanComplexItem::minAMSLAltitudeChanged);
    connect(&_entranceAltFact, &Fact::valueChanged, this, &StructureScanComplexItem::maxAMSLAltitudeChanged);

    connect(&_flightPolygon, &VntMapPolygon::pathChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    for (Fact* fact : std::initializer_list<Fact*>{ &_startFromTopFact, &_structureHeightFact, &_scanBottomAltFact,
                                                    _cameraCalc.adjustedFootprintFrontal(), &_entranceAltFact, &_layersFact }) {
        connect(fact, &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    }
    // Relative altitudes become AMSL by adding the home altitude, so moving the planned home
    // shifts all segments although nothing in the scan has changed.
    if (_missionController) {
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    }

    // The queued connection runs the rebuild after control returns to the event loop. By then a
    // change that touches several facts and the ring has settled, so the rebuild does not see a
    // half-updated scan. Emit the signal rather than calling the slot.
    connect(this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal,
            this, &StructureScanComplexItem::_updateFlightPathSegmentsDontCallDirectly, Qt::QueuedConnection);
    if (vntApp()) {
        vntApp()->addCompressedSignal(QMetaMethod::fromSignal(&StructureScanComplexItem::_updateFlightPathSegmentsSignal));
    }

    // The layer count has to fit the initial height, bottom and footprint; no change signal has
    // been received for them yet.
    _recalcLayerInfo();

    if (!kmlOrShpFile.isEmpty()) {
        // Loading the file changes the outline and so marks the polygon and this item dirty. The
        // polygon is reset here and the item by the setDirty call below.
        _structurePolygon.loadKMLOrSHPFile(kmlOrShpFile);
        _structurePolygon.setDirty(false);
    }

    setDirty(false);
}

StructureScanComplexItem::~StructureScanComplexItem()
{
}

//-----------------------------------------------------------------------------
// Altitudes

double StructureScanComplexItem::_plannedHomeAltitude() const
{
    // NaN stands for an unknown home altitude. It carries through the additions in the AMSL
    // methods, so their results are NaN too instead of a plausible but wrong number.
    if (!_missionController) {
        return qQNaN();
    }
    const QGeoCoordinate home = _missionController->plannedHomePosition();
    return home.isValid() ? home.altitude() : qQNaN();
}

// The frontal footprint runs vertically in this pattern: it sets the spacing between layers. The
// side footprint runs along the ring and sets the distance between photos.
double StructureScanComplexItem::_frontalFootprint() const
{
    // The calculator hands out its facts non-const; reading them changes nothing.
    return const_cast<CameraCalc&>(_cameraCalc).adjustedFootprintFrontal()->rawValue().toDouble();
}

double StructureScanComplexItem::_sideFootprint() const
{
    return const_cast<CameraCalc&>(_cameraCalc).adjustedFootprintSide()->rawValue().toDouble();
}

// The signed altitude change from one layer to the next: negative when the scan works down from
// the top. appendMissionItems and the segment rebuild both add it after each layer.
double StructureScanComplexItem::_layerStep() const
{
    const double footprint = _frontalFootprint();
    return _startFromTopFact.rawValue().toBool() ? -footprint : footprint;
}

// The first layer lies half a footprint inside the end where the scan starts, so that the edge of
// the picture meets that end. With bottom 0, height 60 and footprint 20 the first layer is at 10
// from the bottom or at 50 from the top. Altitudes are relative to home, like the waypoints.
double StructureScanComplexItem::_firstLayerAlt() const
{
    const double footprint = _frontalFootprint();
    if (_startFromTopFact.rawValue().toBool()) {
        return _structureHeightFact.rawValue().toDouble() - footprint / 2;
    }
    return _scanBottomAltFact.rawValue().toDouble() + footprint / 2;
}

// From the top, the first layer is the highest. From the bottom, the last one is, layers - 1
// footprints above the first: with bottom 0, footprint 20 and 3 layers that is 0 + 10 + 40 = 50.
// bottomFlightAlt mirrors this.
double StructureScanComplexItem::topFlightAlt() const
{
    const double footprint = _frontalFootprint();
    const int    layers    = _layersFact.rawValue().toInt();
    if (_startFromTopFact.rawValue().toBool()) {
        return _structureHeightFact.rawValue().toDouble() - footprint / 2;
    }
    return _scanBottomAltFact.rawValue().toDouble() + footprint / 2 + footprint * (layers - 1);
}

double StructureScanComplexItem::bottomFlightAlt() const
{
    const double footprint = _frontalFootprint();
    const int    layers    = _layersFact.rawValue().toInt();
    if (_startFromTopFact.rawValue().toBool()) {
        return _structureHeightFact.rawValue().toDouble() - (footprint / 2 + footprint * (layers - 1));
    }
    return _scanBottomAltFact.rawValue().toDouble() + footprint / 2;
}

double StructureScanComplexItem::amslEntryAlt() const
{
    return _entranceAltFact.rawValue().toDouble() + _plannedHomeAltitude();
}

// The entrance altitude takes part because the vehicle flies to and from the ring at that height,
// which may lie below the lowest layer or above the highest.
double StructureScanComplexItem::minAMSLAltitude() const
{
    return _plannedHomeAltitude() + std::min(_entranceAltFact.rawValue().toDouble(), bottomFlightAlt());
}

double StructureScanComplexItem::maxAMSLAltitude() const
{
    return _plannedHomeAltitude() + std::max(_entranceAltFact.rawValue().toDouble(), topFlightAlt());
}

void StructureScanComplexItem::_signalTopBottomAltChanged()
{
    emit topFlightAltChanged();
    emit bottomFlightAltChanged();
}

// Rounds up so that the layers cover the whole height: 50 m with a 20 m footprint gives 2.5, hence
// 3 layers. A bottom above the structure height counts as no height and gives one layer.
void StructureScanComplexItem::_recalcLayerInfo()
{
    const double height    = std::max(0.0, _structureHeightFact.rawValue().toDouble() - _scanBottomAltFact.rawValue().toDouble());
    const double footprint = _frontalFootprint();
    const double quotient  = std::ceil(height / footprint);
    // A zero footprint makes the quotient infinite, or NaN when the height is zero too. Converting
    // either to int is undefined in C++, so the count falls back to 1 before the cast.
    const int    layers    = std::isfinite(quotient) ? std::max(1, static_cast<int>(quotient)) : 1;
    _layersFact.setRawValue(layers);
}

// Only the entrance altitude follows the plan's altitude. The layer altitudes are tied to the
// structure and stay as they are.
void StructureScanComplexItem::applyNewAltitude(double newAltitude)
{
    _entranceAltFact.setRawValue(newAltitude);
}

//-----------------------------------------------------------------------------
// The ring

QList<QGeoCoordinate> StructureScanComplexItem::cleanedOutline(const QList<QGeoCoordinate>& outline)
{
    if (outline.isEmpty()) {
        return {};
    }

    // Work in the plane about the first vertex (x east, y north).
    const QGeoCoordinate origin = outline.first();
    QList<QGeoCoordinate> coords;
    QList<QPointF>        points;
    // Compares each vertex with the last one kept, not with its direct predecessor, so a run of
    // closely spaced points is thinned out instead of being dropped whole. points and coords are
    // always changed together, so an index means the same vertex in both.
    for (const QGeoCoordinate& coordinate : outline) {
        double north = 0, east = 0, down = 0;
        convertGeoToNed(coordinate, origin, north, east, down);
        const QPointF point(east, north);
        if (!points.isEmpty() && QLineF(points.last(), point).length() < duplicateVertexMetres) {
            continue;
        }
        points.append(point);
        coords.append(coordinate);
    }
    // The loop above does not compare the last vertex with the first. An outline closed by
    // repeating its first vertex would otherwise keep an edge of zero length.
    while (points.count() > 1 && QLineF(points.last(), points.first()).length() < duplicateVertexMetres) {
        points.removeLast();
        coords.removeLast();
    }

    // Drop vertices on the line through their neighbours until none is left;
    // each removal can make a neighbour collinear in turn.
    bool removed = true;
    while (removed && points.count() >= 3) {
        removed = false;
        for (int i = 0; i < points.count() && points.count() >= 3; i++) {
            const QPointF& prev = points[(i + points.count() - 1) % points.count()];
            const QPointF& next = points[(i + 1) % points.count()];
            const QPointF  a    = points[i] - prev;
            const QPointF  b    = next - points[i];
            const double   lengths = std::hypot(a.x(), a.y()) * std::hypot(b.x(), b.y());
            const double   cross   = a.x() * b.y() - a.y() * b.x();
            // The cross product divided by the two lengths is the sine of the turn, so multiplying
            // the limit by the lengths avoids a division by zero. For (0,0), (5,0), (10,0) both
            // edges are (5,0), the cross product is 0 and the middle vertex goes. The first test
            // removes vertices whose edges are too short to have a direction.
            if (lengths < duplicateVertexMetres * duplicateVertexMetres || std::fabs(cross) <= collinearSine * lengths) {
                points.removeAt(i);
                coords.removeAt(i);
                removed = true;
                // The removal shifts the indices and leaves prev and next referring to moved
                // elements, so the pass starts again from the first vertex.
                break;
            }
        }
    }
    // With fewer than three vertices left there is no area and no winding. _rebuildFlightPolygon
    // detects the collapsed outline by this short result.
    if (points.count() < 3) {
        return coords;
    }

    // Positive area in the (east, north) plane: counter-clockwise on the map.
    if (signedArea(points) > 0) {
        // The result is clockwise whichever way the outline was traced. appendMissionItems relies
        // on that: its camera offset of 90 degrees to the right faces the structure only on a
        // clockwise ring.
        std::reverse(coords.begin(), coords.end());
    }
    return coords;
}

void StructureScanComplexItem::_rebuildFlightPolygon()
{
    // Signals sent while the ring is replaced reach handlers that call coordinate(), which indexes
    // the ring with _entryVertex. Index 0 is valid for any ring that is not empty, while the old
    // index could lie past the end of a shorter one.
    const int savedEntryVertex = _entryVertex;
    _entryVertex = 0;

    const QList<QGeoCoordinate> outline = cleanedOutline(_structurePolygon.coordinateList());
    const double distance = _cameraCalc.distanceToSurface()->rawValue().toDouble();

    bool failed = false;
    _flightPolygon.beginReset();
    _flightPolygon.clear();
    if (outline.count() >= 3) {
        _flightPolygon.appendVertices(outline);
        // The ring must enclose the outline: an offset that fails, or that
        // does not grow the polygon (a folded or crossing outline), gives no ring.
        const double outlineArea = _flightPolygon.area();
        // The offset has to keep one ring vertex for each cleaned outline vertex and enlarge the
        // area. If any of the three tests fails the ring is emptied, so no items are generated and
        // readyForSaveState refuses the scan.
        if (!_flightPolygon.offset(distance) || _flightPolygon.count() != outline.count() || _flightPolygon.area() <= outlineArea) {
            _flightPolygon.clear();
            failed = true;
        }
    } else if (_structurePolygon.count() >= 3) {
        // A valid outline with no area left after cleaning.
        failed = true;
    }
    _flightPolygon.endReset();

    // Warns only on the change from a working ring to a failed one, so dragging a vertex of a bad
    // outline does not repeat the message at each step. A successful rebuild arms it again.
    if (failed && !_flightPolygonFailed) {
        const QString message = tr("Structure Scan: the flight path cannot be placed around this structure outline. "
                                   "Check the outline for folded, crossing or collapsed edges.");
        qCWarning(StructureScanComplexItemLog) << message;
        if (vntApp()) {
            vntApp()->showAppMessage(message);
        }
    }
    if (failed != _flightPolygonFailed) {
        _flightPolygonFailed = failed;
        emit readyForSaveStateChanged();
    }

    // The chosen entry vertex survives edits that keep its index in range; otherwise the entry
    // returns to vertex 0. The signals are sent again because handlers that ran during the reset
    // saw vertex 0.
    _entryVertex = savedEntryVertex < _flightPolygon.count() ? savedEntryVertex : 0;
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(exitCoordinate());
}

// The result is an invalid coordinate while there is no ring, so callers must be ready for one.
QGeoCoordinate StructureScanComplexItem::coordinate() const
{
    if (_flightPolygon.count() == 0) {
        return QGeoCoordinate();
    }
    return _flightPolygon.vertexCoordinate(_entryVertex);
}

// Only the index moves, from the last vertex back to the first; the ring itself stays as it is.
// With an empty ring the index returns to 0.
void StructureScanComplexItem::rotateEntryPoint()
{
    _entryVertex++;
    if (_entryVertex >= _flightPolygon.count()) {
        _entryVertex = 0;
    }
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(exitCoordinate());
}

double StructureScanComplexItem::_ringLength() const
{
    // The modulo adds the closing edge from the last vertex to the first. The lengths are ground
    // distances, as QGeoCoordinate::distanceTo leaves altitude out.
    const QList<QGeoCoordinate> ring = _flightPolygon.coordinateList();
    if (ring.count() < 3) {
        return 0;
    }
    double length = 0;
    for (int i = 0; i < ring.count(); i++) {
        length += ring[i].distanceTo(ring[(i + 1) % ring.count()]);
    }
    return length;
}

// Adds one ring per layer and the structure's height once for the climbs between layers. A 100 m
// ring, 3 layers and a height of 50 m above a bottom at 10 m give 300 + 40 = 340 m. The legs to
// and from the entrance altitude are not counted.
void StructureScanComplexItem::_recalcScanDistance()
{
    double scanDistance = 0;
    const double heightDifference = std::max(0.0, _structureHeightFact.rawValue().toDouble() - _scanBottomAltFact.rawValue().toDouble());
    if (_flightPolygon.count() >= 3) {
        scanDistance = _ringLength() * _layersFact.rawValue().toInt() + heightDifference;
    }
    qCDebug(StructureScanComplexItemLog) << "StructureScanComplexItem--_recalcScanDistance layers: " << _layersFact.rawValue().toInt()
                                         << " structure height: " << heightDifference << " scanDistance: " << _scanDistance;
    if (!fuzzyCompare(scanDistance, _scanDistance)) {
        _scanDistance = scanDistance;
        emit complexDistanceChanged();
    }
}

void StructureScanComplexItem::_recalcCameraShots()
{
    const double triggerDistance = _sideFootprint();
    int cameraShots = 0;
    if (triggerDistance != 0 && _flightPolygon.count() > 2) {
        const double perimeter = _ringLength();
        if (perimeter != 0) {
            // The fraction is cut off after multiplying by the layers, not once per layer: a 100 m
            // ring with a photo every 8 m gives 12.5 per layer, so 3 layers give 37.5 and the
            // count is 37, not 36.
            cameraShots = static_cast<int>((perimeter / triggerDistance) * _layersFact.rawValue().toInt());
        }
    }
    if (cameraShots != _cameraShots) {
        _cameraShots = cameraShots;
        emit cameraShotsChanged(_cameraShots);
    }
}

// Time is distance over speed: a 10 m side footprint at 5 m/s gives 2 s. A speed of 0, as before a
// flight status has arrived with one, yields 0 instead of a division by zero.
double StructureScanComplexItem::timeBetweenShots() const
{
    if (_vehicleSpeed == 0) {
        return 0;
    }
    return _sideFootprint() / _vehicleSpeed;
}

void StructureScanComplexItem::setMissionFlightStatus(MissionController::MissionFlightStatus_t& status)
{
    ComplexMissionItem::setMissionFlightStatus(status);
    if (!fuzzyCompare(status.vehicleSpeed, _vehicleSpeed)) {
        _vehicleSpeed = status.vehicleSpeed;
        emit timeBetweenShotsChanged();
    }
}

// With a camera that is not manual the gimbal is held level. Switching to the manual camera leaves
// the pitch at its last value for the operator to edit.
void StructureScanComplexItem::_updateGimbalPitch()
{
    if (!_cameraCalc.isManualCamera()) {
        _gimbalPitchFact.setRawValue(0);
    }
}

void StructureScanComplexItem::_flightPathChanged()
{
    const QList<QGeoCoordinate> ring = _flightPolygon.coordinateList();
    // The limits start at the opposite extremes so that the first vertex replaces them all.
    // Vertices without an altitude count for the position limits only.
    double north = -90, south = 90, east = -180, west = 180;
    double bottom = 100000, top = 0;
    for (const QGeoCoordinate& vertex : ring) {
        north  = std::max(north, vertex.latitude());
        south  = std::min(south, vertex.latitude());
        east   = std::max(east, vertex.longitude());
        west   = std::min(west, vertex.longitude());
        if (!std::isnan(vertex.altitude())) {
            bottom = std::min(bottom, vertex.altitude());
            top    = std::max(top, vertex.altitude());
        }
    }
    setBoundingCube(VntGeoBoundingCube(QGeoCoordinate(north, west, bottom), QGeoCoordinate(south, east, top)));

    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(exitCoordinate());
    emit greatestDistanceToChanged();

    // The first change of the ring's path completes an item that was created incomplete.
    if (_isIncomplete) {
        _setIsIncomplete(false);
    }
}

double StructureScanComplexItem::greatestDistanceTo(const QGeoCoordinate& other) const
{
    double greatest = 0;
    for (const QGeoCoordinate& vertex : _flightPolygon.coordinateList()) {
        greatest = std::max(greatest, vertex.distanceTo(other));
    }
    return greatest;
}

//-----------------------------------------------------------------------------
// State

void StructureScanComplexItem::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

void StructureScanComplexItem::_setDirty()
{
    setDirty(true);
}

// Passes on only the change to dirty. The outline becoming clean says nothing about the facts, so
// it must not clear the item's own flag.
void StructureScanComplexItem::_polygonDirtyChanged(bool dirty)
{
    if (dirty) {
        setDirty(true);
    }
}

void StructureScanComplexItem::_clearInternal()
{
    setDirty(true);
    emit specifiesCoordinateChanged();
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

void StructureScanComplexItem::_updateCoordinateAltitudes()
{
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(exitCoordinate());
}

void StructureScanComplexItem::_updateLastSequenceNumber()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

// An outline becomes valid at its third vertex, while the operator may still be tracing, so the
// wizard waits for tracing to end as well. The slot is connected to both signals, and whichever
// condition is met last closes the wizard.
void StructureScanComplexItem::_updateWizardMode()
{
    if (_structurePolygon.isValid() && !_structurePolygon.traceMode() && wizardMode()) {
        setWizardMode(false);
    }
}

void StructureScanComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        // The last number is counted from the first, so it moves along even though the number of
        // items is unchanged.
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

VisualMissionItem::ReadyForSaveState StructureScanComplexItem::readyForSaveState() const
{
    if (_structurePolygon.count() < 3 || wizardMode()) {
        return NotReadyForSaveData;
    }
    // No ring could be built around the outline: nothing safe to fly.
    if (_flightPolygon.count() < 3) {
        return NotReadyForSaveData;
    }
    return ReadyForSave;
}

//-----------------------------------------------------------------------------
// Mission items

int StructureScanComplexItem::lastSequenceNumber() const
{
    const int vertices = _flightPolygon.count();
    if (vertices < 3) {
        // No ring, no items: the item keeps only its own number.
        return _sequenceNumber;
    }
    const int layers   = _layersFact.rawValue().toInt();
    return _sequenceNumber + (vertices + 3) * layers + 3;
}

void StructureScanComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    int seqNum = _sequenceNumber;
    const QList<QGeoCoordinate> ring = _flightPolygon.coordinateList();
    const int    vertices        = ring.count();
    const int    layers          = _layersFact.rawValue().toInt();
    const double entranceAlt     = _entranceAltFact.rawValue().toDouble();
    const double triggerDistance = _sideFootprint();
    const QGeoCoordinate entry   = coordinate();
    if (vertices < 3) {
        // Nothing to fly around (no outline yet, or none a ring fits
        // around): no waypoints without a position reach the vehicle.
        return;
    }

    // Numbers are handed out in the order of the calls, so the items stay consecutive from
    // _sequenceNumber. The items belong to missionItemParent.
    auto append = [&](int command, int frame, double p1, double p2, double p3, double p4, double p5, double p6, double p7) {
        items.append(new MissionItem(seqNum++, command, frame, p1, p2, p3, p4, p5, p6, p7,
                                     true /* autoContinue */, false /* isCurrentItem */, missionItemParent));
    };
    auto waypoint = [&](const QGeoCoordinate& coordinate, double altitude) {
        // The NaN yaw leaves the heading to the vehicle, as MAVLink defines for this parameter.
        append(cmdNavWaypoint, frameGlobalRelativeAlt, 0, 0, 0, qQNaN(), coordinate.latitude(), coordinate.longitude(), altitude);
    };

    waypoint(entry, entranceAlt);
    // Keeps the camera pointed relative to the direction of the next waypoint: the configured
    // pitch, and 90 degrees to the right. On the clockwise ring the right-hand side is the inside,
    // where the structure is. It holds until the ROI is cleared after the last layer.
    append(cmdDoSetRoiWpNextOffset, frameMission, 0, 0, 0, 0, _gimbalPitchFact.rawValue().toDouble(), 0, 90.0);

    double layerAlt = _firstLayerAlt();
    for (int layer = 0; layer < layers; layer++) {
        // The change of altitude takes place at the entry vertex, before the trigger is switched
        // on, so no distance-triggered photos are taken on the way to the layer.
        waypoint(entry, layerAlt);
        append(cmdDoSetCamTriggDist, frameMission, triggerDistance, 0, 1.0, 0, 0, 0, 0);
        // The last step closes the ring: with 4 vertices and entry vertex 2 the order is 3, 0, 1,
        // 2. Stopping one step earlier would leave the final side without photos.
        for (int step = 1; step <= vertices; step++) {
            waypoint(ring[(_entryVertex + step) % vertices], layerAlt);
        }
        // A trigger distance of 0 stops the camera before the vehicle moves to the next layer or
        // leaves the ring.
        append(cmdDoSetCamTriggDist, frameMission, 0, 0, 0, 0, 0, 0, 0);
        layerAlt += _layerStep();
    }

    append(cmdDoSetRoiNone, frameMission, 0, 0, 0, 0, 0, 0, 0);
    waypoint(entry, entranceAlt);
}

//-----------------------------------------------------------------------------
// Flight-path segments

void StructureScanComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    // The collision count belongs to the segments about to be deleted. It is cleared first, so
    // that the count read after the rebuild comes from the new segments alone.
    if (_cTerrainCollisionSegments != 0) {
        _cTerrainCollisionSegments = 0;
        _terrainCollision = false;
        emit terrainCollisionChanged(false);
        _structurePolygon.setShowAltColor(false);
    }

    _flightPathSegments.beginReset();
    _flightPathSegments.clearAndDeleteContents();

    const QList<QGeoCoordinate> ring = _flightPolygon.coordinateList();
    if (ring.count() > 2) {
        const double home        = _plannedHomeAltitude();
        const double entranceAlt = _entranceAltFact.rawValue().toDouble() + home;
        const QGeoCoordinate entry = coordinate();
        const int layers = _layersFact.rawValue().toInt();
        double layerAlt  = _firstLayerAlt() + home;
        double prevAlt   = entranceAlt;

        // The first vertical leg runs from the entrance altitude and is added here, so the loop
        // adds a vertical leg only from the second layer on.
        _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, entry, entranceAlt, entry, layerAlt);
        for (int layer = 0; layer < layers; layer++) {
            if (layer != 0) {
                _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, entry, prevAlt, entry, layerAlt);
            }
            // The sides are taken from vertex 0, not from the entry vertex: a closed ring has the
            // same sides wherever it starts. Only the vertical legs depend on the entry vertex.
            for (int i = 0; i < ring.count() - 1; i++) {
                _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, ring[i], layerAlt, ring[i + 1], layerAlt);
            }
            _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, ring.last(), layerAlt, ring.first(), layerAlt);
            prevAlt   = layerAlt;
            layerAlt += _layerStep();
        }
        _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, entry, prevAlt, entry, entranceAlt);
    }

    _flightPathSegments.endReset();

    // Reported once for the whole rebuild, after endReset, when the list is complete.
    if (_cTerrainCollisionSegments > 0) {
        emit terrainCollisionChanged(true);
    }
    if (_missionController) {
        emit _missionController->recalcTerrainProfile();
    }
}

void StructureScanComplexItem::_segmentTerrainCollisionChanged(bool terrainCollision)
{
    ComplexMissionItem::_segmentTerrainCollisionChanged(terrainCollision);
    // The outline keeps its warning colour while any segment still collides, so it follows the
    // count and not the one segment that has just changed.
    _structurePolygon.setShowAltColor(_cTerrainCollisionSegments != 0);
}

//-----------------------------------------------------------------------------
// Plan file

void StructureScanComplexItem::save(QJsonArray& missionItems)
{
    // Writes the traced outline but not the ring, which is rebuilt from the outline and the
    // camera's surface distance on loading. The value types must stay those that load requires:
    // numbers, with a boolean for the start from the top.
    QJsonObject saveObject;

    saveObject[QStringLiteral("version")]         = jsonVersion;
    saveObject[QStringLiteral("type")]            = QStringLiteral("ComplexItem");
    saveObject[QStringLiteral("complexItemType")] = QString::fromLatin1(jsonComplexItemTypeValue);

    saveObject[QString::fromLatin1(entranceAltName)]     = _entranceAltFact.rawValue().toDouble();
    saveObject[QString::fromLatin1(scanBottomAltName)]   = _scanBottomAltFact.rawValue().toDouble();
    saveObject[QString::fromLatin1(structureHeightName)] = _structureHeightFact.rawValue().toDouble();
    saveObject[QString::fromLatin1(layersName)]          = _layersFact.rawValue().toDouble();
    saveObject[QString::fromLatin1(gimbalPitchName)]     = _gimbalPitchFact.rawValue().toDouble();
    saveObject[QString::fromLatin1(startFromTopName)]    = _startFromTopFact.rawValue().toBool();

    QJsonObject cameraCalcObject;
    // The camera values get an object of their own, so their keys cannot clash with those of the
    // scan. The outline, in contrast, writes its key straight into the scan's object.
    _cameraCalc.save(cameraCalcObject);
    saveObject[QString::fromLatin1(jsonCameraCalcKey)] = cameraCalcObject;

    _structurePolygon.saveToJson(saveObject);

    missionItems.append(saveObject);
}

// Keys, item type and version are checked before the sequence number, camera and facts are
// touched. If it returns false, errorString holds the reason and the item may be partly loaded,
// with an empty outline if that was the part that failed.
bool StructureScanComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { "version",           QJsonValue::Double, true },
        { "type",              QJsonValue::String, true },
        { "complexItemType",   QJsonValue::String, true },
        { VntMapPolygon::jsonPolygonKey, QJsonValue::Array, true },
        { scanBottomAltName,   QJsonValue::Double, true },
        { structureHeightName, QJsonValue::Double, true },
        { layersName,          QJsonValue::Double, true },
        { jsonCameraCalcKey,   QJsonValue::Object, true },
        { entranceAltName,     QJsonValue::Double, true },
        { gimbalPitchName,     QJsonValue::Double, true },
        { startFromTopName,    QJsonValue::Bool,   true },
    };
    if (!JsonHelper::validateKeys(complexObject, keyInfoList, errorString)) {
        return false;
    }

    _structurePolygon.clear();

    const QString itemType        = complexObject[QStringLiteral("type")].toString();
    const QString complexItemType = complexObject[QStringLiteral("complexItemType")].toString();
    if (itemType != QLatin1String("ComplexItem") || complexItemType != QLatin1String(jsonComplexItemTypeValue)) {
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3")
                          .arg(QCoreApplication::applicationName(), itemType, complexItemType);
        return false;
    }

    const int version = complexObject[QStringLiteral("version")].toInt();
    if (version != jsonVersion) {
        errorString = tr("%1 version %2 not supported").arg(QString::fromLatin1(jsonComplexItemTypeValue)).arg(version);
        return false;
    }

    setSequenceNumber(sequenceNumber);

    // The camera is loaded before the facts because its frontal footprint enters the layer
    // calculation that the bottom altitude and structure height set off below.
    if (!_cameraCalc.load(complexObject[QString::fromLatin1(jsonCameraCalcKey)].toObject(), errorString)) {
        return false;
    }

    _scanBottomAltFact.setRawValue(complexObject[QString::fromLatin1(scanBottomAltName)].toDouble());
    _layersFact.setRawValue(complexObject[QString::fromLatin1(layersName)].toDouble());
    _structureHeightFact.setRawValue(complexObject[QString::fromLatin1(structureHeightName)].toDouble());
    _startFromTopFact.setRawValue(complexObject[QString::fromLatin1(startFromTopName)].toBool());
    _entranceAltFact.setRawValue(complexObject[QString::fromLatin1(entranceAltName)].toDouble());
    _gimbalPitchFact.setRawValue(complexObject[QString::fromLatin1(gimbalPitchName)].toDouble());

    // The outline comes last, so the ring built from it already uses the loaded surface distance.
    // On failure it is cleared, so no partly read outline stays behind.
    if (!_structurePolygon.loadFromJson(complexObject, true /* required */, errorString)) {
        _structurePolygon.clear();
        return false;
    }

    return true;
}
