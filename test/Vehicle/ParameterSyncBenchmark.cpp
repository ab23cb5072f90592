#include "VehicleTestFixture.h"

#include "ParameterManager.h"
#include "SimulatedParameterServer.h"
#include "VntTestApp.h"

#include "mavlink_enums.h"
#include "mavlink_msg_param_value.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <cstring>

namespace {

constexpr int parameterCount = 1365;   // a real copter's parameter count
constexpr int runs           = 5;

// A parameter table of the copter's size: every third parameter an INT32, the rest REAL32.
void fillTable(SimulatedParameterServer& server)
{
    for (int i = 0; i < parameterCount; i++) {
        const QString name = QStringLiteral("PRM_%1_%2").arg(QChar('A' + i % 26)).arg(i, 4, 10, QLatin1Char('0'));
        if (i % 3 == 0) {
            server.setInt(name, MAV_PARAM_TYPE_INT32, i);
        } else {
            server.setFloat(name, 0.5f * i);
        }
    }
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.count() / 2);
}

// The least a client can do: ask for the list, collect PARAM_VALUEs, and after
// silenceMs without a value ask by index for every one still missing.
class BareCollector
{
public:
    explicit BareCollector(SimulatedVehicle* sim) : _sim(sim)
    {
        _socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    }

    quint16 port() const { return _socket.localPort(); }

    // Milliseconds to hold every parameter; -1 when it took longer than timeoutMs.
    double run(int silenceMs = 20, int timeoutMs = 20000)
    {
        QSet<int> received;
        QElapsedTimer clock;
        QElapsedTimer silence;
        clock.start();
        silence.start();
        _send(21, _listRequest());
        while (received.count() < parameterCount && clock.elapsed() < timeoutMs) {
            if (!_socket.waitForReadyRead(1)) {
                QCoreApplication::processEvents();   // the simulated vehicle answers on this thread
            }
            while (_socket.hasPendingDatagrams()) {
                QByteArray datagram(int(_socket.pendingDatagramSize()), '\0');
                _socket.readDatagram(datagram.data(), datagram.size());
                _collect(datagram, received);
                silence.restart();
            }
            if (silence.elapsed() > silenceMs) {
                for (int index = 0; index < parameterCount; index++) {
                    if (!received.contains(index)) {
                        _send(20, _readRequest(index));
                    }
                }
                silence.restart();
            }
        }
        return received.count() == parameterCount ? clock.nsecsElapsed() / 1e6 : -1;
    }

private:
    QByteArray _listRequest() const
    {
        QByteArray payload(2, '\0');
        payload[0] = char(_sim->systemId());
        payload[1] = char(_sim->componentId());
        return payload;
    }

    QByteArray _readRequest(int index) const
    {
        // PARAM_REQUEST_READ wire layout: param_index (int16), target system, target component, param_id[16].
        QByteArray payload(20, '\0');
        const int16_t wireIndex = int16_t(index);
        std::memcpy(payload.data(), &wireIndex, 2);
        payload[2] = char(_sim->systemId());
        payload[3] = char(_sim->componentId());
        return payload;
    }

    void _send(uint32_t msgid, const QByteArray& payload)
    {
        const QByteArray frame = SimulatedVehicle::buildFrame(2, _sequence++, 255, 190, msgid, payload);
        _socket.writeDatagram(frame, QHostAddress::LocalHost, _sim->localPort());
    }

    void _collect(const QByteArray& datagram, QSet<int>& received)
    {
        for (const char byte : datagram) {
            mavlink_message_t message;
            mavlink_status_t  status;
            if (mavlink_frame_char_buffer(&_buffer, &_status, uint8_t(byte), &message, &status) == MAVLINK_FRAMING_OK
                    && message.msgid == MAVLINK_MSG_ID_PARAM_VALUE) {
                mavlink_param_value_t value;
                mavlink_msg_param_value_decode(&message, &value);
                received.insert(value.param_index);
            }
        }
    }

    SimulatedVehicle* _sim;
    QUdpSocket        _socket;
    uint8_t           _sequence = 0;
    mavlink_message_t _buffer{};
    mavlink_status_t  _status{};
};

} // namespace

// Time to a full parameter set: the station's parameter manager (request to
// parametersReady) next to a bare request-and-collect loop against the same
// simulated vehicle, over loopback UDP, without loss and with 10 % of the
// vehicle's PARAM_VALUE datagrams dropped.
class ParameterSyncBenchmark : public QObject
{
    Q_OBJECT

private:
    // Milliseconds from the vehicle hearing the list request to parametersReady.
    static double _stationRun(uint8_t systemId, double loss, quint32 seed, int* listRequests = nullptr)
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        std::unique_ptr<SimulatedVehicle> sim = link ? StationFixture::simulatedVehicle(link, systemId) : nullptr;
        if (!sim) {
            return -1;
        }
        sim->answerConnectRequests();
        auto* server = new SimulatedParameterServer(sim.get());
        fillTable(*server);
        server->setLoss(loss, seed);

