#include "MorvikMissionController.h"

#include "CameraMetaData.h"
#include "FlightPath.h"
#include "GeoFenceMission.h"
#include "MissionItem.h"
#include "MorvikChartController.h"
#include "MorvikChartData.h"
#include "MorvikFlightStatus.h"
#include "MorvikMapPolygon.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMessages.h"
#include "MorvikMissionFile.h"
#include "MorvikMission.h"
#include "MorvikPlaceMark.h"
#include "MorvikPlanManager.h"
#include "MorvikVehicleRoute.h"
#include "MorvikWaypointMission.h"
#include "MotorOutputAction.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"
#include "VntWholeFile.h"
#include "WaypointAction.h"
#include "WaypointItem.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QtQml/qqml.h>
#include <QtQml/QQmlEngine>

#include <algorithm>

VNT_LOGGING_CATEGORY(MorvikMissionControllerLog, "MorvikMissionControllerLog")

namespace {

const char* const kTerrainXRangeKey     = "MorvikMissionController/terrainXRange";
const char* const kDownloadedFilesKey   = "MorvikMissionController/downloadedMissionFiles";

// Waits in a local event loop: timers, bindings and vehicle messages go on.
void waitInEventLoop(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

// "Vehicle mission*.mission", "Vehicle fence*.mission" or their Chinese forms, any case.
bool isDownloadedMissionName(const QString& fileName)
{
    static const QStringList patterns = { QStringLiteral("Vehicle mission*.mission"),
                                          QStringLiteral("\u98de\u673a\u4efb\u52a1*.mission"),
                                          QStringLiteral("Vehicle fence*.mission"),
                                          QStringLiteral("\u98de\u673a\u56f4\u680f*.mission") };
    return QDir::match(patterns, fileName); // ignores case
}

QDateTime fileTime(const QFileInfo& info)
{
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.lastModified();
}

} // namespace

MorvikMissionController::MorvikMissionController(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _motorOutputs(new QmlObjectListModel(this))
    , _placeMarks(new QmlObjectListModel(this))
    , _missions(new QmlObjectListModel(this))
    , _cameras(new QmlObjectListModel(this))
{
    _planManager = new MorvikPlanManager(this);
    _planManager->setPlanType(0);
    _fenceManager = new MorvikPlanManager(this);
    _fenceManager->setPlanType(1);

    // The mapping-camera table (MorvikMappingCameras.cpp).
    _buildCameraTable();

    MorvikPlaceMark::restoreAll(_placeMarks);

    QSettings settings;
    if (settings.contains(QLatin1String(kTerrainXRangeKey))) {
        _terrainXRange = settings.value(QLatin1String(kTerrainXRangeKey)).toDouble();
        emit terrainXRangeChanged();
    }

    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);

    const QString reason = QStringLiteral("Reference only");
    qmlRegisterUncreatableType<MorvikMissionController>("Vantora.MorvikMissionController", 1, 0, "MorvikMissionController", reason);
    const char* const uri = "Vantora";
    qmlRegisterUncreatableType<MorvikMission>(uri, 1, 0, "MorvikMission", reason);
    qmlRegisterUncreatableType<CameraMetaData>(uri, 1, 0, "CameraMetaData", reason);
    qmlRegisterUncreatableType<FlightPath>(uri, 1, 0, "FlightPath", reason);
    qmlRegisterUncreatableType<MorvikPlanManager>(uri, 1, 0, "MorvikPlanManager", reason);
    qmlRegisterUncreatableType<WaypointItem>(uri, 1, 0, "WaypointItem", reason);
    qmlRegisterUncreatableType<WaypointAction>(uri, 1, 0, "WaypointAction", reason);
    qmlRegisterUncreatableType<GeoFenceMission>(uri, 1, 0, "GeoFenceMission", reason);
    qmlRegisterUncreatableType<MorvikMapPolygon>(uri, 1, 0, "MorvikMapPolygon", reason);
    qmlRegisterUncreatableType<MotorOutputAction>(uri, 1, 0, "MotorOutputAction", reason);
    // The chart objects reach the pages as property values and signal
    // arguments (the terrain chart and its series).
    qRegisterMetaType<MorvikChartController*>("MorvikChartController*");
    qRegisterMetaType<MorvikChartData*>("MorvikChartData*");
}

MorvikMissionController::~MorvikMissionController()
{
    savePlaceMarksList();
    _abandonTerrainQuery();
    qDeleteAll(_uploadItems);
    _uploadItems.clear();
}

void MorvikMissionController::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    loadMissionFiles();
    loadMotorOutputList();
    if (toolbox && toolbox->multiVehicleManager()) {
        connect(toolbox->multiVehicleManager(), &MultiVehicleManager::activeVehicleAvailableChanged, this,
                &MorvikMissionController::activeVehicleAvailableChanged);
        if (!_flightStatus) {
            _flightStatus = new MorvikFlightStatus(this, toolbox->multiVehicleManager());
        }
    }
}

