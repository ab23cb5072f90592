// The station's GPS manager against a scripted base-station receiver on a
// pseudo-terminal: connection with the RTK settings, reports, corrections to
// a simulated vehicle, and bounded disconnection.

#include "FakeReceiver.h"
#include "StationVehicle.h"
#include "VntTestApp.h"

#include "GPSManager.h"
#include "RTCMMavlink.h"
#include "RTKSettings.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include "mavlink_msg_gps_rtcm_data.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

constexpr uint8_t ubxCfg      = 0x06;
constexpr uint8_t ubxCfgTmode = 0x71;   // the last message of a u-blox set-up

// A set-up ends with the time mode, so the count tells how many set-ups have been sent. It covers
// the receiver's whole record: a second connection to the same receiver brings it to 2.
int tmodeCount(const QByteArray& bytes)
{
    int count = 0;
    for (const UbxFrame& frame : allUbxFrames(bytes)) {
        count += frame.msgClass == ubxCfg && frame.msgId == ubxCfgTmode;
    }
    return count;
}

} // namespace

class GPSManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void boardNameSelectsDriver_data();
    void boardNameSelectsDriver();
    void reportsAndCorrections_data();
    void reportsAndCorrections();
    void connectTwiceKeepsOneProvider();
    void openFailureReportsDisconnect();

private:
    // `count` is the total since the receiver was created, not the number of new set-ups.
    bool _waitConfigured(int count = 1);

    // The toolbox and the manager belong to the application and are shared by all tests here; only
    // the vehicle and the receiver are owned.
    VntToolbox*                     _toolbox = nullptr;
    GPSManager*                     _gps     = nullptr;
    std::unique_ptr<StationVehicle> _vehicle;
    std::unique_ptr<FakeReceiver>   _receiver;
};

void GPSManagerTest::initTestCase()
{
    _toolbox = vntApp()->toolbox();
    QVERIFY(_toolbox);
    _gps = _toolbox->gpsManager();
    QVERIFY(_gps);
    // One simulated vehicle serves all the tests. It has to be connected before corrections are
    // sent, or there would be nobody to receive them.
    _vehicle = std::make_unique<StationVehicle>(1);
    QVERIFY(_vehicle->connect(_toolbox->linkManager(), _toolbox->multiVehicleManager()));
}

void GPSManagerTest::cleanupTestCase()
{
    _vehicle.reset();
}

void GPSManagerTest::init()
{
    // A new receiver for each test and data row starts with an empty record, which tmodeCount()
    // relies on.
    _receiver = std::make_unique<FakeReceiver>();
    QVERIFY(_receiver->isOpen());
    _receiver->setResponder(ubxResponder());
}

void GPSManagerTest::cleanup()
{
    // The manager lets go of the device before the pseudo-terminal disappears. This also runs
    // after tests that have disconnected already or failed half-way, so a repeated disconnectGPS()
    // must do no harm.
    _gps->disconnectGPS();
    _receiver.reset();
}

bool GPSManagerTest::_waitConfigured(int count)
{
    // qWaitFor() keeps processing events, so the manager's signals are delivered during the wait.
    if (!QTest::qWaitFor([this, count]() { return tmodeCount(_receiver->received()) >= count; }, kVntWaitMs)) {
        return false;
    }
    QTest::qWait(50);   // its acknowledgement on the way
    return true;
}

void GPSManagerTest::boardNameSelectsDriver_data()
{
    QTest::addColumn<QString>("boardName");
    QTest::addColumn<QByteArray>("firstBytes");

    // The length is given because the last byte is NUL. These bytes are the UBX sync pair and the
    // class and id of the port set-up.
    QTest::newRow("u-blox")               << QStringLiteral("U-blox RTK GPS")     << QByteArray("\xB5\x62\x06\x00", 4);
    // The upper-case name shows that the match ignores case.
    QTest::newRow("Trimble in capitals")  << QStringLiteral("TRIMBLE RTK GPS")    << QByteArray("$PASHQ,PRT*");
    QTest::newRow("Septentrio")           << QStringLiteral("Septentrio RTK GPS") << QByteArray("SSSSSSSSSS\n");
    QTest::newRow("unknown name: u-blox") << QStringLiteral("Some receiver")      << QByteArray("\xB5\x62\x06\x00", 4);
}

