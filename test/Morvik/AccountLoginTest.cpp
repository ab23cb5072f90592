/*
 * Drives TcpWorker through login, logout, heartbeats and raw transfers, and checks QAESEncryption
 * on its own. A typical network test puts credentials or a fault on the shared AccountServerPeer,
 * connects a fresh worker through _connect, makes a call that has finished when it returns, and
 * compares the worker's signals with what the peer recorded. The peer outlives the single tests,
 * so init() has to wipe its faults and record before each one. The peer may record a last byte
 * shortly after the worker's call returns, so such values are polled with the QTRY macros. Log
 * text is gathered by a message handler that is installed only around the calls under test.
 */
#include "AccountServerPeer.h"
#include "QAESEncryption.h"
#include "TcpWorker.h"
#include "../common/VntPeerSkip.h"

#include <QLoggingCategory>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A Qt message handler is a plain function and cannot carry state, so the lines it gathers live in
// this function static, where the tests can read them back. init() empties it before each test and
// each data row.
QStringList& capturedLog()
{
    static QStringList lines;
    return lines;
}

// Keeps the text only, without type or category. Nothing is passed on, so messages do not reach
// the console while this handler is installed.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedLog().append(message);
}

// Looks for a part of a line, so a message may have variable text after the expected words. An
// empty text would match the first line, which is why loginFailures() skips the check for rows
// that expect none.
bool logContains(const QString& text)
{
    for (const QString& line : capturedLog()) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

}