// ---------------------------------------------------------------------------
// Start-up load

void MorvikMissionController::noteDownloadedMissionFile(const QString& fileName)
{
    QSettings settings;
    QStringList files = settings.value(QLatin1String(kDownloadedFilesKey)).toStringList();
    if (!files.contains(fileName)) {
        files.append(fileName);
        settings.setValue(QLatin1String(kDownloadedFilesKey), files);
    }
}

QStringList MorvikMissionController::downloadedMissionFiles()
{
    return QSettings().value(QLatin1String(kDownloadedFilesKey)).toStringList();
}

void MorvikMissionController::loadMissionFiles()
{
    const QString folder = MorvikMission::missionsFolder();
    if (folder.isEmpty()) {
        qCDebug(MorvikMissionControllerLog) << "No missions folder: no missions loaded";
    } else {
        QDir dir(folder);
        // Missions rebuilt from a vehicle's mission are not kept from one run
        // to the next; only the files the station's own downloads wrote go.
        QStringList kept;
        const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& info : files) {
            if (downloadedMissionFiles().contains(info.fileName()) && isDownloadedMissionName(info.fileName())) {
                if (!QFile::remove(info.absoluteFilePath())) {
                    qCDebug(MorvikMissionControllerLog) << "Downloaded mission not removed:" << info.fileName();
                    kept.append(info.fileName());
                }
            }
        }
        QSettings settings;
        if (kept.isEmpty()) {
            settings.remove(QLatin1String(kDownloadedFilesKey));
        } else {
            settings.setValue(QLatin1String(kDownloadedFilesKey), kept);
        }

        dir.setNameFilters({ QStringLiteral("*.mission") });
        dir.setFilter(QDir::Files);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        QFileInfoList missionFiles = dir.entryInfoList();
        // Oldest first; equal times in name order (the listing's order).
        std::stable_sort(missionFiles.begin(), missionFiles.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return fileTime(a) < fileTime(b);
        });
        for (const QFileInfo& info : qAsConst(missionFiles)) {
            loadFromMissionFile(dir.filePath(info.fileName()));
        }
    }
    _currentMissionIndex = -1;
    emit currentMissionIndexChanged();
}

// ---------------------------------------------------------------------------
// Properties

void MorvikMissionController::setCurrentMissionIndex(int index)
{
    if (index != _currentMissionIndex) {
        _currentMissionIndex = index;
        emit currentMissionIndexChanged();
    }
}

void MorvikMissionController::setCurrentCameraIndex(int index)
{
    if (index != _currentCameraIndex) {
        _currentCameraIndex = index;
        emit currentCameraIndexChanged();
    }
}

void MorvikMissionController::setMissionStatus(MissionStatus status)
{
    if (status != _missionStatus) {
        _missionStatus = status;
        emit missionStatusChanged();
    }
}

void MorvikMissionController::setCameraBrandList(const QStringList& list)
{
    if (list != _cameraBrandList) {
        _cameraBrandList = list;
        emit camerasChanged();
    }
}

