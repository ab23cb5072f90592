#pragma once

#include "MorvikMission.h"

#include <QGeoCoordinate>
#include <QList>

class GeoFenceMission;
class MissionItem;
class QmlObjectListModel;

// A geofence mission: an ordered list of circle and polygon fences, each an
// inclusion or an exclusion fence, turned into the fence items 5001-5004 in
// list order (the upload order).
//
// GUI thread only.
class MorvikGeoFenceMission : public MorvikMission
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* fences            READ fences            CONSTANT)
    Q_PROPERTY(bool                visibleOnMap      READ visibleOnMap      WRITE setVisibleOnMap      NOTIFY visibleOnMapChanged)
    Q_PROPERTY(int                 currentFenceIndex READ currentFenceIndex WRITE setCurrentFenceIndex NOTIFY currentFenceIndexChanged)

public:
    // Radius of the circle a new circle fence starts from before its own is written, m.
    static constexpr double kDefaultCircleRadius = 1000.0;
    // Half the diagonal of a square as a share of its side (rounded as the
    // stored squares have it).
    static constexpr double kHalfDiagonalFactor = 0.5 * 1.41421;

    explicit MorvikGeoFenceMission(const QString& name = QString(), QObject* parent = nullptr);

    QmlObjectListModel* fences() const            { return _fences; }
    bool                visibleOnMap() const      { return _visibleOnMap; }
    int                 currentFenceIndex() const { return _currentFenceIndex; }
    QList<GeoFenceMission*> fenceList() const;

    void setVisibleOnMap(bool visible);
    void setCurrentFenceIndex(int index);

    // An inclusion circle of radius distance around centercor, made current.
    Q_INVOKABLE void createDefaultCircleFence(QGeoCoordinate centercor, double distance);
    // An inclusion square of side distance centred on centercor, made current.
    Q_INVOKABLE void createDefaultPolygonFence(QGeoCoordinate centercor, double distance);
    // Removes and frees the fence at index; the current fence becomes the first.
    Q_INVOKABLE void removeFence(int index);
    // Accepts the list and does nothing: the controller converts downloads.
    Q_INVOKABLE void createMissionFromVehicle(QList<MissionItem*> _missionItems);

    // Appends a fence built elsewhere (file reader, download) and makes it current.
    void addFence(GeoFenceMission* fence);

    void copyFrom(MorvikMission* other) override { Q_UNUSED(other) }
    // One item per circle, one per polygon vertex, children of the mission.
    void buildMissionItems(QList<MissionItem*>& items) override;
    void toJson(QJsonObject& mission) override;
    // Reads the mission's file record: circle fences first, then polygons.
    void readRecord(const QJsonObject& record);
    // A unique file ("_1", "_2", ... on the name it had), dated; no address.
    void createMissionFile() override;

signals:
    void currentFenceIndexChanged();
    void visibleOnMapChanged();

private:
    void _appendFence(GeoFenceMission* fence);

    QmlObjectListModel* _fences            = nullptr;
    bool                _visibleOnMap      = false;
    int                 _currentFenceIndex = 0;
};
