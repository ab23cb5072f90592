#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

class KMLPlanExportDocument;
class MissionItem;
class QGeoCodeReply;
class QNetworkAccessManager;

Q_DECLARE_LOGGING_CATEGORY(MorvikMissionLog)

// Base of the vendor's mission types (mapping area, waypoints, geofence,
// flight exam): name, date of the last change, address of the mission's area,
// type, editing status, readiness and flight distance; the mission's own
// ".mission" file, kept in step with its name; and the address lookup of a
// coordinate.
//
// Names become file names: missionFilePath() is the one place where
// "<missions folder>/<name>.mission" is formed, and it refuses names that
// could leave the missions folder. Without a missions folder (no save path)
// no file is created, renamed or deleted.
//
// GUI thread only.
class MorvikMission : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name            READ name            WRITE setName            NOTIFY nameChanged)
    Q_PROPERTY(QString dateUpdate      READ dateUpdate      WRITE setDateUpdate      NOTIFY dateChanged)
    Q_PROPERTY(QString address         READ address         WRITE setAddress         NOTIFY addressChanged)
    Q_PROPERTY(int     missionType     READ missionType     WRITE setMissionType     NOTIFY missionTypeChanged)
    Q_PROPERTY(int     missionStatus   READ missionStatus   WRITE setMissionStatus   NOTIFY missionStatusChanged)
    Q_PROPERTY(bool    readyToFly      READ readyToFly      WRITE setReadyToFly      NOTIFY readyToFlyChanged)
    Q_PROPERTY(double  missionDistance READ missionDistance WRITE setMissionDistance NOTIFY missionDistanceChanged)

public:
    // C++ names in UpperCamelCase (the lower-case names are the properties');
    // QML sees the keys.
    enum MissionType {
        MappingPolygonType      = 0,
        MappingCircleType       = 1,
        MappingCorridorScanType = 2,
        WayPointType            = 10,
        FenceType               = 11,
        SwarmType               = 12,
        TeachType               = 13,
    };
    Q_ENUM(MissionType)

    enum MissionStatus {
        EdittingNoChanged = 0,
        EdittingNotSaved  = 1,
        Saved             = 2,
    };
    Q_ENUM(MissionStatus)

    enum CameraOrientation {
        LandscapeOrientation = 0,
        PortraitOrientation  = 1,
    };
    Q_ENUM(CameraOrientation)

    enum CameraTriggerMode {
        HoverAndTrig      = 0,
        FixedDistanceTrig = 1,
        FixedTimeTrig     = 2,
    };
    Q_ENUM(CameraTriggerMode)

    enum MissionFinishAcion {
        ReturnToHome = 0,
        HoverStill   = 1,
        LandNow      = 2,
    };
    Q_ENUM(MissionFinishAcion)

    enum MissionEntryExitMode {
        MissionEntryExitModeSimple     = 0,
        MissionEntryExitModeEfficiency = 1,
    };
    Q_ENUM(MissionEntryExitMode)

    MorvikMission(const QString& name, int missionType, QObject* parent);
    ~MorvikMission() override;

    QString name() const            { return _name; }
    QString dateUpdate() const      { return _dateUpdate; }
    QString address() const         { return _address; }
    int     missionType() const     { return _missionType; }
    int     missionStatus() const   { return _missionStatus; }
    bool    readyToFly() const      { return _readyToFly; }
    double  missionDistance() const { return _missionDistance; }

    // Renames the mission and its file. While "<name>.mission" is taken by
    // another file the name gets "_1", "_2", ... (nameChanged at each try),
    // then the file is moved and nameChanged follows once more. The mission's
    // own file does not count as taken, so its own name changes nothing. A
    // name that cannot be a file name in the missions folder is refused and
    // the old name kept.
    void setName(const QString& name);
    void setDateUpdate(const QString& date);
    void setAddress(const QString& address);
    void setMissionType(int missionType);
    void setMissionStatus(int missionStatus);
    void setReadyToFly(bool readyToFly);
    void setMissionDistance(double missionDistance);

    // Stamps the current local time, "yyyy-MM-dd hh:mm"; dateChanged always.
    void updateDate();
    // Store and signal without comparing (the file reader).
    void restoreAddress(const QString& text);
    void restoreDate(const QString& text);

    // Looks up the address of coordinate on the reverse-geocoding service of
    // the map settings; the answer sets address and rewrites the mission's
    // file. Nothing is sent without a configured service and key. A second
    // lookup replaces the pending one.
    void requestAddress(const QGeoCoordinate& coordinate);

    // The mission's file; empty until createMissionFile or the reader binds one.
    QString missionFilePath() const { return _missionFilePath; }
    void    bindMissionFile(const QString& path) { _missionFilePath = path; }
    // The document the mission's file held when the station last read or
    // wrote it; empty before. The file is written only when the mission
    // differs from it (MorvikMissionFile::sameMission).
    QJsonObject fileDocument() const { return _fileDocument; }
    void        setFileDocument(const QJsonObject& document) { _fileDocument = document; }

    // The missions folder ("Missions" of the save path), or empty when the
    // save path does not exist.
    static QString missionsFolder();
    // "<missions folder>/<name>.mission", or empty when there is no missions
    // folder or name is not a safe file name there (a separator, "..", a
    // drive, a control character, a reserved device name, or a path whose
    // canonical parent is not the missions folder). error, when given, says why.
    static QString missionFilePath(const QString& name, QString* error = nullptr);

    // With no missions folder nothing is saved; the operator is told so once a
    // run, at the first mission that would have been saved. A new run (a test)
    // clears the memory of that.
    static void noteMissionNotSaved();
    static void resetMissionNotSavedNote();

    // The six operations of every mission type.
    virtual void copyFrom(MorvikMission* other);
    virtual void buildMissionItems(QList<MissionItem*>& items) = 0;
    virtual void writeKml(KMLPlanExportDocument* document) { Q_UNUSED(document) }
    virtual void toJson(QJsonObject& mission) = 0;
    virtual void saveConfiguration() {}
    virtual void createMissionFile() = 0;

    // The vehicle mission items the mission keeps (owned by the mission).
    QList<MissionItem*> missionItems() const { return _missionItems; }

signals:
    void nameChanged();
    void dateChanged();
    void addressChanged();
    void missionTypeChanged();
    void missionStatusChanged();
    void readyToFlyChanged();
    // The terrain profile drawn under the mission must be redrawn.
    void updateTerrainProfile();
    void missionDistanceChanged();

public slots:
    void networkReplyFinished();

protected:
    // The file creation the types share: makes the name unique in the missions
    // folder ("_1", "_2", ...; nameChanged at each try), binds the file and
    // writes the mission into it as it is now, whole (a file is never left
    // empty in a mission's place; a failed write is reported and the file
    // stays bound, so that a later save can write it). False (nothing bound)
    // without a missions folder or for a refused name.
    bool _createUniqueMissionFile();
    // Marks an edit that changes what would be saved.
    void _setNotSaved();
    // Replaces the kept vehicle mission items, deleting the old ones.
    void _setMissionItems(const QList<MissionItem*>& items);

private:
    void _clearMissionItems();

    QString _name;
    QString _dateUpdate;
    QString _address;
    int     _missionType     = MappingPolygonType;
    int     _missionStatus   = EdittingNotSaved;
    bool    _readyToFly      = false;
    double  _missionDistance = 0;
    QString _missionFilePath;
    QJsonObject _fileDocument;

    QList<MissionItem*>     _missionItems;
    QNetworkAccessManager*  _networkManager = nullptr;
    QPointer<QGeoCodeReply> _pendingReply;
};