void GPSManagerTest::boardNameSelectsDriver()
{
    QFETCH(QString, boardName);
    QFETCH(QByteArray, firstBytes);

    // No answers are needed: the first bytes each driver sends already tell them apart.
    _receiver->setResponder(nullptr);
    _gps->connectGPS(_receiver->slavePath(), boardName);
    QVERIFY(QTest::qWaitFor([&]() { return _receiver->received().size() >= firstBytes.size(); }, kVntWaitMs));
    // Only the beginning is compared, since an unanswered driver may have sent more by now.
    QCOMPARE(_receiver->received().left(firstBytes.size()), firstBytes);
}

void GPSManagerTest::reportsAndCorrections_data()
{
    QTest::addColumn<bool>("fixedBase");
    QTest::newRow("survey-in")           << false;
    QTest::newRow("fixed base position") << true;
}

void GPSManagerTest::reportsAndCorrections()
{
    QFETCH(bool, fixedBase);

    // Read from the RTK settings when the receiver connects.
    RTKSettings* rtk = _toolbox->settingsManager()->rtkSettings();
    rtk->useFixedBasePosition()->setRawValue(fixedBase);
    // Settings are in metres and seconds. The time mode frame checked below carries the accuracies
    // in 0.1 mm: 1.5 m arrives as 15000 and 2.5 m as 25000.
    rtk->surveyInAccuracyLimit()->setRawValue(1.5);
    rtk->surveyInMinObservationDuration()->setRawValue(60);
    rtk->fixedBasePositionLatitude()->setRawValue(47.5);
    rtk->fixedBasePositionLongitude()->setRawValue(-122.25);
    rtk->fixedBasePositionAltitude()->setRawValue(100.5);
    rtk->fixedBasePositionAccuracy()->setRawValue(2.5);

    // The spies must exist before connectGPS(), because onConnect is emitted before that call
    // returns.
    QSignalSpy connected(_gps, &GPSManager::onConnect);
    QSignalSpy disconnected(_gps, &GPSManager::onDisconnect);
    QSignalSpy satellites(_gps, &GPSManager::satelliteUpdate);
    QSignalSpy surveyIn(_gps, &GPSManager::surveyInStatus);

    _gps->connectGPS(_receiver->slavePath(), QStringLiteral("U-blox RTK GPS"));
    QCOMPARE(connected.count(), 1);
    QVERIFY(_gps->connected());
    QVERIFY(_gps->rtcmMavlink());
    QVERIFY(_waitConfigured());

    const UbxFrame tmode = allUbxFrames(_receiver->received()).last();
    QCOMPARE(int(tmode.msgId), int(ubxCfgTmode));
    if (fixedBase) {
        QCOMPARE(getLE(tmode.payload, 2, 2), 0x102u);
        const double lat = int32_t(getLE(tmode.payload, 4, 4)) * 1e-7 + int8_t(tmode.payload[16]) * 1e-9;
        // The cast restores the sign of the western longitude, which getLE() returns as an
        // unsigned number.
        const double lon = int32_t(getLE(tmode.payload, 8, 4)) * 1e-7 + int8_t(tmode.payload[17]) * 1e-9;
        const double alt = int32_t(getLE(tmode.payload, 12, 4)) * 1e-2 + int8_t(tmode.payload[18]) * 1e-4;
        QVERIFY(std::fabs(lat - 47.5) < 1e-9);
        QVERIFY(std::fabs(lon + 122.25) < 1e-9);
        QVERIFY(std::fabs(alt - 100.5) < 1e-3);
        QCOMPARE(getLE(tmode.payload, 20, 4), 25000u);   // 2.5 m in 0.1 mm
    } else {
        QCOMPARE(getLE(tmode.payload, 2, 2), 0x001u);
        QCOMPARE(getLE(tmode.payload, 24, 4), 60u);
        QCOMPARE(getLE(tmode.payload, 28, 4), 15000u);   // 1.5 m in 0.1 mm
    }

    // Satellites, survey-in progress and a correction frame from the receiver.
    _vehicle->sim.clearReceived();
    // Drops reports that came in during the set-up, so that last() below belongs to the message
    // sent next.
    surveyIn.clear();
    // Long enough to be split: GPS_RTCM_DATA holds at most 180 bytes, so the 406 bytes with header
    // and CRC go out as 180, 180 and 46.
    const QByteArray frame = rtcmFrame(400);
    _receiver->send(navSat(7) + navSvin(47.4, -122.3, 99.75, 42, 23456, false, true) + frame);

    QVERIFY(QTest::qWaitFor([&]() { return !satellites.isEmpty(); }, kVntWaitMs));
    QCOMPARE(satellites.last().at(0).toInt(), 7);
    if (!fixedBase) {
        QVERIFY(QTest::qWaitFor([&]() { return !surveyIn.isEmpty(); }, kVntWaitMs));
        const QList<QVariant> status = surveyIn.last();
        QCOMPARE(status.at(0).toFloat(), 42.0f);
        // 23456 in 0.1 mm is 2345.6 mm, and the fraction is cut off, not rounded.
        QCOMPARE(status.at(1).toFloat(), 2345.0f);
        QVERIFY(std::fabs(status.at(2).toDouble() - 47.4) < 1e-7);
        QVERIFY(std::fabs(status.at(3).toDouble() + 122.3) < 1e-7);
        // The last two arguments are valid and active, as sent: still surveying.
        QVERIFY(!status.at(5).toBool());
        QVERIFY(status.at(6).toBool());
    }

    QVERIFY(QTest::qWaitFor([this]() { return _vehicle->received(MAVLINK_MSG_ID_GPS_RTCM_DATA).size() >= 3; }, kVntWaitMs));
    QByteArray joined;
    for (const mavlink_message_t& message : _vehicle->received(MAVLINK_MSG_ID_GPS_RTCM_DATA)) {
        mavlink_gps_rtcm_data_t rtcm;
        mavlink_msg_gps_rtcm_data_decode(&message, &rtcm);
        // Appends `len` bytes, as the data array has a fixed size and the last message fills only
        // part of it. Equality with the frame then proves that nothing was lost, repeated or put
        // out of order.
        joined.append(reinterpret_cast<const char*>(rtcm.data), rtcm.len);
    }
    QCOMPARE(joined, frame);

    // A bounded stop, reported once.
    QElapsedTimer timer;
    timer.start();
    _gps->disconnectGPS();
    QVERIFY2(timer.elapsed() < GPSManager::stopWaitMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!_gps->connected());
    QVERIFY(!_gps->rtcmMavlink());
    QCOMPARE(disconnected.count(), 1);
    // Lets the event loop run, so that a late signal from the ending thread would show up as a
    // second report.
    QTest::qWait(100);
    QCOMPARE(disconnected.count(), 1);
}

