// CPU time of following a flight: one MISSION_CURRENT while a 5,000-item
// mission is current, and one chart sample with a full ring. Labelled
// "benchmark": run by hand, not in CI.

#include "MissionItem.h"
#include "MorvikChartController.h"
#include "MorvikChartData.h"
#include "MorvikMessages.h"
#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QElapsedTimer>
#include <QtCharts/QLineSeries>
#include <QtTest>

namespace {

// A mapping-sized mission: takeoff, then waypoints with a speed item each.
class LargeMission : public MorvikMission
{
    Q_OBJECT
public:
    explicit LargeMission(QObject* parent) : MorvikMission(QStringLiteral("Large"), MorvikMission::WayPointType, parent) {}
    void buildMissionItems(QList<MissionItem*>& items) override
    {
        builds++;
        // A build raises a dialog, so one that lets its message through while the observer is set
        // adds to the count of messages shown.
        MorvikMessages::showDialog(QStringLiteral("No terrain data"), QString());
        for (int seq = 0; seq < 5000; seq++) {
            // Sequence 0 is the takeoff, odd sequences are speed items and even ones waypoints: 0,
            // 1, 2, 3 give 22, 178, 16, 178.
            const int command = seq == 0 ? 22 : (seq % 2 ? 178 : 16);
            items.append(new MissionItem(seq, command, 3, 0, 0, 0, 0, 47 + seq * 1e-5, 8, 50, true, false));
        }
    }
    void toJson(QJsonObject& mission) override { Q_UNUSED(mission) }
    void createMissionFile() override {}
    int builds = 0;
};

} // namespace

class MorvikFollowingBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void missionCurrent();
    void chartSample();
};

void MorvikFollowingBenchmark::missionCurrent()
{
    MorvikMissionController* controller = vntApp()->toolbox()->morvikMissionController();
    auto* mission = new LargeMission(controller);
    controller->missions()->insert(0, mission);
    controller->setCurrentMissionIndex(0);
    int shown = 0;
    // Set only after the mission is made current, so messages from that step are not counted. The
    // observer writes to a local, hence it is cleared before the function returns.
    MorvikMessages::setObserver([&](MorvikMessages::Kind, int, const QString&) { shown++; });

    constexpr int kMessages = 3000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kMessages; i++) {
        // 7 shares no factor with 5000, so the 3000 messages name 3000 different sequences,
        // alternating between waypoints and speed items: 0, 7, 14, and after 4998 on to 5. No
        // message repeats the one before.
        controller->updateMissionIndex((i * 7) % 5000);
    }
    const double msecsEach = double(timer.nsecsElapsed()) / 1e6 / kMessages;
    MorvikMessages::setObserver({});
    qInfo().noquote() << QStringLiteral("MISSION_CURRENT with a 5000-item mission: %1 ms each (goal < 5 ms), %2 builds, %3 messages shown")
                             .arg(msecsEach, 0, 'f', 4).arg(mission->builds).arg(shown);
    QCOMPARE(shown, 0);
    // Counted from the mission's creation: making it current and all 3000 messages together may
    // build the item list once.
    QCOMPARE(mission->builds, 1);
    QVERIFY(msecsEach < 5);
    controller->missions()->removeAt(0);
    controller->setCurrentMissionIndex(-1);
    delete mission;
}

void MorvikFollowingBenchmark::chartSample()
{
    qint64 now = 1000;
    // The simulated clock reads the local variable by reference, so samples are 100 apart without
    // waiting; it must be replaced before the function returns.
    MorvikChartController::setClock([&]() { return now; });
    MorvikChartController chart(nullptr);
    auto* data = new MorvikChartData(&chart, QStringLiteral("ppm"), MorvikChartData::MorvikSeriesTypeLine, 1);
    QtCharts::QLineSeries line;
    chart.addSeries(data, &line);
    // Fills the ring outside the timing, so that each timed sample arrives when it is already
    // full.
    for (int i = 0; i < MorvikChartData::kCapacity; i++) {
        now += 100;
        data->setNewestData(i % 97);
    }
    constexpr int kSamples = 5000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSamples; i++) {
        now += 100;
        data->setNewestData((i * 31) % 97);
    }
    const double usecsEach = double(timer.nsecsElapsed()) / 1e3 / kSamples;
    MorvikChartController::setClock({});
    qInfo().noquote() << QStringLiteral("setNewestData with a full ring: %1 us each (goal < 200 us)").arg(usecsEach, 0, 'f', 2);
    // After kCapacity + 5000 samples the line still holds kCapacity points.
    QCOMPARE(line.count(), MorvikChartData::kCapacity);
}

VNT_TEST_APP_MAIN(MorvikFollowingBenchmark)
#include "MorvikFollowingBenchmark.moc"
