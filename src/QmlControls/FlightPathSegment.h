#pragma once

#include "FlightPathTerrainQuery.h"

#include <QBasicTimer>
#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(FlightPathSegmentLog)

// One straight leg of a planned flight path between two coordinates with their
// AMSL altitudes. The segment asks for the terrain heights along the leg and
// reports whether the straight line between the two altitudes runs into them.
//
// The first terrain query leaves at construction, or when the holder asks for
// it (a plan's path of thousands of legs spreads its queries out); later
// coordinate changes send one query 200 ms after the last change, so a drag on
// the map costs one query per pause. Altitude changes rerun the collision test
// on the heights known. Takeoff legs ignore terrain within their first 10 m,
// landing legs within their last 10 m.
//
// A plan holds up to 65,535 legs, so a leg stays small: it follows nothing
// itself (its holder sets its ends) and its delay timer costs nothing until a
// coordinate first changes. GUI thread only.
class FlightPathSegment : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coordinate1 MEMBER _coord1 NOTIFY coordinate1Changed)
    Q_PROPERTY(QGeoCoordinate coordinate2 MEMBER _coord2 NOTIFY coordinate2Changed)
    Q_PROPERTY(double coord1AMSLAlt MEMBER _coord1AMSLAlt NOTIFY coord1AMSLAltChanged)
    Q_PROPERTY(double coord2AMSLAlt MEMBER _coord2AMSLAlt NOTIFY coord2AMSLAltChanged)
    Q_PROPERTY(bool specialVisual MEMBER _specialVisual NOTIFY specialVisualChanged)
    Q_PROPERTY(QVariantList amslTerrainHeights MEMBER _amslTerrainHeights NOTIFY amslTerrainHeightsChanged)
    Q_PROPERTY(double distanceBetween MEMBER _distanceBetween NOTIFY distanceBetweenChanged)
    Q_PROPERTY(double finalDistanceBetween MEMBER _finalDistanceBetween NOTIFY finalDistanceBetweenChanged)
    Q_PROPERTY(double totalDistance MEMBER _totalDistance NOTIFY totalDistanceChanged)
    Q_PROPERTY(bool terrainCollision MEMBER _terrainCollision NOTIFY terrainCollisionChanged)
    Q_PROPERTY(SegmentType segmentType READ segmentType CONSTANT)
    // The last terrain query for the leg failed (no elevation data): its
    // heights will not come unless the leg is asked again.
    Q_PROPERTY(bool terrainQueryFailed MEMBER _terrainQueryFailed NOTIFY terrainQueryFailedChanged)

public:
    enum SegmentType {
        SegmentTypeTakeoff = 0,
        SegmentTypeGeneric = 1,
        SegmentTypeLand = 2,
    };
    Q_ENUM(SegmentType)

    // Terrain within this distance of a takeoff start or a landing end is not tested.
    static constexpr double TakeoffLandClearance = 10.0;
    static constexpr int TerrainQueryDelayMSecs = 200;

    // When the first terrain query of a leg that queries terrain leaves.
    enum class FirstTerrainQuery {
        AtConstruction,
        WhenAsked,      // at sendFirstTerrainQuery(), or with the first coordinate change
    };

    FlightPathSegment(SegmentType segmentType,
                      const QGeoCoordinate& coord1, double coord1AMSLAlt,
                      const QGeoCoordinate& coord2, double coord2AMSLAlt,
                      bool queryTerrainData, QObject* parent,
                      FirstTerrainQuery firstQuery = FirstTerrainQuery::AtConstruction);

    QGeoCoordinate coordinate1() const { return _coord1; }
    QGeoCoordinate coordinate2() const { return _coord2; }
    double coord1AMSLAlt() const { return _coord1AMSLAlt; }
    double coord2AMSLAlt() const { return _coord2AMSLAlt; }
    bool specialVisual() const { return _specialVisual; }
    QVariantList amslTerrainHeights() const { return _amslTerrainHeights; }
    double distanceBetween() const { return _distanceBetween; }
    double finalDistanceBetween() const { return _finalDistanceBetween; }
    double totalDistance() const { return _totalDistance; }
    bool terrainCollision() const { return _terrainCollision; }
    SegmentType segmentType() const { return _segmentType; }

    void setSpecialVisual(bool specialVisual);
    // Sends the first terrain query unless one has left already.
    void sendFirstTerrainQuery();
    // Called with every profileChanged: a holder of thousands of legs follows
    // them all without a connection each (a connection costs more than a leg).
    using ProfileObserver = std::function<void()>;
    void setProfileObserver(ProfileObserver observer) { _profileObserver = std::move(observer); }
    // A query of this leg has left (or there is nothing to ask: terrain is not
    // queried or an end is invalid).
    bool terrainQuerySent() const { return _terrainQuerySent; }

public slots:
    void setCoordinate1(const QGeoCoordinate& coordinate);
    void setCoordinate2(const QGeoCoordinate& coordinate);
    void setCoord1AMSLAlt(double alt);
    void setCoord2AMSLAlt(double alt);

signals:
    // Any of totalDistance, amslTerrainHeights, terrainCollision or
    // terrainQueryFailed changed, or a terrain answer came: what a terrain
    // profile draws. Declared first: a sender's connection table spans its
    // signals up to the highest one connected.
    void profileChanged();
    void coordinate1Changed(const QGeoCoordinate& coordinate);
    void coordinate2Changed(const QGeoCoordinate& coordinate);
    void coord1AMSLAltChanged();
    void coord2AMSLAltChanged();
    void specialVisualChanged(bool specialVisual);
    void amslTerrainHeightsChanged();
    void distanceBetweenChanged(double distanceBetween);
    void finalDistanceBetweenChanged(double finalDistanceBetween);
    void totalDistanceChanged(double totalDistance);
    void terrainCollisionChanged(bool terrainCollision);
    void terrainDataRecievedSuccess();
    void terrainQueryFailedChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void _sendTerrainPathQuery();
    void _terrainDataReceived(bool success, const FlightPathTerrainQuery::PathHeightInfo_t& pathHeightInfo);
    void _updateTotalDistance();
    void _updateTerrainCollision();

private:
    void _emitProfileChanged();

    QGeoCoordinate _coord1;
    QGeoCoordinate _coord2;
    double _coord1AMSLAlt;
    double _coord2AMSLAlt;
    bool _queryTerrainData;
    bool _terrainCollision = false;
    bool _terrainQueryFailed = false;
    bool _specialVisual = false;
    bool _terrainQuerySent = false;
    // The delay of a query after a coordinate change; registers a timer only while running.
    QBasicTimer _delayedTerrainPathQueryTimer;
    // Guarded: a query deletes itself, possibly before the segment hears back.
    QPointer<FlightPathTerrainQuery> _currentTerrainPathQuery;
    QVariantList _amslTerrainHeights;
    double _distanceBetween = 0.0;
    double _finalDistanceBetween = 0.0;
    double _totalDistance = 0.0;
    SegmentType _segmentType;
    ProfileObserver _profileObserver;
};
