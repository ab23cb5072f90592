/*
 * Exercises UserData and UserDataManerger against two local servers: an account server for
 * connecting, login and heartbeats, and an HTTPS gateway for verification codes. init() wipes
 * stored settings, credentials, server records and the log before each test. A test then calls
 * _setUpServer() or _setUpGateway() for the parts it needs, and only afterwards passes the
 * settings to the manager's startService(). Answers cross a thread or a socket, so tests wait on
 * signal spies or on the peer's record; input that is refused at once is checked without waiting.
 */
#include "AccountServerPeer.h"
#include "LoopbackHttpsServer.h"
#include "MorvikAccountSettings.h"
#include "UserData.h"
#include "UserDataManerger.h"
#include "VntCredentialStore.h"
#include "../common/VntPeerSkip.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A function-local static, reachable from the message handler, which as a plain function has no
// object to store lines in.
QStringList& accountLog()
{
    static QStringList lines;
    return lines;
}

// While installed it replaces Qt's own output: lines are gathered here and not printed.
void captureAccountLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    accountLog().append(message);
}

// The plus and ampersand are there on purpose. Both have a meaning in a query string, so the
// account arrives intact only if it was percent-encoded.
const QString smsAccount     = QStringLiteral("fly+team&1");
const QString smsApiPassword = QStringLiteral("0123456789abcdef0123456789abcdef");
// The %1 takes the four-digit code. The text has no other digits, which _sendCode() relies on, and
// its non-ASCII characters make the signature depend on the encoding used.
const QString smsTemplate    = QString::fromUtf8("您的验证码是：%1。请不要把验证码泄露给其他人。");

}

