/*
 * Drives MorvikUpdateManager against an HTTPS service on the loopback interface and compares what
 * it sends, stores and announces. init() empties the stored settings and points a new settings
 * object at the service. A test then sets the canned answer, builds its own manager and hands it
 * the settings through start(), which sends the first check. Results are read from the manager's
 * getters and signal spies, and from the requests the service recorded. The answer has to be set
 * before start(), because the request goes out from there.
 */
#include "LoopbackHttpsServer.h"
#include "MorvikServicesSettings.h"
#include "MorvikUpdateManager.h"
#include "VntCredentialStore.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString apiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString appKey = QStringLiteral("fedcba9876543210fedcba9876543210");

// Global because a Qt message handler is a plain function pointer and can not carry a list of its
// own. keysNeverLogged() empties it before use.
QStringList loggedMessages;

// While this handler is installed it takes the place of Qt's own output, so messages end up in the
// list and not on the console.
void collectMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    loggedMessages.append(message);
}

// Builds the service's JSON answer. Both values go in as they are, without JSON escaping, so they
// must not hold quotes or backslashes. Left out, notes gives an empty description, not a missing
// field; replies_data() writes its bodies by hand where a field has to be absent.
QByteArray reply(const QString& version, const QString& notes = QString())
{
    // The two-argument arg() fills both places in one pass, so a percent sign and digit inside
    // version would not be replaced by notes.
    return QStringLiteral("{\"code\":0,\"data\":{\"buildVersion\":\"%1\",\"buildUpdateDescription\":\"%2\",\"downloadURL\":\"https://127.0.0.1:1/x.exe\"}}")
        .arg(version, notes).toUtf8();
}

}

