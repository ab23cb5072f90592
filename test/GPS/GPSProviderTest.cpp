// The provider thread against a scripted receiver on a pseudo-terminal,
// opened through the serial port like a real receiver.

#include "FakeReceiver.h"
#include "GPSProvider.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

struct SurveyIn
{
    float  duration;
    float  accuracyMM;
    double latitude;
    double longitude;
    float  altitude;
    bool   valid;
    bool   active;
};

int countUbx(const QByteArray& bytes, uint8_t msgClass, uint8_t msgId)
{
    int count = 0;
    for (const UbxFrame& frame : allUbxFrames(bytes)) {
        count += frame.msgClass == msgClass && frame.msgId == msgId;
    }
    return count;
}

} // namespace

class GPSProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reportsReachTheGuiThread();
    void driverByType_data();
    void driverByType();
    void stopWhileWaiting_data();
    void stopWhileWaiting();
    void destructorStopsRunningThread();
    void silenceReconfigures();
    void openFailureEndsThread();
    void receiverUnpluggedEndsThread();

private:
    void _createProvider(const QString& device, GPSProvider::GPSType type = GPSProvider::u_blox);
    bool _waitConfigured(int count = 1, int timeoutMs = kVntWaitMs);
    qint64 _msecsToStop();

    std::unique_ptr<FakeReceiver> _receiver;
    std::atomic_bool              _stop { false };
    std::unique_ptr<GPSProvider>  _provider;

    QVector<GPSPositionMessage>  _positions;
    QVector<GPSSatelliteMessage> _satellites;
    QVector<QByteArray>          _frames;
    QVector<SurveyIn>            _surveyIn;
    QVector<QThread*>            _emittingThreads;
};

void GPSProviderTest::init()
{
    _receiver = std::make_unique<FakeReceiver>();
    QVERIFY(_receiver->isOpen());
    _stop = false;
    _positions.clear();
    _satellites.clear();
    _frames.clear();
    _surveyIn.clear();
    _emittingThreads.clear();
}

void GPSProviderTest::cleanup()
{
    _stop = true;
    _provider.reset();
    _receiver.reset();
}

void GPSProviderTest::_createProvider(const QString& device, GPSProvider::GPSType type)
{
    _provider = std::make_unique<GPSProvider>(device, type, true, 2.0, 180, false, 0.0, 0.0, 0.0f, 0.0f, _stop);
    // Receivers on this thread: the reports arrive queued, as in the application.
    connect(_provider.get(), &GPSProvider::positionUpdate, this, [this](GPSPositionMessage message) {
        _positions.append(message);
        _emittingThreads.append(QThread::currentThread());
    });
    connect(_provider.get(), &GPSProvider::satelliteInfoUpdate, this, [this](GPSSatelliteMessage message) { _satellites.append(message); });
    connect(_provider.get(), &GPSProvider::RTCMDataUpdate, this, [this](QByteArray frame) { _frames.append(frame); });
    connect(_provider.get(), &GPSProvider::surveyInStatus, this,
            [this](float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid, bool active) {
                _surveyIn.append({ duration, accuracyMM, latitude, longitude, altitude, valid, active });
            });
}

bool GPSProviderTest::_waitConfigured(int count, int timeoutMs)
{
    // The time mode is the last message of a u-blox set-up.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (countUbx(_receiver->received(), 0x06, 0x71) >= count) {
            QTest::qWait(50);   // its ACK on the way
            return true;
        }
        QTest::qWait(20);
    }
    return false;
}

qint64 GPSProviderTest::_msecsToStop()
{
    QElapsedTimer timer;
    timer.start();
    _stop = true;
    if (!_provider->wait(5000)) {
        return -1;
    }
    return timer.elapsed();
}