// The account service: profiles, the login through the worker's thread,
// remembered credentials, and SMS verification codes, against the loopback
// account server and a loopback HTTPS gateway.
class UserAccountTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These three settings choose the file behind each default QSettings, so they come before
        // init() builds the first one. The INI format lets _verifySettingsFileHolds() search the
        // file as bytes.
        QCoreApplication::setOrganizationName(QStringLiteral("aerodesk.org"));
        QCoreApplication::setApplicationName(QStringLiteral("UserAccountTest"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QLoggingCategory::setFilterRules(QStringLiteral("TcpWorkerLog.debug=true\nUserDataManergerLog.debug=true"));
        if (!_peer.startServer()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(_peer.error()));
        }
        if (!_gateway.start()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(_gateway.error()));
        }
    }

    void init()
    {
        QSettings settings;
        settings.clear();
        settings.sync();
        // Remembered passwords live in the credential store's own file, which clearing QSettings
        // does not touch. One left over could log a later test in or fail its check that nothing
        // was stored.
        QFile::remove(VntCredentialStore::defaultFilePath());
        // An unused fault or an old count would distort the exact numbers of connections, logins
        // and logouts that the tests compare.
        _peer.clearFaults();
        _peer.clearRecord();
        _peer.setCredentials(QStringLiteral("abc"), QStringLiteral("Zq9pass7"));
        _gateway.clearRequests();
        accountLog().clear();
        // Built after the wipe, so no value from an earlier test is left for it to load.
        _settings.reset(new MorvikAccountSettings());
    }

    void cleanup()
    {
        qInstallMessageHandler(nullptr);
    }

    void profileWritesAlwaysNotify()
    {
        UserData user;
        QSignalSpy changed(&user, &UserData::userInfoChanged);
        user.setAccount(QStringLiteral("a"));
        user.setAccount(QStringLiteral("a"));
        user.setPilotLicenseLevel(0);
        // Three writes give three signals, although the second account equals the first: the
        // setters do not compare before they notify.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(user.pilotLicenseType(), 1);
        QCOMPARE(user.workCategory(), 1);
        QCOMPARE(user.pilotLicenseLevelList(), QStringList({ QStringLiteral("pilot"), QStringLiteral("captain"), QStringLiteral("instructor") }));

        user.setID(QStringLiteral("77"));
        user.setNameUser(QStringLiteral("n"));
        user.setPilotLicenseLevel(UserData::instructor);
        user.setWorkCategory(5);
        // Drops the signals of the four setters above, so that the count shows those of the reset
        // alone.
        changed.clear();
        user.resetUserDataAll();
        // The reset announces itself once for all fields together. It keeps the ID, and the
        // numeric fields go back to their starting values, 0 for the level and 1 for the category,
        // not all to zero.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(user.iD(), QStringLiteral("77"));
        QVERIFY(user.account().isEmpty() && user.nameUser().isEmpty());
        QCOMPARE(user.pilotLicenseLevel(), 0);
        QCOMPARE(user.workCategory(), 1);

        UserDataManerger manager;
        QSignalSpy login(&manager, &UserDataManerger::isLoginChanged);
        manager.setIsLogin(false);
        // The same rule holds for the login state: setting false notifies even though nobody was
        // logged in. failedLoginKeepsOnlyRemembered() waits for such a signal.
        QCOMPARE(login.count(), 1);
    }

    // Log in, stay connected, log out; the password is remembered outside the settings file.
    void loginAndLogout()
    {
        _setUpServer();
        UserDataManerger manager;
        QSignalSpy success(&manager, &UserDataManerger::showSuccesMsg);
        manager.startService(_settings.data());
        // Login needs an established connection; without one loginOrLogoutNow() answers with a
        // failure, as loginInputChecks() shows.
        QTRY_VERIFY(manager.socketIsConnected());

        // Set before the login, because the account and password are stored when the login
        // succeeds.
        manager.setRemerberAccount(true);
        manager.loginUser()->setAccount(QStringLiteral("abc"));
        manager.loginUser()->setKey(QStringLiteral("Zq9pass7"));
        manager.loginOrLogoutNow();
        QTRY_VERIFY(manager.isLogin());
        QCOMPARE(success.count(), 1);
        QCOMPARE(success.at(0).at(0).toString(), QStringLiteral("login success"));

        QSettings settings;
        // The account abc is kept in the settings as YWJj, while the password has no entry there
        // at all and is found in the credential store.
        QCOMPARE(settings.value(QStringLiteral("loginSetting/AutoLoginAccount")).toString(), QStringLiteral("YWJj"));
        QVERIFY(!settings.contains(QStringLiteral("loginSetting/AutoLoginPassword")));
        settings.sync();
        QCOMPARE(VntCredentialStore().value(UserDataManerger::passwordStoreKey()), QStringLiteral("Zq9pass7"));
        // The second text is the key filler from _setUpServer(), which must stay out of the file
        // just like the password.
        _verifySettingsFileHolds({ QStringLiteral("Zq9pass7"), QStringLiteral("k7Q") }, false);

        // Still connected after some heartbeats.
        QTRY_VERIFY(_peer.record().heartbeats >= 1);
        QVERIFY(manager.socketIsConnected());

        // The same call does both directions: logged in, it logs out.
        manager.loginOrLogoutNow();
        QTRY_VERIFY(!manager.isLogin());
        QCOMPARE(_peer.record().logouts, 1);
        // Remembered: the form keeps account and password.
        QCOMPARE(manager.loginUser()->account(), QStringLiteral("abc"));
        QCOMPARE(manager.loginUser()->key(), QStringLiteral("Zq9pass7"));
    }

    void failedLoginKeepsOnlyRemembered_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }

    void failedLoginKeepsOnlyRemembered()
    {
        QFETCH(bool, remember);
        _setUpServer();
        UserDataManerger manager;
        manager.startService(_settings.data());
        QTRY_VERIFY(manager.socketIsConnected());
        manager.setRemerberAccount(remember);
        manager.loginUser()->setAccount(QStringLiteral("abc"));
        manager.loginUser()->setKey(QStringLiteral("wrong"));
        manager.loginUser()->setEmail(QStringLiteral("a@b.c"));
        // Created before the attempt so that its end can be seen. The login state is false before
        // and after, so the signal is the only sign that the server has answered.
        QSignalSpy changed(&manager, &UserDataManerger::isLoginChanged);
        manager.loginOrLogoutNow();
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(!manager.isLogin());
        // The failed login empties the profile in both rows. Account and key come back only when
        // remembering is on, and then even the wrong key stays in the form for correction.
        QCOMPARE(manager.loginUser()->email(), QString());
        QCOMPARE(manager.loginUser()->account(), remember ? QStringLiteral("abc") : QString());
        QCOMPARE(manager.loginUser()->key(), remember ? QStringLiteral("wrong") : QString());
        // A failed login stores nothing.
        QVERIFY(!VntCredentialStore().contains(UserDataManerger::passwordStoreKey()));
    }

    void loginInputChecks()
    {
        // The service is not started, so there is no connection. The answers are emitted within
        // the call itself, which is why takeFirst() can read them without waiting.
        UserDataManerger manager;
        QSignalSpy error(&manager, &UserDataManerger::showErrorMsg);
        QSignalSpy loginNow(&manager, &UserDataManerger::loginNow);
        QSignalSpy loginOut(&manager, &UserDataManerger::loginOut);

        manager.loginUser()->setAccount(QStringLiteral("abc"));
        manager.loginOrLogoutNow();
        QCOMPARE(error.takeFirst().at(0).toString(), QStringLiteral("Error: account or password can not be empty!"));

        // No connection: an answer instead of silence.
        manager.loginUser()->setKey(QStringLiteral("Zq9pass7"));
        manager.loginOrLogoutNow();
        QCOMPARE(error.takeFirst().at(0).toString(), QStringLiteral("Error: login fail!"));
        // The attempt stopped in the manager: the signal that asks for a login was not sent.
        QCOMPARE(loginNow.count(), 0);

        // The state is forced, with an empty form, to show that the check for an empty account or
        // password applies to logging in and not to logging out.
        manager.setIsLogin(true);
        manager.loginUser()->resetUserDataAll();
        manager.loginOrLogoutNow();
        QCOMPARE(loginOut.count(), 1);
        QCOMPARE(error.count(), 0);
    }

    void autoLoginAfterFirstConnect()
    {
        _setUpServer();
        {
            // The settings object lives in a scope of its own, so its values are written out
            // before the manager starts.
            QSettings settings;
            settings.setValue(QStringLiteral("loginSetting/AutoLoginAccount"), QStringLiteral("YWJj"));
            settings.setValue(QStringLiteral("loginSetting/AutoLogin"), true);
        }
        // The other half of the remembered login. Account, switch and password all have to be in
        // place before startService().
        QVERIFY(VntCredentialStore().setValue(UserDataManerger::passwordStoreKey(), QStringLiteral("Zq9pass7")));
        UserDataManerger manager;
        manager.startService(_settings.data());
        QVERIFY(manager.autoLogin());
        // Nothing set this switch directly; it follows from what was stored.
        QVERIFY(manager.remerberAccount());
        QTRY_VERIFY(manager.isLogin());
        // Exactly one login reached the server, so connecting did not start a second attempt.
        QCOMPARE(_peer.record().logins, 1);
    }

    // A password an older file holds in clear moves to the store at start.
    void clearPasswordMovesToStore()
    {
        {
            QSettings settings;
            settings.setValue(QStringLiteral("loginSetting/AutoLoginAccount"), QStringLiteral("YWJj"));
            settings.setValue(QStringLiteral("loginSetting/AutoLoginPassword"), QStringLiteral("Zq9pass7"));
        }
        UserDataManerger manager;
        manager.startService(_settings.data());
        // Checked right after startService(), without waiting: the password has to be in the form
        // and the old entry gone by the time the call returns. No server is configured, so none of
        // this depends on a connection.
        QCOMPARE(manager.loginUser()->key(), QStringLiteral("Zq9pass7"));
        QVERIFY(!QSettings().contains(QStringLiteral("loginSetting/AutoLoginPassword")));
        _verifySettingsFileHolds({ QStringLiteral("Zq9pass7") }, false);
    }

    void reconnectsAfterFailedConnect()
    {
        _setUpServer();
        // The fault applies once: the first handshake is dropped and the second goes through.
        _peer.setFault(AccountServerPeer::Step::Handshake, AccountServerPeer::Fault::Drop, 1);
        UserDataManerger manager;
        QSignalSpy status(&manager, &UserDataManerger::connectedStatusChanged);
        manager.startService(_settings.data());
        QTRY_VERIFY(manager.socketIsConnected());
        // One report for the failed attempt and one for the successful connection, matching the
        // two connections the peer counted.
        QCOMPARE(status.count(), 2);
        QCOMPARE(_peer.record().connections, 2);
    }

    // Every failed heartbeat after the loss reports it again, at the retry
    // interval: the reconnect still comes one interval after the first report.
    void retryTimerAfterLoss()
    {
        UserDataManerger manager;
        QSignalSpy status(&manager, &UserDataManerger::connectedStatusChanged);
        const QTimer* retry = manager.retryTimer();
        QVERIFY(!retry->isActive());
        // The slot is called directly, so the timer's rules are tested without a network.
        manager.connectedStatusChangedslots(false);
        QCOMPARE(status.count(), 1);
        QVERIFY(retry->isActive());
        QVERIFY(retry->isSingleShot());
        QCOMPARE(retry->interval(), 3000);
        // A second later a restarted timer would have about 3000 ms left,
        // one left running at most about 2000 ms (coarse timers drift by 5 %).
        QTest::qWait(1000);
        manager.connectedStatusChangedslots(false);
        QCOMPARE(status.count(), 2);
        // The limit lies between the two cases: about 3000 - 1000 = 2000 ms left if the timer kept
        // running, about 3000 ms if the second report had restarted it.
        QVERIFY2(retry->remainingTime() <= 2500, qPrintable(QString::number(retry->remainingTime())));
        manager.connectedStatusChangedslots(true);
        QVERIFY(manager.socketIsConnected());
    }

    // The server goes away: after the heartbeats give up, the dot turns red
    // and the service connects again.
    void reconnectsAfterLostConnection()
    {
        _setUpServer();
        UserDataManerger manager;
        manager.startService(_settings.data());
        QTRY_VERIFY(manager.socketIsConnected());
        QTRY_VERIFY(_peer.record().heartbeats >= 1);
        QCOMPARE(_peer.record().connections, 1);
        // Ends the connection but not the server, so the retry can succeed and bring the count to
        // two.
        _peer.dropConnection();
        // Seven heartbeats at 3 s before the loss is reported.
        QTRY_VERIFY_WITH_TIMEOUT(!manager.socketIsConnected(), 90000);
        QTRY_VERIFY(manager.socketIsConnected());
        QCOMPARE(_peer.record().connections, 2);
    }

    // A profile change the worker announces reaches the login form's profile
    // only when it is the same account.
    void workerProfileChanges()
    {
        UserDataManerger manager;
        QSignalSpy changed(manager.loginUser(), &UserData::userInfoChanged);
        manager.loginUser()->setAccount(QStringLiteral("abc"));
        manager.loginUser()->setNameUser(QStringLiteral("Li Lei"));
        changed.clear();
        // Emitted by hand in place of the worker. Its own profile has no account, which differs
        // from abc in the form, so the change must be ignored.
        emit manager.worker()->userDataChanged(QStringLiteral("nameUser"));
        // The signal may be delivered through the event loop, so time has to pass before an
        // unchanged count means anything.
        QTest::qWait(100);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(manager.loginUser()->nameUser(), QStringLiteral("Li Lei"));

        // The worker's profile has no account yet: the same as an empty form.
        manager.loginUser()->setAccount(QString());
        changed.clear();
        emit manager.worker()->userDataChanged(QStringLiteral("email"));
        // The email's announcement adds one signal and leaves the name alone. The name's
        // announcement afterwards adds two and copies the worker's empty name over Li Lei, which
        // takes the count from 1 to 3.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(manager.loginUser()->nameUser(), QStringLiteral("Li Lei"));
        emit manager.worker()->userDataChanged(QStringLiteral("nameUser"));
        QTRY_COMPARE(changed.count(), 3);   // the name's write and the announcement
        QCOMPARE(manager.loginUser()->nameUser(), QString());
    }

    void nothingConnectsWithoutHost()
    {
        UserDataManerger manager;
        // _setUpServer() is left out on purpose, so no host is set. The pause gives a wrong
        // connection attempt time to show up in the peer's record.
        manager.startService(_settings.data());
        QTest::qWait(500);
        QCOMPARE(_peer.record().connections, 0);
        QVERIFY(!manager.socketIsConnected());
    }

    // The request on the wire: path, query values, signature over the raw values.
    void verificationCodeRequest()
    {
        _setUpGateway(QByteArrayLiteral("<xml><code>2</code><msg>ok</msg></xml>"));
        UserDataManerger manager;
        manager.startService(_settings.data());
        _fillRegistration(manager, QStringLiteral("13800138000"));
        QSignalSpy success(&manager, &UserDataManerger::showSuccesMsg);
        QSignalSpy reset(&manager, &UserDataManerger::resetVerfiyCodeSend);
        manager.sendVerifyCode();
        QTRY_COMPARE(success.count(), 1);
        QCOMPARE(success.at(0).at(0).toString(), QStringLiteral("Verify code send success!"));
        // The reset signal frees the sending of another code, so a successful send must not emit
        // it.
        QCOMPARE(reset.count(), 0);

        QCOMPARE(_gateway.requests().count(), 1);
        const LoopbackHttpsServer::Request request = _gateway.received().at(0);
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QStringLiteral("/webservice/sms.php"));
        // Reads a query value with the percent-encoding fully undone, so it can be compared with
        // the raw text it was made from.
        const auto value = [&request](const char* key) { return request.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
        QCOMPARE(value("method"), QStringLiteral("Submit"));
        QCOMPARE(value("format"), QStringLiteral("xml"));
        QCOMPARE(value("account"), smsAccount);
        QCOMPARE(value("mobile"), QStringLiteral("13800138000"));
        const QString time = value("time");
        // The time is in seconds since the epoch; ten minutes of difference allow for a slow run.
        QVERIFY(qAbs(time.toLongLong() - QDateTime::currentSecsSinceEpoch()) < 600);
        // The first digit is 1 to 9, so codes run from 1000 to 9999 and do not lose a leading
        // zero.
        const QRegularExpressionMatch code = QRegularExpression(QStringLiteral("^您的验证码是：([1-9][0-9]{3})。请不要把验证码泄露给其他人。$")).match(value("content"));
        QVERIFY2(code.hasMatch(), qPrintable(value("content")));
        QCOMPARE(value("content"), smsTemplate.arg(code.captured(1)));
        // The signature is the MD5, in lower-case hex, of account, API password, number, text and
        // time joined in that order without separators. It covers the values before
        // percent-encoding. It travels in the field named password, so the API password itself is
        // not sent.
        const QByteArray signature = QCryptographicHash::hash((smsAccount + smsApiPassword + QStringLiteral("13800138000") + value("content") + time).toUtf8(),
                                                              QCryptographicHash::Md5).toHex();
        QCOMPARE(value("password").toLatin1(), signature);
        // Reserved characters of the values travel encoded.
        QVERIFY(request.rawQuery.contains("account=fly%2Bteam%261"));

        // The code that was sent is the one that verifies.
        manager.setVerificationCode(code.captured(1));
        QSignalSpy error(&manager, &UserDataManerger::showErrorMsg);
        // The right code passes without an error, frees sending again and empties the input field.
        manager.userRegister();
        QCOMPARE(error.count(), 0);
        QCOMPARE(reset.count(), 1);
        QVERIFY(manager.verificationCode().isEmpty());
    }

    void gatewayReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused with reason")    << 200 << QByteArray("<code>4085</code><msg>too many</msg>") << QStringLiteral("Error: Verify code send failed!too many");
        // Without an opening msg tag the message starts at the fifth character, so abcdefgh yields
        // efgh. In the next row it also ends at the closing tag, and tail is cut off.
        QTest::newRow("refused without reason") << 200 << QByteArray("abcdefgh")                             << QStringLiteral("Error: Verify code send failed!efgh");
        QTest::newRow("no msg, closing tag")    << 200 << QByteArray("abcdefgh</msg>tail")                   << QStringLiteral("Error: Verify code send failed!efgh");
        // The body carries the code 2 of a successful send, but the HTTP status is looked at first
        // and the body does not count.
        QTest::newRow("server error")           << 500 << QByteArray("<code>2</code>")                       << QStringLiteral("Error: Verify code send failed! please check network connection");
    }

    // A refusal or a failed request re-enables sending and leaves the account connection alone.
    void gatewayReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        _setUpServer();
        _setUpGateway(body, status);
        UserDataManerger manager;
        manager.startService(_settings.data());
        QTRY_VERIFY(manager.socketIsConnected());
        // The count to compare with later, since only connections opened after this point matter.
        const int connections = _peer.record().connections;
        _fillRegistration(manager, QStringLiteral("13800138000"));
        QSignalSpy error(&manager, &UserDataManerger::showErrorMsg);
        QSignalSpy reset(&manager, &UserDataManerger::resetVerfiyCodeSend);
        QSignalSpy status2(&manager, &UserDataManerger::connectedStatusChanged);
        manager.sendVerifyCode();
        QTRY_COMPARE(error.count(), 1);
        QCOMPARE(error.at(0).at(0).toString(), message);
        QCOMPARE(reset.count(), 1);
        // Had the failed send been taken for a lost account connection, the retry would have come
        // within this time and shown in the status signals or the connection count.
        QTest::qWait(UserDataManerger::retryIntervalMs + 500);
        QVERIFY(manager.socketIsConnected());
        QCOMPARE(status2.count(), 0);
        QCOMPARE(_peer.record().connections, connections);

        // No code is pending after a failed send.
        manager.setVerificationCode(QStringLiteral("1234"));
        manager.userRegister();
        QCOMPARE(error.last().at(0).toString(), QStringLiteral("Error: verification code is not correct"));
    }

    void gatewayMustBeTrustedHttps_data()
    {
        QTest::addColumn<bool>("wrongName");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("message");
        // The two rows fail at different stages, which the messages tell apart: the wrong
        // certificate name fails as a network error during the request, the plain scheme is
        // refused before a request is made.
        QTest::newRow("certificate for another name") << true  << QStringLiteral("https") << QStringLiteral("Error: Verify code send failed! please check network connection");
        QTest::newRow("plain http")                   << false << QStringLiteral("http")  << QStringLiteral("Error: Verify code send failed! Network Reply failed");
    }

    void gatewayMustBeTrustedHttps()
    {
        QFETCH(bool, wrongName);
        QFETCH(QString, scheme);
        QFETCH(QString, message);
        _setUpGateway(QByteArrayLiteral("<code>2</code>"));
        QString url = wrongName ? _gateway.wrongNameUrl() : _gateway.baseUrl();
        // Swaps only the scheme and keeps host and port; for the first row it replaces https by
        // itself.
        url.replace(QStringLiteral("https"), scheme);
        _settings->smsGatewayUrl()->setRawValue(url);
        UserDataManerger manager;
        manager.startService(_settings.data());
        _fillRegistration(manager, QStringLiteral("13800138000"));
        QSignalSpy error(&manager, &UserDataManerger::showErrorMsg);
        QSignalSpy success(&manager, &UserDataManerger::showSuccesMsg);
        manager.sendVerifyCode();
        QTRY_COMPARE(error.count(), 1);
        QCOMPARE(error.at(0).at(0).toString(), message);
        QCOMPARE(success.count(), 0);
        if (!wrongName) {
            QCOMPARE(_gateway.requests().count(), 0);
        }
    }

    // The reply's error and TLS-error handlers, for whoever connects them.
    void replyErrorHandlers()
    {
        UserDataManerger manager;
        QSignalSpy error(&manager, &UserDataManerger::showErrorMsg);
        // The handlers are called directly. NoError must stay silent, since it is no failure to
        // report.
        manager._requestError(QNetworkReply::NoError);
        QCOMPARE(error.count(), 0);
        manager._requestError(QNetworkReply::ConnectionRefusedError);
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.at(0).at(0).toString(), QStringLiteral("Request Error: Verify code send failed! "));

        manager._sslErrors({ QSslError(QSslError::CertificateExpired), QSslError(QSslError::HostNameMismatch) });
        // Each TLS error gives a message of its own, in list order: one from the request error
        // above plus two makes three.
        QCOMPARE(error.count(), 3);
        QCOMPARE(error.at(1).at(0).toString(),
                 QStringLiteral("SSL Error: Verify code send failed! %1").arg(QSslError(QSslError::CertificateExpired).errorString()));
        QCOMPARE(error.at(2).at(0).toString(),
                 QStringLiteral("SSL Error: Verify code send failed! %1").arg(QSslError(QSslError::HostNameMismatch).errorString()));
    }

    void phoneNumbers_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("sent");
        // From 11 to 15 characters are accepted, digits only. The rows sit on both sides of each
        // limit; the last one would add a second mobile field to the query if it were taken over
        // unencoded.
        QTest::newRow("10 digits")  << QStringLiteral("1380013800")       << false;
        QTest::newRow("11 digits")  << QStringLiteral("13800138000")      << true;
        QTest::newRow("15 digits")  << QStringLiteral("861380013800012")  << true;
        QTest::newRow("16 digits")  << QStringLiteral("8613800138000123") << false;
        QTest::newRow("letter")     << QStringLiteral("1380013800a")      << false;
        QTest::newRow("plus sign")  << QStringLiteral("+8613800138000")   << false;
        QTest::newRow("query text") << QStringLiteral("138&mobile=1")     << false;
    }

    void phoneNumbers()
    {
        QFETCH(QString, phone);
        QFETCH(bool, sent);
        _setUpGateway(QByteArrayLiteral("<code>2</code>"));
        UserDataManerger manager;
        manager.startService(_settings.data());
        _fillRegistration(manager, phone);
        QSignalSpy error(&manager, &UserDataManerger::showErrorMsg);
        QSignalSpy success(&manager, &UserDataManerger::showSuccesMsg);
        manager.sendVerifyCode();
        if (sent) {
            QTRY_COMPARE(success.count(), 1);
            QCOMPARE(_gateway.requests().count(), 1);
        } else {
            // The number is refused within the call, so the error is there without waiting. The
            // pause below is for the opposite proof, that no request follows.
            QCOMPARE(error.count(), 1);
            QCOMPARE(error.at(0).at(0).toString(), QStringLiteral("Error: phone number is not correct"));
            QTest::qWait(200);
            QCOMPARE(_gateway.requests().count(), 0);
        }
    }

    void userNameRequired()
    {
        _setUpGateway(QByteArrayLiteral("<code>2</code>"));
        UserDataManerger manager;
        manager.startService(_settings.data());
        // The number is valid and the name is left empty, so the name is the only reason to
        // refuse.
        manager.registerUser()->setPhoneNumber(QStringLiteral("13800138000"));
        QSignalSpy error(&manager, &UserDataManerger::showErrorMsg);
        manager.sendVerifyCode();
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.at(0).at(0).toString(), QStringLiteral("Error: user name is not correct"));
    }

    // Wrong codes, three tries, five minutes.
    void verificationCodeChecks()
    {
        _setUpGateway(QByteArrayLiteral("<code>2</code>"));
        // Milliseconds, as the five-minute step below shows. Declared before the manager, whose
        // clock refers to it, so it also outlives the manager.
        qint64 now = 1000;
        UserDataManerger manager;
        manager.setClock([&now]() { return now; });
        manager.startService(_settings.data());
        _fillRegistration(manager, QStringLiteral("13800138000"));
        QSignalSpy error(&manager, &UserDataManerger::showErrorMsg);
        QSignalSpy reset(&manager, &UserDataManerger::resetVerfiyCodeSend);
        // Generated codes begin with 1 to 9, so this one can not match by chance.
        const QString wrongCode = QStringLiteral("0000");
        const QString notCorrect = QStringLiteral("Error: verification code is not correct");

        // Three wrong tries drop the code: the right one fails afterwards.
        QString code = _sendCode(manager);
        for (int i = 0; i < 3; i++) {
            manager.setVerificationCode(wrongCode);
            manager.userRegister();
            QCOMPARE(error.last().at(0).toString(), notCorrect);
        }
        // The reset comes once, with the third wrong try, when the code is dropped and a new one
        // may be requested.
        QCOMPARE(reset.count(), 1);
        manager.setVerificationCode(code);
        manager.userRegister();
        // Three wrong tries and the right code that came too late: four errors.
        QCOMPARE(error.count(), 4);

        // Two wrong tries leave the code usable.
        code = _sendCode(manager);
        error.clear();
        reset.clear();
        for (int i = 0; i < 2; i++) {
            manager.setVerificationCode(wrongCode);
            manager.userRegister();
        }
        manager.setVerificationCode(code);
        manager.userRegister();
        // Only the two wrong tries gave errors. The right code as the third attempt passed, and
        // the one reset comes from that success.
        QCOMPARE(error.count(), 2);
        QCOMPARE(reset.count(), 1);

        // Five minutes after sending the code is gone.
        code = _sendCode(manager);
        error.clear();
        // One millisecond short of 300000. The single wrong try here is well below the limit of
        // three, so the refusal that follows can only be due to age.
        now += 5 * 60 * 1000 - 1;
        manager.setVerificationCode(wrongCode);
        manager.userRegister();
        QCOMPARE(error.count(), 1);
        // Now exactly 300000 ms have passed, and the code is already invalid at that moment, not
        // just after it.
        now += 1;
        manager.setVerificationCode(code);
        manager.userRegister();
        QCOMPARE(error.count(), 2);
        QCOMPARE(error.last().at(0).toString(), notCorrect);

        // A code confirms the number it went to.
        code = _sendCode(manager);
        error.clear();
        // The code is right and fresh, but the number changed after sending. Accepting it would
        // confirm a number that never received a code.
        manager.registerUser()->setPhoneNumber(QStringLiteral("13900139000"));
        manager.setVerificationCode(code);
        manager.userRegister();
        QCOMPARE(error.count(), 1);
    }

    // Neither the settings file nor the log holds a secret of the whole flow.
    void noSecretInLogOrSettings()
    {
        _setUpServer();
        _setUpGateway(QByteArrayLiteral("<code>2</code>"));
        qInstallMessageHandler(captureAccountLog);
        {
            // The inner scope ends the manager before the handler is removed, so the lines of its
            // teardown are searched too.
            UserDataManerger manager;
            QSignalSpy success(&manager, &UserDataManerger::showSuccesMsg);
            manager.startService(_settings.data());
            QTRY_VERIFY(manager.socketIsConnected());
            manager.setRemerberAccount(true);
            manager.loginUser()->setAccount(QStringLiteral("abc"));
            manager.loginUser()->setKey(QStringLiteral("Zq9pass7"));
            manager.loginOrLogoutNow();
            QTRY_VERIFY(manager.isLogin());
            _fillRegistration(manager, QStringLiteral("13800138000"));
            manager.sendVerifyCode();
            // Two successes: the login and the sent code.
            QTRY_COMPARE(success.count(), 2);
        }
        // Removed before the loop, so no new line can change the list while it is being walked.
        qInstallMessageHandler(nullptr);
        // An empty log would pass the search without showing anything.
        QVERIFY(!accountLog().isEmpty());
        const QStringList secrets = { QStringLiteral("Zq9pass7"), QStringLiteral("k7Q"), smsApiPassword, smsAccount,
                                      QStringLiteral("13800138000"), QStringLiteral("sms.php"), QStringLiteral("Pilot Name") };
        for (const QString& line : accountLog()) {
            for (const QString& secret : secrets) {
                QVERIFY2(!line.contains(secret), qPrintable(line));
            }
        }
        _verifySettingsFileHolds({ QStringLiteral("Zq9pass7"), QStringLiteral("k7Q"), smsApiPassword }, false);
    }