// The check for a newer build of the station against a loopback
// distribution service.
class UpdateCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The names and the format decide which file a default QSettings opens, so they are set
        // before the first one is built in init().
        QCoreApplication::setOrganizationName(QStringLiteral("aerodesk.org"));
        QCoreApplication::setApplicationName(QStringLiteral("UpdateCheckTest"));
        // The INI format gives a plain file on each platform, which keysAreSecrets() can read back
        // as bytes.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        if (!_service.start()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(_service.error()));
        }
    }

    void init()
    {
        // The stored values go before the settings object is built, so nothing an earlier test
        // saved is left for it to load.
        QSettings settings;
        settings.clear();
        settings.sync();
        // The credential store has a file path of its own, which clearing QSettings does not
        // reach.
        QFile::remove(VntCredentialStore::defaultFilePath());
        _service.clearRequests();
        _settings.reset(new MorvikServicesSettings());
        // The trailing slash is deliberate: checkAndAnnounce() expects the path /apiv2/app/check
        // and downloadPages() a single slash before the page name, so the manager has to join the
        // parts without doubling it.
        _settings->updateServiceUrl()->setRawValue(_service.baseUrl() + QLatin1Char('/'));
        _settings->updateApiKey()->setRawValue(apiKey);
        _settings->updateAppKey()->setRawValue(appKey);
        // The running version behind the expected results below: 4.1.3 is newer than 4.1.2, while
        // 4.1.0 and 4.0.12 are older.
        QCoreApplication::setApplicationVersion(QStringLiteral("4.1.2"));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("newer");
        QTest::newRow("4.1.2 -> 4.1.3")  << "4.1.2"  << "4.1.3"  << true;
        QTest::newRow("4.1.3 -> 4.1.3")  << "4.1.3"  << "4.1.3"  << false;
        QTest::newRow("4.1.3 -> 4.1.2")  << "4.1.3"  << "4.1.2"  << false;
        // Parts compare as numbers from the left, and the first difference decides: 1 against 0 in
        // the second place makes 4.1.1 newer, although 12 is greater than 1 in the third. The next
        // row is the same pair turned round.
        QTest::newRow("4.0.12 -> 4.1.1") << "4.0.12" << "4.1.1"  << true;
        QTest::newRow("4.1.1 -> 4.0.12") << "4.1.1"  << "4.0.12" << false;
        QTest::newRow("4.9.9 -> 5.0.0")  << "4.9.9"  << "5.0.0"  << true;
        // A version needs exactly three parts. A running version without them counts as older even
        // than 0.0.1, while a remote one with two or four parts is not newer even than 0.0.1.
        QTest::newRow("running 4.1")     << "4.1"    << "0.0.1"  << true;
        QTest::newRow("remote 4.1")      << "0.0.1"  << "4.1"    << false;
        QTest::newRow("remote 4.1.2.3")  << "0.0.1"  << "4.1.2.3" << false;
        QTest::newRow("garbage parts")   << "4.1.2"  << "x.y.z"  << false;
        QTest::newRow("part not number") << "4.1.2"  << "4.x.3"  << false;
        // The empty middle still counts as a part, so 4..2 has three and is compared, unlike the
        // two-part 4.1 above; 4 against 0 then decides.
        QTest::newRow("empty parts")     << "0.0.1"  << "4..2"   << true;
    }

    void versions()
    {
        QFETCH(QString, running);
        QFETCH(QString, remote);
        QFETCH(bool, newer);
        QCOMPARE(MorvikUpdateManager::isNewer(running, remote), newer);
    }

    // The request on the wire, and a newer build announced once.
    void checkAndAnnounce()
    {
        _service.setAnswer(QStringLiteral("/apiv2/app/check"), { 200, reply(QStringLiteral("4.1.3"), QStringLiteral("<b>faster</b>")) });
        MorvikUpdateManager manager(nullptr, nullptr);
        // The state before start(): a placeholder for the latest version, no announcement, and an
        // empty current version.
        QCOMPARE(manager.latestVersion(), QStringLiteral("unKnown"));
        QVERIFY(!manager.newVersionAvailable());
        QVERIFY(manager.currentVersion().isEmpty());
        QSignalSpy latest(&manager, &MorvikUpdateManager::latestVersionChanged);
        QSignalSpy available(&manager, &MorvikUpdateManager::newVersionAvailableChanged);
        QSignalSpy notes(&manager, &MorvikUpdateManager::updateDescriptionChanged);
        // Started before the first check goes out, so the time read after the second one can not
        // be shorter than the gap between the two.
        QElapsedTimer clock;
        clock.start();
        manager.start(_settings.data());
        QTRY_COMPARE(latest.count(), 1);
        QCOMPARE(manager.latestVersion(), QStringLiteral("4.1.3"));
        QCOMPARE(manager.updatedescription(), QStringLiteral("<b>faster</b>"));
        QVERIFY(manager.newVersionAvailable());
        QCOMPARE(available.count(), 1);
        QCOMPARE(notes.count(), 1);

        QCOMPARE(_service.requests().count(), 1);
        const LoopbackHttpsServer::Request request = _service.received().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/apiv2/app/check"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // The whole body is compared, so the order and spelling of the two fields are fixed too.
        // The keys are hexadecimal digits, which form encoding leaves unchanged.
        QCOMPARE(request.body, ("_api_key=" + apiKey + "&appKey=" + appKey).toLatin1());

        // The next check, ten seconds on (not sooner): the same build again tells
        // latestVersion again, but the pop-up's flag does not fire a second time.
        QTest::qWait(5000);
        QCOMPARE(_service.requests().count(), 1);
        // The first check was followed by a 5 s wait, so the second is due in about 5 s more; the
        // extra 30 s only bound a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(latest.count(), 2, MorvikUpdateManager::checkIntervalMs + 30000);
        // Qt's coarse timers may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= 9500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(available.count(), 1);
        QCOMPARE(_service.requests().count(), 2);
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("newer");
        QTest::newRow("no data")         << 200 << QByteArray("{\"code\":1}")                              << "unKnown" << "" << false;
        // The notes are taken over even when the version is missing, while the version stays at
        // its placeholder.
        QTest::newRow("no buildVersion") << 200 << QByteArray("{\"data\":{\"buildUpdateDescription\":\"n\"}}") << "unKnown" << "n" << false;
        QTest::newRow("no notes")        << 200 << QByteArray("{\"data\":{\"buildVersion\":\"4.1.3\"}}")   << "4.1.3"   << "" << true;
        QTest::newRow("not JSON")        << 200 << QByteArray("<html>busy</html>")                           << "unKnown" << "" << false;
        // The body is a valid announcement of 4.1.3, so this row shows that the HTTP status alone
        // is enough to discard it.
        QTest::newRow("server error")    << 500 << reply(QStringLiteral("4.1.3"), QStringLiteral("n"))       << "unKnown" << "" << false;
        // An older build still becomes latestVersion; only the flag stays down.
        QTest::newRow("older build")     << 200 << reply(QStringLiteral("4.0.12"))                           << "4.0.12"  << "" << false;
    }

    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, latest);
        QFETCH(QString, notes);
        QFETCH(bool, newer);
        _service.setAnswer(QStringLiteral("/apiv2/app/check"), { status, body });
        MorvikUpdateManager manager(nullptr, nullptr);
        manager.start(_settings.data());
        QTRY_COMPARE(_service.requests().count(), 1);
        // The count rises when the service gets the request, before the manager has the answer.
        // Several rows expect no change at all, so there is no signal to wait for and a fixed
        // pause has to do.
        QTest::qWait(500);
        QCOMPARE(manager.latestVersion(), latest);
        QCOMPARE(manager.updatedescription(), notes);
        QCOMPARE(manager.newVersionAvailable(), newer);
    }

    // Once announced, an older build later does not take the flag back.
    void olderBuildAfterNewer()
    {
        _service.setAnswer(QStringLiteral("/apiv2/app/check"), { 200, reply(QStringLiteral("4.1.3")) });
        MorvikUpdateManager manager(nullptr, nullptr);
        manager.start(_settings.data());
        QTRY_VERIFY(manager.newVersionAvailable());
        _service.setAnswer(QStringLiteral("/apiv2/app/check"), { 200, reply(QStringLiteral("4.1.0")) });
        manager.checkForNewVersion();
        // The version changes only when the second answer has been handled. Waiting for it keeps
        // the flag check below from passing on the state left by the first answer.
        QTRY_COMPARE(manager.latestVersion(), QStringLiteral("4.1.0"));
        QVERIFY(manager.newVersionAvailable());
    }

    // A check still unanswered when the next starts is dropped unhandled.
    void slowReplyIsDropped()
    {
        // 9.9.9 is greater than the version served next, so if the late answer were handled it
        // would show in latestVersion.
        _service.setAnswer(QStringLiteral("/apiv2/app/check"), LoopbackHttpsServer::Answer::after(3000, 200, reply(QStringLiteral("9.9.9"))));
        MorvikUpdateManager manager(nullptr, nullptr);
        manager.start(_settings.data());
        // The first request has to arrive before the answer is replaced, or it would get the quick
        // one.
        QTRY_COMPARE(_service.requests().count(), 1);
        _service.setAnswer(QStringLiteral("/apiv2/app/check"), { 200, reply(QStringLiteral("4.1.3")) });
        manager.checkForNewVersion();
        QTRY_COMPARE(manager.latestVersion(), QStringLiteral("4.1.3"));
        // Four seconds outlast the slow answer's delay of three, so it has had time to come in and
        // be ignored.
        QTest::qWait(4000);
        QCOMPARE(manager.latestVersion(), QStringLiteral("4.1.3"));
    }

    // The keys go only to a trusted https service; nothing at all while unset.
    void serviceMustBeTrustedHttps_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("app");
        // The %1 stands for the service's port, which the test fills in. Each row spoils one
        // thing, the address or one of the keys, and keeps the rest usable.
        QTest::newRow("plain http")       << QStringLiteral("http://127.0.0.1:%1") << apiKey << appKey;
        QTest::newRow("other name")       << QStringLiteral("https://localhost:%1") << apiKey << appKey;
        QTest::newRow("empty")            << QString() << apiKey << appKey;
        QTest::newRow("no API key")       << QStringLiteral("https://127.0.0.1:%1") << QString() << appKey;
        QTest::newRow("no app key")       << QStringLiteral("https://127.0.0.1:%1") << apiKey << QString();
    }

    void serviceMustBeTrustedHttps()
    {
        QFETCH(QString, base);
        QFETCH(QString, api);
        QFETCH(QString, app);
        _service.setAnswer(QStringLiteral("/apiv2/app/check"), { 200, reply(QStringLiteral("4.1.3")) });
        // Only a base with a place marker goes through arg(); on the empty one Qt would warn about
        // a missing argument.
        _settings->updateServiceUrl()->setRawValue(base.contains(QLatin1String("%1")) ? base.arg(_service.serverPort()) : base);
        _settings->updateApiKey()->setRawValue(api);
        _settings->updateAppKey()->setRawValue(app);
        MorvikUpdateManager manager(nullptr, nullptr);
        manager.start(_settings.data());
        QTest::qWait(1500);
        QCOMPARE(manager.latestVersion(), QStringLiteral("unKnown"));
        // No request reaches the service, so no key leaves the station.
        QCOMPARE(_service.requests().count(), 0);
    }

    // Not even a debug line carries a key: a good check, a refused one and the download page.
    void keysNeverLogged()
    {
        _service.setAnswer(QStringLiteral("/apiv2/app/check"), { 200, reply(QStringLiteral("4.1.3")) });
        loggedMessages.clear();
        // Debug lines of all categories are switched on, so the search below covers the most
        // talkative output.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        {
            // The inner scope destroys the manager while the handler is still installed, so lines
            // logged during its teardown are collected as well.
            MorvikUpdateManager manager(nullptr, nullptr);
            // Stands in for opening a browser and reports success, so androidUpdate() runs to its
            // end without leaving the test.
            manager.setUrlOpener([](const QUrl&) { return true; });
            manager.start(_settings.data());
            QTRY_COMPARE(manager.latestVersion(), QStringLiteral("4.1.3"));
            manager.androidUpdate();
            _settings->updateServiceUrl()->setRawValue(_service.wrongNameUrl());
            manager.checkForNewVersion();
            QTest::qWait(1000);
            _settings->updateServiceUrl()->setRawValue(QStringLiteral("http://127.0.0.1:%1").arg(_service.serverPort()));
            manager.checkForNewVersion();
            manager.androidUpdate();
        }
        // The handler is put back before the loop, so no message can be appended to the list while
        // it is being walked.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        for (const QString& message : qAsConst(loggedMessages)) {
            QVERIFY2(!message.contains(apiKey) && !message.contains(appKey), qPrintable(message));
        }
        // With no message collected the loop would pass without having checked anything.
        QVERIFY(!loggedMessages.isEmpty());
    }

    void keysAreSecrets()
    {
        // init() has already written both keys through the settings object, so this test only has
        // to flush the file and search its raw bytes.
        QSettings settings;
        settings.sync();
        QFile file(settings.fileName());
        QByteArray content;
        if (file.open(QIODevice::ReadOnly)) {
            content = file.readAll();
        }
        QVERIFY(!content.contains(apiKey.toLatin1()));
        QVERIFY(!content.contains(appKey.toLatin1()));
        // The service address is an ordinary setting and must be in the file. This also proves
        // that the file was found and read, since empty content would satisfy the two checks
        // above.
        QVERIFY(content.contains("updateServiceUrl"));
    }

    void downloadPages()
    {
        _settings->cloudDriveUrl()->setRawValue(QStringLiteral("https://drive.example.org/"));
        _settings->cloudDriveShare()->setRawValue(QStringLiteral("1AbCdEfGhIjKlMnOpQrStUv"));
        _settings->cloudDriveCode()->setRawValue(QStringLiteral("4321"));
        MorvikUpdateManager manager(nullptr, nullptr);
        QList<QUrl> opened;
        // The opener records the addresses in call order, so the first entry belongs to
        // androidUpdate() and the second to windowsUpdate().
        manager.setUrlOpener([&opened](const QUrl& url) { opened.append(url); return true; });
        manager.start(_settings.data());
        manager.androidUpdate();
        manager.windowsUpdate();
        QCOMPARE(opened.count(), 2);
        QCOMPARE(opened.at(0).toString(), _service.baseUrl() + QStringLiteral("/Tarvell"));
        // Put together from the three settings: the drive's address with its one slash, s/ and the
        // share, then the code as the pwd value.
        QCOMPARE(opened.at(1).toString(), QStringLiteral("https://drive.example.org/s/1AbCdEfGhIjKlMnOpQrStUv?pwd=4321"));
    }

private:
    // The service runs for the whole class, while the settings are replaced before each test. The
    // managers get a bare pointer to them and are locals of the tests, so they are gone before the
    // next reset.
    LoopbackHttpsServer                         _service;
    QScopedPointer<MorvikServicesSettings>   _settings;
};

// Sets up a QCoreApplication: timers and sockets need its event loop, but no window system is
// required.
QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "UpdateCheckTest.moc"
