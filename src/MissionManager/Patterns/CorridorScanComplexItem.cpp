/*
 * Plans a back-and-forth flight over a strip along a drawn line. Changes to the line or the width
 * mark the item dirty and redraw the strip's outline, while the passes are laid as copies of the
 * line shifted sideways, spaced by the camera's side footprint and ordered by the entry point.
 * Shot count and shot interval follow from the trigger distance. Loading holds back the pass
 * rebuild with _ignoreRecalc while the fields are filled, then brings distance and shot count up
 * to date.
 */
#include "CorridorScanComplexItem.h"

#include "AppSettings.h"
#include "JsonHelper.h"
#include "ScanPatternsResources.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

VNT_LOGGING_CATEGORY(CorridorScanComplexItemLog, "CorridorScanComplexItemLog")

FactMetaData::NameToMetaDataMap_t CorridorScanComplexItem::_metaDataMap;

namespace {

const char* const corridorWidthName = "CorridorWidth";
const char* const entryPointKey     = "EntryPoint";

// A side footprint below this gives one pass: the spacing counts as huge.
constexpr double minimumTransectSpacing = 0.5;
constexpr double noTransectSpacing      = 100000;

// Loads the metadata on first use because the width fact is built in the constructor's initializer
// list, before any statement of the constructor body could fill the map.
FactMetaData* corridorMetaData(FactMetaData::NameToMetaDataMap_t& map, const char* name)
{
    if (map.isEmpty()) {
        vntInitScanPatternResources();
        map = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CorridorScan.SettingsGroup.json"), nullptr);
    }
    return map.value(QString::fromLatin1(name));
}

// Flies a pass the other way. The kinds stay where they are, so the pass
// still starts at its entry (camera on) and ends at its exit (camera off):
// carrying the kinds along would start the camera at the far end and stop it
// at the start, flying every reversed pass without pictures.
void reverseTransect(QList<TransectPoint>& transect)
{
    // Swapping from both ends inwards leaves a middle point alone: of five points, 0 trades with 4
    // and 1 with 3. Turnaround points sit at both ends of a pass, so they stay outside the entry
    // and exit after the swap.
    for (int i = 0, j = transect.count() - 1; i < j; i++, j--) {
        std::swap(transect[i].coordinate, transect[j].coordinate);
    }
}

} // namespace

CorridorScanComplexItem::CorridorScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlFile, QObject* parent)
    : TransectStyleComplexItem(masterController, flyView, QString::fromLatin1(settingsGroup), parent)
    , _corridorPolyline(this)
    , _corridorWidthFact(QString::fromLatin1(settingsGroup), corridorMetaData(_metaDataMap, corridorWidthName))
{
    _editorQml = QStringLiteral("qrc:/qml/CorridorScanEditor.qml");

    // The default altitude replaces the remembered distance for the manual camera or when image
    // density is the chosen value. A specified camera set by distance keeps the distance from its
    // settings group.
    if (_cameraCalc.isManualCamera() || !_cameraCalc.valueSetIsDistance()->rawValue().toBool()) {
        VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
        if (toolbox && toolbox->settingsManager()) {
            _cameraCalc.distanceToSurface()->setRawValue(toolbox->settingsManager()->appSettings()->defaultMissionItemAltitude()->rawValue());
        }
    }

    // Connected before the KML file is read, so a path loaded there also builds the outline
    // polygon.
    connect(&_corridorWidthFact, &Fact::valueChanged, this, &CorridorScanComplexItem::_setDirty);
    connect(&_corridorWidthFact, &Fact::valueChanged, this, &CorridorScanComplexItem::_rebuildCorridorPolygon);
    connect(&_corridorPolyline, &VntMapPolyline::pathChanged,      this, &CorridorScanComplexItem::_setDirty);
    connect(&_corridorPolyline, &VntMapPolyline::pathChanged,      this, &CorridorScanComplexItem::_rebuildCorridorPolygon);
    connect(&_corridorPolyline, &VntMapPolyline::dirtyChanged,     this, &CorridorScanComplexItem::_polylineDirtyChanged);
    connect(&_corridorPolyline, &VntMapPolyline::isValidChanged,   this, &CorridorScanComplexItem::_updateWizardMode);
    connect(&_corridorPolyline, &VntMapPolyline::traceModeChanged, this, &CorridorScanComplexItem::_updateWizardMode);

    if (!kmlFile.isEmpty()) {
        _corridorPolyline.loadKMLFile(kmlFile);
        _corridorPolyline.setDirty(false);
    }

    // Has to come last: the path and width signals connected above set the dirty flag during
    // construction, and a new item should start unmodified.
    setDirty(false);
}

