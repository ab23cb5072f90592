// The rolling chart on a hand-driven clock: the series request, the ring of
// 1200 points, the stored settings, the y ranges, the wheel zoom and the
// detaching of a series.

#include "MorvikChartController.h"
#include "MorvikChartData.h"
#include "VntTestApp.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtTest>

#include <memory>

namespace {

// Feeds samples to a chart controller and checks what it stores, shows and signals. The installed
// clock reads this variable, so a test sets it before a sample to choose that sample's x value,
// and no test has to wait. The usual path is controller, data object, series attached with
// addSeries, then setNewestData, after which points, ranges and the Qt series are compared.
// Settings and clock outlive a single controller, so init and cleanup reset them around each test
// row.
qint64 chartNow = 0;

} // namespace

class MorvikChartTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void storedWindow_data();
    void storedWindow();
    void firstSampleAsksForSeries();
    void ringBuffer();
    void fixedRange();
    void automaticRangeAndMaximum();
    void wheelZoom_data();
    void wheelZoom();
    void warningValue();
    void detach();
    void replaceData();
};

void MorvikChartTest::init()
{
    // Removing the group drops the keys below it too. A window or warning value stored by an
    // earlier row would otherwise be read by the next controller.
    QSettings().remove(QStringLiteral("MorvikChartController"));
    // The expected x values count from this start: two steps of 100 give 100200, and two steps of
    // 1000 give 102000.
    chartNow = 100000;
    MorvikChartController::setClock([]() { return chartNow; });
}

void MorvikChartTest::cleanup()
{
    // The clock is set on the class and not on one controller, so it has to be taken back after
    // each test.
    MorvikChartController::setClock({});
}

// Both limits are exclusive: 3000 and 60000 fall back to 5000, while 3001 and 59999 are kept as
// they are.
void MorvikChartTest::storedWindow_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qint64>("window");
    // The invalid QVariant stands for "nothing stored"; the test then skips the write.
    QTest::newRow("none") << QVariant() << qint64(5000);
    QTest::newRow("60000 is refused") << QVariant(60000) << qint64(5000);
    QTest::newRow("3000 is refused") << QVariant(3000) << qint64(5000);
    QTest::newRow("3001") << QVariant(3001) << qint64(3001);
    QTest::newRow("59999") << QVariant(59999) << qint64(59999);
}

void MorvikChartTest::storedWindow()
{
    QFETCH(QVariant, stored);
    QFETCH(qint64, window);
    if (stored.isValid()) {
        // Has to be written before the controller is made, because the window is compared straight
        // after construction.
        QSettings().setValue(QStringLiteral("MorvikChartController/rangeX"), stored);
    }
    MorvikChartController chart(nullptr);
    QCOMPARE(chart.timeWindowMsecs(), window);
    QCOMPARE(chart.timeScales().count(), 4);
    QCOMPARE(chart.rangeList().count(), 10);
    QCOMPARE(chart.rangeYMin(), 0.0);
    QCOMPARE(chart.rangeYMax(), 1.0);
    QVERIFY(!chart.rangeXMin().isValid());
    // Choosing entry 0 gives the x range its two ends without touching the width: a stored 59999
    // still spans 59999, even with no sample yet.
    chart.setRangeXIndex(0);
    QCOMPARE(chart.rangeXMaxMsecs() - chart.rangeXMinMsecs(), window);
}

void MorvikChartTest::firstSampleAsksForSeries()
{
    MorvikChartController chart(nullptr);
    auto* data = new MorvikChartData(&chart, QStringLiteral("ppm"), MorvikChartData::MorvikSeriesTypeArea, 1);
    chart.addChartData(data);
    // Adding the same data twice is harmless: it is listed once.
    chart.addChartData(data);
    QCOMPARE(chart.chartFields().count(), 1);

    QSignalSpy asked(&chart, &MorvikChartController::addSeriesSingalForQml);
    // With no series attached, a sample updates newestData and raises the request, but it is not
    // put into the points.
    data->setNewestData(12.5);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(0).value<MorvikChartData*>(), data);
    // The title in the request is not the bare name given to the data: "ppm" is announced as
    // "methane ppm". The third argument is the last constructor argument, 1.
    QCOMPARE(asked.first().at(1).toString(), QStringLiteral("methane ppm"));
    QCOMPARE(asked.first().at(2).toInt(), 1);
    QCOMPARE(data->newestData(), 12.5);
    QVERIFY(data->points().isEmpty());

    // A bar series asks for nothing.
    auto* bars = new MorvikChartData(&chart, QStringLiteral("bars"), MorvikChartData::MorvikSeriesTypeBar, 0);
    bars->setNewestData(1);
    QCOMPARE(asked.count(), 1);

    // Once the series is handed back, samples are kept and shown.
    QtCharts::QAreaSeries area;
    // The upper line is a child of the area and goes with it. An area series draws its top edge
    // from this line, so the samples are expected there.
    auto* upper = new QtCharts::QLineSeries(&area);
    area.setUpperSeries(upper);
    QSignalSpy attached(data, &MorvikChartData::seriesChanged);
    chart.addSeries(data, &area);
    QCOMPARE(attached.count(), 1);
    chartNow += 100;
    data->setNewestData(13);
    chartNow += 100;
    data->setNewestData(14);
    // The two samples after attaching count; 12.5, which came before the series, is not added
    // later.
    QCOMPARE(data->points().count(), 2);
    QCOMPARE(upper->count(), 2);
    QCOMPARE(upper->at(1), QPointF(100200, 14));
}