        QElapsedTimer clock;
        QObject::connect(sim.get(), &SimulatedVehicle::messageReceived, sim.get(), [&clock](const mavlink_message_t& message) {
            if (message.msgid == 21 && !clock.isValid()) {
                clock.start();
            }
        });
        QPointer<Vehicle> vehicle = station.hear(sim.get());
        if (!vehicle) {
            return -1;
        }
        qint64 firstValueAt = -1;
        qint64 lastValueAt  = -1;
        int    values       = 0;
        QObject::connect(vehicle.data(), &Vehicle::mavlinkMessageReceived, sim.get(), [&](const mavlink_message_t& message) {
            if (message.msgid == MAVLINK_MSG_ID_PARAM_VALUE && clock.isValid()) {
                lastValueAt = clock.elapsed();
                if (firstValueAt < 0) {
                    firstValueAt = lastValueAt;
                }
                values++;
            }
        });
        ParameterManager* parameters = vehicle->parameterManager();
        // An event loop, not QTest::qWaitFor: its 10 ms naps would hold up the
        // simulated vehicle, which streams from this thread.
        QSignalSpy ready(parameters, &ParameterManager::parametersReadyChanged);
        if ((!parameters->parametersReady() && !ready.wait(60000)) || !clock.isValid()) {
            return -1;
        }
        const double elapsed = clock.nsecsElapsed() / 1e6;
        qInfo().noquote() << QStringLiteral("  station: first value %1 ms, last value %2 ms, %3 values, ready %4 ms")
                                 .arg(firstValueAt).arg(lastValueAt).arg(values).arg(elapsed, 0, 'f', 1);
        if (parameters->componentParameterNames(-1).count() != parameterCount) {
            return -1;
        }
        if (listRequests) {
            *listRequests = server->listRequests();
        }
        return elapsed;
    }

    static double _bareRun(double loss, quint32 seed)
    {
        SimulatedVehicle sim(90, 1);
        if (!sim.bind()) {
            return -1;
        }
        auto* server = new SimulatedParameterServer(&sim);
        fillTable(*server);
        server->setLoss(loss, seed);
        BareCollector bare(&sim);
        sim.setStation(bare.port());
        return bare.run();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        StationFixture::keepDownloadsOnLoopback();
    }

    void parameterSync_data()
    {
        QTest::addColumn<double>("loss");
        QTest::newRow("lossless") << 0.0;
        QTest::newRow("10% loss") << 0.10;
    }

    void parameterSync()
    {
        QFETCH(double, loss);
        static double losslessStation = 0;

        QList<double> bare;
        QList<double> station;
        for (int run = 0; run < runs; run++) {
            const quint32 seed = 1000 + quint32(run);
            const double bareMs = _bareRun(loss, seed);
            QVERIFY2(bareMs >= 0, "bare loop did not collect every parameter");
            bare.append(bareMs);
            const double stationMs = _stationRun(uint8_t(100 + run + (loss > 0 ? 10 : 0)), loss, seed);
            QVERIFY2(stationMs >= 0, "the station did not get every parameter");
            station.append(stationMs);
        }
        const double bareMedian    = median(bare);
        const double stationMedian = median(station);
        if (loss == 0.0) {
            losslessStation = stationMedian;
        }
        qInfo().noquote() << QStringLiteral("%1 parameters, %2 % loss: station %3 ms (median of %4: %5), bare loop %6 ms (%7); station/bare %8")
                                 .arg(parameterCount).arg(loss * 100, 0, 'f', 0)
                                 .arg(stationMedian, 0, 'f', 1).arg(runs)
                                 .arg([&station]() { QStringList t; for (double v : station) t << QString::number(v, 'f', 1); return t.join(QStringLiteral(", ")); }())
                                 .arg(bareMedian, 0, 'f', 1)
                                 .arg([&bare]() { QStringList t; for (double v : bare) t << QString::number(v, 'f', 1); return t.join(QStringLiteral(", ")); }())
                                 .arg(stationMedian / bareMedian, 0, 'f', 2);
        if (loss > 0 && losslessStation > 0) {
            qInfo().noquote() << QStringLiteral("station with loss / station lossless: %1").arg(stationMedian / losslessStation, 0, 'f', 1);
        }
    }
};

VNT_TEST_APP_MAIN(ParameterSyncBenchmark)
#include "ParameterSyncBenchmark.moc"