void MorvikMissionController::setCurrentWayPointIndex(int index)
{
    if (index != _currentWayPointIndex) {
        _currentWayPointIndex = index;
        emit currentWayPointIndexChanged();
    }
}

void MorvikMissionController::setTotalMissionItemCount(int count)
{
    if (count != _totalMissionItemCount) {
        _totalMissionItemCount = count;
        emit totalMissionItemCountChanged();
    }
}

void MorvikMissionController::setLatestUpLoadMissionName(const QString& name)
{
    if (name != _latestUpLoadMissionName) {
        _latestUpLoadMissionName = name;
        emit latestUpLoadMissionNameChanged();
    }
}

void MorvikMissionController::setIsResumeCoordExist(bool exist)
{
    if (exist != _isResumeCoordExist) {
        _isResumeCoordExist = exist;
        emit isResumeCoordExistChanged();
    }
}

void MorvikMissionController::setResumeCoord(const QGeoCoordinate& coord)
{
    if (coord != _resumeCoord) {
        _resumeCoord = coord;
        emit resumeCoordChanged();
    }
}

void MorvikMissionController::setAltDiffVehcileAndTerrain(double diff)
{
    // Exactly equal only; a NaN on either side counts as a change.
    if (!(diff == _altDiffVehcileAndTerrain)) {
        _altDiffVehcileAndTerrain = diff;
        emit altDiffVehcileAndTerrainChanged();
    }
}

void MorvikMissionController::setTerrainXRange(double range)
{
    if (!qFuzzyCompare(range, _terrainXRange)) {
        _terrainXRange = range;
        emit terrainXRangeChanged();
        QSettings().setValue(QLatin1String(kTerrainXRangeKey), range);
    }
}

void MorvikMissionController::setMapRotationAngle(double angle)
{
    if (!qFuzzyCompare(angle, _mapRotationAngle)) {
        _mapRotationAngle = angle;
        emit mapRotationAngleChanged();
    }
}

MorvikMission* MorvikMissionController::currentMission() const
{
    if (_currentMissionIndex < 0 || _currentMissionIndex >= _missions->count()) {
        return nullptr;
    }
    return qobject_cast<MorvikMission*>(_missions->get(_currentMissionIndex));
}

QString MorvikMissionController::currentMissionName() const
{
    MorvikMission* mission = currentMission();
    return mission ? mission->name() : QString();
}

void MorvikMissionController::noteUploadedMissionName(const QString& name)
{
    MorvikMission* mission = currentMission();
    MultiVehicleManager* vehicles = _toolbox ? _toolbox->multiVehicleManager() : nullptr;
    if (mission && mission->name() == name && mission->missionType() == MorvikMission::WayPointType && vehicles
        && vehicles->activeVehicle()) {
        _resumePending = vehicles->activeVehicle()->flying();
    }
    _latestUpLoadMissionName = name;
    _uploadOutdated = false;
    emit latestUpLoadMissionNameChanged();
}

void MorvikMissionController::setMissionFlying(bool flying)
{
    if (flying != _missionFlying) {
        _missionFlying = flying;
        emit missionFlyingChanged();
    }
}

void MorvikMissionController::missionFlightEnded()
{
    if (_uploadOutdated) {
        qCDebug(MorvikMissionControllerLog) << "Flight of an edited upload ended: the record of the upload goes";
        noteUploadedMissionName(QString());
    }
}

// ---------------------------------------------------------------------------
// A read-back route waiting for the vehicle's home

void MorvikMissionController::_takeoffAtHomeOnceTold(MorvikWaypointMission* mission, Vehicle* vehicle,
                                                     const QString& standInNote)
{
    QObject::disconnect(_homeConnection);
    _homeAwaitingMission = mission;
    _homeStandIn         = mission ? mission->takeoffCoordinate() : QGeoCoordinate();
    _homeStandInNote     = standInNote;
    if (mission && vehicle) {
        _homeConnection = connect(vehicle, &Vehicle::homePositionChanged, this, &MorvikMissionController::_vehicleHomeTold);
    }
}

