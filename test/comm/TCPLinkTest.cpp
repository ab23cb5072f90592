/*
 * Drives a TCP link against a local QTcpServer in the same process and checks what it sends, when
 * it connects again and what its configuration keeps. The connection tests go through a
 * CommFixture, whose link manager registers a TCPConfiguration and makes the link from it; the
 * test then holds the server's end of the socket and plays the peer. The storage tests need no
 * connection: they save with one object, load with another and look at the settings and the
 * credential store in between. Both stores are shared by the whole process, so they are emptied
 * before every test. Most results arrive through the event loop, which is why the checks poll with
 * QTRY macros instead of reading a value once.
 */
#include "CommTestFixture.h"
#include "SimulatedVehicle.h"
#include "TCPLink.h"
#include "VntCredentialStore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class TCPLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each test function, and for a data-driven test before each row, so
    // no row sees what an earlier one stored.
    void init();

    void dataBothWaysAndPeerClose();
    void whichLinksReconnect_data();
    void whichLinksReconnect();
    void noListener();
    void configurationDefaultsAndSignals();
    void ntripPlaceholdersAreNotStored();
    void passwordStaysOutOfSettingsFile();
    void legacyPlainPasswordMovesToStore();
    void removedConfigurationForgetsPassword();
    void peerThatStopsReadingNeverBlocks();
    void stateTransitions_data();
    void stateTransitions();
};

void TCPLinkTest::initTestCase()
{
    initCommTestCase("TCPLinkTest");
    // Signals that carry a mavlink_message_t can only be queued between threads or recorded by a
    // QSignalSpy once the type is registered by name.
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
}

// Passwords lie in a file apart from the settings, so clearing the settings alone would leave them
// behind. Their keys are made from the position in the list (Link0, Link1), and a later test using
// the same position could then find an older password.
void TCPLinkTest::init()
{
    clearSettings();
    QFile::remove(VntCredentialStore::defaultFilePath());
}

namespace {

// The raw pointer is not deleted here: the shared pointer that the manager returns takes it over.
SharedLinkConfigurationPtr tcpConfiguration(LinkManager& manager, quint16 port)
{
    auto config = new TCPConfiguration(QStringLiteral("tcp"));
    config->setHost(QStringLiteral("127.0.0.1"));
    config->setPort(port);
    return manager._registerConfiguration(config);
}

// Lets server listen on loopback and connects a TCP link of f's manager to it.
// Returns the server's end of the connection, null on failure.
QTcpSocket* connectToServer(CommFixture<>& f, QTcpServer& server, SharedLinkInterfacePtr& link)
{
    // Port 0 lets the system pick a free port, so parallel runs do not collide; serverPort() tells
    // which one it was.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return nullptr;
    }
    link = f.connectLink(tcpConfiguration(f.linkManager, server.serverPort()));
    // The server notices a connection only while events are processed, so the wait has to run the
    // event loop.
    if (!link || !QTest::qWaitFor([&server]() { return server.hasPendingConnections(); }, kVntWaitMs)) {
        return nullptr;
    }
    // The socket is a child of the server, so the caller must keep the server alive as long as it
    // uses the peer.
    return server.nextPendingConnection();
}

} // namespace

