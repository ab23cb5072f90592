#include "SHPFileHelper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include <shapefil.h>

namespace {

constexpr int    ringVertices = 100000;
constexpr double spacing      = 1.0;    // metres between neighbours
constexpr int    runs         = 7;

// A circle of ringVertices vertices spacing metres apart, closed (last = first).
QList<QGeoCoordinate> ring()
{
    const QGeoCoordinate center(47.0, 8.0);
    const double radius = ringVertices * spacing / (2 * M_PI);
    QList<QGeoCoordinate> vertices;
    vertices.reserve(ringVertices + 1);
    for (int i = 0; i < ringVertices; i++) {
        vertices.append(center.atDistanceAndAzimuth(radius, 360.0 * i / ringVertices));
    }
    vertices.append(vertices.first());
    return vertices;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.count() / 2];
}

} // namespace

// Thinning a 100,000-vertex ring at 1 m spacing, alone and as part of a whole
// shape-file load. Reports the median of several runs; goal: 200 ms or less.
class ShapeFileThinningBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void thinning();
    void loadWithThinning();
};

void ShapeFileThinningBenchmark::thinning()
{
    const QList<QGeoCoordinate> vertices = ring();
    QList<qint64> times;
    int kept = 0;
    for (int run = 0; run < runs; run++) {
        QList<QGeoCoordinate> copy = vertices;
        QElapsedTimer timer;
        timer.start();
        SHPFileHelper::thinVertices(copy);
        times.append(timer.nsecsElapsed());
        kept = copy.count();
    }
    // Every fifth or sixth vertex survives (the chord of five 1 m steps on the
    // ring falls a hair short of 5 m), and the last one.
    QVERIFY2(kept >= ringVertices / 6 - 2 && kept <= ringVertices / 5 + 2, qPrintable(QString::number(kept)));
    qInfo("thinning %d vertices -> %d: median %.1f ms of %d runs", ringVertices, kept, median(times) / 1e6, runs);
}

void ShapeFileThinningBenchmark::loadWithThinning()
{
    QTemporaryDir dir;
    const QString shpPath = dir.filePath(QStringLiteral("ring.shp"));
    const QList<QGeoCoordinate> vertices = ring();
    QVector<double> xs, ys;
    for (const QGeoCoordinate& v : vertices) {
        xs.append(v.longitude());
        ys.append(v.latitude());
    }
    SHPHandle handle = SHPCreate(shpPath.toUtf8().constData(), SHPT_POLYGON);
    QVERIFY(handle);
    SHPObject* object = SHPCreateSimpleObject(SHPT_POLYGON, xs.count(), xs.data(), ys.data(), nullptr);
    SHPWriteObject(handle, -1, object);
    SHPDestroyObject(object);
    SHPClose(handle);
    QFile prj(dir.filePath(QStringLiteral("ring.prj")));
    QVERIFY(prj.open(QIODevice::WriteOnly));
    prj.write("GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]]]\n");
    prj.close();

    QList<qint64> times;
    int kept = 0;
    for (int run = 0; run < runs; run++) {
        QList<QGeoCoordinate> loaded;
        QString errorString;
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(SHPFileHelper::loadPolygonFromFile(shpPath, loaded, errorString), qPrintable(errorString));
        times.append(timer.nsecsElapsed());
        kept = loaded.count();
    }
    qInfo("shape-file load of %d vertices -> %d: median %.1f ms of %d runs", ringVertices, kept, median(times) / 1e6, runs);
}

QTEST_GUILESS_MAIN(ShapeFileThinningBenchmark)
#include "ShapeFileThinningBenchmark.moc"