CorridorScanComplexItem::~CorridorScanComplexItem()
{
}

bool CorridorScanComplexItem::specifiesCoordinate() const
{
    return _corridorPolyline.count() > 1;
}

double CorridorScanComplexItem::transectSpacing() const
{
    // The cast is needed only because the fact getter is not const; the value is just read.
    const double spacing = const_cast<CameraCalc&>(_cameraCalc).adjustedFootprintSide()->rawValue().toDouble();
    // A footprint of 0.4 becomes 100000, while 0.5 is used as it stands. This also keeps
    // transectCount from dividing by zero.
    return spacing < minimumTransectSpacing ? noTransectSpacing : spacing;
}

// Rounds up so the whole width is covered: a width of 50 with spacing 20 gives ceil(2.5) = 3
// passes. With the huge spacing any ordinary width gives 1, and so does a width of zero.
int CorridorScanComplexItem::transectCount() const
{
    const double width = _corridorWidthFact.rawValue().toDouble();
    return width > 0 ? static_cast<int>(std::ceil(width / transectSpacing())) : 1;
}

// Steps through 0, 1, 2, 3 and back to 0. The passes have to be rebuilt because the entry point is
// applied only while they are laid out.
void CorridorScanComplexItem::rotateEntryPoint()
{
    _entryPoint++;
    if (_entryPoint > 3) {
        _entryPoint = 0;
    }
    _rebuildTransects();
}

void CorridorScanComplexItem::_polylineDirtyChanged(bool dirty)
{
    // Passed on in one direction only: a line that becomes clean does not clear the item, which
    // may have other unsaved changes.
    if (dirty) {
        setDirty(true);
    }
}

void CorridorScanComplexItem::_updateWizardMode()
{
    // The wizard ends only when the line is valid and tracing has stopped. Either can happen last,
    // so both signals lead here.
    if (_corridorPolyline.isValid() && !_corridorPolyline.traceMode() && wizardMode()) {
        setWizardMode(false);
    }
}

// Joins the two edges of the strip into one ring. It does not look at _ignoreRecalc, so the
// outline follows the line and width during a load too.
void CorridorScanComplexItem::_rebuildCorridorPolygon()
{
    if (_corridorPolyline.count() < 2) {
        _surveyAreaPolygon.clear();
        return;
    }

    const double halfWidth = _corridorWidthFact.rawValue().toDouble() / 2.0;
    const QList<QGeoCoordinate> firstSide  = _corridorPolyline.offsetPolyline(halfWidth);
    QList<QGeoCoordinate>       secondSide = _corridorPolyline.offsetPolyline(-halfWidth);
    // The second edge is turned round so the ring does not cross itself: edges A-B and C-D become
    // A, B, D, C.
    std::reverse(secondSide.begin(), secondSide.end());

    _surveyAreaPolygon.clear();
    _surveyAreaPolygon.appendVertices(firstSide + secondSide);
}