void TCPLinkTest::dataBothWaysAndPeerClose()
{
    // Locals go in reverse order: the link reference first, then the fixture with its manager, and
    // the server with the peer socket last. The link therefore never outlives the manager it
    // belongs to because of this test.
    QTcpServer server;
    CommFixture<> f;
    SharedLinkInterfacePtr link;
    QTcpSocket* peer = connectToServer(f, server, link);
    QVERIFY(peer);
    QVERIFY(std::dynamic_pointer_cast<TCPLink>(link));

    QSignalSpy heartbeats(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    SimulatedVehicle vehicle(9, 1);
    vehicle.attach(peer);
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(heartbeats.count(), 1);
    QCOMPARE(heartbeats.first()[1].toInt(), 9);

    // The spy stands before the write so that the one bytesSent for this frame is counted.
    QSignalSpy sent(link.get(), &LinkInterface::bytesSent);
    const QByteArray frame = SimulatedVehicle::buildFrame(2, 0, 255, 190, 0, QByteArray(9, '\0'));
    link->writeBytesQueued(frame);
    QTRY_COMPARE(vehicle.receivedMessages().count(), 1);
    QCOMPARE(sent.count(), 1);
    // TCP keeps no message borders and may deliver a frame in pieces, so the pieces are joined
    // before they are compared.
    QCOMPARE(vehicle.receivedDatagrams().join(), frame);

    // The peer hangs up: the link stays registered (a vehicle on it would go
    // the lost-link way) and connects again in the background; no disconnected.
    auto tcpLink = std::dynamic_pointer_cast<TCPLink>(link);
    QVERIFY(tcpLink->reconnectsAfterPeerLoss());
    // Created before the peer closes, so a disconnected signal sent during the loss would be
    // counted.
    QSignalSpy disconnected(link.get(), &LinkInterface::disconnected);
    peer->close();
    QTRY_VERIFY(tcpLink->isRetrying());
    QVERIFY(!link->isConnected());
    QCOMPARE(f.linkManager.links().count(), 1);
    QCOMPARE(disconnected.count(), 0);

    // The server takes the next attempt: the link is back.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kVntWaitMs);
    // The new connection comes as a new socket. The vehicle has to be attached to it, as the old
    // peer is closed; the heartbeat count runs on from 1 to 2.
    QTcpSocket* again = server.nextPendingConnection();
    QTRY_VERIFY(link->isConnected());
    QVERIFY(!tcpLink->isRetrying());
    vehicle.attach(again);
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(heartbeats.count(), 2);

    // Only the operator's Disconnect ends it: one disconnected, the manager
    // lets go of the link, and nothing connects again.
    link->disconnect();
    // Read without running the event loop: the signal has to be out by the time disconnect()
    // returns. The manager's list may empty later and is polled.
    QCOMPARE(disconnected.count(), 1);
    QTRY_VERIFY(f.linkManager.links().isEmpty());
    // Runs the event loop for a while, so that a leftover retry would show up as a pending
    // connection or a second signal.
    QTest::qWait(1500);
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!server.hasPendingConnections());
}

// Which TCP links connect again by themselves after the peer went: a
// vehicle's, added by hand or auto-connect; not the forwarding link (the
// auto-connect pass makes it again) nor an NTRIP link (its client asks again).
void TCPLinkTest::whichLinksReconnect_data()
{
    // The column names and types have to match the QFETCH lines of the test function.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("autoConnect");
    QTest::addColumn<bool>("rtcm");
    QTest::addColumn<bool>("reconnects");
    QTest::newRow("vehicle, by hand")   << QStringLiteral("vehicle") << false << false << true;
    QTest::newRow("vehicle, auto")      << QStringLiteral("vehicle") << true  << false << true;
    // Differs from the first row in the name alone, so here the name decides.
    QTest::newRow("forwarding")         << QString::fromLatin1(LinkManager::forwardingLinkName) << false << false << false;
    QTest::newRow("ntrip")              << QStringLiteral("caster")  << false << true  << false;
}

// Nothing is connected here: reconnectsAfterPeerLoss() is asked of links that were only
// constructed, so its answer must follow from the configuration and the manager passed in.
void TCPLinkTest::whichLinksReconnect()
{
    QFETCH(QString, name);
    QFETCH(bool, autoConnect);
    QFETCH(bool, rtcm);
    QFETCH(bool, reconnects);
    CommFixture<> f;
    auto config = new TCPConfiguration(name);
    config->setAutoConnect(autoConnect);
    if (rtcm) {
        config->setMavlinkStream(false);
        config->setRtcmStream(true);
    }
    const SharedLinkConfigurationPtr shared = f.linkManager._registerConfiguration(config);
    // Declared after the fixture, so it is destroyed before the manager it points to.
    TCPLink link(shared, &f.linkManager);
    QCOMPARE(link.reconnectsAfterPeerLoss(), reconnects);
    // A link made outside the manager has nothing to stay registered with.
    TCPLink loose(shared);
    QVERIFY(!loose.reconnectsAfterPeerLoss());
}

