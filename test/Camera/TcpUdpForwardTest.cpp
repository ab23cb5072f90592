/*
 * Runs TcpUdpForward between TCP and UDP peers that live in this process on loopback addresses,
 * and checks what comes out at the far end. The peers' sockets belong to the test thread, so they
 * accept and read just while a wait runs the event loop; that is why results are awaited rather
 * than compared at once. Tests that need a UDP side ready wait for the forwarder's console line,
 * which depends on the capture and logging rule set up in initTestCase. The forwarder is given its
 * ports at construction, so a peer that dies has to come back on the same one.
 */
#include "TcpUdpForward.h"

#include "VntTestApp.h"
#include "VntTestWaits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QString kLocalPeer  = QStringLiteral("127.0.0.31");   // not listed among this machine's addresses
const QString kRemotePeer = QStringLiteral("127.0.0.41");
const QString kLoopback   = QStringLiteral("127.0.0.1");

// A free port of this machine (taken and released at once).
quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose; the number has to be read before the probe goes out of scope
    // and closes.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The TCP peer of one side: a server on a fixed port that can be killed and
// started again; what its connections receive is kept.
class TcpPeer
{
public:
    // The port is fixed here so that start() after kill() returns to the address the forwarder
    // keeps trying.
    explicit TcpPeer(quint16 port) : _port(port) {}
    ~TcpPeer() { kill(); }

    // Builds a fresh server each time, since kill() destroys the old one. Returns false when the
    // port cannot be taken.
    bool start()
    {
        _server = std::make_unique<QTcpServer>();
        if (!_server->listen(QHostAddress::LocalHost, _port)) {
            return false;
        }
        // The lambda uses this object, so the server must not outlive it; the destructor sees to
        // that through kill().
        QObject::connect(_server.get(), &QTcpServer::newConnection, [this]() {
            // One pass takes every connection that is waiting; nextPendingConnection() returns
            // null when none is left.
            while (QTcpSocket* socket = _server->nextPendingConnection()) {
                _connections.append(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket]() { received += socket->readAll(); });
            }
        });
        return true;
    }

    // The peer dies: its connections and its server go.
    void kill()
    {
        // The sockets are children of the server, so they are handled before the server goes.
        // QPointer turns null for a socket already deleted, and abort() closes at once without
        // flushing unsent data.
        for (const QPointer<QTcpSocket>& socket : qAsConst(_connections)) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
        // Emptying the list also restarts the count of accepted(), so after a restart the first
        // reconnect reads as 1 again.
        _connections.clear();
        _server.reset();
    }

    // Counts connections taken since the last kill(); one that has closed in the meantime still
    // counts.
    int accepted() const { return _connections.size(); }
    // Writes to the newest connection. True means that the bytes were queued, not that they
    // arrived, so callers wait at the receiving end.
    bool send(const QByteArray& data)
    {
        if (_connections.isEmpty() || !_connections.last()) {
            return false;
        }
        return _connections.last()->write(data) == data.size();
    }
    quint16 port() const { return _port; }

    // Survives kill(), so a test that restarts a peer clears it before looking for new bytes.
    QByteArray received;

private:
    quint16                     _port;
    std::unique_ptr<QTcpServer> _server;
    QList<QPointer<QTcpSocket>> _connections;
};

