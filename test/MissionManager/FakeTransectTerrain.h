#pragma once

#include "TransectTerrainQuery.h"
#include "VntGeo.h"

#include <QGeoCoordinate>
#include <QList>
#include <QPointer>

#include <cmath>
#include <functional>

// A terrain backend for terrain-following tests: every query the patterns
// make is kept, unanswered, until the test answers it (late answers), answers
// an older one after an edit (stale answers), or fails it. Heights come from a
// ground function of the coordinate, sampled like the terrain service does
// (about every 30 m along a leg, both ends included).
class FakeTransectTerrainQuery : public TransectTerrainQuery
{
    Q_OBJECT

public:
    using Ground = std::function<double(const QGeoCoordinate&)>;

    static QList<QPointer<FakeTransectTerrainQuery>>& made()
    {
        static QList<QPointer<FakeTransectTerrainQuery>> queries;
        return queries;
    }

    static void install()
    {
        made().clear();
        TransectTerrainQuery::setFactory([] {
            auto* query = new FakeTransectTerrainQuery;
            made().append(query);
            return query;
        });
    }
    // Queries still unanswered (stopped, or left running by their pattern)
    // go with the backend: only an answer or a failure deletes one.
    static void uninstall()
    {
        TransectTerrainQuery::setFactory({});
        for (const QPointer<FakeTransectTerrainQuery>& query : qAsConst(made())) {
            delete query.data();
        }
        made().clear();
    }

    void requestData(const QList<QGeoCoordinate>& path) override { _path = path; }
    void stopRequestData() override { _stopped = true; }

    const QList<QGeoCoordinate>& path() const { return _path; }
    bool stopped() const { return _stopped; }

    // One height list per leg of the requested path.
    QList<PathHeightInfo_t> heightsAlong(const Ground& ground, double spacing = 30.0) const
    {
        QList<PathHeightInfo_t> answer;
        for (int i = 0; i + 1 < _path.count(); i++) {
            const QGeoCoordinate& from = _path[i];
            const QGeoCoordinate& to   = _path[i + 1];
            const double distance = from.distanceTo(to);
            const int steps = std::max(1, static_cast<int>(std::ceil(distance / spacing)));
            PathHeightInfo_t info;
            info.distanceBetween = info.finalDistanceBetween = distance / steps;
            for (int s = 0; s <= steps; s++) {
                info.heights.append(ground(from.atDistanceAndAzimuth(distance * s / steps, from.azimuthTo(to))));
            }
            answer.append(info);
        }
        return answer;
    }

    // Answers as the terrain service does: progress per leg, then the heights.
    void answer(const Ground& ground, double spacing = 30.0)
    {
        const QList<PathHeightInfo_t> heights = heightsAlong(ground, spacing);
        for (int i = 1; i <= heights.count(); i++) {
            emit terrainPathDataUpdate(i);
        }
        emit terrainDataReceived(true, heights);
        deleteLater();
    }
    void answerWith(const QList<PathHeightInfo_t>& heights)
    {
        emit terrainDataReceived(true, heights);
        deleteLater();
    }
    void fail()
    {
        emit terrainDataReceived(false, {});
        deleteLater();
    }

private:
    QList<QGeoCoordinate> _path;
    bool                  _stopped = false;
};