private:
    // Points the settings at the account peer, with the peer's own certificate as the authority to
    // check it against. Has to run before startService(). A test that leaves it out has no host,
    // and its manager does not connect.
    void _setUpServer()
    {
        _settings->accountServerHost()->setRawValue(QStringLiteral("127.0.0.1"));
        _settings->accountServerPort()->setRawValue(_peer.port());
        _settings->accountServerCaFile()->setRawValue(_peer.certificateFile());
        _settings->accountKeyFiller()->setRawValue(QStringLiteral("k7Q"));
    }

    void _setUpGateway(const QByteArray& body, int status = 200)
    {
        // The answer stays in force until it is replaced, so one call serves several sends, as in
        // verificationCodeChecks().
        _gateway.setAnswer(QStringLiteral("/webservice/sms.php"), LoopbackHttpsServer::Answer{ status, body });
        // The trailing slash has to be absorbed when the path is added: verificationCodeRequest()
        // expects a single slash before webservice.
        _settings->smsGatewayUrl()->setRawValue(_gateway.baseUrl() + QLatin1Char('/'));
        _settings->smsGatewayAccount()->setRawValue(smsAccount);
        _settings->smsGatewayPassword()->setRawValue(smsApiPassword);
    }

    // Fills in the two fields sendVerifyCode() insists on; without a name or with a malformed
    // number nothing is sent.
    void _fillRegistration(UserDataManerger& manager, const QString& phone)
    {
        manager.registerUser()->setNameUser(QStringLiteral("Li Lei"));
        manager.registerUser()->setPhoneNumber(phone);
    }

    // Sends a code through the gateway and returns it.
    QString _sendCode(UserDataManerger& manager)
    {
        // A new spy starts at zero, so it waits for this send even when the caller has sent codes
        // before.
        QSignalSpy success(&manager, &UserDataManerger::showSuccesMsg);
        // The gateway keeps all requests of a test, so the count before sending is the index of
        // the one about to arrive.
        const int before = _gateway.requests().count();
        manager.sendVerifyCode();
        // QTRY_COMPARE returns without a value when it fails, which this function can not do; the
        // lambda gives it a void function to leave. After a timeout the test is marked as failed
        // but execution goes on here, and the missing request then yields an empty code.
        [&]() { QTRY_COMPARE(success.count(), 1); }();
        const QString content = _gateway.received().value(before).query.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded);
        return QRegularExpression(QStringLiteral("([0-9]{4})")).match(content).captured(1);
    }

    // Searches the raw bytes of the settings file for each text; expected tells whether they have
    // to be present or absent. A failed check leaves only this helper: the failure is recorded,
    // but the calling test goes on.
    void _verifySettingsFileHolds(const QStringList& texts, bool expected)
    {
        QSettings settings;
        // Writes pending changes out first, since the file is then read directly and not through
        // QSettings.
        settings.sync();
        QFile file(settings.fileName());
        QByteArray content;
        if (file.open(QIODevice::ReadOnly)) {
            content = file.readAll();
        }
        for (const QString& text : texts) {
            QVERIFY2(content.contains(text.toUtf8()) == expected, qPrintable(text));
        }
    }

    // Both servers run for the whole class and are wiped in init(), while the settings are rebuilt
    // there. Managers receive a bare pointer to the settings and, as locals of the tests, are
    // destroyed before the next rebuild.
    AccountServerPeer                       _peer;
    LoopbackHttpsServer                        _gateway;
    QScopedPointer<MorvikAccountSettings>   _settings;
};

// Runs the tests under a QCoreApplication, whose event loop drives the sockets, timers and signals
// between threads without a window system.
QTEST_GUILESS_MAIN(UserAccountTest)
#include "UserAccountTest.moc"