void MorvikMissionController::_vehicleHomeTold(const QGeoCoordinate& home)
{
    MorvikWaypointMission* mission = _homeAwaitingMission.data();
    if (!mission) {
        QObject::disconnect(_homeConnection);
        return;
    }
    // Forgotten again, or ArduPilot's "no home yet" at 0°, 0°: still waiting.
    if (!home.isValid() || !MorvikVehicleRoute::hasPosition(home.latitude(), home.longitude())) {
        return;
    }
    QObject::disconnect(_homeConnection);
    _homeAwaitingMission = nullptr;
    const QGeoCoordinate takeoff = mission->takeoffCoordinate();
    if (!MorvikVehicleRoute::samePlace(takeoff.latitude(), takeoff.longitude(), _homeStandIn.latitude(),
                                       _homeStandIn.longitude())) {
        qCDebug(MorvikMissionControllerLog) << "Vehicle home told, the read-back takeoff was moved meanwhile: kept";
        return;
    }
    qCDebug(MorvikMissionControllerLog) << "Vehicle home told: the read-back route takes off there" << home;
    // Not an edit of the operator's: outside an edit the route stays as read
    // (with its home now) in its file; in an edit it is one change more.
    const bool edited = mission == currentMission() && (_missionStatus == EdittingNoChanged || _missionStatus == EdittingNotSaved);
    const int status = mission->missionStatus();
    mission->setTakeoffCoordinate(QGeoCoordinate(home.latitude(), home.longitude(), takeoff.altitude()));
    QStringList lines = mission->readBackNote().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeAll(_homeStandInNote);
    mission->setReadBackNote(lines.join(QLatin1Char('\n')));
    if (!edited) {
        mission->setMissionStatus(status);
        writeMissionFile(mission);
    }
}

// ---------------------------------------------------------------------------
// The edit cycle

void MorvikMissionController::beginMissionEdit()
{
    MorvikMission* mission = currentMission();
    if (!mission) {
        return;
    }
    // An edit may change the mission: it is uploaded again before it is
    // started. While the vehicle flies it, though, the record stays, so
    // that the flight is still followed and can be stopped during and after
    // the edit; an edit that changes it then outdates the record instead
    // (saveMissionEdit).
    const bool flown = _flightStatus && _flightStatus->flyingMission();
    if (mission->name() == _latestUpLoadMissionName && !flown) {
        noteUploadedMissionName(QString());
    }
    if (auto* waypoints = qobject_cast<MorvikWaypointMission*>(mission)) {
        // A waypoint the operator picked on the map before "Edit" is the one
        // to edit: it stays selected (and so keeps its marker and handle on
        // the map). Without one, the edit starts at the first waypoint.
        const int selected = waypoints->selectedWayPointIndex();
        if (selected < 0 || selected >= waypoints->wayPoints()->count()) {
            waypoints->setSelectedWayPointIndex(0);
        }
        waypoints->setUseMouseAddWaypoint(false);
        waypoints->refreshWaypointItems();
    }
    if (auto* mapping = qobject_cast<MorvikMappingAreaMission*>(mission)) {
        emit mapping->flightAltChanged();
        emit mapping->flightSpeedChanged();
    }
    writeMissionFile(mission);
    _forgetUploadsInEdit();
    if (_editCopy) {
        _editCopy->deleteLater();
    }
    // Only a mapping-area edit can be cancelled: the snapshot restores it.
    auto* mapping = qobject_cast<MorvikMappingAreaMission*>(mission);
    _editCopy = mapping ? new MorvikMappingAreaMission(mapping) : nullptr;
    _missionStatus = EdittingNoChanged;
    emit missionStatusChanged();
    mission->setMissionStatus(MorvikMission::EdittingNoChanged);
    emit mission->missionStatusChanged();
}

