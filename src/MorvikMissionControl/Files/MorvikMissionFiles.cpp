// The controller's mission files: a mission's own file, the export to a chosen
// mission or KML file, and the import of a mission file (also the start-up
// load's reader).

#include "GeoFenceMission.h"
#include "JsonHelper.h"
#include "KMLPlanExportDocument.h"
#include "MissionItem.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMessages.h"
#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "MorvikMissionFile.h"
#include "MorvikTeachMission.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "VntWholeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <QVariant>

namespace {

// Files larger than this are parsed off the window's thread.
constexpr qint64 kBackgroundParseBytes = 4 * 1024 * 1024;
// Routes longer than this are read in slices of about kLoadSliceMsecs.
constexpr int kSlicedLoadWaypoints = 500;
constexpr int kLoadSliceMsecs      = 20;
// The zoom levels the map shows a loaded mission at.
constexpr int kLoadedWaypointZoom = 14;
constexpr int kLoadedMappingZoom  = 14;
// ... and a flight exam, whose area is a few metres wide.
constexpr int kLoadedExamZoom     = 21;

// Every mission file that is not loaded is named to the operator with the
// reason, as the station's other file errors are.
void refuseMissionFile(const QString& filename, const QString& reason)
{
    qCDebug(MorvikMissionControllerLog) << "Mission file not loaded:" << filename << reason;
    MorvikMessages::showDialog(MorvikMissionController::tr("Error loading mission file (%1). %2").arg(filename, reason), QString());
}

// What a mission's file held when it was read: the document the mission
// writes as read (the reader normalises some values, as the radar
// calibration switch of a mapping area), so that it is written again only
// once it changes.
void noteReadFromFile(MorvikMission* mission)
{
    mission->setFileDocument(MorvikMissionFile::documentObject(mission));
}

} // namespace

bool MorvikMissionController::writeMissionFile(MorvikMission* mission)
{
    if (!mission) {
        return true;
    }
    if (mission->missionFilePath().isEmpty()) {
        // Without a missions folder nothing gets a file; the operator is told once.
        if (MorvikMission::missionsFolder().isEmpty()) {
            MorvikMission::noteMissionNotSaved();
        }
        return true;
    }
    // Only a mission that differs from what its file held when the station
    // last read or wrote it is written: another station (or another run)
    // may have saved a newer mission there, which an unchanged copy must
    // not overwrite.
    const QJsonObject object = MorvikMissionFile::documentObject(mission);
    if (MorvikMissionFile::sameMission(object, mission->fileDocument())) {
        return true;
    }
    // The file is bound to the mission wherever it lies (an imported mission
    // keeps its file). It is written whole or not at all; a read-only file
    // stays read-only, and a failed write is reported instead of losing the
    // edit silently.
    QString reason;
    if (!VntWholeFile::write(mission->missionFilePath(), QJsonDocument(object).toJson(QJsonDocument::Indented), &reason,
                             VntWholeFile::Text)) {
        qCWarning(MorvikMissionControllerLog) << "Mission file not written:" << mission->missionFilePath() << reason;
        MorvikMessages::showDialog(tr("Plan save error %1 : %2").arg(mission->missionFilePath(), reason), QString());
        return false;
    }
    mission->setFileDocument(object);
    return true;
}

void MorvikMissionController::saveToMissionFile(QString filename, int missionIndex)
{
    if (filename.isEmpty()) {
        return;
    }
    MorvikMission* mission = nullptr;
    if (missionIndex >= 0 && missionIndex < _missions->count()) {
        mission = qobject_cast<MorvikMission*>(_missions->get(missionIndex));
    }
    QString reason;
    if (!VntWholeFile::write(MorvikMissionFile::withSuffix(filename, QStringLiteral(".mission")),
                             MorvikMissionFile::document(mission), &reason, VntWholeFile::Text)) {
        MorvikMessages::showDialog(tr("Plan save error %1 : %2").arg(filename, reason), QString());
    }
}

void MorvikMissionController::saveToKmlFile(QString filename, int missionIndex)
{
    if (filename.isEmpty()) {
        return;
    }
    MorvikMission* mission = nullptr;
    if (missionIndex >= 0 && missionIndex < _missions->count()) {
        mission = qobject_cast<MorvikMission*>(_missions->get(missionIndex));
    }
    QByteArray bytes; // without a mission the file is left empty
    if (mission) {
        KMLPlanExportDocument document;
        QList<MissionItem*> items;
        mission->buildMissionItems(items);
        mission->writeKml(&document);
        qDeleteAll(items);
        bytes = document.toString(1).toUtf8();
    }
    QString reason;
    if (!VntWholeFile::write(MorvikMissionFile::withSuffix(filename, QStringLiteral(".kml")), bytes, &reason,
                             VntWholeFile::Text)) {
        MorvikMessages::showDialog(tr("KML save error %1 : %2").arg(filename, reason), QString());
    }
}

