/*
 * Exercises component metadata at two levels: CompInfoParam and the address check on their own,
 * and whole runs against a simulated vehicle. _connect() sets up station, vehicle and FTP server
 * and answers metadata requests by the type asked for. A fetching test then serves its files,
 * switches the query setting on, starts a run and waits for _countCall(), after which it compares
 * the traffic the simulator recorded. The setting belongs to the application and outlives a test,
 * so cleanup() turns it off again.
 */
#include "VehicleTestFixture.h"

#include "AppSettings.h"
#include "CompInfoParam.h"
#include "CompInfoVersion.h"
#include "ComponentInformationManager.h"
#include "SettingsManager.h"
#include "SimulatedFtpServer.h"
#include "VntTestApp.h"
#include "VntTestGzip.h"

#include "mavlink_msg_command_long.h"
#include "mavlink_msg_component_information.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// Component metadata: the parameter metadata read from a component's JSON
// (with "{n}" name templates), and the fetch of the version and parameter
// metadata from a simulated vehicle over MAVLink FTP.
class ComponentInformationManagerTest : public QObject
{
    Q_OBJECT

private:
    static QByteArray _paramJson()
    {
        // The json delimiter is needed because the name A.B{n}+(X) ends in a parenthesis followed
        // by a quote, which would close a plain raw string.
        return QByteArray(R"json({ "version": 1, "scope": "Firmware", "parameters": [
            { "name": "BAT{n}_CAPACITY", "type": "Float", "shortDesc": "Capacity of battery {n}", "longDesc": "Full charge of battery {n}" },
            { "name": "A.B{n}+(X)", "type": "Int32", "shortDesc": "Odd {n}" },
            { "name": "MPC_XY_P", "type": "Float", "shortDesc": "Horizontal gain" }
        ] })json");
    }

    // Gives an empty path if the file cannot be opened. The QFile closes on return, so the
    // contents are written out before a reader gets the path.
    static QString _writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& contents)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return QString();
        }
        file.write(contents);
        return path;
    }

    static QByteArray _componentInformation(uint32_t type, const char* metadataUri)
    {
        mavlink_component_information_t info;
        // Zeroes the fields not set below and the rest of metadata_uri, which ends a shorter
        // address with NUL; one that fills the field has no terminator.
        std::memset(&info, 0, sizeof(info));
        info.metadata_type = type;
        info.metadata_uid  = 7;
        std::memcpy(info.metadata_uri, metadataUri, qMin(std::strlen(metadataUri), sizeof(info.metadata_uri)));
        return payloadOf(info);
    }

    static void _setQueryAllowed(bool allowed)
    {
        vntApp()->toolbox()->settingsManager()->appSettings()->useComponentInformationQuery()->setRawValue(allowed);
    }

    // Members are destroyed from the last to the first, so the simulated vehicle goes before the
    // link and the station.
    struct Connected {
        StationFixture                    station;
        SharedLinkInterfacePtr            link;
        std::unique_ptr<SimulatedVehicle> sim;
        SimulatedFtpServer*               server = nullptr;
        QPointer<Vehicle>                 vehicle;
    };

    // A vehicle whose COMPONENT_INFORMATION names versionUri for the version
    // metadata and paramUri for the parameter metadata.
    static bool _connect(Connected& c, uint8_t systemId, const char* versionUri, const char* paramUri)
    {
        c.link = c.station.connectUdpLink();
        c.sim  = c.link ? StationFixture::simulatedVehicle(c.link, systemId) : nullptr;
        if (!c.sim) {
            return false;
        }
        c.server = new SimulatedFtpServer(c.sim.get());
        c.sim->setCommandAnswer(MAV_CMD_REQUEST_MESSAGE, SimulatedVehicle::CommandAnswer::Accept);
        SimulatedVehicle* sim = c.sim.get();
        const QByteArray version = _componentInformation(0, versionUri);
        const QByteArray param   = _componentInformation(1, paramUri);
        // The answer follows the metadata type asked for (param2).
        QObject::connect(sim, &SimulatedVehicle::messageReceived, sim, [sim, version, param](const mavlink_message_t& message) {
            if (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
                mavlink_command_long_t command;
                mavlink_msg_command_long_decode(&message, &command);
                // The parameters of COMMAND_LONG are floats, hence the casts before comparing.
                // Type 0 gets the version payload and any other type the parameter one.
                if (command.command == MAV_CMD_REQUEST_MESSAGE && int(command.param1) == MAVLINK_MSG_ID_COMPONENT_INFORMATION) {
                    sim->setRequestedMessage(MAVLINK_MSG_ID_COMPONENT_INFORMATION, int(command.param2) == 0 ? version : param);
                }
            }
        });
        // The answering handler is in place before the station first hears the vehicle, so no
        // request can come ahead of it.
        c.vehicle = c.station.hear(sim);
        return c.vehicle && c.vehicle->compInfoManager();
    }

    // Counts each MAV_CMD_REQUEST_MESSAGE the simulator received, repeats included and whatever
    // message param1 names. If the station came to request another message this way, the exact
    // counts in the tests would change.
    static int _componentInformationRequests(SimulatedVehicle* sim)
    {
        int count = 0;
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            count += command.command == MAV_CMD_REQUEST_MESSAGE ? 1 : 0;
        }
        return count;
    }

    // Callback that takes the counter as its data; the int must stay alive until the run has
    // ended.
    static void _countCall(void* data) { ++*static_cast<int*>(data); }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    }

    // QtTest calls this after each data row, also when a check has failed and returned early.
    void cleanup()
    {
        _setQueryAllowed(false);
    }

    // An empty shortDesc means no match: the lookup still returns an object, carrying the name but
    // no description.
    void indexedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shortDesc");
        QTest::addColumn<QString>("longDesc");

        QTest::newRow("template")            << "BAT2_CAPACITY"  << "Capacity of battery 2"  << "Full charge of battery 2";
        QTest::newRow("two digits")          << "BAT12_CAPACITY" << "Capacity of battery 12" << "Full charge of battery 12";
        QTest::newRow("plain name")          << "MPC_XY_P"       << "Horizontal gain"        << "";
        QTest::newRow("prefix not matched")  << "XBAT2_CAPACITY" << ""                       << "";
        QTest::newRow("suffix not matched")  << "BAT2_CAPACITY_X"<< ""                       << "";
        QTest::newRow("no digits")           << "BATx_CAPACITY"  << ""                       << "";
        QTest::newRow("metacharacters")      << "A.B3+(X)"       << "Odd 3"                  << "";
        // Were the template's dot left unescaped in a pattern, it would match this x.
        QTest::newRow("dot is literal")      << "AxB3+(X)"       << ""                       << "";
        QTest::newRow("plus is literal")     << "A.B3++(X)"      << ""                       << "";
        QTest::newRow("parens are literal")  << "A.B3+X"         << ""                       << "";
    }

    // "{n}" stands for the digits of an index and nothing else; the rest of the
    // name matches literally and over the whole name.
    void indexedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shortDesc);
        QFETCH(QString, longDesc);

        QTemporaryDir dir;
        // Locals go in reverse order, so compInfo is destroyed before owner, whose pointer it was
        // given, and before the folder is removed.
        QObject owner;
        CompInfoParam compInfo(1, nullptr, &owner);
        compInfo.setJson(_writeFile(dir, QStringLiteral("p.json"), _paramJson()), QString());
        // Without this check the rows that expect empty descriptions could pass with no JSON
        // loaded.
        QVERIFY(!compInfo.noJsonMetadata());

        FactMetaData* metaData = compInfo.metaDataForParameter(name, FactMetaData::valueTypeFloat);
        QVERIFY(metaData);
        QCOMPARE(metaData->name(), name);
        QCOMPARE(metaData->shortDescription(), shortDesc);
        QCOMPARE(metaData->longDescription(), longDesc);
        // The same object on every later lookup.
        QCOMPARE(compInfo.metaDataForParameter(name, FactMetaData::valueTypeFloat), metaData);
    }

    // Covers JSON that is read but cannot be used in full. An unsupported version yields no
    // parameter descriptions, while a bad array element ends the reading there: P_A before the 5
    // keeps its description and P_B after it has none.
    void badJson()
    {
        QTemporaryDir dir;
        QObject owner;

        CompInfoParam version2(1, nullptr, &owner);
        // Has to precede the call that warns. It also makes the test fail if the warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Metadata json unsupported version")));
        version2.setJson(_writeFile(dir, QStringLiteral("v2.json"), QByteArray(R"({"version":2,"scope":"x","parameters":[{"name":"P_A","type":"Float","shortDesc":"a"}]})")), QString());
        QVERIFY(!version2.noJsonMetadata());
        QCOMPARE(version2.metaDataForParameter(QStringLiteral("P_A"), FactMetaData::valueTypeFloat)->shortDescription(), QString());

        CompInfoParam partial(1, nullptr, &owner);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("parameters array contains non-object")));
        partial.setJson(_writeFile(dir, QStringLiteral("p.json"), QByteArray(R"({"version":1,"scope":"x","parameters":[{"name":"P_A","type":"Float","shortDesc":"a"}, 5, {"name":"P_B","type":"Float","shortDesc":"b"}]})")), QString());
        QCOMPARE(partial.metaDataForParameter(QStringLiteral("P_A"), FactMetaData::valueTypeFloat)->shortDescription(), QStringLiteral("a"));
        QCOMPARE(partial.metaDataForParameter(QStringLiteral("P_B"), FactMetaData::valueTypeFloat)->shortDescription(), QString());
    }

    void acceptedUri_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("mftp")       << "mftp://fs/param.json"         << true;
        // The scheme has to match whatever its case.
        QTest::newRow("MFTP")       << "MFTP://fs/param.json"         << true;
        QTest::newRow("https")      << "https://example.com/p.json"   << true;
        QTest::newRow("http")       << "http://example.com/p.json"    << false;
        QTest::newRow("file")       << "file:///etc/passwd"           << false;
        QTest::newRow("local path") << "/etc/passwd"                  << false;
        QTest::newRow("empty")      << ""                             << false;
    }

    void acceptedUri()
    {
        QFETCH(QString, uri);
        QFETCH(bool, accepted);
        QCOMPARE(RequestMetaDataTypeStateMachine::isAcceptedUri(uri), accepted);
    }

    void parameterMetadataOverFtp_data()
    {
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<QString>("vehiclePath");
        QTest::addColumn<bool>("compressed");

        // What follows the scheme and the optional [;comp=1] gets one slash in front. Here
        // /fs/param.json keeps its own, hence two; the gzipped row leaves fs/param.json.gz, hence
        // one.
        QTest::newRow("json")    << QByteArray("mftp://[;comp=1]/fs/param.json") << "//fs/param.json"   << false;
        QTest::newRow("gzipped") << QByteArray("mftp://fs/param.json.gz")        << "/fs/param.json.gz" << true;
    }

    // The version metadata lists parameters; the parameter JSON comes over
    // MAVLink FTP (plain or gzipped) and the vehicle's parameters take their
    // metadata from it.
    void parameterMetadataOverFtp()
    {
        QFETCH(QByteArray, uri);
        QFETCH(QString, vehiclePath);
        QFETCH(bool, compressed);

        Connected c;
        QVERIFY(_connect(c, 81, "mftp://fs/version.json", uri.constData()));
        c.server->setFile(QStringLiteral("/fs/version.json"), QByteArray(R"({"version":1,"supportedCompMetadataTypes":[0,1]})"));
        c.server->setFile(vehiclePath, compressed ? vntTestGzip(_paramJson()) : _paramJson());
        // Turned on only after _connect(), so nothing asked while connecting can add to the counts
        // below.
        _setQueryAllowed(true);

        const QStringList privateFolders = { QCoreApplication::applicationName() + QStringLiteral("-compinfo-*") };
        // Taken before the run and compared afterwards, so folders that were already there do not
        // fail the test.
        const QStringList foldersBefore  = QDir::temp().entryList(privateFolders, QDir::Dirs);

        ComponentInformationManager* manager = c.vehicle->compInfoManager();
        int calls = 0;
        manager->requestAllComponentInformation(&ComponentInformationManagerTest::_countCall, &calls);
        QTRY_COMPARE(calls, 1);
        QVERIFY(!manager->active());
        // The run's private download folder is gone with everything in it.
        QCOMPARE(QDir::temp().entryList(privateFolders, QDir::Dirs), foldersBefore);

        QCOMPARE(manager->compInfoVersion()->supportedTypes(), (QList<uint32_t>{ 0, 1 }));
        CompInfoParam* params = manager->compInfoParam(1);
        // Both managers hand out the same object, so metadata fetched by one is what the vehicle's
        // parameters see.
        QCOMPARE(params, c.vehicle->parameterManager()->compInfoParam(1));
        QVERIFY(params->available);
        QCOMPARE(params->metadataUid, 7u);
        QCOMPARE(params->metaDataForParameter(QStringLiteral("BAT3_CAPACITY"), FactMetaData::valueTypeFloat)->shortDescription(),
                 QStringLiteral("Capacity of battery 3"));
        QCOMPARE(_componentInformationRequests(c.sim.get()), 2);
        QCOMPARE(c.server->requests(4), 2);
        // Runs the event loop a little longer, so that a second callback would show.
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    // Nothing is asked while the application setting is off: the callback comes at once.
    void settingOffCompletesAtOnce()
    {
        Connected c;
        QVERIFY(_connect(c, 82, "mftp://fs/version.json", "mftp://fs/param.json"));
        int calls = 0;
        c.vehicle->compInfoManager()->requestAllComponentInformation(&ComponentInformationManagerTest::_countCall, &calls);
        // No waiting here: the callback must have run before requestAllComponentInformation()
        // returned.
        QCOMPARE(calls, 1);
        // Gives a late request time to arrive, without which the zeros below would prove little.
        QTest::qWait(200);
        QCOMPARE(_componentInformationRequests(c.sim.get()), 0);
        QCOMPARE(c.server->received().count(), 0);
    }

    // Addresses other than mftp:// and https:// are never fetched.
    void refusedAddresses_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::newRow("http") << "http://127.0.0.1:9/version.json";
        QTest::newRow("file") << "file:///etc/passwd";
    }

    void refusedAddresses()
    {
        QFETCH(QString, uri);
        Connected c;
        const QByteArray uriBytes = uri.toUtf8();
        // Only the version address is refused. The parameter address is of an accepted kind, so
        // the absence of a request for it comes from the missing version metadata.
        QVERIFY(_connect(c, 83, uriBytes.constData(), "mftp://fs/param.json"));
        _setQueryAllowed(true);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Only mftp:// and https:// addresses are fetched")));
        int calls = 0;
        ComponentInformationManager* manager = c.vehicle->compInfoManager();
        manager->requestAllComponentInformation(&ComponentInformationManagerTest::_countCall, &calls);
        QTRY_COMPARE(calls, 1);
        // COMPONENT_INFORMATION itself arrived, which makes the type available; the file it names
        // was never read, so no supported types are listed.
        QVERIFY(manager->compInfoVersion()->available);
        QVERIFY(manager->compInfoVersion()->supportedTypes().isEmpty());
        // Without version metadata the parameter metadata is not asked for.
        QCOMPARE(_componentInformationRequests(c.sim.get()), 1);
        QCOMPARE(c.server->received().count(), 0);
    }
};

VNT_TEST_APP_MAIN(ComponentInformationManagerTest)
#include "ComponentInformationManagerTest.moc"
