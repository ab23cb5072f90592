#pragma once

#include "FlightPathTerrainQuery.h"

#include <QGeoCoordinate>
#include <QList>
#include <QObject>

#include <functional>

// The ground heights along a transect pattern's path, asked leg by leg (a leg
// is the straight piece between two consecutive points). Progress comes after
// each answered leg; the end is one terrainDataReceived with one entry per leg
// in leg order (empty on failure). The query deletes itself after its answer.
// An owner that goes away calls stopRequestData(): nothing more is emitted,
// and the query deletes itself.
//
// The station's terrain service provides the real query through setFactory();
// without one no query is made and terrain-following patterns stay waiting
// for terrain data.
class TransectTerrainQuery : public QObject
{
    Q_OBJECT

public:
    using PathHeightInfo_t = FlightPathTerrainQuery::PathHeightInfo_t;
    using Factory = std::function<TransectTerrainQuery*()>;

    explicit TransectTerrainQuery(QObject* parent = nullptr) : QObject(parent) {}

    virtual void requestData(const QList<QGeoCoordinate>& path) = 0;
    virtual void stopRequestData() = 0;

    // The factory that create() uses; an empty factory turns the queries off.
    static void setFactory(Factory factory);
    // A new query from the installed factory, or null when there is none.
    static TransectTerrainQuery* create();

signals:
    void terrainPathDataUpdate(int count);
    void terrainDataReceived(bool success, const QList<TransectTerrainQuery::PathHeightInfo_t>& pathHeightInfo);
};