void MorvikMissionController::loadFromMissionFile(QString filename)
{
    if (filename.isEmpty()) {
        return;
    }
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        refuseMissionFile(filename, file.errorString() + QLatin1Char(' ') + filename);
        return;
    }
    // Imported files can come from anywhere: nothing large is read whole.
    if (file.size() > MorvikMissionFile::kMaxFileBytes) {
        refuseMissionFile(filename, tr("The file is larger than %1 MB.").arg(MorvikMissionFile::kMaxFileBytes / (1024 * 1024)));
        return;
    }
    const QByteArray bytes = file.read(MorvikMissionFile::kMaxFileBytes + 1);
    file.close();

    if (bytes.size() > kBackgroundParseBytes) {
        // A large file is parsed on a worker thread; the window's thread
        // takes the parsed document (and builds the mission in slices).
        QPointer<MorvikMissionController> self(this);
        QThreadPool::globalInstance()->start([self, bytes, filename]() {
            auto parsed = std::make_shared<QJsonDocument>();
            auto parseError = std::make_shared<QString>();
            const bool ok = JsonHelper::isJsonFile(bytes, *parsed, *parseError);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, ok, parsed, parseError, filename]() {
                if (self) {
                    self->_loadParsedMissionFile(filename, ok, *parsed, *parseError);
                }
            }, Qt::QueuedConnection);
        });
        return;
    }
    QJsonDocument document;
    QString parseError;
    const bool parsed = JsonHelper::isJsonFile(bytes, document, parseError);
    _loadParsedMissionFile(filename, parsed, document, parseError);
}

void MorvikMissionController::_loadParsedMissionFile(const QString& filename, bool parsed, const QJsonDocument& document,
                                                     const QString& parseError)
{
    if (!parsed) {
        refuseMissionFile(filename, parseError);
        return;
    }
    if (QFileInfo(filename).suffix() != QLatin1String("mission")) {
        refuseMissionFile(filename, tr("Mission files end in \".mission\"."));
        return;
    }
    const QJsonObject root = document.object();
    if (!root.contains(QStringLiteral("missionType"))) {
        refuseMissionFile(filename, tr("The file names no mission type."));
        return;
    }
    const QString typeText = MorvikMissionFile::toText(root.value(QStringLiteral("missionType")));
    const int type = MorvikMissionFile::typeFromString(typeText);
    if (type < 0) {
        refuseMissionFile(filename, tr("The mission type \"%1\" is not one the station knows.").arg(typeText));
        return;
    }
    loadMissionDocument(document, type, filename, true);
}

bool MorvikMissionController::_restoreFromOwnFile(int index)
{
    auto* edited = qobject_cast<MorvikMission*>(_missions->get(index));
    const QString path = edited ? edited->missionFilePath() : QString();
    if (path.isEmpty()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > MorvikMissionFile::kMaxFileBytes) {
        qCWarning(MorvikMissionControllerLog) << "Mission not put back, its file is unreadable:" << path;
        return false;
    }
    QJsonDocument document;
    QString parseError;
    if (!JsonHelper::isJsonFile(file.readAll(), document, parseError)) {
        qCWarning(MorvikMissionControllerLog) << "Mission not put back:" << path << parseError;
        return false;
    }
    const QJsonObject root = document.object();
    const int type = MorvikMissionFile::typeFromString(MorvikMissionFile::toText(root.value(QStringLiteral("missionType"))));
    if (type != edited->missionType()) {
        return false;
    }
    // The reader puts the mission it made at the head of the list.
    MorvikMission* restored = loadMissionDocument(document, type, path);
    if (!restored) {
        return false;
    }
    _missions->removeAt(0);
    const int at = _missions->indexOf(edited);
    _missions->removeAt(at);
    _missions->insert(at, restored);
    edited->deleteLater();
    restored->setMissionStatus(MorvikMission::Saved);
    _currentMissionIndex = at;
    emit currentMissionIndexChanged();
    emit missionsChanged();
    return true;
}

void MorvikMissionController::_readWaypointSlice(MorvikWaypointMission* mission)
{
    if (!mission->readRecordWaypoints(kLoadSliceMsecs)) {
        QPointer<MorvikWaypointMission> guarded(mission);
        QTimer::singleShot(0, this, [this, guarded]() {
            if (guarded) {
                _readWaypointSlice(guarded);
            }
        });
        return;
    }
    _addLoadedWaypointMission(mission);
}

