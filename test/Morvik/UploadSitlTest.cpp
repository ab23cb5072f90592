// The telemetry upload with ArduPilot's copter simulator (system id 1) as the
// vehicle: a receiver on 127.0.0.2:6605 gets datagrams whose position and
// attitude are the simulator's (tilted by its attitude trims, so that roll
// and pitch differ).

#include "SitlStation.h"

#include "LinkManager.h"
#include "MorvikCloudUploadManager.h"
#include "MorvikServicesSettings.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QPointer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

// The upload server's port, and the station's own end of the upload.
constexpr quint16 uploadPort = 6605;

// The simulator's attitude trims (radians): it reports the opposite tilt.
constexpr double rollTrim  = 0.15;    // 8.6 degrees
constexpr double pitchTrim = -0.07;   // 4.0 degrees

qint32 field(const QByteArray& datagram, int offset)
{
    return qFromLittleEndian<qint32>(datagram.constData() + offset);
}

}

class UploadSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!SitlPeer::available()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): test skipped")
                             .arg(SitlPeer::binary())));
        }
        // The simulator sits level: trims on the two axes, of different sizes
        // and signs, make it report a tilted attitude, so that roll and pitch
        // can not pass for each other.
        _sitl.setExtraParameters({ { QStringLiteral("AHRS_TRIM_X"), QString::number(rollTrim) },
                                   { QStringLiteral("AHRS_TRIM_Y"), QString::number(pitchTrim) } });
        QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));
        const QString connected = VntSitlStation::connect(_sitl.port(), QStringLiteral("sitl"), _vehicle);
        QVERIFY2(connected.isEmpty(), qPrintable(connected));
    }

    void cleanupTestCase()
    {
        VntSitlStation::disconnectAll();
        _sitl.stop();
    }

    void simulatorPositionReachesReceiver()
    {
        QUdpSocket receiver;
        QVERIFY2(receiver.bind(QHostAddress(QStringLiteral("127.0.0.2")), uploadPort,
                               QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint),
                 qPrintable(receiver.errorString()));
        // The simulator's position estimate settles after some 20-40 s.
        QVERIFY2(QTest::qWaitFor([this]() { return _vehicle && _vehicle->coordinate().isValid(); }, 120000),
                 "the simulator never reported a position");
        // The trimmed attitude has settled.
        const double rollDegrees = -rollTrim * 180 / M_PI;
        const double pitchDegrees = -pitchTrim * 180 / M_PI;
        QVERIFY2(QTest::qWaitFor([&]() {
                     return qAbs(_vehicle->roll()->rawValue().toDouble() - rollDegrees) < 1.0
                         && qAbs(_vehicle->pitch()->rawValue().toDouble() - pitchDegrees) < 1.0;
                 }, 60000),
                 qPrintable(QStringLiteral("roll %1 pitch %2").arg(_vehicle->roll()->rawValue().toDouble())
                                .arg(_vehicle->pitch()->rawValue().toDouble())));

        MorvikServicesSettings* settings = vntApp()->toolbox()->settingsManager()->morvikServicesSettings();
        settings->telemetryUploadHost()->setRawValue(QStringLiteral("127.0.0.2"));
        settings->telemetryUploadSenderId()->setRawValue(QStringLiteral("1"));
        settings->telemetryUploadEnabled()->setRawValue(true);

        QTRY_VERIFY(receiver.hasPendingDatagrams());
        QByteArray datagram;
        while (receiver.hasPendingDatagrams()) {
            datagram = receiver.receiveDatagram().data();
        }
        QCOMPARE(datagram.size(), 57);
        const QGeoCoordinate coordinate = _vehicle->coordinate();
        // ArduPilot's default home, near Canberra.
        const double longitude = field(datagram, 17) * 1e-7;
        const double latitude = field(datagram, 21) * 1e-7;
        QVERIFY2(qAbs(latitude - (-35.3632)) < 0.01 && qAbs(longitude - 149.1652) < 0.01,
                 qPrintable(QStringLiteral("%1 %2").arg(latitude).arg(longitude)));
        QVERIFY(qAbs(latitude - coordinate.latitude()) < 1e-4);
        QVERIFY(qAbs(longitude - coordinate.longitude()) < 1e-4);
        // On the ground, tilted by the trims: roll and pitch each in their own
        // field (centidegrees), near home's altitude; the heading is the vehicle's.
        const qint32 roll = field(datagram, 37);
        const qint32 pitch = field(datagram, 41);
        QVERIFY2(qAbs(roll / 100.0 - rollDegrees) < 1.0 && qAbs(pitch / 100.0 - pitchDegrees) < 1.0,
                 qPrintable(QStringLiteral("roll %1 pitch %2 (centidegrees)").arg(roll).arg(pitch)));
        QVERIFY(qAbs(roll / 100.0 - _vehicle->roll()->rawValue().toDouble()) < 1.0);
        QVERIFY(qAbs(pitch / 100.0 - _vehicle->pitch()->rawValue().toDouble()) < 1.0);
        QCOMPARE(field(datagram, 29), field(datagram, 33));
        QVERIFY(qAbs(field(datagram, 29) / 100.0 - _vehicle->heading()->rawValue().toDouble()) < 5.0);
        QVERIFY2(qAbs(field(datagram, 25) / 1000.0 - 584.0) < 50.0, qPrintable(QString::number(field(datagram, 25))));
        QVERIFY(qAbs(field(datagram, 45)) < 5000);

        settings->telemetryUploadEnabled()->setRawValue(false);
    }

private:
    SitlPeer          _sitl;
    QPointer<Vehicle> _vehicle;
};

VNT_TEST_APP_MAIN(UploadSitlTest)
#include "UploadSitlTest.moc"
