#include "AppSettings.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "SurveyComplexItem.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A comb of teeth pointing north: two reflex corners per gap. Clockwise.
QList<QPointF> benchmarkComb(int reflexVertices)
{
    const int teeth = reflexVertices / 2 + 1;
    const double right = 20.0 * (teeth - 1) + 10.0;
    QList<QPointF> ccw { { 0, 0 }, { right, 0 } };
    for (int i = teeth - 1; i >= 0; i--) {
        ccw << QPointF(20.0 * i + 10.0, 40) << QPointF(20.0 * i, 40);
        if (i > 0) {
            ccw << QPointF(20.0 * i, 10) << QPointF(20.0 * i - 10.0, 10);
        }
    }
    std::reverse(ccw.begin(), ccw.end());
    return ccw;
}

} // namespace

// Figures for the survey's two costly steps: rebuilding the transects of a
// large polygon (a vertex drag rebuilds once per frame) and splitting a
// concave area into convex pieces. Prints the times; checks only that the
// work was done.
class SurveyBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void rebuildCircle();
    void splitComb_data();
    void splitComb();
    void splitManyReflexCornersWithinBudget();
};

void SurveyBenchmark::rebuildCircle()
{
    auto* app = vntApp()->toolbox()->settingsManager()->appSettings();
    app->offlineEditingFirmwareClass()->setRawValue(12);
    app->offlineEditingVehicleClass()->setRawValue(2);
    QSettings().remove(QStringLiteral("Survey"));
    PlanMasterController master;
    master.setFlyView(false);
    master.start();

    SurveyComplexItem survey(&master, false, QString());
    survey.cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    survey.cameraCalc()->adjustedFootprintSide()->setRawValue(10.0);
    survey.cameraCalc()->adjustedFootprintFrontal()->setRawValue(10.0);
    survey.gridAngle()->setRawValue(37.0);

    // A circle of radius 1 km, 1,000 vertices, clockwise.
    const QGeoCoordinate centre(47.0, 8.0);
    QList<QGeoCoordinate> circle;
    for (int i = 0; i < 1000; i++) {
        circle << centre.atDistanceAndAzimuth(1000.0, i * 360.0 / 1000.0);
    }
    survey.surveyAreaPolygon()->appendVertices(circle);
    QCoreApplication::processEvents();
    QVERIFY(survey.transects().count() > 150);

    // A vertex drag: each move rebuilds the transects, then (next pass of the
    // event loop) the flight-path segments.
    constexpr int moves = 20;
    QElapsedTimer rebuildTimer;
    qint64 rebuildNs = 0;
    qint64 frameNs   = 0;
    for (int i = 0; i < moves; i++) {
        const QGeoCoordinate moved = centre.atDistanceAndAzimuth(1000.0 + (i % 2 ? 5.0 : -5.0), 0.0);
        QElapsedTimer frame;
        frame.start();
        rebuildTimer.start();
        survey.surveyAreaPolygon()->adjustVertex(0, moved);
        rebuildNs += rebuildTimer.nsecsElapsed();
        QCoreApplication::processEvents();
        frameNs += frame.nsecsElapsed();
    }
    qInfo("Survey rebuild, 1000-vertex circle r=1 km, spacing 10 m, angle 37: %d transects, "
          "%.2f ms per rebuild, %.2f ms per rebuild with its flight-path segments",
          survey.transects().count(), rebuildNs / 1e6 / moves, frameNs / 1e6 / moves);
}

void SurveyBenchmark::splitComb_data()
{
    QTest::addColumn<int>("reflex");
    for (int reflex : { 4, 6, 8, 10, 12 }) {
        QTest::addRow("%d reflex vertices", reflex) << reflex;
    }
}

void SurveyBenchmark::splitComb()
{
    using Search = SurveyComplexItem::SplitSearch;
    QFETCH(int, reflex);
    const QList<QPointF> comb = benchmarkComb(reflex);
    // The pruned search takes well under a millisecond here, so a single run
    // shows mostly the allocator's state; the median of several is reported.
    QElapsedTimer timer;
    QList<SurveyComplexItem::IndexList> pieces;
    QVector<double> prunedRunsMs;
    for (int run = 0; run < 7; run++) {
        timer.start();
        pieces = SurveyComplexItem::splitIntoConvexPolygons(comb, Search::Pruned);
        prunedRunsMs.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(prunedRunsMs.begin(), prunedRunsMs.end());
    const double prunedMs = prunedRunsMs[prunedRunsMs.count() / 2];
    QCOMPARE(pieces.count(), reflex / 2 + 2);

    // The searches without pruning grow too fast to time beyond a handful of
    // corners; where they are timed they must give the same pieces.
    QString memoised = QStringLiteral("not timed");
    if (reflex <= 10) {
        timer.start();
        const auto memoisedPieces = SurveyComplexItem::splitIntoConvexPolygons(comb, Search::Memoised);
        memoised = QStringLiteral("%1 ms").arg(timer.nsecsElapsed() / 1e6, 0, 'f', 2);
        QCOMPARE(memoisedPieces, pieces);
    }
    QString plain = QStringLiteral("not timed");
    if (reflex <= 6) {
        timer.start();
        const auto plainPieces = SurveyComplexItem::splitIntoConvexPolygons(comb, Search::Plain);
        plain = QStringLiteral("%1 ms").arg(timer.nsecsElapsed() / 1e6, 0, 'f', 1);
        QCOMPARE(plainPieces, pieces);
    }
    qInfo("Convex split of a comb with %d reflex vertices (%d vertices): pruned %.3f ms (median of 7, slowest %.3f ms), memoised %s, plain search %s",
          reflex, int(comb.count()), prunedMs, prunedRunsMs.last(), qPrintable(memoised), qPrintable(plain));
}

// Thirty-two vertices with fourteen reflex corners, where the full search
// takes minutes: the try budget bounds one rebuild's split.
void SurveyBenchmark::splitManyReflexCornersWithinBudget()
{
    QList<QPointF> star;
    for (int i = 0; i < 32; i++) {
        const double angle  = -i * 2.0 * M_PI / 32;
        const double radius = (i % 2 == 0 && i < 28) ? 45.0 + 15.0 * qSin(i * 1.7) : 100.0;
        star << QPointF(radius * qCos(angle), radius * qSin(angle));
    }
    QElapsedTimer timer;
    QVector<double> runsMs;
    SurveyComplexItem::SplitStats stats;
    int pieces = 0;
    for (int run = 0; run < 7; run++) {
        timer.start();
        pieces = int(SurveyComplexItem::splitIntoConvexPolygons(star, SurveyComplexItem::SplitSearch::Pruned, &stats).count());
        runsMs.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(runsMs.begin(), runsMs.end());
    QVERIFY(stats.cutShort);
    qInfo("Convex split of 32 vertices with 14 reflex corners within %d tries: %d pieces, %.2f ms (min %.2f, median of 7, max %.2f)",
          stats.tries, pieces, runsMs[3], runsMs.first(), runsMs.last());
}

VNT_TEST_APP_MAIN(SurveyBenchmark)
#include "SurveyBenchmark.moc"