// With 1202 samples for 1200 slots, the last two wrap round and overwrite slots 0 and 1.
void MorvikChartTest::ringBuffer()
{
    MorvikChartController chart(nullptr);
    auto* data = new MorvikChartData(&chart, QStringLiteral("line"), MorvikChartData::MorvikSeriesTypeLine, 0);
    QtCharts::QLineSeries line;
    chart.addSeries(data, &line);
    for (int i = 0; i < 1202; i++) {
        // The clock is set and not advanced, so sample i has x = 1000 + 10 * i and y = i, and each
        // slot tells which sample it holds.
        chartNow = 1000 + i * 10;
        data->setNewestData(i);
    }
    QCOMPARE(data->points().count(), MorvikChartData::kCapacity);
    QCOMPARE(data->points()[0], QPointF(1000 + 1200 * 10, 1200));   // the 1201st sample
    QCOMPARE(data->points()[1], QPointF(1000 + 1201 * 10, 1201));   // the 1202nd
    QCOMPARE(data->writeIndex(), 2);
    // After the wrap both indexes are 1202 - 1200 = 2, one past the slot of the newest sample,
    // which is 1.
    QCOMPARE(data->newestIndex(), 2);
    QCOMPARE(line.count(), 1200);
    // The series is in time order although the ring is not: it starts at slot 2 with the oldest
    // sample left (x 1020) and ends at slot 1 with the newest (x 13010).
    QCOMPARE(line.at(0), data->points()[2]);
    QCOMPARE(line.at(1199), data->points()[1]);
}

void MorvikChartTest::fixedRange()
{
    MorvikChartController chart(nullptr);
    QSignalSpy minChanged(&chart, &MorvikChartController::rangeYMinChanged);
    chart.setRangeYIndex(3);
    QCOMPARE(chart.rangeYMin(), -100.0);
    QCOMPARE(chart.rangeYMax(), 100.0);
    // The list has ten entries, so 10 is the first index past its end.
    chart.setRangeYIndex(10);   // outside the list: ignored
    QCOMPARE(chart.rangeYIndex(), 3u);

    auto* data = new MorvikChartData(&chart, QStringLiteral("ppm"), MorvikChartData::MorvikSeriesTypeLine, 1);
    QtCharts::QLineSeries line;
    chart.addSeries(data, &line);
    // Drops signals from choosing the range, so that the later count covers the samples alone.
    minChanged.clear();
    // 500 and -700 lie outside -100 to 100 on purpose: a fixed range must not stretch to hold
    // them.
    for (double value : { 500.0, -700.0, 20.0 }) {
        chartNow += 100;
        data->setNewestData(value);
    }
    QCOMPARE(chart.rangeYMin(), -100.0);
    QCOMPARE(chart.rangeYMax(), 100.0);
    QCOMPARE(minChanged.count(), 0);
}