// The UDP peer of one side: bound to its address and port (shared with a
// forwarder bound to any address), keeping each datagram.
class UdpPeer
{
public:
    bool bind(const QString& address, quint16 port)
    {
        // Both flags are needed to share the port with a forwarder that is bound to any address.
        if (!_socket.bind(QHostAddress(address), port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            return false;
        }
        QObject::connect(&_socket, &QUdpSocket::readyRead, [this]() {
            // Qt gives no further readyRead while a datagram is left unread, so the loop empties
            // the queue.
            while (_socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = _socket.receiveDatagram();
                datagrams.append(datagram.data());
                // The sender is kept because the forwarder's port towards the remote peer is not
                // known beforehand; tests answer to lastSenderPort.
                lastSender = datagram.senderAddress();
                lastSenderPort = static_cast<quint16>(datagram.senderPort());
            }
        });
        return true;
    }
    void send(const QByteArray& data, const QHostAddress& to, quint16 port) { _socket.writeDatagram(data, to, port); }
    // Joins the datagrams for comparisons where the data came from a TCP stream, whose cuts are
    // not fixed.
    QByteArray all() const
    {
        QByteArray joined;
        for (const QByteArray& datagram : datagrams) {
            joined += datagram;
        }
        return joined;
    }

    QList<QByteArray> datagrams;
    QHostAddress      lastSender;
    quint16           lastSenderPort = 0;

private:
    QUdpSocket _socket;
};

// Every 97th byte carries a counter: 4000 bytes hold 42 marks, 0 to 41, the last at offset 3977.
// The counter wraps after 256 marks, so in a larger block the pattern repeats every 24832 bytes.
QByteArray block(char fill, int size)
{
    QByteArray data(size, fill);
    for (int i = 0; i < size; i += 97) {
        data[i] = char(i / 97);   // not one byte repeated: order shows
    }
    return data;
}

// The text is matched in quotes, as qDebug prints a QString. It needs the captured console and the
// category's debug output switched on.
bool shown(const QString& text)
{
    return VntTestApp::waitForConsoleLine(QStringLiteral("Forward message: \"%1\"").arg(text));
}

} // namespace