void TCPLinkTest::noListener()
{
    // A port that was just free: the server takes one from the system and gives it up at the end
    // of the block, so a connection to it is refused.
    quint16 closedPort = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }

    CommFixture<> f;
    SharedLinkConfigurationPtr config = tcpConfiguration(f.linkManager, closedPort);
    QElapsedTimer timer;
    timer.start();
    // The operator is told why (the same text reaches the message box).
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not connect to 127\\.0\\.0\\.1 port %1: Connection refused$").arg(closedPort)));
    // The expected warning is announced before this call, and the test fails if it does not come.
    // The configuration is not set to auto-connect; TcpRetryBenchmark sets that and expects the
    // same call to succeed with a link that keeps retrying.
    QVERIFY(!f.linkManager.createConnectedLink(config));
    // A refusal on loopback comes at once, so the call must not sit out a long connection timeout.
    QVERIFY(timer.elapsed() < 3000);
    QCOMPARE(config->link(), nullptr);
    QVERIFY(f.linkManager.links().isEmpty());
}

void TCPLinkTest::configurationDefaultsAndSignals()
{
    TCPConfiguration config(QStringLiteral("c"));
    QCOMPARE(config.port(), quint16(5760));
    QCOMPARE(config.ntripAccount(), QStringLiteral("user account"));
    QCOMPARE(config.ntripIpAddr(), QStringLiteral("RTCM32_GGB"));
    QCOMPARE(config.settingsURL(), QStringLiteral("TcpSettings.qml"));

    QSignalSpy portSpy(&config, &TCPConfiguration::portChanged);
    // setProperty() returns true only for a declared property, so this also checks that port can
    // be written by name, as QML does. The write emits no portChanged.
    QVERIFY(config.setProperty("port", 5000));
    QCOMPARE(config.port(), quint16(5000));
    QCOMPARE(portSpy.count(), 0);
    QSignalSpy accountSpy(&config, &TCPConfiguration::ntripAccountChanged);
    config.setNtripAccount(config.ntripAccount());
    // The setter signals even when the value stays the same.
    QCOMPARE(accountSpy.count(), 1);

    config.setHost(QStringLiteral("10.1.2.3"));
    QCOMPARE(config.host(), QStringLiteral("10.1.2.3"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TCP: Could not resolve host:")));
    // Names under .invalid never resolve by standard. A failed lookup has to leave the earlier
    // host in place.
    config.setHost(QStringLiteral("no-such-host.invalid"));
    QCOMPARE(config.host(), QStringLiteral("10.1.2.3"));

    // A saved configuration without "port" loads with 5760.
    QSettings settings;
    settings.setValue(QStringLiteral("root/host"), QStringLiteral("10.9.9.9"));
    TCPConfiguration loaded(QStringLiteral("loaded"));
    loaded.loadSettings(settings, QStringLiteral("root"));
    QCOMPARE(loaded.port(), quint16(5760));
    QCOMPARE(loaded.host(), QStringLiteral("10.9.9.9"));
}

// A plain MAVLink link stores its host and port, not the NTRIP placeholders;
// an account the user entered is stored.
void TCPLinkTest::ntripPlaceholdersAreNotStored()
{
    QSettings settings;
    // Leftover keys in this group would show up in childKeys() below.
    settings.remove(QStringLiteral("plain"));
    TCPConfiguration plain(QStringLiteral("plain"));
    plain.setHost(QStringLiteral("10.0.0.8"));
    plain.saveSettings(settings, QStringLiteral("plain"));
    settings.beginGroup(QStringLiteral("plain"));
    // The whole list is compared, so one more stored key is enough to fail.
    QCOMPARE(settings.childKeys(), (QStringList{ "host", "port" }));
    // Without this the following load would look for the group inside itself, under plain/plain.
    settings.endGroup();
    TCPConfiguration loaded(QStringLiteral("loaded"));
    loaded.loadSettings(settings, QStringLiteral("plain"));
    // These come from the constructor, as nothing was stored for them.
    QCOMPARE(loaded.ntripAccount(), QStringLiteral("user account"));
    QCOMPARE(loaded.ntripIpAddr(), QStringLiteral("RTCM32_GGB"));

    plain.setNtripAccount(QStringLiteral("me"));
    plain.setNtripIpAddr(QStringLiteral("MOUNT"));
    plain.saveSettings(settings, QStringLiteral("plain"));
    TCPConfiguration again(QStringLiteral("again"));
    again.loadSettings(settings, QStringLiteral("plain"));
    QCOMPARE(again.ntripAccount(), QStringLiteral("me"));
    QCOMPARE(again.ntripIpAddr(), QStringLiteral("MOUNT"));
}

void TCPLinkTest::passwordStaysOutOfSettingsFile()
{
    const QString secret = QStringLiteral("s3cr3t-pa55");
    {
        // The block ends this manager before the second one loads, so the values found later can
        // only come from what was stored.
        LinkManager manager(nullptr, nullptr);
        auto config = new TCPConfiguration(QStringLiteral("caster"));
        config->setHost(QStringLiteral("10.0.0.7"));
        config->setPort(2101);
        config->setNtripAccount(QStringLiteral("me"));
        config->setNtripPassword(secret);
        config->setRtcmStream(true);
        config->setMavlinkStream(false);
        manager._registerConfiguration(config);
        manager.saveLinkConfigurationList();
    }

    // The file is read as raw bytes next, so pending settings must be on disk first.
    QSettings().sync();
    QFile ini(QSettings().fileName());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray content = ini.readAll();
    // Shows that the right file with the saved configuration was read. On an empty file the two
    // checks for absence would pass without proving anything.
    QVERIFY(content.contains("caster"));
    QVERIFY(!content.contains(secret.toUtf8()));
    QVERIFY(!content.contains("ntripPassword"));

    LinkManager manager(nullptr, nullptr);
    manager.loadLinkConfigurationList();
    QCOMPARE(manager.configurations().count(), 1);
    auto loaded = qobject_cast<TCPConfiguration*>(manager.configurations().first().get());
    QVERIFY(loaded);
    // The file does not hold the password, yet loading brings it back: it was kept in the
    // credential store.
    QCOMPARE(loaded->ntripPassword(), secret);
    QCOMPARE(loaded->ntripAccount(), QStringLiteral("me"));
    QCOMPARE(loaded->port(), quint16(2101));
}

// Writes the entry by hand with the password in plain text, then only loads it. Loading alone must
// move the password: no save is called before the settings and the store are checked.
void TCPLinkTest::legacyPlainPasswordMovesToStore()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("LinkConfigurations/count"), 1);
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/name"), QStringLiteral("old"));
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/type"), 2);
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/rtcmStream"), true);
        settings.setValue(QStringLiteral("LinkConfigurations/Link0/ntripPassword"), QStringLiteral("plain-old"));
    }

    LinkManager manager(nullptr, nullptr);
    manager.loadLinkConfigurationList();
    // value(0) gives a null pointer for an empty list, so a failed load ends in the QVERIFY below
    // and not in a crash.
    auto loaded = qobject_cast<TCPConfiguration*>(manager.configurations().value(0).get());
    QVERIFY(loaded);
    QCOMPARE(loaded->ntripPassword(), QStringLiteral("plain-old"));
    QVERIFY(!QSettings().contains(QStringLiteral("LinkConfigurations/Link0/ntripPassword")));
    QCOMPARE(VntCredentialStore().value(TCPConfiguration::passwordKey(QStringLiteral("LinkConfigurations/Link0"))),
             QStringLiteral("plain-old"));
}