void MorvikMissionController::saveMissionEdit()
{
    MorvikMission* mission = currentMission();
    // Written before the edit ends: a save that fails (the message says why)
    // leaves the edit open with its changes, to be saved again or left.
    const bool editing = _missionStatus == EdittingNoChanged || _missionStatus == EdittingNotSaved;
    // Before its date changes: the version the vehicle took, unchanged?
    const bool asUploaded = _holdsUploadedVersion(mission);
    if (mission) {
        const QString previousDate = mission->dateUpdate();
        mission->updateDate();
        const bool changed = mission->missionStatus() == MorvikMission::EdittingNotSaved;
        if ((changed || mission->missionType() == MorvikMission::FenceType) && !writeMissionFile(mission) && editing) {
            // Not saved: the list keeps the date of the save it holds.
            mission->restoreDate(previousDate);
            if (!changed) {
                mission->setMissionStatus(MorvikMission::EdittingNotSaved);
            }
            if (_missionStatus != EdittingNotSaved) {
                _missionStatus = EdittingNotSaved;
                emit missionStatusChanged();
            }
            return;
        }
    }

    if (_editCopy) {
        _editCopy->deleteLater();
    }
    _missionStatus = Saved;
    emit missionStatusChanged();

    if (mission) {
        if (auto* waypoints = qobject_cast<MorvikWaypointMission*>(mission)) {
            waypoints->setUseMouseAddWaypoint(false);
            waypoints->forceSelectedWayPointIndex(-1);
            if (waypoints->missionStatus() == MorvikMission::EdittingNotSaved) {
                waypoints->requestAddress(waypoints->takeoffCoordinate());
            }
        }
        if (mission->missionStatus() == MorvikMission::EdittingNotSaved) {
            if (!asUploaded) {
                _noteUploadedMissionChanged(mission);
            }
            mission->setMissionStatus(MorvikMission::Saved);
            if (auto* mapping = qobject_cast<MorvikMappingAreaMission*>(mission)) {
                mapping->requestAddress(mapping->center());
            }
        }
    }
    _editCopy = nullptr;
    _forgetUploadsInEdit();
}

void MorvikMissionController::noteMissionSent(MorvikMission* mission)
{
    _sentInEdit = SentVersion();
    const bool edited = _missionStatus == EdittingNoChanged || _missionStatus == EdittingNotSaved;
    if (mission && edited && mission == currentMission() && mission->missionType() != MorvikMission::FenceType) {
        _sentInEdit.mission  = mission;
        _sentInEdit.document = MorvikMissionFile::document(mission);
    }
}

void MorvikMissionController::missionUploadAccepted(const QString& name)
{
    noteUploadedMissionName(name);
    if (_sentInEdit.mission && !name.isEmpty() && _sentInEdit.mission->name() == name) {
        _uploadedInEdit = _sentInEdit;
    }
    _sentInEdit = SentVersion();
}

bool MorvikMissionController::currentMissionOnVehicle() const
{
    const MorvikMission* mission = currentMission();
    return mission && !_latestUpLoadMissionName.isEmpty() && mission->name() == _latestUpLoadMissionName && !_uploadOutdated;
}

bool MorvikMissionController::_holdsUploadedVersion(MorvikMission* mission) const
{
    return mission && _uploadedInEdit.mission == mission && mission->name() == _latestUpLoadMissionName
        && MorvikMissionFile::document(mission) == _uploadedInEdit.document;
}

void MorvikMissionController::_forgetUploadsInEdit()
{
    _sentInEdit     = SentVersion();
    _uploadedInEdit = SentVersion();
}

bool MorvikMissionController::_writeOwnFile(MorvikMission* mission, const QByteArray& document)
{
    const QString path = mission ? mission->missionFilePath() : QString();
    if (path.isEmpty()) {
        return false;
    }
    QString reason;
    if (!VntWholeFile::write(path, document, &reason, VntWholeFile::Text)) {
        qCWarning(MorvikMissionControllerLog) << "Mission file not written:" << path << reason;
        MorvikMessages::showDialog(tr("Plan save error %1 : %2").arg(path, reason), QString());
        return false;
    }
    return true;
}

void MorvikMissionController::_noteUploadedMissionChanged(const MorvikMission* mission)
{
    if (_latestUpLoadMissionName.isEmpty() || mission->name() != _latestUpLoadMissionName) {
        return;
    }
    if (_flightStatus && _flightStatus->flyingMission()) {
        _uploadOutdated = true;
    } else {
        noteUploadedMissionName(QString());
    }
}