// Lays one pass per spacing from one edge of the strip to the other, then applies the entry point
// and the alternating direction. The result is appended to _transects, which is not emptied here,
// so earlier passes must already be gone.
void CorridorScanComplexItem::_rebuildTransectsPhase1()
{
    if (_ignoreRecalc) {
        return;
    }
    // Loaded mission items belong to the previous layout, so a rebuild drops them, even when the
    // line turns out too short for new passes.
    if (_hasLoadedMissionItems()) {
        _clearLoadedMissionItems();
    }

    const double spacing   = transectSpacing();
    const int    count     = transectCount();
    const double halfWidth = _corridorWidthFact.rawValue().toDouble() / 2.0;
    const double turnaround = _turnAroundDistance();

    if (_corridorPolyline.count() < 2) {
        return;
    }

    QList<QList<TransectPoint>> passes;
    // The first pass lies half a spacing inside the edge. With width 50 and spacing 20, position
    // runs 10, 30, 50 and the offsets are 15, -5 and -25.
    double position = spacing / 2;
    for (int i = 0; i < count; i++) {
        // A single pass flies the line itself; with the huge spacing the formula would put it far
        // outside the strip.
        const double offset = count == 1 ? 0 : halfWidth - position;
        const QList<QGeoCoordinate> coordinates = _corridorPolyline.offsetPolyline(offset);
        if (coordinates.count() < 2) {
            // The position advances even when a pass is skipped, so the remaining ones keep their
            // places.
            position += spacing;
            continue;
        }

        QList<TransectPoint> pass;
        for (int j = 0; j < coordinates.count(); j++) {
            TransectPoint point;
            point.coordinate = coordinates[j];
            // The first point is tested first, and a two-point pass has an entry and an exit but
            // no interior.
            point.kind = j == 0 ? TransectPoint::TransectEntry
                       : j == coordinates.count() - 1 ? TransectPoint::TransectExit
                       : TransectPoint::Interior;
            pass.append(point);
        }

        if (turnaround > 0) {
            const QGeoCoordinate& first  = coordinates[0];
            const QGeoCoordinate& second = coordinates[1];
            const QGeoCoordinate& last   = coordinates[coordinates.count() - 1];
            const QGeoCoordinate& beforeLast = coordinates[coordinates.count() - 2];

            TransectPoint before;
            // A negative distance along the direction of flight puts the point behind the entry,
            // in line with the first leg. The exit is extended the same way, using the direction
            // back into the pass.
            before.coordinate = first.atDistanceAndAzimuth(-turnaround, first.azimuthTo(second));
            // A NaN altitude makes the coordinate two-dimensional, so the point does not carry
            // over the altitude of the line.
            before.coordinate.setAltitude(qQNaN());
            before.kind = TransectPoint::Turnaround;
            TransectPoint after;
            after.coordinate = last.atDistanceAndAzimuth(-turnaround, last.azimuthTo(beforeLast));
            after.coordinate.setAltitude(qQNaN());
            after.kind = TransectPoint::Turnaround;

            pass.prepend(before);
            pass.append(after);
        }

        passes.append(pass);
        position += spacing;
    }

    // Bit 0 picks the side to start on and bit 1 the end of the line. Passes A, B, C become C, B,
    // A for 1, keep their order but run backwards for 2, and get both changes for 3. Any other
    // value acts like 0.
    switch (_entryPoint) {
    case 1:
        std::reverse(passes.begin(), passes.end());
        break;
    case 2:
        std::for_each(passes.begin(), passes.end(), reverseTransect);
        break;
    case 3:
        std::reverse(passes.begin(), passes.end());
        std::for_each(passes.begin(), passes.end(), reverseTransect);
        break;
    default:
        break;
    }

    // Lawnmower: every second pass flown the other way.
    for (int i = 1; i < passes.count(); i += 2) {
        // Done after the entry point is applied, so the first pass keeps its chosen direction. The
        // alternation counts the passes that were kept, not the skipped ones.
        reverseTransect(passes[i]);
    }

    _transects.append(passes);
}