void TCPLinkTest::removedConfigurationForgetsPassword()
{
    LinkManager manager(nullptr, nullptr);
    auto udp = new UDPConfiguration(QStringLiteral("udp"));
    auto tcp = new TCPConfiguration(QStringLiteral("caster"));
    tcp->setNtripPassword(QStringLiteral("gone-soon"));
    manager._registerConfiguration(udp);
    manager._registerConfiguration(tcp);
    manager.saveLinkConfigurationList();
    // The key follows the position in the list: udp was registered first and is Link0, so the
    // caster is Link1. It is worked out before the removal, after which tcp must not be used.
    const QString key = TCPConfiguration::passwordKey(QStringLiteral("LinkConfigurations/Link1"));
    // Makes sure there was a password to forget, or the last check would pass for nothing.
    QVERIFY(VntCredentialStore().contains(key));

    manager.removeConfiguration(tcp);
    // The list is not saved again, so the removal itself has to clear the entry.
    QVERIFY(!VntCredentialStore().contains(key));
}

// A read buffer of one byte makes Qt leave the data in the system's socket buffers. Once these are
// full, TCP flow control holds back the sender, and the link must queue a limited amount and drop
// the rest instead of waiting.
void TCPLinkTest::peerThatStopsReadingNeverBlocks()
{
    QTcpServer server;
    CommFixture<> f;
    SharedLinkInterfacePtr link;
    QTcpSocket* peer = connectToServer(f, server, link);
    QVERIFY(peer);
    auto tcpLink = std::dynamic_pointer_cast<TCPLink>(link);
    // The peer reads nothing for now.
    peer->setReadBufferSize(1);

    // Numbered messages of one size, far more than the socket buffers hold.
    constexpr int messageSize = 1024;
    // 16384 messages of 1024 bytes make 16 MiB.
    constexpr int messages    = 16 * 1024;
    auto message = [](int index) {
        // The index stands in the first bytes and its low seven bits fill the rest: message 300 is
        // filled with 44. A message that was cut or mixed with another no longer matches its own
        // index.
        QByteArray bytes(messageSize, static_cast<char>(index & 0x7f));
        memcpy(bytes.data(), &index, sizeof(index));
        return bytes;
    };

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not reading: dropped 1 messages")));
    QElapsedTimer total;
    total.start();
    qint64 slowest = 0;
    for (int i = 0; i < messages; i++) {
        QElapsedTimer one;
        one.start();
        link->writeBytesQueued(message(i));
        // Taken before events are processed, so it times the write call alone; the total covers
        // both.
        slowest = qMax(slowest, one.elapsed());
        if (i % 64 == 0) {
            QCoreApplication::processEvents();
        }
    }
    // Nothing waited for the peer (a wait of 100 ms per message would take
    // half an hour here).
    QVERIFY2(slowest < 50, qPrintable(QString::number(slowest)));
    QVERIFY2(total.elapsed() < 10000, qPrintable(QString::number(total.elapsed())));
    // Without a drop the queue was never full and the test would have shown nothing.
    QVERIFY(tcpLink->droppedMessageCount() > 0);
    QVERIFY(link->isConnected());

    // When the peer reads again it gets whole messages, in order.
    peer->setReadBufferSize(0);
    QByteArray received;
    // Whole messages are dropped, so the rest is a multiple of 1024. With 1000 dropped, 15384
    // messages or 15753216 bytes would be due.
    const quint64 expectedBytes = (messages - tcpLink->droppedMessageCount()) * messageSize;
    // The macro evaluates its expression repeatedly, and each time it appends what has arrived
    // since. The bytes must be collected outside it, in received.
    QTRY_VERIFY((received += peer->readAll()).size() >= static_cast<int>(expectedBytes));
    QCOMPARE(received.size() % messageSize, 0);
    int previous = -1;
    for (int offset = 0; offset < received.size(); offset += messageSize) {
        int index = 0;
        memcpy(&index, received.constData() + offset, sizeof(index));
        // Gaps are allowed, since messages were dropped; a repeated or reordered index is not.
        QVERIFY(index > previous && index < messages);
        QCOMPARE(received.mid(offset, messageSize), message(index));
        previous = index;
    }
}

