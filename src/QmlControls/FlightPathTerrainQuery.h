#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>

#include <functional>

// The terrain heights along one straight path, as a flight-path segment asks for
// them. A query answers once through terrainDataReceived and then deletes itself;
// an asker that loses interest only disconnects.
//
// The station's terrain service provides the real query through
// setFactory(); until one is installed no query is made and segments simply
// report no terrain.
class FlightPathTerrainQuery : public QObject
{
    Q_OBJECT

public:
    struct PathHeightInfo_t {
        double distanceBetween = 0.0;       // metres between successive heights
        double finalDistanceBetween = 0.0;  // metres between the last two heights
        QList<double> heights;              // AMSL metres, from the start to the end
    };

    using Factory = std::function<FlightPathTerrainQuery*()>;

    explicit FlightPathTerrainQuery(QObject* parent = nullptr);
    ~FlightPathTerrainQuery() override;

    virtual void requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) = 0;

    // The factory that create() uses; an empty factory turns terrain queries off.
    static void setFactory(Factory factory);
    // A new query from the installed factory, or null when there is none.
    static FlightPathTerrainQuery* create();
    // Queries in existence: asked and not answered yet, or answered and not yet deleted.
    static int liveCount();

signals:
    void terrainDataReceived(bool success, const FlightPathTerrainQuery::PathHeightInfo_t& pathHeightInfo);
};

Q_DECLARE_METATYPE(FlightPathTerrainQuery::PathHeightInfo_t)