void MorvikChartTest::automaticRangeAndMaximum()
{
    MorvikChartController chart(nullptr);
    auto* data = new MorvikChartData(&chart, QStringLiteral("ppm"), MorvikChartData::MorvikSeriesTypeLine, 1);
    QtCharts::QLineSeries line;
    chart.addSeries(data, &line);
    QSignalSpy asked(&chart, &MorvikChartController::addSeriesSingalForQml);
    // The samples land at 101000, 102000 and 103000. The highest, 20, is the second, hence index 1
    // and a marker at (102000, 20).
    for (double value : { 10.0, 20.0, 5.0 }) {
        chartNow += 1000;
        data->setNewestData(value);
    }
    QCOMPARE(chart.rangeYMin(), 5.0);
    QCOMPARE(chart.rangeYMax(), 20.0);
    QCOMPARE(data->maxDataYIndex(), 1);
    MorvikChartData* marker = data->companion();
    QVERIFY(marker);
    QCOMPARE(marker->type(), int(MorvikChartData::MorvikSeriesTypeScatter));
    QCOMPARE(marker->points(), QVector<QPointF>({ QPointF(102000, 20) }));
    // The marker exists and has its point already, but it is not among the chart fields until a
    // series is attached to it.
    QVERIFY(!chart.chartFields().contains(QVariant::fromValue(static_cast<QObject*>(marker))));
    QVERIFY(asked.count() >= 1);
    QCOMPARE(asked.last().at(0).value<MorvikChartData*>(), marker);
    QCOMPARE(asked.last().at(1).toString(), QStringLiteral("MaxValueY"));
    QCOMPARE(asked.last().at(2).toInt(), 6);

    // Samples older than the window leave the range (the window of the
    // previous sample); a change of 1 or less is not taken.
    QtCharts::QScatterSeries dots;
    chart.addSeries(marker, &dots);
    chartNow = 113000;
    data->setNewestData(7);
    // The previous sample left the window at 98000 to 103000, which still holds the 5 taken at
    // 103000, so the minimum stays although the clock has moved 10 seconds on.
    QCOMPARE(chart.rangeYMin(), 5.0);
    chartNow = 113500;
    data->setNewestData(7.2);
    // The marker's series made it a plotted series: its own window (0, 0) counts.
    QVERIFY(chart.chartFields().contains(QVariant::fromValue(static_cast<QObject*>(marker))));
    QCOMPARE(chart.rangeYMin(), 0.0);
    // The window now reaches from 108000 to 113000, so 20 has left it. The drop to 7.2 is larger
    // than 1 and is taken.
    QCOMPARE(chart.rangeYMax(), 7.2);
    QCOMPARE(dots.count(), 1);
    QCOMPARE(dots.at(0), QPointF(113500, 7.2));
    chartNow = 114500;
    data->setNewestData(7.5);
    // 7.5 is 0.3 above the shown maximum, too little to move the range, yet the marker follows the
    // new highest sample at once.
    QCOMPARE(chart.rangeYMax(), 7.2);
    QCOMPARE(dots.at(0), QPointF(114500, 7.5));
}

// A step of 120 multiplies the window by 1.2 and -120 divides by it: 5000, 6000, 7200 and back.
// The upper cap wins over the 5 second floor, as the 2000 row shows.
void MorvikChartTest::wheelZoom_data()
{
    QTest::addColumn<qint64>("start");        // clock at the first sample
    QTest::addColumn<qint64>("spanMsecs");    // of the data
    QTest::addColumn<QList<int>>("wheel");
    QTest::addColumn<QList<qint64>>("windows");

    QTest::newRow("+120 widens, -120 narrows, never below 5 s")
        << qint64(100000) << qint64(60000) << QList<int>{ 120, 120, -120, -120, -120 }
        << QList<qint64>{ 6000, 7200, 6000, 5000, 5000 };
    QTest::newRow("never beyond the data span")
        << qint64(100000) << qint64(5500) << QList<int>{ 120, 120 } << QList<qint64>{ 5500, 5500 };
    QTest::newRow("one sample: never beyond the time since start")
        << qint64(2000) << qint64(0) << QList<int>{ 120 } << QList<qint64>{ 2000 };
}

void MorvikChartTest::wheelZoom()
{
    QFETCH(qint64, start);
    QFETCH(qint64, spanMsecs);
    QFETCH(QList<int>, wheel);
    QFETCH(QList<qint64>, windows);

    MorvikChartController chart(nullptr);
    // Without a series the wheel must leave the settings alone as well, or a width nobody saw
    // would be stored.
    chart.setRangX(120);   // no series yet: nothing
    QVERIFY(!QSettings().contains(QStringLiteral("MorvikChartController/rangeX")));

    auto* data = new MorvikChartData(&chart, QStringLiteral("ppm"), MorvikChartData::MorvikSeriesTypeLine, 0);
    QtCharts::QLineSeries line;
    chart.addSeries(data, &line);
    // The end is included: a span of 0 still gives one sample, and 60000 gives 121, well within
    // the ring.
    for (qint64 t = 0; t <= spanMsecs; t += 500) {
        chartNow = start + t;
        data->setNewestData(double(t));
    }
    for (int i = 0; i < wheel.count(); i++) {
        chart.setRangX(wheel[i]);
        QCOMPARE(chart.rangeXMaxMsecs() - chart.rangeXMinMsecs(), windows[i]);
        QCOMPARE(QSettings().value(QStringLiteral("MorvikChartController/rangeX")).toLongLong(), windows[i]);
    }
    // The next sample moves the window with the new width.
    chartNow += 500;
    data->setNewestData(0);
    QCOMPARE(chart.rangeXMaxMsecs(), chartNow);
    QCOMPARE(chart.rangeXMaxMsecs() - chart.rangeXMinMsecs(), windows.last());
}