// The account server's wire exchange and its cipher, against a loopback TLS
// server that can spoil every step.
class AccountLoginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The tests that capture messages need this category's debug lines as well, both to find
        // the failure texts and to search them for secrets.
        QLoggingCategory::setFilterRules(QStringLiteral("TcpWorkerLog.debug=true"));
        qRegisterMetaType<QHostAddress>("QHostAddress");
        if (!_peer.startServer()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(_peer.error()));
        }
    }

    // Qt Test calls this before every test function and again for every data row. A fault whose
    // step was not reached would otherwise hit a later test, and old acknowledgements would be
    // counted with the new ones. Tests that need other credentials set them afterwards.
    void init()
    {
        _peer.clearFaults();
        _peer.clearRecord();
        _peer.setCredentials(QStringLiteral("abc"), QStringLiteral("12345"));
        capturedLog().clear();
    }

    // Key, block and result are the AES-128 example of FIPS 197, so the cipher is measured against
    // the standard and not against itself. loginSuccess() relies on this when it computes its
    // expected ciphertext with the same class.
    void aesKnownAnswer()
    {
        const QByteArray key   = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        QCOMPARE(QAESEncryption::encode(plain, key).toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
        QCOMPARE(QAESEncryption::decode(QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a"), key), plain);
        // ECB: equal blocks give equal ciphertext blocks, nothing is chained or padded.
        QCOMPARE(QAESEncryption::encode(plain + plain, key).toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a69c4e0d86a7b0430d8cdb78070b4c55a"));
    }

    void aesRefusals_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("15-byte key") << QByteArray(16, 'a') << QByteArray(15, 'k');
        QTest::newRow("17-byte key") << QByteArray(16, 'a') << QByteArray(17, 'k');
        QTest::newRow("no key")      << QByteArray(16, 'a') << QByteArray();
        QTest::newRow("part block")  << QByteArray(9, 'a')  << QByteArray(16, 'k');
    }

    // An empty result is how encode() refuses. The key must have 16 bytes, and text that does not
    // fill its blocks is not padded: the 9 bytes of the last row, as many as "abc\t12345" has,
    // must go through zeroFill() first.
    void aesRefusals()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, key);
        QVERIFY(QAESEncryption::encode(plain, key).isEmpty());
    }

    void zeroFill()
    {
        // Rounds up to the next multiple of 16: 9 bytes get 7 zeros, 17 bytes become 32. A text
        // that already fills its block gets no extra block.
        QCOMPARE(QAESEncryption::zeroFill("abc\t12345"), QByteArray("abc\t12345") + QByteArray(7, '\0'));
        QCOMPARE(QAESEncryption::zeroFill(QByteArray(16, 'x')), QByteArray(16, 'x'));
        QCOMPARE(QAESEncryption::zeroFill(QByteArray(17, 'x')).size(), 32);
    }

    void loginKeyLayout()
    {
        // The first six bytes of the block and the three-character text make nine bytes,
        // "ABCDEFxyz". They are repeated and cut at 16, so the second round ends after "ABCDEFx".
        const QByteArray key = TcpWorker::loginKeyBytes("ABCDEFghijklmnop", "xyz");
        QCOMPARE(key, QByteArray("ABCDEFxyzABCDEFx"));
        // Bytes 6-15 of the block do not count.
        QCOMPARE(TcpWorker::loginKeyBytes("ABCDEF0123456789", "xyz"), key);
        // A text of two characters gives no key at all, not a shorter or differently repeated one.
        QVERIFY(TcpWorker::loginKeyBytes("ABCDEFghijklmnop", "xy").isEmpty());
    }

    // The whole login: bytes on the wire, the station's acknowledgements and the result.
    void loginSuccess_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("plainText");
        QTest::newRow("padded to one block") << QStringLiteral("abc") << QStringLiteral("12345")
                                             << QByteArray("abc\t12345") + QByteArray(7, '\0');
        // 7 characters, a tab and 8 characters are 16 bytes, so the plain text goes out without
        // any padding. The first row has 3 + 1 + 5 = 9 and needs 7 zeros.
        QTest::newRow("exactly one block")   << QStringLiteral("abcdefg") << QStringLiteral("12345678")
                                             << QByteArray("abcdefg\t12345678");
    }

    void loginSuccess()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QByteArray, plainText);
        _peer.setCredentials(account, password);

        TcpWorker worker;
        QSignalSpy login(&worker, &TcpWorker::loginStatusChanged);
        _connect(worker);
        // The peer took this connection: what the last one recorded is complete.
        _peer.clearRecord();
        worker.loginNow(account, password);
        // The result is compared at once, without waiting, so the signal must have been emitted
        // before loginNow() returns.
        QCOMPARE(login.count(), 1);
        QCOMPARE(login.at(0).at(0).toString(), QStringLiteral("login success"));
        // The peer records the last answer just after the station sent it.
        QTRY_COMPARE(_peer.record().stationAcks.size(), 4);
        QCOMPARE(login.at(0).at(1).toBool(), true);

        const AccountServerPeer::Record record = _peer.record();
        // The ciphertext length 16 travels as two bytes, low byte first. The explicit size is
        // needed because the second byte is zero and would end a plain C string.
        QCOMPARE(record.lengthField, QByteArray("\x10\x00", 2));
        QCOMPARE(record.cipherText.size(), 16);
        QCOMPARE(record.plainText, plainText);
        // The key follows the layout in loginKeyLayout(): six bytes from the peer's key block,
        // then the three characters _connect() hands to the worker, repeated up to 16 bytes.
        QCOMPARE(record.cipherText, QAESEncryption::encode(plainText, "Ab3dE6k7QAb3dE6k"));
        QCOMPARE(worker.keyText(), QStringLiteral("Ab3dE6k7QAb3dE6k"));
        // Prelude, key block, reply header and user data: each answered with 0x00.
        const QByteArray zero(1, '\0');
        QCOMPARE(record.stationAcks, QList<QByteArray>({ zero, zero, zero, zero }));
    }

    // Every step that goes wrong ends the login with the failure result.
    void loginFailures_data()
    {
        // Step and fault travel as int, which the data table can hold without registering a type,
        // and are cast back in the test. An empty logText means that only the result is checked
        // for that row.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("logText");
        using S = AccountServerPeer::Step;
        using F = AccountServerPeer::Fault;
        QTest::newRow("request not acknowledged") << int(S::LoginAck)    << int(F::Drop)  << QStringLiteral("writeData error!!!!");
        QTest::newRow("no prelude")               << int(S::Prelude)     << int(F::Drop)  << QString();
        QTest::newRow("short prelude")            << int(S::Prelude)     << int(F::Short) << QString();
        QTest::newRow("no key block")             << int(S::KeyBlock)    << int(F::Drop)  << QStringLiteral("encryption error2");
        QTest::newRow("short key block")          << int(S::KeyBlock)    << int(F::Short) << QStringLiteral("encryption error1: ");
        QTest::newRow("length not acknowledged")  << int(S::LengthAck)   << int(F::Drop)  << QStringLiteral("Error: writeDataToServer dataLen");
        QTest::newRow("cipher not acknowledged")  << int(S::CipherAck)   << int(F::Drop)  << QStringLiteral("Error: writeDataToServer encryp_account");
        QTest::newRow("no reply header")          << int(S::ReplyHeader) << int(F::Drop)  << QStringLiteral("login fail:  ");
        QTest::newRow("short reply header")       << int(S::ReplyHeader) << int(F::Short) << QStringLiteral("login fail:  ");
        QTest::newRow("garbled reply header")     << int(S::ReplyHeader) << int(F::Garble) << QStringLiteral("login fail:  ");
    }

    void loginFailures()
    {
        QFETCH(int, step);
        QFETCH(int, fault);
        QFETCH(QString, logText);
        _peer.setFault(AccountServerPeer::Step(step), AccountServerPeer::Fault(fault), 1);

        TcpWorker worker;
        QSignalSpy login(&worker, &TcpWorker::loginStatusChanged);
        _connect(worker);
        // Installed after connecting, so only lines from the login itself can satisfy the search.
        qInstallMessageHandler(captureMessages);
        worker.loginNow(QStringLiteral("abc"), QStringLiteral("12345"));
        // Must come before the comparisons: a failing QCOMPARE returns from the function at once
        // and would leave the capturing handler in place for the following tests.
        qInstallMessageHandler(nullptr);
        QCOMPARE(login.count(), 1);
        QCOMPARE(login.at(0).at(0).toString(), QStringLiteral("Error: login fail!"));
        QCOMPARE(login.at(0).at(1).toBool(), false);
        if (!logText.isEmpty()) {
            // On a miss the whole captured log becomes the failure message, since the handler kept
            // it off the console.
            QVERIFY2(logContains(logText), qPrintable(capturedLog().join(QLatin1Char('\n'))));
        }
    }

    // A server that never answers, or answers a byte at a time, is given up
    // once the whole login's time is over, and the failure says why.
    void loginTimesOut_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("fault");
        using S = AccountServerPeer::Step;
        using F = AccountServerPeer::Fault;
        QTest::newRow("request never acknowledged") << int(S::LoginAck) << int(F::Silent);
        // The trickle rows matter because each arriving byte is progress. A limit that started
        // again with every read would not end the login; only a limit on the whole of it does.
        QTest::newRow("key block a byte at a time") << int(S::KeyBlock) << int(F::Trickle);
        QTest::newRow("reply a byte at a time")     << int(S::ReplyHeader) << int(F::Trickle);
    }

    void loginTimesOut()
    {
        QFETCH(int, step);
        QFETCH(int, fault);
        _peer.setFault(AccountServerPeer::Step(step), AccountServerPeer::Fault(fault), 1);

        // In milliseconds. At 6.4 s for 16 bytes one byte takes 400 ms, so only about six bytes
        // arrive before this limit ends the login.
        constexpr int bound = 2500;
        TcpWorker worker;
        worker.setLoginTimeout(bound);
        QSignalSpy login(&worker, &TcpWorker::loginStatusChanged);
        _connect(worker);
        QElapsedTimer elapsed;
        elapsed.start();
        worker.loginNow(QStringLiteral("abc"), QStringLiteral("12345"));
        // Read before the comparisons, so that it covers loginNow() alone and not the connecting
        // before it.
        const qint64 took = elapsed.elapsed();
        QCOMPARE(login.count(), 1);
        QCOMPARE(login.at(0).at(0).toString(), QStringLiteral("Error: login timed out, the account server did not answer in time!"));
        // Accepts 2400 ms up to just under 4500 ms. The lower bound shows that the login really
        // waited and did not fail early for another reason; the upper one leaves room for a slow
        // machine yet stays below 6.4 s.
        QCOMPARE(login.at(0).at(1).toBool(), false);
        // Without the bound the trickled 16 bytes alone take 6.4 s.
        QVERIFY2(took >= bound - 100 && took < bound + 2000, qPrintable(QString::number(took)));
    }

    void wrongPasswordIsRefused()
    {
        TcpWorker worker;
        QSignalSpy login(&worker, &TcpWorker::loginStatusChanged);
        _connect(worker);
        // The peer still holds the password from init(), so the request is well formed and only
        // its content is wrong. Just the flag is checked here, not the text.
        worker.loginNow(QStringLiteral("abc"), QStringLiteral("54321"));
        QCOMPARE(login.count(), 1);
        QCOMPARE(login.at(0).at(1).toBool(), false);
    }

    void shortUserDataStillLogsIn()
    {
        // User data is the last step, after the reply header. A cut there no longer changes the
        // result, while a short reply header does fail the login in loginFailures().
        _peer.setFault(AccountServerPeer::Step::UserData, AccountServerPeer::Fault::Short, 1);
        TcpWorker worker;
        QSignalSpy login(&worker, &TcpWorker::loginStatusChanged);
        _connect(worker);
        worker.loginNow(QStringLiteral("abc"), QStringLiteral("12345"));
        QCOMPARE(login.count(), 1);
        QCOMPARE(login.at(0).at(1).toBool(), true);
    }

    void loginWithoutConnectionAnswers()
    {
        TcpWorker worker;
        QSignalSpy login(&worker, &TcpWorker::loginStatusChanged);
        // A caller waiting for the result must get one even when there is nothing to talk to:
        // exactly one failure signal, and no login seen by the peer.
        worker.loginNow(QStringLiteral("abc"), QStringLiteral("12345"));
        QCOMPARE(login.count(), 1);
        QCOMPARE(login.at(0).at(0).toString(), QStringLiteral("Error: login fail!"));
        QCOMPARE(login.at(0).at(1).toBool(), false);
        QCOMPARE(_peer.record().logins, 0);
    }

    void logout_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("result");   // empty: no result at all
        using S = AccountServerPeer::Step;
        using F = AccountServerPeer::Fault;
        // A successful logout also carries the flag false, so only the text tells it from a failed
        // one. When the request is acknowledged but the full answer does not come, no signal is
        // emitted.
        QTest::newRow("answered")              << int(S::LogoutAnswer) << int(F::None)  << QStringLiteral("Error: logout success!");
        QTest::newRow("request not answered")  << int(S::LogoutAck)    << int(F::Drop)  << QStringLiteral("Error: logout fail!");
        QTest::newRow("acknowledged only")     << int(S::LogoutAnswer) << int(F::Drop)  << QString();
        QTest::newRow("short answer")          << int(S::LogoutAnswer) << int(F::Short) << QString();
    }

    void logout()
    {
        QFETCH(int, step);
        QFETCH(int, fault);
        QFETCH(QString, result);
        _peer.setFault(AccountServerPeer::Step(step), AccountServerPeer::Fault(fault), 1);
        TcpWorker worker;
        QSignalSpy login(&worker, &TcpWorker::loginStatusChanged);
        _connect(worker);
        worker.loginOut();
        // Holds for every row: the peer counts the request even when it then drops the connection
        // instead of acknowledging it.
        QCOMPARE(_peer.record().logouts, 1);
        if (result.isEmpty()) {
            QCOMPARE(login.count(), 0);
        } else {
            QCOMPARE(login.count(), 1);
            QCOMPARE(login.at(0).at(0).toString(), result);
            QCOMPARE(login.at(0).at(1).toBool(), false);
        }
    }

    void heartbeatLoss()
    {
        TcpWorker worker;
        QSignalSpy connected(&worker, &TcpWorker::connectedStatusChanged);
        _connect(worker);
        // _connect() has just made the worker emit its connected signal, which this spy recorded
        // too. Without clearing, the counts below would be one too high.
        connected.clear();

        QVERIFY(worker.findChild<QTimer*>());
        QCOMPARE(worker.findChild<QTimer*>()->interval(), 3000);
        // From here on heartbeats are sent by hand. A beat from the 3000 ms timer in between would
        // shift the failure count.
        worker.stopSendHeartBeatToHost();

        worker.heatBeatSend();
        QCOMPARE(worker.heartbeatFailures(), 0);
        QTRY_COMPARE(_peer.record().heartbeats, 1);
        QCOMPARE(_peer.record().stationAcks, QList<QByteArray>{ QByteArray(1, '\0') });

        _peer.dropConnection();
        // The socket learns of the closed connection only while events are processed, which QTRY
        // does. The loop must start from a socket that is known to be unconnected.
        QTRY_COMPARE(worker.findChild<QSslSocket*>()->state(), QAbstractSocket::UnconnectedState);
        // Six failures in a row are tolerated in silence. The seventh reports the loss, and the
        // eighth reports it again, so the report does not reset the count.
        for (int i = 1; i <= 6; i++) {
            worker.heatBeatSend();
            QCOMPARE(worker.heartbeatFailures(), i);
        }
        QCOMPARE(connected.count(), 0);
        worker.heatBeatSend();
        QCOMPARE(connected.count(), 1);
        QCOMPARE(connected.at(0).at(0).toBool(), false);
        worker.heatBeatSend();
        QCOMPARE(connected.count(), 2);

        // One good heartbeat starts the count again.
        _connect(worker);
        // Connecting starts the heartbeat timer again, so it has to be stopped a second time.
        worker.stopSendHeartBeatToHost();
        worker.heatBeatSend();
        QCOMPARE(worker.heartbeatFailures(), 0);
        connected.clear();
        _peer.dropConnection();
        QTRY_COMPARE(worker.findChild<QSslSocket*>()->state(), QAbstractSocket::UnconnectedState);
        // The count stood at 8 before the good heartbeat set it to 0. Six new failures therefore
        // stay silent; had the old count gone on, the first of them would already have reported a
        // loss.
        for (int i = 0; i < 6; i++) {
            worker.heatBeatSend();
        }
        QCOMPARE(connected.count(), 0);
    }

    // One heartbeat against each way its exchange can go: the count of
    // consecutive failures it leaves, and the station's answer to the server's
    // two bytes when they came.
    void heartbeatSteps_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("failures");
        using S = AccountServerPeer::Step;
        using F = AccountServerPeer::Fault;
        QTest::newRow("answered")                 << int(S::HeartbeatAnswer) << int(F::None)   << 0;
        // What the bytes say does not matter, only that they arrive in full: garbled ones pass,
        // while missing or cut ones count as one failure.
        QTest::newRow("any acknowledgement")      << int(S::HeartbeatAck)    << int(F::Garble) << 0;
        QTest::newRow("any answer")               << int(S::HeartbeatAnswer) << int(F::Garble) << 0;
        QTest::newRow("not acknowledged")         << int(S::HeartbeatAck)    << int(F::Silent) << 1;
        QTest::newRow("closed before the ack")    << int(S::HeartbeatAck)    << int(F::Drop)   << 1;
        QTest::newRow("acknowledged, no answer")  << int(S::HeartbeatAnswer) << int(F::Silent) << 1;
        QTest::newRow("answer cut short")         << int(S::HeartbeatAnswer) << int(F::Short)  << 1;
    }

    void heartbeatSteps()
    {
        QFETCH(int, step);
        QFETCH(int, fault);
        QFETCH(int, failures);
        TcpWorker worker;
        _connect(worker);
        // Timer, record and fault are settled in this order after connecting, so that the one
        // manual heartbeat is the only one that can meet the fault or appear in the record.
        worker.stopSendHeartBeatToHost();
        _peer.clearRecord();
        _peer.setFault(AccountServerPeer::Step(step), AccountServerPeer::Fault(fault), 1);
        worker.heatBeatSend();
        QCOMPARE(worker.heartbeatFailures(), failures);
        if (failures == 0) {
            QTRY_COMPARE(_peer.record().heartbeats, 1);
            QCOMPARE(_peer.record().stationAcks, QList<QByteArray>{ QByteArray(1, '\0') });
        } else {
            // Unlike a logout, a heartbeat is recorded by the peer only when the exchange is
            // completed, so every failing row leaves the count at 0.
            QCOMPARE(_peer.record().heartbeats, 0);
        }
    }

    void heartbeatTimerRuns()
    {
        TcpWorker worker;
        _connect(worker);
        // No heartbeat is sent by hand: connecting alone must have started the timer. QTRY waits
        // up to 5 s by default, enough for the first beat after 3 s.
        QTRY_VERIFY(_peer.record().heartbeats >= 1);
        QCOMPARE(worker.heartbeatFailures(), 0);
    }

    // The peer is trusted only through the given certificate file; by address too.
    void tlsPeerVerification()
    {
        TcpWorker worker;
        QSignalSpy connected(&worker, &TcpWorker::connectedStatusChanged);
        worker.setSecurity(QString(), QStringLiteral("k7Q"));
        worker.connectToHostByNmae(QStringLiteral("127.0.0.1"), _peer.port());
        QCOMPARE(connected.count(), 1);
        QCOMPARE(connected.at(0).at(0).toBool(), false);

        // The worker that was just refused is used again, so new security settings must take
        // effect on the next connection attempt.
        worker.setSecurity(_peer.certificateFile(), QStringLiteral("k7Q"));
        worker.connectToHostByIpAddress(QHostAddress::LocalHost, _peer.port());
        QCOMPARE(connected.count(), 2);
        QCOMPARE(connected.at(1).at(0).toBool(), true);
    }

    void rawTransfersWithoutConnection()
    {
        TcpWorker worker;
        QSignalSpy written(&worker, &TcpWorker::writeResult);
        QSignalSpy read(&worker, &TcpWorker::newDataArrive);
        worker.writeDataToHost(QByteArray("\x05\x06", 2));
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.at(0).at(0).toBool(), false);
        worker.readDataFromHost(4);
        QCOMPARE(read.count(), 1);
        // The buffer has the asked length even when nothing was read, here four zeros. Receivers
        // have to go by the count, where -1 means no read, and not by the buffer's size.
        QCOMPARE(read.at(0).at(0).toByteArray(), QByteArray(4, '\0'));
        QCOMPARE(read.at(0).at(1).toLongLong(), -1LL);
        QByteArray buffer;
        QCOMPARE(worker.readData(buffer, 2), -1LL);
    }

    // Another user's bytes: sent with acknowledgement, received and answered with 0x00.
    void rawTransfersOverConnection()
    {
        TcpWorker worker;
        _connect(worker);
        // Heartbeats share this socket and would add their own acknowledgements to the record and
        // their own bytes to the stream.
        worker.stopSendHeartBeatToHost();
        _peer.clearRecord();
        QSignalSpy written(&worker, &TcpWorker::writeResult);
        QSignalSpy read(&worker, &TcpWorker::newDataArrive);

        worker.writeDataToHost(QByteArray("\x05\x06", 2));
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.at(0).at(0).toBool(), true);
        QCOMPARE(_peer.record().rawMessages, QList<QByteArray>{ QByteArray("\x05\x06", 2) });

        QSslSocket* socket = worker.findChild<QSslSocket*>();
        // readDataFromHost() does not wait for data, as the second read below shows, so the whole
        // reply must have arrived before it is called.
        QTRY_VERIFY(socket->bytesAvailable() >= AccountServerPeer::rawReply().size());
        worker.readDataFromHost(4);
        QCOMPARE(read.count(), 1);
        // The buffer has the asked length; the count says how much of it came.
        QCOMPARE(read.at(0).at(0).toByteArray(), AccountServerPeer::rawReply() + QByteArray(1, '\0'));
        QCOMPARE(read.at(0).at(1).toLongLong(), qlonglong(AccountServerPeer::rawReply().size()));
        QTRY_COMPARE(_peer.record().stationAcks, QList<QByteArray>{ QByteArray(1, '\0') });

        // Nothing waiting: no read, and the count says so.
        worker.readDataFromHost(4);
        QCOMPARE(read.count(), 2);
        QCOMPARE(read.at(1).at(1).toLongLong(), -1LL);

        // Not acknowledged: the write fails.
        _peer.setFault(AccountServerPeer::Step::RawAck, AccountServerPeer::Fault::Drop, 1);
        worker.writeDataToHost(QByteArray("\x05\x06", 2));
        QCOMPARE(written.count(), 2);
        QCOMPARE(written.at(1).at(0).toBool(), false);
    }

    // Neither account, password, key nor ciphertext reach the log.
    void logHoldsNoSecret()
    {
        // Longer and more unusual than the default "abc" and "12345", so that a hit in a log line
        // is a leak and not a chance match.
        const QString account = QStringLiteral("pilot7");
        const QString password = QStringLiteral("s3cr3tPw");
        _peer.setCredentials(account, password);
        TcpWorker worker;
        QSignalSpy login(&worker, &TcpWorker::loginStatusChanged);
        _connect(worker);
        qInstallMessageHandler(captureMessages);
        worker.loginNow(account, password);
        // The second login breaks off after the ciphertext was sent, so the lines logged on the
        // error path are searched as well as those of a success.
        _peer.setFault(AccountServerPeer::Step::CipherAck, AccountServerPeer::Fault::Drop, 1);
        _connect(worker);
        worker.loginNow(account, password);
        qInstallMessageHandler(nullptr);
        QCOMPARE(login.count(), 2);
        // Without this the loop below would pass on an empty log and prove nothing.
        QVERIFY(!capturedLog().isEmpty());
        const QByteArray cipher = _peer.record().cipherText;
        for (const QString& line : capturedLog()) {
            QVERIFY2(!line.contains(account) && !line.contains(password), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("Ab3dE6")) && !line.contains(QStringLiteral("Pilot Name")), qPrintable(line));
            // Looks for the ciphertext as lower-case hex. If the peer had recorded none, the empty
            // text would match every line and the test would fail instead of passing unnoticed.
            QVERIFY2(!line.contains(QString::fromLatin1(cipher.toHex())), qPrintable(line));
        }
    }

private:
    // The security settings must be in place before connecting, because the TLS handshake uses
    // them. The spy is read right after the call, so the worker has to report the outcome before
    // returning. Also works on a worker that was connected before.
    void _connect(TcpWorker& worker)
    {
        QSignalSpy connected(&worker, &TcpWorker::connectedStatusChanged);
        worker.setSecurity(_peer.certificateFile(), QStringLiteral("k7Q"));
        worker.connectToHostByNmae(QStringLiteral("127.0.0.1"), _peer.port());
        QCOMPARE(connected.count(), 1);
        QCOMPARE(connected.at(0).at(0).toBool(), true);
    }

    // One server serves the whole run. It is started in initTestCase(), and workers reach it
    // through port() and certificateFile().
    AccountServerPeer _peer;
};

// Provides an event loop without a GUI, enough for sockets and timers. The moc include after it is
// needed because a Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(AccountLoginTest)
#include "AccountLoginTest.moc"