void MorvikMissionController::cancelMissionEdit()
{
    if (_currentMissionIndex < 0) {
        return;
    }
    MorvikMission* edited = currentMission();
    if (edited && _uploadedInEdit.mission == edited && edited->missionStatus() == MorvikMission::EdittingNotSaved) {
        // Sent in this edit and taken by the vehicle: what it flies now is
        // what the mission goes back to, in its file too. Only the changes
        // made after that upload are dropped.
        const QByteArray uploaded = _uploadedInEdit.document;
        _forgetUploadsInEdit();
        if (_editCopy) {
            _editCopy->deleteLater();
            _editCopy = nullptr;
        }
        const bool written = _writeOwnFile(edited, uploaded);
        const bool restored = _restoreFromOwnFile(_currentMissionIndex);
        if (!written || !restored) {
            // Back as the file had it, or not back at all: the page does
            // not show the vehicle's version.
            _noteUploadedMissionChanged(edited);
        }
        return;
    }
    if (!_editCopy) {
        // Only a mapping-area edit keeps a copy. The other types are put back
        // from their own file, written when the edit began: the changes are
        // dropped, not kept in memory to be written by the next edit.
        MorvikMission* mission = currentMission();
        if (mission && mission->missionStatus() == MorvikMission::EdittingNotSaved) {
            _restoreFromOwnFile(_currentMissionIndex);
        }
        return;
    }
    if (auto* mapping = qobject_cast<MorvikMappingAreaMission*>(currentMission())) {
        mapping->copyFrom(_editCopy);
        mapping->startRebuildTimer();
    }
    saveMissionEdit();
}

// ---------------------------------------------------------------------------
// Deletion

void MorvikMissionController::deleteMisson(int index)
{
    if (index < 0 || index >= _missions->count()) {
        return;
    }
    // The list can change while the call waits (a download or a creation
    // inserts at the head): the mission chosen now is the one removed.
    QPointer<MorvikMission> chosen = qobject_cast<MorvikMission*>(_missions->get(index));

    _currentMissionIndex = -1;
    emit currentMissionIndexChanged();
    emit missionsChanged();

    waitInEventLoop(kDeleteFirstWaitMsecs);

    QTimer::singleShot(kDeleteFirstWaitMsecs, this, [this, chosen]() {
        if (!chosen) {
            return;
        }
        const QString path = chosen->missionFilePath();
        const QString folder = MorvikMission::missionsFolder();
        if (!path.isEmpty() && !folder.isEmpty()) {
            // Only a file inside the missions folder is ever deleted.
            const QFileInfo info(path);
            if (info.exists() && info.canonicalPath() == QDir(folder).canonicalPath()) {
                if (!QFile::remove(path)) {
                    qCDebug(MorvikMissionControllerLog) << "Mission file not removed:" << path;
                }
            } else if (info.exists()) {
                qCWarning(MorvikMissionControllerLog) << "Mission file outside the missions folder kept:" << path;
            }
        }
        const int at = _missions->indexOf(chosen.data());
        if (at >= 0) {
            _missions->removeAt(at);
        }
        chosen->deleteLater();
    });

    waitInEventLoop(kDeleteSecondWaitMsecs);
}

QStringList MorvikMissionController::saveNameFilters()
{
    return { tr("Mission Files (*.%1)").arg(QStringLiteral("mission")), tr("All Files (*)") };
}

// ---------------------------------------------------------------------------
// Files

// writeMissionFile, saveToMissionFile, saveToKmlFile and loadFromMissionFile
// are in Files/MorvikMissionFiles.cpp.

QObject* MorvikMissionController::flightViewMap()
{
    return vntApp() ? vntApp()->flightViewMap() : nullptr;
}

// ---------------------------------------------------------------------------
// Transfers (the transfer managers do the work)

// Creating missions: MorvikMissionCreation.cpp.