// With pictures in the turnarounds the whole flown distance counts: 400 at trigger 10 gives 40.
// Otherwise each pass is rounded up by itself and taken to be as long as the centre line: 3 passes
// of 95 give 3 * 10 = 30. A trigger distance of 0 means no shots.
void CorridorScanComplexItem::_recalcCameraShots()
{
    const double trigger = triggerDistance();
    int cameraShots = 0;
    if (trigger != 0) {
        if (_cameraTriggerInTurnAroundFact->rawValue().toBool()) {
            cameraShots = static_cast<int>(std::ceil(_complexDistance / trigger));
        } else {
            cameraShots = transectCount() * static_cast<int>(std::ceil(_corridorPolyline.length() / trigger));
        }
    }
    _cameraShots = cameraShots;
    emit cameraShotsChanged();
}

double CorridorScanComplexItem::timeBetweenShots()
{
    // A speed of zero gives 0 instead of a division by zero; a trigger distance of 25 at speed 5
    // gives 5.
    return _vehicleSpeed == 0 ? 0 : triggerDistance() / _vehicleSpeed;
}

void CorridorScanComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject;

    // The shared pattern data goes in first, so the keys written below win if a name occurs twice.
    _save(saveObject);

    saveObject[QStringLiteral("version")]         = jsonVersion;
    saveObject[QStringLiteral("type")]            = QStringLiteral("ComplexItem");
    saveObject[QStringLiteral("complexItemType")] = QString::fromLatin1(jsonComplexItemTypeValue);
    saveObject[QString::fromLatin1(corridorWidthName)] = _corridorWidthFact.rawValue().toDouble();
    saveObject[QString::fromLatin1(entryPointKey)]     = _entryPoint;

    _corridorPolyline.saveToJson(saveObject);

    missionItems.append(saveObject);
}

bool CorridorScanComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    // Setting the fields below can emit change signals, and this flag keeps the passes from being
    // rebuilt out of half-loaded data. Every return has to reset it, or later edits would no
    // longer rebuild the passes.
    _ignoreRecalc = true;

    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { "version",                        QJsonValue::Double, true },
        { "type",                           QJsonValue::String, true },
        { "complexItemType",                QJsonValue::String, true },
        { corridorWidthName,                QJsonValue::Double, true },
        { entryPointKey,                    QJsonValue::Double, true },
        { VntMapPolyline::jsonPolylineKey,  QJsonValue::Array,  true },
    };
    if (!JsonHelper::validateKeys(complexObject, keyInfoList, errorString)) {
        _ignoreRecalc = false;
        return false;
    }

    if (!_corridorPolyline.loadFromJson(complexObject, true /* required */, errorString)) {
        _ignoreRecalc = false;
        return false;
    }

    const QString itemType        = complexObject[QStringLiteral("type")].toString();
    const QString complexItemType = complexObject[QStringLiteral("complexItemType")].toString();
    if (itemType != QLatin1String("ComplexItem") || complexItemType != QLatin1String(jsonComplexItemTypeValue)) {
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3")
                          .arg(QCoreApplication::applicationName(), itemType, complexItemType);
        _ignoreRecalc = false;
        return false;
    }

    const int version = complexObject[QStringLiteral("version")].toInt();
    if (version != jsonVersion) {
        errorString = tr("%1 complex item version %2 not supported").arg(QString::fromLatin1(jsonComplexItemTypeValue)).arg(version);
        _ignoreRecalc = false;
        return false;
    }

    setSequenceNumber(sequenceNumber);

    if (!_load(complexObject, false /* forPresets */, errorString)) {
        _ignoreRecalc = false;
        return false;
    }

    _corridorWidthFact.setRawValue(complexObject[QString::fromLatin1(corridorWidthName)].toDouble());
    // Assigned directly, without a rebuild. The range is not checked here; the layout treats
    // values outside 1 to 3 as 0.
    _entryPoint = complexObject[QString::fromLatin1(entryPointKey)].toInt();

    _ignoreRecalc = false;

    _recalcComplexDistance();
    // A shot count already set is kept, and only a zero count is worked out. The distance comes
    // first because the count can depend on it.
    if (_cameraShots == 0) {
        _recalcCameraShots();
    }

    return true;
}