void MorvikMissionController::_addLoadedWaypointMission(MorvikWaypointMission* mission)
{
    _missions->insert(0, mission);
    setCurrentMissionIndex(0);
    emit missionsChanged();
    emit mission->flightAltChanged();
    emit mission->flightSpeedChanged();
    emit mission->takeoffCoordinateChanged();
    emit mission->turnRadiusChanged();
    emit mission->vehicleYawChanged();
    mission->refreshWaypointItems();
    if (QObject* map = flightViewMap()) {
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(mission->takeoffCoordinate())),
                                  Q_ARG(QVariant, QVariant(kLoadedWaypointZoom)));
    }
}

MorvikMission* MorvikMissionController::loadMissionDocument(const QJsonDocument& document, int type, const QString& filename,
                                                            bool sliced)
{
    const QJsonObject root = document.object();
    if (!root.contains(QStringLiteral("version"))) {
        refuseMissionFile(filename, tr("No version msg find in mission file, load fail!"));
        return nullptr;
    }
    // Every integer up to the current version loads, 0 (a fraction, a
    // string) and negative values among them.
    if (MorvikMissionFile::toInteger(root.value(QStringLiteral("version"))) > MorvikMissionFile::kVersion) {
        refuseMissionFile(filename, tr("Mission file vesion is not compatible! Please open it with newest version gcs!"));
        return nullptr;
    }
    const QString typeKey = MorvikMissionFile::typeString(type);
    if (typeKey.isEmpty() || !root.contains(typeKey)) {
        refuseMissionFile(filename, tr("The file holds no \"%1\" mission.").arg(typeKey));
        return nullptr;
    }
    const QJsonObject record = MorvikMissionFile::toObject(root.value(typeKey));
    const QString name = MorvikMissionFile::nameFromPath(filename, MorvikMissionFile::toText(record.value(QStringLiteral("missionName"))));

    QObject* map = flightViewMap();
    switch (type) {
    case MorvikMission::MappingPolygonType: {
        auto* mission = new MorvikMappingAreaMission(name, this);
        mission->bindMissionFile(filename);
        if (!mission->readRecord(record)) {
            // An unreadable vertex list: the half-read mission is dropped.
            refuseMissionFile(filename, tr("The area's vertex list cannot be read."));
            delete mission;
            return nullptr;
        }
        mission->rebuildSinglePolygon();
        noteReadFromFile(mission);
        _missions->insert(0, mission);
        setCurrentMissionIndex(0);
        emit missionsChanged();
        emit mission->flightAltChanged();
        if (map) {
            QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(mission->center())),
                                      Q_ARG(QVariant, QVariant(kLoadedMappingZoom)));
        }
        return mission;
    }
    case MorvikMission::WayPointType: {
        // A route with a value no vehicle can fly is refused whole, naming the place.
        const QString problem = MorvikWaypointMission::recordProblem(record);
        if (!problem.isEmpty()) {
            refuseMissionFile(filename, problem);
            return nullptr;
        }
        auto* mission = new MorvikWaypointMission(name, this);
        mission->bindMissionFile(filename);
        if (sliced && record.value(QStringLiteral("waypointItems")).toArray().count() > kSlicedLoadWaypoints) {
            // A long route is read in slices between the window's events and
            // joins the list once read. Going through it once more for its
            // document would hold the window: the file's own document
            // stands for it (a route the station wrote reads back as it was
            // written).
            mission->setFileDocument(root);
            mission->beginReadRecord(record);
            _readWaypointSlice(mission);
            return nullptr;
        }
        mission->readRecord(record);
        noteReadFromFile(mission);
        _addLoadedWaypointMission(mission);
        return mission;
    }
    case MorvikMission::FenceType: {
        auto* mission = new MorvikGeoFenceMission(name, this);
        mission->bindMissionFile(filename);
        mission->readRecord(record);
        // Drawn once selected, as a new fence and every other mission is;
        // "Show/Hide" hides it.
        mission->setVisibleOnMap(true);
        noteReadFromFile(mission);
        _missions->insert(0, mission);
        setCurrentMissionIndex(0);
        if (map) {
            QObject* first = mission->fences()->count() > 0 ? mission->fences()->get(0) : nullptr;
            QMetaObject::invokeMethod(map, "locateFenceItem",
                                      Q_ARG(QVariant, QVariant::fromValue(qobject_cast<GeoFenceMission*>(first))));
        }
        return mission;
    }
    case MorvikMission::TeachType: {
        auto* mission = new MorvikTeachMission(name, this);
        mission->bindMissionFile(filename);
        mission->readRecord(record);
        noteReadFromFile(mission);
        _missions->insert(0, mission);
        setCurrentMissionIndex(0);
        emit missionsChanged();
        if (map) {
            QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(mission->coord1())),
                                      Q_ARG(QVariant, QVariant(kLoadedExamZoom)));
        }
        return mission;
    }
    default:
        qCDebug(MorvikMissionControllerLog) << "No reader for mission type" << type << filename;
        return nullptr;
    }
}