// The state a link reports (and its configuration mirrors for the pages), one
// row per transition: each row plays the steps before its transition, then
// checks the state and, while retrying, that the next attempt's time is the
// moment of the change plus the retry delay in force.
void TCPLinkTest::stateTransitions_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("retryDelay");   // ms after the change; -1 no next try

    // stateTransitions() holds the same two values and gives them to the link, so both lists have
    // to be changed together.
    const QVector<int> delays { 1500, 3000 };
    QTest::newRow("connected") << QStringList{ "connect" } << int(LinkInterface::StateConnected) << -1;
    QTest::newRow("peer gone: retrying, next try after the first delay")
        << QStringList{ "connect", "peerEnds" } << int(LinkInterface::StateRetrying) << delays[0];
    QTest::newRow("an attempt refused: the next one after the next delay")
        << QStringList{ "connect", "peerEnds", "attemptFails" } << int(LinkInterface::StateRetrying) << delays[1];
    QTest::newRow("peer back: connected again")
        << QStringList{ "connect", "peerEnds", "attemptFails", "peerReturns" } << int(LinkInterface::StateConnected) << -1;
    QTest::newRow("disconnected by the user while connected")
        << QStringList{ "connect", "userDisconnects" } << int(LinkInterface::StateDisconnected) << -1;
    QTest::newRow("disconnected by the user while retrying")
        << QStringList{ "connect", "peerEnds", "userDisconnects" } << int(LinkInterface::StateDisconnected) << -1;
}

