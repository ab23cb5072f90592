#include "VntTestApp.h"

#include "AutoConnectSettings.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "SimulatedVehicle.h"
#include "UDPLink.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include <QTest>
#include <QUdpSocket>

// The running station as a user starts it the first time: no link
// configured, and a vehicle that simply sends to the UDP listen port.
class StationAutoConnectTest : public QObject
{
    Q_OBJECT

private slots:
    void freshStationHearsVehicleOnListenPort();
};

void StationAutoConnectTest::freshStationHearsVehicleOnListenPort()
{
    VntToolbox* toolbox = vntApp()->toolbox();
    LinkManager* linkManager = toolbox->linkManager();
    QVERIFY(linkManager->configurations().isEmpty());

    // The listen port of a test is its own, not 14550 (a simulator of the
    // developer's may be using that one).
    AutoConnectSettings* settings = toolbox->settingsManager()->autoConnectSettings();
    QVERIFY(settings->autoConnectUDP()->rawValue().toBool());
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    const quint16 port = probe.localPort();
    probe.close();
    settings->udpListenPort()->setRawValue(port);

    // The once-a-second pass opens the link by itself.
    QVERIFY(QTest::qWaitFor([&]() {
        const SharedLinkConfigurationPtr config = linkManager->autoConnectUdpConfiguration();
        auto udpConfig = qobject_cast<UDPConfiguration*>(config.get());
        return udpConfig && udpConfig->localPort() == port && config->link() && config->link()->isConnected();
    }, 5000));

    SimulatedVehicle vehicle(6, 1);
    QVERIFY(vehicle.bind());
    vehicle.setStation(port);
    vehicle.startHeartbeats(50);
    QVERIFY(QTest::qWaitFor([&]() { return toolbox->multiVehicleManager()->getVehicleById(6) != nullptr; }, kVntWaitMs));
    vehicle.stopHeartbeats();
}

VNT_TEST_APP_MAIN(StationAutoConnectTest)

#include "StationAutoConnectTest.moc"