void GPSProviderTest::reportsReachTheGuiThread()
{
    _receiver->setResponder(ubxResponder());
    _createProvider(_receiver->slavePath());
    _provider->start();
    QVERIFY(_waitConfigured());

    const QByteArray frame = rtcmFrame(400);
    _receiver->send(navPvt(-353000000, 1491000000, 580000, 21) + navSat(7)
                    + navSvin(-35.3, 149.1, 600.25, 77, 23456, false, true) + frame);

    QTRY_COMPARE(_frames.size(), 1);
    QCOMPARE(_frames[0], frame);
    QTRY_COMPARE(_positions.size(), 1);
    QCOMPARE(_positions[0].lat, -353000000);
    QCOMPARE(_positions[0].lon, 1491000000);
    QCOMPARE(_positions[0].alt, 580000);
    QCOMPARE(_emittingThreads[0], QThread::currentThread());
    QTRY_COMPARE(_satellites.size(), 1);
    QCOMPARE(int(_satellites[0].count), 7);
    QTRY_COMPARE(_surveyIn.size(), 1);
    const SurveyIn& status = _surveyIn[0];
    QCOMPARE(status.duration, 77.0f);
    QCOMPARE(status.accuracyMM, 2345.0f);
    QVERIFY(qAbs(status.latitude + 35.3) < 1e-8);
    QVERIFY(qAbs(status.longitude - 149.1) < 1e-8);
    QVERIFY(qAbs(status.altitude - 600.25f) < 0.01f);
    QVERIFY(!status.valid);
    QVERIFY(status.active);

    // The survey-in settings reached the receiver: 2 m in 0.1 mm, 180 s.
    const QVector<UbxFrame> frames = allUbxFrames(_receiver->received());
    const UbxFrame& tmode = frames.last();
    QCOMPARE(int(tmode.msgId), 0x71);
    QCOMPARE(getLE(tmode.payload, 24, 4), 180u);
    QCOMPARE(getLE(tmode.payload, 28, 4), 20000u);

    QVERIFY(_provider->isRunning());
    const qint64 stopMs = _msecsToStop();
    QVERIFY2(stopMs >= 0 && stopMs < 500, qPrintable(QString::number(stopMs)));
}

void GPSProviderTest::driverByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("firstBytes");
    QTest::newRow("u-blox") << int(GPSProvider::u_blox) << QByteArray("\xB5\x62\x06\x00", 4);
    QTest::newRow("Trimble") << int(GPSProvider::trimble) << QByteArray("$PASHQ,PRT*");
    QTest::newRow("Septentrio") << int(GPSProvider::septentrio) << QByteArray("SSSSSSSSSS\n");
}

void GPSProviderTest::driverByType()
{
    QFETCH(int, type);
    QFETCH(QByteArray, firstBytes);

    _createProvider(_receiver->slavePath(), GPSProvider::GPSType(type));
    _provider->start();
    QTRY_VERIFY(_receiver->received().size() >= firstBytes.size());
    QCOMPARE(_receiver->received().left(firstBytes.size()), firstBytes);
}

void GPSProviderTest::stopWhileWaiting_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("looking for a silent receiver") << "silent";
    QTest::newRow("receiving from a quiet receiver") << "quiet";
    QTest::newRow("waiting for a busy port") << "busy";
}

void GPSProviderTest::stopWhileWaiting()
{
    QFETCH(QString, situation);

    QSerialPort holder(_receiver->slavePath());
    if (situation == "quiet") {
        _receiver->setResponder(ubxResponder());
    } else if (situation == "busy") {
        QVERIFY(holder.open(QIODevice::ReadWrite));
    }

    _createProvider(_receiver->slavePath());
    _provider->start();
    if (situation == "quiet") {
        QVERIFY(_waitConfigured());
    }
    QTest::qWait(700);      // past a port retry, or well into a wait for an answer
    QVERIFY(_provider->isRunning());

    const qint64 stopMs = _msecsToStop();
    QVERIFY2(stopMs >= 0 && stopMs < 500, qPrintable(QString::number(stopMs)));
    if (situation == "busy") {
        QVERIFY(_receiver->received().isEmpty());
    }
}

void GPSProviderTest::destructorStopsRunningThread()
{
    _receiver->setResponder(ubxResponder());
    _createProvider(_receiver->slavePath());
    _provider->start();
    QVERIFY(_waitConfigured());

    // Deleted without a stop request from its owner.
    QElapsedTimer timer;
    timer.start();
    _provider.reset();
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!_stop);
}

void GPSProviderTest::silenceReconfigures()
{
    _receiver->setResponder(ubxResponder());
    _createProvider(_receiver->slavePath());
    _provider->start();
    QVERIFY(_waitConfigured(1));

    // Three receive time-outs of 1.2 s, then a new driver sets the receiver up again.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(_waitConfigured(2, 6000));
    QVERIFY2(timer.elapsed() > 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(_provider->isRunning());
}

void GPSProviderTest::openFailureEndsThread()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GPS: Failed to open Serial Device.*/dev/no-such-gps"));
    _createProvider(QStringLiteral("/dev/no-such-gps"));
    _provider->start();
    QVERIFY(_provider->wait(2000));
    QVERIFY(!_stop);
}

void GPSProviderTest::receiverUnpluggedEndsThread()
{
    _receiver->setResponder(ubxResponder());
    _createProvider(_receiver->slavePath());
    _provider->start();
    QVERIFY(_waitConfigured());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GPS: Serial port error"));
    _receiver.reset();
    QVERIFY(_provider->wait(5000));
    QVERIFY(!_stop);
}

QTEST_GUILESS_MAIN(GPSProviderTest)
#include "GPSProviderTest.moc"