void GPSManagerTest::connectTwiceKeepsOneProvider()
{
    QSignalSpy connected(_gps, &GPSManager::onConnect);
    QSignalSpy disconnected(_gps, &GPSManager::onDisconnect);

    _gps->connectGPS(_receiver->slavePath(), QStringLiteral("U-blox RTK GPS"));
    QVERIFY(_waitConfigured(1));
    // Connects again without disconnecting first; the manager itself has to stop the running
    // provider.
    _gps->connectGPS(_receiver->slavePath(), QStringLiteral("U-blox RTK GPS"));

    // The first is gone and said so before the second said it is there; the
    // first thread's end does not turn up again after it.
    QCOMPARE(connected.count(), 2);
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(_gps->connected());
    // Both set-ups went to the same receiver, so a total of two shows that the second provider got
    // through its own.
    QVERIFY(_waitConfigured(2));
    // Checked again after events have been processed, when a delayed end of the first thread could
    // have been delivered.
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(_gps->connected());

    _gps->disconnectGPS();
    QCOMPARE(disconnected.count(), 2);
}

void GPSManagerTest::openFailureReportsDisconnect()
{
    QSignalSpy connected(_gps, &GPSManager::onConnect);
    QSignalSpy disconnected(_gps, &GPSManager::onDisconnect);

    // Must come before the call that causes the warning. Qt Test also fails the test if the
    // announced message never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GPS: Failed to open Serial Device.*/dev/no-such-rtk-gps"));
    _gps->connectGPS(QStringLiteral("/dev/no-such-rtk-gps"), QStringLiteral("U-blox RTK GPS"));
    // onConnect reports that the provider was started, not that the device could be opened, so it
    // comes here as well.
    QCOMPARE(connected.count(), 1);

    // The thread ends by itself: reported, while the manager still holds it.
    QVERIFY(QTest::qWaitFor([&]() { return disconnected.count() == 1; }, kVntWaitMs));
    QVERIFY(!_gps->connected());
    // The forwarder outlives the thread and goes only with disconnectGPS(), so it cannot serve as
    // a sign of a live connection; connected() can.
    QVERIFY(_gps->rtcmMavlink());

    // Disconnecting then releases the forwarder without a second report.
    _gps->disconnectGPS();
    QVERIFY(!_gps->rtcmMavlink());
    QCOMPARE(disconnected.count(), 1);
}

VNT_TEST_APP_MAIN(GPSManagerTest)

#include "GPSManagerTest.moc"