// Plays the steps of a row in order and compares the state at the end. For attemptFails it waits
// until one attempt is counted and the next lies more than 1500 ms ahead, half the second delay.
// The first delay is 1500 ms in all, so a time that far ahead shows that the second one is in
// force.
void TCPLinkTest::stateTransitions()
{
    QFETCH(QStringList, steps);
    QFETCH(int, state);
    QFETCH(int, retryDelay);
    const QVector<int> delays { 1500, 3000 };

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    CommFixture<> f;
    const SharedLinkConfigurationPtr config = tcpConfiguration(f.linkManager, port);
    // The starting point: a configuration without a link reads as disconnected, with no next try.
    QCOMPARE(config->linkState(), int(LinkInterface::StateDisconnected));
    QCOMPARE(config->nextRetryMsecs(), qint64(-1));

    SharedLinkInterfacePtr link;
    std::shared_ptr<TCPLink> tcpLink;
    QTcpSocket* peer = nullptr;
    // When the link last changed its state, by the wall clock its retry times use.
    qint64 changedAt = -1;
    QMetaObject::Connection watch;
    QSignalSpy configChanges(config.get(), &LinkConfiguration::linkStateChanged);

    for (const QString& step : steps) {
        if (step == QLatin1String("connect")) {
            link = f.connectLink(config);
            QVERIFY(link);
            tcpLink = std::dynamic_pointer_cast<TCPLink>(link);
            // Set before the peer can go, so the first loss already uses 1500 ms.
            tcpLink->setRetryDelays(delays);
            // The direct connection runs the lambda inside the emitting call. A queued one would
            // note the time only when events are next processed, and the delay measured below
            // would come out too short.
            watch = connect(link.get(), &LinkInterface::stateChanged, this,
                            [&changedAt]() { changedAt = QDateTime::currentMSecsSinceEpoch(); }, Qt::DirectConnection);
            QTRY_VERIFY(server.hasPendingConnections());
            peer = server.nextPendingConnection();
        } else if (step == QLatin1String("peerEnds")) {
            // Closing the server only stops it listening, so that later attempts are refused; the
            // accepted socket lives on until abort() ends it.
            server.close();
            peer->abort();
            QTRY_VERIFY(tcpLink->isRetrying());
        } else if (step == QLatin1String("attemptFails")) {
            // The first attempt is refused at once (nothing listens).
            QTRY_VERIFY_WITH_TIMEOUT(tcpLink->retryAttempts() == 1
                                     && link->nextRetryMsecs() > QDateTime::currentMSecsSinceEpoch() + delays[1] / 2, 10000);
        } else if (step == QLatin1String("peerReturns")) {
            // Must be the same port, as the link's configuration still points to it.
            QVERIFY(server.listen(QHostAddress::LocalHost, port));
            // The link may first have to sit out the rest of its 3000 ms delay, so the limit is
            // well above that.
            QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 15000);
        } else if (step == QLatin1String("userDisconnects")) {
            link->disconnect();
        }
    }
    QCOMPARE(int(link->state()), state);
    if (retryDelay < 0) {
        QCOMPARE(link->nextRetryMsecs(), qint64(-1));
    } else {
        // Both are wall clock times in milliseconds. If the state changed at 1000000 and the next
        // try is set for 1003010, the delay is 3010, which is within 50 of the expected 3000; the
        // margin covers the time between two clock readings.
        const qint64 delay = link->nextRetryMsecs() - changedAt;
        QVERIFY2(qAbs(delay - retryDelay) <= 50, qPrintable(QStringLiteral("next try %1 ms after the change").arg(delay)));
    }
    // The configuration the pages read follows, on the main thread; without
    // a link (let go after the user's disconnect) it reads "not connected".
    QTRY_COMPARE(config->linkState(), state);
    QCOMPARE(config->nextRetryMsecs(), config->link() ? link->nextRetryMsecs() : qint64(-1));
    // The pages follow the signal, so a changed value alone is not enough.
    QVERIFY(configChanges.count() > 0);
    // The lambda writes to changedAt by reference and its context, the test object, lives longer
    // than that variable, so the connection is cut before the locals go.
    disconnect(watch);
}

// The class with Q_OBJECT is declared in a .cpp file, so moc's output for it has to be included
// after it.
QTEST_MAIN(TCPLinkTest)
#include "TCPLinkTest.moc"
