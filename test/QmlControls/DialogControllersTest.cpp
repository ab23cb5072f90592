// The RC channel monitor's count and per-channel signals, and the
// RC-to-parameter dialog's facts and readiness against a simulated vehicle.
#include "../Vehicle/VehicleTestFixture.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "RCChannelMonitorController.h"
#include "RCToParamDialogController.h"
#include "SimulatedParameterServer.h"
#include "VntTestApp.h"

#include <QSignalSpy>
#include <QTest>

class DialogControllersTest : public QObject
{
    Q_OBJECT

private:
    using Values = QVector<int>;

    static void _send(RCChannelMonitorController& controller, int count, Values values)
    {
        values.resize(RCChannelMonitorController::maxChannels);
        controller._rcChannelsChanged(count, values.data());
    }

    static QList<QPair<int, int>> _values(const QSignalSpy& spy)
    {
        QList<QPair<int, int>> values;
        for (const QList<QVariant>& args : spy) {
            values.append({ args.at(0).toInt(), args.at(1).toInt() });
        }
        return values;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    }

    void channelMonitor()
    {
        RCChannelMonitorController controller;
        QSignalSpy count(&controller, &RCChannelMonitorController::channelCountChanged);
        QSignalSpy values(&controller, &RCChannelMonitorController::channelRCValueChanged);

        // First message: the count once, then the values in channel order,
        // skipping the channel without a value.
        _send(controller, 3, { 1100, -1, 1900 });
        QCOMPARE(count.count(), 1);
        QCOMPARE(count.first().at(0).toInt(), 3);
        QCOMPARE(_values(values), (QList<QPair<int, int>>{ { 0, 1100 }, { 2, 1900 } }));

        // Same count: values only. A count of 0 changes nothing.
        count.clear();
        values.clear();
        _send(controller, 3, { 1000, 1500, 2000 });
        _send(controller, 0, { 1000 });
        QCOMPARE(count.count(), 0);
        QCOMPARE(values.count(), 3);
        QCOMPARE(controller.channelCount(), 3);

        // More channels than the array holds: announced as given, values for 18 only.
        values.clear();
        Values all(18, 1500);
        _send(controller, 20, all);
        QCOMPARE(controller.channelCount(), 20);
        QCOMPARE(values.count(), 18);
    }

    void rcToParamDialog()
    {
        StationFixture station;
        SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        std::unique_ptr<SimulatedVehicle> sim = StationFixture::simulatedVehicle(link, 51);
        QVERIFY(sim);
        auto* server = new SimulatedParameterServer(sim.get());
        server->setFloat(QStringLiteral("MC_ROLL_P"), 12.5f);
        Vehicle* vehicle = station.hear(sim.get());
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
        ParameterManager* parameters = vehicle->parameterManager();
        if (!parameters->parametersReady()) {
            parameters->refreshAllParameters(0);
        }
        QTRY_VERIFY(parameters->parametersReady());

        RCToParamDialogController controller;
        QCOMPARE(controller.scale()->rawValue().toDouble(), 1.0);
        QCOMPARE(controller.center()->rawValue().toDouble(), 0.0);
        QCOMPARE(controller.min()->rawValue().toDouble(), 0.0);
        QCOMPARE(controller.max()->rawValue().toDouble(), 0.0);
        QCOMPARE(controller.scale()->shortDescription(), QStringLiteral("Scale the RC range"));

        Fact* fact = parameters->getParameter(-1, QStringLiteral("MC_ROLL_P"));
        fact->metaData()->setRawMin(0.0);
        fact->metaData()->setRawMax(100.0);
        QSignalSpy ready(&controller, &RCToParamDialogController::readyChanged);
        // Every answer the vehicle sends from here on counts as a report (on a
        // busy machine the station may ask again before the first answer
        // arrives, and then hears two).
        const int sentBefore = server->valuesSent();
        controller.setTuningFact(fact);
        QCOMPARE(controller.center()->rawValue().toDouble(), 12.5);
        QCOMPARE(controller.min()->rawValue().toDouble(), 0.0);
        QCOMPARE(controller.max()->rawValue().toDouble(), 100.0);
        QVERIFY(!controller.ready());

        // The vehicle's answer to the read makes the dialog ready; every report counts.
        QTRY_VERIFY(controller.ready());
        QVERIFY(server->valuesSent() > sentBefore);
        QTRY_COMPARE(ready.count(), server->valuesSent() - sentBefore);
        server->sendValue(server->indexOf(QStringLiteral("MC_ROLL_P")), server->indexOf(QStringLiteral("MC_ROLL_P")));
        QTRY_COMPARE(ready.count(), server->valuesSent() - sentBefore);
        QVERIFY(ready.count() >= 2);

        ready.clear();
        controller.setReady(false);
        controller.setReady(false);
        QCOMPARE(ready.count(), 1);

        // A second dialog does not read the metadata again.
        RCToParamDialogController second;
        QCOMPARE(RCToParamDialogController::metaDataLoads(), 1);
    }

    // Without an active vehicle the parameter is not asked for, and the
    // dialog stays not ready.
    void rcToParamWithoutVehicle()
    {
        RCToParamDialogController controller;
        Fact fact(1, QStringLiteral("ANY_PARAM"), FactMetaData::valueTypeDouble);
        fact.setRawValue(3.0);
        controller.setTuningFact(&fact);
        QCOMPARE(controller.center()->rawValue().toDouble(), 3.0);
        QVERIFY(!controller.ready());
    }
};

VNT_TEST_APP_MAIN(DialogControllersTest)
#include "DialogControllersTest.moc"
