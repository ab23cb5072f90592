/*
 * Supplies what pattern items share: terrain bookkeeping for the legs of the flight path, and a
 * store of named presets. A subclass adds legs through _addFlightPathSegment, which connects each
 * segment so that its later reports adjust one collision count and make the mission controller
 * recalculate the terrain profile. The methods that touch stored presets open the same nested
 * QSettings group on each call, so the name list is read afresh. A pattern opts in by returning a
 * settings group and overriding the two preset workers.
 */
#include "ComplexMissionItem.h"

#include "FlightPathSegment.h"
#include "MissionController.h"
#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntOptions.h"
#include "VntToolbox.h"

#include <QJsonDocument>
#include <QSettings>

namespace {

void showMessage(const QString& message)
{
    // Without an application object the message is dropped silently.
    if (vntApp()) {
        vntApp()->showAppMessage(message);
    }
}

} // namespace

ComplexMissionItem::ComplexMissionItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : VisualMissionItem(masterController, flyView, parent)
{
    // Either step may yield null, so _settingsManager can stay null and subclasses must check it
    // before use.
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    _settingsManager = toolbox ? toolbox->settingsManager() : nullptr;
    // Few in a plan, and their values change in many places: their own
    // signals are forwarded to the plan by connections.
    _forwardChangesToPlan();
    // Entry, exit, minimum and maximum altitudes may each depend on the home altitude, so a new
    // planned home position announces all four again.
    if (_missionController) {
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &ComplexMissionItem::_amslEntryAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &ComplexMissionItem::_amslExitAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &ComplexMissionItem::minAMSLAltitudeChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &ComplexMissionItem::maxAMSLAltitudeChanged);
    }
}

ComplexMissionItem::~ComplexMissionItem()
{
    // The segments are also children of this item; left alone, they would be deleted by the
    // QObject destructor, after the list that refers to them is gone.
    _flightPathSegments.clearAndDeleteContents();
}

void ComplexMissionItem::_setIsIncomplete(bool isIncomplete)
{
    if (_isIncomplete != isIncomplete) {
        _isIncomplete = isIncomplete;
        emit isIncompleteChanged();
    }
}

void ComplexMissionItem::loadPreset(const QString& name)
{
    loadPresetWorker(name);
}

void ComplexMissionItem::savePreset(const QString& name)
{
    savePresetWorker(name);
}

void ComplexMissionItem::loadPresetWorker(const QString& /*name*/)
{
    showMessage(tr("This Pattern does not support Presets."));
}

void ComplexMissionItem::savePresetWorker(const QString& /*name*/)
{
    showMessage(tr("This Pattern does not support Presets."));
}

bool ComplexMissionItem::presetNameValid(const QString& name)
{
    // Trimming serves the emptiness test only: "   " is refused, but " a " is accepted and stored
    // as a key distinct from "a".
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QStringList ComplexMissionItem::presetNames()
{
    QSettings settings;
    settings.beginGroup(_presetSettingsGroup());
    settings.beginGroup(QString::fromLatin1(presetsGroup));
    return settings.childKeys();
}

void ComplexMissionItem::deletePreset(const QString& name)
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    VntOptions* options = toolbox && toolbox->corePlugin() ? toolbox->corePlugin()->options() : nullptr;
    // Built-in names are refused before anything is opened; without a core plugin or options this
    // check is skipped.
    if (options && options->surveyBuiltInPresetNames().contains(name)) {
        showMessage(tr("'%1' is a built-in preset which cannot be deleted.").arg(name));
        return;
    }
    // An empty name would remove the whole group: every preset of the pattern.
    if (!presetNameValid(name)) {
        showMessage(tr("'%1' is not a valid preset name.").arg(name));
        return;
    }
    QSettings settings;
    settings.beginGroup(_presetSettingsGroup());
    settings.beginGroup(QString::fromLatin1(presetsGroup));
    settings.remove(name);
    emit presetNamesChanged();
}

bool ComplexMissionItem::_savePresetJson(const QString& name, const QJsonObject& presetObject)
{
    if (!presetNameValid(name)) {
        showMessage(tr("'%1' is not a valid preset name.").arg(name));
        return false;
    }
    QSettings settings;
    settings.beginGroup(_presetSettingsGroup());
    settings.beginGroup(QString::fromLatin1(presetsGroup));
// toBinaryData is deprecated in Qt, so the warning is silenced here. The form must stay the one
// _loadPresetJson reads, or presets already stored become unreadable.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    settings.setValue(name, QJsonDocument(presetObject).toBinaryData());
QT_WARNING_POP
    emit presetNamesChanged();
    return true;
}

QJsonObject ComplexMissionItem::_loadPresetJson(const QString& name)
{
    if (!presetNameValid(name)) {
        showMessage(tr("'%1' is not a valid preset name.").arg(name));
        return QJsonObject();
    }
    QSettings settings;
    settings.beginGroup(_presetSettingsGroup());
    settings.beginGroup(QString::fromLatin1(presetsGroup));
// A missing key passes through as an invalid QVariant, an empty byte array, a null document and
// finally an empty object, so no separate existence test is needed.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument::fromBinaryData(settings.value(name).toByteArray()).object();
QT_WARNING_POP
}

void ComplexMissionItem::addKMLVisuals(KMLPlanExportDocument& /*domDocument*/)
{
}

void ComplexMissionItem::_segmentTerrainCollisionChanged(bool terrainCollision)
{
    // Counts colliding legs, which works only if a segment reports changes alone. With two legs
    // colliding the count is 2; one clearing leaves 1 and the flag stays true; the second clearing
    // gives 0 and the flag drops.
    _cTerrainCollisionSegments += terrainCollision ? 1 : -1;
    // The item's terrainCollision property reads the stored flag; the signal
    // goes out on every segment report, changed or not.
    _terrainCollision = _cTerrainCollisionSegments != 0;
    emit terrainCollisionChanged(_terrainCollision);
}

void ComplexMissionItem::_addFlightPathSegment(FlightPathSegment::SegmentType segmentType,
                                               const QGeoCoordinate& coord1, double amslAlt1,
                                               const QGeoCoordinate& coord2, double amslAlt2)
{
    auto* segment = new FlightPathSegment(segmentType, coord1, amslAlt1, coord2, amslAlt2, true /* queryTerrainData */, this);
    connect(segment, &FlightPathSegment::terrainCollisionChanged, this, &ComplexMissionItem::_segmentTerrainCollisionChanged);
    if (_missionController) {
        // Queued, so the recalculation runs from the event loop and not in the middle of the
        // segment's own signal.
        connect(segment, &FlightPathSegment::terrainCollisionChanged,   _missionController, &MissionController::recalcTerrainProfile, Qt::QueuedConnection);
        connect(segment, &FlightPathSegment::amslTerrainHeightsChanged, _missionController, &MissionController::recalcTerrainProfile, Qt::QueuedConnection);
    }
    connect(segment, &FlightPathSegment::terrainDataRecievedSuccess, this, &ComplexMissionItem::terrainDataArrived, Qt::QueuedConnection);
    _flightPathSegments.append(segment);

    // A collision found during construction was signalled before the connections above existed, so
    // it is counted by hand. Otherwise a later "cleared" report would take the count below zero.
    if (segment->terrainCollision()) {
        _segmentTerrainCollisionChanged(true);
    }
    // Heights already present after construction will not be announced again for this segment, so
    // the profile update is requested directly.
    if (!segment->amslTerrainHeights().isEmpty() && _missionController) {
        emit _missionController->recalcTerrainProfile();
    }
}