// The forwarder between loopback peers of this test: TCP, UDP and mixed,
// a peer killed and started again, and the forwarder file.
class TcpUdpForwardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        // Without this rule the forwarder's debug lines may be filtered out, and each shown()
        // would wait in vain.
        QLoggingCategory::setFilterRules(QStringLiteral("TcpUdpForwardLog.debug=true"));
    }

    void cleanupTestCase()
    {
        // An empty rule set takes the test's logging rule away again.
        QLoggingCategory::setFilterRules(QString());
        VntTestApp::releaseConsole();
    }

    // The wire and timing numbers peers depend on.
    void constants()
    {
        QCOMPARE(TcpUdpForward::retryMsecs, 500);
        QCOMPARE(TcpUdpForward::tcpConnectMsecs, 2000);
        QCOMPARE(TcpUdpForward::udpBatchBytes, 10240);
        QCOMPARE(TcpUdpForward::udpSendBufferBytes, 262144);
        QCOMPARE(TcpUdpForward::udpReceiveBufferBytes, 524288);
    }

    void settingFile_data()
    {
        QTest::addColumn<QByteArray>("content");   // null: no file
        QTest::addColumn<QStringList>("entries");   // remote type|address|port|local type|address|port
        QTest::addColumn<bool>("error");

        QTest::newRow("no file") << QByteArray() << QStringList() << false;
        // The expected text names the remote side first, although the JSON lists the local side
        // first.
        QTest::newRow("one relay")
            << QByteArray(R"({"Forwards":[{"localIpAddr":"127.0.0.1","localport":5600,"localConnectType":"UDP",
                            "remoteIpAddr":"192.168.144.25","remoteport":8554,"remoteConnectType":"TCP"}]})")
            << QStringList{ "TCP|192.168.144.25|8554|UDP|127.0.0.1|5600" } << false;
        // A missing localIpAddr reads as an empty string, and the type is not turned to upper
        // case; neverConnects() shows what a lower-case type leads to.
        QTest::newRow("udp in lower case, host name kept as written")
            << QByteArray(R"({"Forwards":[{"localConnectType":"udp","localport":1,"remoteIpAddr":"pod.local",
                            "remoteport":2,"remoteConnectType":"TCP"}]})")
            << QStringList{ "TCP|pod.local|2|udp||1" } << false;
        // Of the five elements just the last gives an entry; its absent texts read empty and its
        // absent remote port 0.
        QTest::newRow("empty objects and non-objects skipped")
            << QByteArray(R"({"Forwards":[{}, 5, "x", [], {"localport":7}]})")
            << QStringList{ "||0|||7" } << false;
        // A bad port does not drop the entry: 5.5 and the string "80" both read 0.
        QTest::newRow("ports not whole numbers read 0")
            << QByteArray(R"({"Forwards":[{"localport":5.5,"remoteport":"80"}]})")
            << QStringList{ "||0|||0" } << false;
        // Valid JSON without the expected object gives no entries and no error, unlike text that
        // cannot be parsed.
        QTest::newRow("root array") << QByteArray(R"([{"localport":7}])") << QStringList() << false;
        QTest::newRow("no Forwards key") << QByteArray(R"({"Pods":[{"localport":7}]})") << QStringList() << false;
        QTest::newRow("not JSON") << QByteArray(R"({"Forwards":[)") << QStringList() << true;
        // 15 bytes of valid JSON plus 1048576 spaces: whitespace is allowed there, so the size
        // alone causes the error.
        QTest::newRow("over 1 MiB") << QByteArray(R"({"Forwards":[]})") + QByteArray(1024 * 1024, ' ')
                                    << QStringList() << true;
    }

    void settingFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, entries);
        QFETCH(bool, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Forward.set"));
        // Null and empty differ here: a null content leaves the file absent.
        if (!content.isNull()) {
            // The file object ends with this block, which flushes and closes it before the reader
            // opens the path.
            QFile file(path);
            QVERIFY(file.open(QFile::WriteOnly));
            file.write(content);
        }
        QString reason;
        QStringList read;
        for (const TcpUdpForwardEntry& e : readForwardSettingFile(path, &reason)) {
            read << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(e.remoteConnectType, e.remoteIpAddr).arg(e.remoteport)
                        .arg(e.localConnectType, e.localIpAddr).arg(e.localport);
        }
        QCOMPARE(read, entries);
        // A reason is expected exactly in the rows marked as errors; a missing file leaves it
        // empty.
        QCOMPARE(!reason.isEmpty(), error);
    }

    // TCP to TCP both ways; the remote peer killed and started again, the
    // bytes sent meanwhile delivered after the reconnect; then the local peer.
    void tcpToTcp()
    {
        TcpPeer local(freePort());
        TcpPeer remote(freePort());
        QVERIFY(local.start());
        QVERIFY(remote.start());
        auto forward = std::make_unique<TcpUdpForward>("TCP", kLoopback, remote.port(), "TCP", kLoopback, local.port());
        QTRY_COMPARE_WITH_TIMEOUT(remote.accepted(), 1, kVntWaitMs);
        // Compared without a wait because the forwarder connects its local side before the remote
        // one.
        QCOMPARE(local.accepted(), 1);
        QVERIFY(shown(QStringLiteral("forward local TCP connect success 127.0.0.1 %1").arg(local.port())));
        QVERIFY(shown(QStringLiteral("forward TCP connect success 127.0.0.1 %1").arg(remote.port())));

        // Far more than one read delivers, so the pieces have to be joined in order. The size is
        // awaited first and the content compared once.
        const QByteArray up = block('u', 200000);
        QVERIFY(local.send(up));
        QTRY_COMPARE_WITH_TIMEOUT(remote.received.size(), up.size(), kVntWaitMs);
        QCOMPARE(remote.received, up);
        QVERIFY(remote.send("answer"));
        QTRY_COMPARE_WITH_TIMEOUT(local.received, QByteArray("answer"), kVntWaitMs);

        remote.kill();
        QVERIFY(shown(QStringLiteral("TCP forward remote connection lost: 127.0.0.1 %1 !!!").arg(remote.port())));
        // Bytes are sent only after the forwarder has noticed the loss; earlier ones could still
        // go into the dead connection.
        QTRY_VERIFY_WITH_TIMEOUT(!forward->remoteConnected(), kVntWaitMs);
        QVERIFY(local.send("while away"));
        QTest::qWait(700);   // at least one refused attempt
        QVERIFY(remote.start());
        // Drops the 200000 bytes of the first part. No event loop has run since start(), so
        // nothing from the new connection is lost.
        remote.received.clear();
        QTRY_COMPARE_WITH_TIMEOUT(remote.accepted(), 1, kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(remote.received, QByteArray("while away"), kVntWaitMs);
        QVERIFY(remote.send("back"));
        // local.received was not cleared, so the earlier "answer" stands in front of "back".
        QTRY_COMPARE_WITH_TIMEOUT(local.received, QByteArray("answerback"), kVntWaitMs);
        QCOMPARE(local.accepted(), 1);   // the local side stayed connected

        local.kill();
        QVERIFY(shown(QStringLiteral("TCP forward local connection lost !!!")));
        QVERIFY(local.start());
        QTRY_COMPARE_WITH_TIMEOUT(local.accepted(), 1, kVntWaitMs);
        local.received.clear();
        QVERIFY(remote.send("again"));
        QTRY_COMPARE_WITH_TIMEOUT(local.received, QByteArray("again"), kVntWaitMs);
    }

    // A side whose peer is not up yet is tried again every 500 ms.
    void retries()
    {
        TcpPeer local(freePort());
        TcpPeer remote(freePort());
        QVERIFY(remote.start());
        auto forward = std::make_unique<TcpUdpForward>("TCP", kLoopback, remote.port(), "TCP", kLoopback, local.port());
        // Longer than two retry intervals of 500 ms, so the local side has been refused more than
        // once by now.
        QTest::qWait(1200);
        QCOMPARE(remote.accepted(), 0);   // the local side comes first
        // Started before the local peer, so the time covers the wait for the next attempt as well
        // as both connects.
        QElapsedTimer since;
        since.start();
        QVERIFY(local.start());
        QTRY_COMPARE_WITH_TIMEOUT(local.accepted(), 1, kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(remote.accepted(), 1, kVntWaitMs);
        // Within one retry interval, with room for a loaded machine.
        QVERIFY2(since.elapsed() < 2000, qPrintable(QString::number(since.elapsed())));
    }

    // UDP to UDP: each datagram stays one datagram both ways; only the sides'
    // own peers are relayed.
    void udpToUdp()
    {
        const quint16 localPort = freePort();
        const quint16 remotePort = freePort();
        UdpPeer local;
        UdpPeer remote;
        QVERIFY(local.bind(kLocalPeer, localPort));
        QVERIFY(remote.bind(kRemotePeer, remotePort));
        auto forward = std::make_unique<TcpUdpForward>("UDP", kRemotePeer, remotePort, "UDP", kLocalPeer, localPort);
        // UDP repeats nothing: a datagram sent before both sides are bound would be lost, so both
        // lines are awaited first.
        QVERIFY(shown(QStringLiteral("forward local UDP connect success %1 %2").arg(kLocalPeer).arg(localPort)));
        QVERIFY(shown(QStringLiteral("forward UDP connect success %1 %2").arg(kRemotePeer).arg(remotePort)));

        // Together 12000 bytes, more than the 10240 of udpBatchBytes, and still three separate
        // datagrams must come out.
        const QList<QByteArray> sent = { block('a', 4000), block('b', 4000), block('c', 4000) };
        for (const QByteArray& datagram : sent) {
            local.send(datagram, QHostAddress::LocalHost, localPort);
        }
        QTRY_COMPARE_WITH_TIMEOUT(remote.datagrams.size(), 3, kVntWaitMs);
        QCOMPARE(remote.datagrams, sent);
        QCOMPARE(remote.lastSender, QHostAddress(QHostAddress::LocalHost));

        // Back: to the local peer's address and port.
        const quint16 forwarderPort = remote.lastSenderPort;
        remote.send("one", QHostAddress::LocalHost, forwarderPort);
        remote.send("two", QHostAddress::LocalHost, forwarderPort);
        QTRY_COMPARE_WITH_TIMEOUT(local.datagrams.size(), 2, kVntWaitMs);
        QCOMPARE(local.datagrams, (QList<QByteArray>{ "one", "two" }));

        // Strangers on either side: dropped. A marker from the peer after them
        // shows they were read.
        UdpPeer strangerLocal;
        UdpPeer strangerRemote;
        QVERIFY(strangerLocal.bind(QStringLiteral("127.0.0.32"), 0));
        QVERIFY(strangerRemote.bind(QStringLiteral("127.0.0.42"), 0));
        strangerLocal.send("intruder", QHostAddress::LocalHost, localPort);
        strangerRemote.send("intruder", QHostAddress::LocalHost, forwarderPort);
        QTest::qWait(100);
        local.send("marker", QHostAddress::LocalHost, localPort);
        remote.send("marker", QHostAddress::LocalHost, forwarderPort);
        // Three blocks and the marker. A relayed "intruder" would push the count past four or
        // stand last in place of the marker; the local side counts two answers and its marker the
        // same way.
        QTRY_COMPARE_WITH_TIMEOUT(remote.datagrams.size(), 4, kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(local.datagrams.size(), 3, kVntWaitMs);
        QCOMPARE(remote.datagrams.last(), QByteArray("marker"));
        QCOMPARE(local.datagrams.last(), QByteArray("marker"));
    }

    // A local address of this machine: the side listens there only, and what
    // it sends to its own address and port is not relayed back in a loop.
    void ownLocalAddress()
    {
        const quint16 localPort = freePort();
        const quint16 remotePort = freePort();
        UdpPeer remote;
        QVERIFY(remote.bind(kRemotePeer, remotePort));
        auto forward = std::make_unique<TcpUdpForward>("UDP", kRemotePeer, remotePort, "UDP", kLoopback, localPort);
        QVERIFY(shown(QStringLiteral("forward UDP connect success %1 %2").arg(kRemotePeer).arg(remotePort)));
        // Listening on 127.0.0.1 only: another address at that port is free.
        QUdpSocket elsewhere;
        // DontShareAddress makes this bind fail if the forwarder held the port on all addresses.
        QVERIFY(elsewhere.bind(QHostAddress(QStringLiteral("127.0.0.2")), localPort, QAbstractSocket::DontShareAddress));

        UdpPeer localApp;
        // The application sends from a port of its own, not from localPort, and its data is still
        // relayed.
        QVERIFY(localApp.bind(kLoopback, 0));
        localApp.send("hello", QHostAddress::LocalHost, localPort);
        QTRY_COMPARE_WITH_TIMEOUT(remote.datagrams.size(), 1, kVntWaitMs);
        remote.send("ping", QHostAddress::LocalHost, remote.lastSenderPort);
        QTest::qWait(1000);
        QCOMPARE(remote.datagrams, QList<QByteArray>{ "hello" });
    }

    // UDP towards TCP goes as a byte stream, in order; TCP towards UDP as datagrams.
    void mixed()
    {
        const quint16 localPort = freePort();
        UdpPeer local;
        QVERIFY(local.bind(kLocalPeer, localPort));
        TcpPeer remote(freePort());
        QVERIFY(remote.start());
        auto forward = std::make_unique<TcpUdpForward>("TCP", kLoopback, remote.port(), "UDP", kLocalPeer, localPort);
        // The remote TCP side is awaited before the UDP peer sends.
        QTRY_COMPARE_WITH_TIMEOUT(remote.accepted(), 1, kVntWaitMs);
        const QByteArray sent = block('a', 4000) + block('b', 4000) + block('c', 4000);
        for (int i = 0; i < 3; i++) {
            local.send(sent.mid(i * 4000, 4000), QHostAddress::LocalHost, localPort);
        }
        QTRY_COMPARE_WITH_TIMEOUT(remote.received.size(), sent.size(), kVntWaitMs);
        QCOMPARE(remote.received, sent);
        QVERIFY(remote.send(block('z', 3000)));
        // The sum of the sizes is awaited, not a number of datagrams, since a TCP stream keeps no
        // message borders.
        QTRY_COMPARE_WITH_TIMEOUT(local.all().size(), 3000, kVntWaitMs);
        QCOMPARE(local.all(), block('z', 3000));

        // The other way round: a TCP local side and a UDP remote side.
        TcpPeer tcpLocal(freePort());
        QVERIFY(tcpLocal.start());
        const quint16 remotePort = freePort();
        UdpPeer udpRemote;
        QVERIFY(udpRemote.bind(kRemotePeer, remotePort));
        auto other = std::make_unique<TcpUdpForward>("UDP", kRemotePeer, remotePort, "TCP", kLoopback, tcpLocal.port());
        QTRY_COMPARE_WITH_TIMEOUT(tcpLocal.accepted(), 1, kVntWaitMs);
        // A UDP side has no accepted() to wait for, so the console line tells when it is ready.
        QVERIFY(shown(QStringLiteral("forward UDP connect success %1 %2").arg(kRemotePeer).arg(remotePort)));
        QVERIFY(tcpLocal.send("telemetry"));
        QTRY_COMPARE_WITH_TIMEOUT(udpRemote.datagrams, QList<QByteArray>{ "telemetry" }, kVntWaitMs);
        udpRemote.send("reply", QHostAddress::LocalHost, udpRemote.lastSenderPort);
        QTRY_COMPARE_WITH_TIMEOUT(tcpLocal.received, QByteArray("reply"), kVntWaitMs);
    }

    // Sides that can never be used: the forwarder keeps trying and relays nothing.
    void neverConnects_data()
    {
        QTest::addColumn<QString>("localType");
        QTest::addColumn<int>("localPortDelta");   // 0: the peer's port; -1: port 0
        QTest::addColumn<QString>("remoteAddress");
        QTest::addColumn<bool>("localUp");
        // The settings reader passes lower case through unchanged, so such an entry can reach the
        // forwarder.
        QTest::newRow("udp in lower case") << "udp" << 0 << kLoopback << false;
        QTest::newRow("port 0") << "TCP" << -1 << kLoopback << false;
        QTest::newRow("no type") << "" << 0 << kLoopback << false;
        // The local side connects as usual; the remote one stays down because its address is a
        // host name and not a number.
        QTest::newRow("remote host name") << "TCP" << 0 << "localhost" << true;
    }

    void neverConnects()
    {
        QFETCH(QString, localType);
        QFETCH(int, localPortDelta);
        QFETCH(QString, remoteAddress);
        QFETCH(bool, localUp);
        TcpPeer local(freePort());
        TcpPeer remote(freePort());
        QVERIFY(local.start());
        QVERIFY(remote.start());
        const int localPort = localPortDelta < 0 ? 0 : local.port();
        auto forward = std::make_unique<TcpUdpForward>("TCP", remoteAddress, remote.port(), localType, kLoopback, localPort);
        // Three retry intervals of 500 ms, enough for a wrongly accepted side to show.
        QTest::qWait(1500);
        QCOMPARE(forward->localConnected(), localUp);
        // The peers do listen, so a count of 0 comes from the forwarder's settings and not from a
        // refused connection.
        QCOMPARE(local.accepted(), localUp ? 1 : 0);
        QVERIFY(!forward->remoteConnected());
        QCOMPARE(remote.accepted(), 0);
        // Stopping joins the thread promptly, also while it retries.
        QElapsedTimer stopping;
        stopping.start();
        // Destroying the forwarder stops its thread; the limit of 3000 ms lies above the 2000 ms
        // of tcpConnectMsecs.
        forward.reset();
        QVERIFY(stopping.elapsed() < 3000);
    }
};

VNT_TEST_APP_MAIN(TcpUdpForwardTest)

#include "TcpUdpForwardTest.moc"