void MorvikChartTest::warningValue()
{
    QSettings().setValue(QStringLiteral("MorvikChartController/warningValue"), 80.0);
    MorvikChartController chart(nullptr);
    QCOMPARE(chart.warningValue(), 80.0);
    // With the key gone, the check below can prove that setting the value already held writes
    // nothing.
    QSettings().remove(QStringLiteral("MorvikChartController/warningValue"));

    QSignalSpy warned(&chart, &MorvikChartController::warningChanged);
    chart.setWarningValue(80.0);
    QCOMPARE(warned.count(), 0);
    QVERIFY(!QSettings().contains(QStringLiteral("MorvikChartController/warningValue")));
    chart.setWarningValue(120.0);
    QCOMPARE(warned.count(), 1);
    QCOMPARE(warned.first().at(0).toLongLong(), 0LL);
    QCOMPARE(warned.first().at(1).toDouble(), 120.0);
    QCOMPARE(QSettings().value(QStringLiteral("MorvikChartController/warningValue")).toDouble(), 120.0);
}

void MorvikChartTest::detach()
{
    MorvikChartController chart(nullptr);
    auto* data = new MorvikChartData(&chart, QStringLiteral("ppm"), MorvikChartData::MorvikSeriesTypeLine, 0);
    QtCharts::QLineSeries line;
    chart.addSeries(data, &line);
    for (int i = 0; i < 3; i++) {
        chartNow += 100;
        data->setNewestData(i);
    }
    QCOMPARE(line.count(), 3);
    // Both spies start after addSeries, so they count what detaching and later samples cause.
    QSignalSpy fields(&chart, &MorvikChartController::chartFieldsChanged);
    QSignalSpy asked(&chart, &MorvikChartController::addSeriesSingalForQml);
    chart.delSeries(data);
    QCOMPARE(fields.count(), 1);
    QVERIFY(chart.chartFields().isEmpty());
    // Detaching also empties the Qt series itself, not just the data's own points.
    QCOMPARE(line.count(), 0);
    QVERIFY(!data->pSeries());
    QVERIFY(data->points().isEmpty());

    // Data that never had a series would ask for one here; detached data must stay quiet, or the
    // removed curve would come back.
    data->setNewestData(42);   // detached: only the newest value changes
    QCOMPARE(data->newestData(), 42.0);
    QVERIFY(data->points().isEmpty());
    QCOMPARE(asked.count(), 0);
    // A null argument has to be tolerated.
    chart.delSeries(nullptr);
}

void MorvikChartTest::replaceData()
{
    MorvikChartController chart(nullptr);
    auto* data = new MorvikChartData(&chart, QStringLiteral("Terrain"), MorvikChartData::MorvikSeriesTypeArea, 0);
    const QList<QPointF> profile = { { 0, 10 }, { 25, 12 }, { 50, 9 } };
    // Without a series there is nothing to fill, and the call reports that with false.
    QVERIFY(!data->replaceData(profile));

    QtCharts::QAreaSeries area;
    auto* upper = new QtCharts::QLineSeries(&area);
    area.setUpperSeries(upper);
    chart.addSeries(data, &area);
    QVERIFY(data->replaceData(profile));
    // The profile replaces the whole line with its x values unchanged; they are not taken from the
    // clock.
    QCOMPARE(upper->points(), profile);

    auto* point = new MorvikChartData(&chart, QStringLiteral("VehicleAltPoint"), MorvikChartData::MorvikSeriesTypeScatter, 0);
    QtCharts::QScatterSeries scatter;
    chart.addSeries(point, &scatter);
    QVERIFY(point->replaceData({ QPointF(60, 30) }));
    QCOMPARE(scatter.count(), 1);
    // One point is not drawn as a line.
    QVERIFY(data->replaceData({ QPointF(1, 1) }));
    // The call returns true, yet the three earlier points stay. The scatter series above does
    // accept a single point.
    QCOMPARE(upper->count(), 3);
}

VNT_TEST_APP_MAIN(MorvikChartTest)
#include "MorvikChartTest.moc"
