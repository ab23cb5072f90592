// The ArduPilot "Frame" page: the picture of each frame class and type, the
// frame classes a copter and a rover offer, the frame parameter file load
// (against a loopback HTTPS server standing in for the code-hosting service,
// with the refusals of what it must not accept), and the page documents.

#include "APMSetupTestSupport.h"
#include "LoopbackHttpsServer.h"

#include "APMAirframeComponentController.h"
#include "APMFrameClass.h"
#include "APMFrameParamFile.h"
#include "Fact.h"
#include "QmlObjectListModel.h"
#include "SetupPageTestSupport.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QGuiApplication>
#include <QNetworkProxyFactory>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using namespace APMSetupTestSupport;

// The tests build the request path from this prefix, a file name and "?ref=master", and the
// loopback server answers by that exact string. "Copter/quad.params" thus becomes
// ".../Frame_params/Copter/quad.params?ref=master"; a change to the prefix, the branch or the
// query leaves the prepared answers unmatched.
const char* const contentsPrefix = "/repos/ArduPilot/ardupilot/contents/Tools/Frame_params/";

// Gives the path as APMFrameClass reports it, without the leading colon that QFile needs;
// pictures() adds that colon itself.
QString picture(const char* name)
{
    return QStringLiteral("/qmlimages/Airframe/%1").arg(QLatin1String(name));
}

// Searches by frame class value, not by position: the copter list leaves out some values, so an
// index into the model does not match the class number. The result is null when the class is not
// offered, which the tests use to prove that class 6 is absent.
APMFrameClass* frameClass(APMAirframeComponentController& controller, int value)
{
    QmlObjectListModel* model = controller.frameClassModel();
    for (int i = 0; i < model->count(); i++) {
        if (auto* entry = model->value<APMFrameClass*>(i); entry && entry->frameClass() == value) {
            return entry;
        }
    }
    return nullptr;
}

// Starting state for the copter tests. FRAME_TYPE 0 is a plus quad and differs from the quad's
// default type 1, so default and live pictures can be told apart, and a file that sets 1 or 2
// makes a real change. The other values are the targets of the parameter files below and must stay
// different from what those files set.
void copterFrame(SimulatedParameterServer* server)
{
    server->setInt(QStringLiteral("FRAME_CLASS"), MAV_PARAM_TYPE_INT8, 1);
    server->setInt(QStringLiteral("FRAME_TYPE"), MAV_PARAM_TYPE_INT8, 0);
    server->setInt(QStringLiteral("PILOT_SPEED_DN"), MAV_PARAM_TYPE_INT16, 150);
    server->setInt(QStringLiteral("LAND_ALT_LOW"), MAV_PARAM_TYPE_INT16, 500);
    server->setInt(QStringLiteral("FLTMODE1"), MAV_PARAM_TYPE_INT8, 0);
}

// Requests to the test server go straight to it; everything else keeps to
// the closed loopback port the fixture uses.
class TestServerProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        if (query.queryType() == QNetworkProxyQuery::UrlRequest && query.url().host() != QLatin1String("127.0.0.1")) {
            return { QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9) };
        }
        return { QNetworkProxy(QNetworkProxy::NoProxy) };
    }
};

// The address is pasted in without JSON escaping, so it must hold no quotes or backslashes. A "%1"
// meant for the server's authority has to be filled in before the call, as loadParametersRefused()
// does.
QByteArray contentsJson(const QString& downloadUrl)
{
    return QStringLiteral("{\"name\":\"quad.params\",\"type\":\"file\",\"download_url\":\"%1\"}").arg(downloadUrl).toUtf8();
}

} // namespace

// Ends the calling test function when the loopback servers did not start: a
// skip, or a failure under CI=true. A macro, not a helper function: a skip or
// failure inside a helper ends only the helper, and the test would go on
// without its servers to fail later on a time-out.
#define REQUIRE_SERVERS()                                                 \
    do {                                                                  \
        if (!_serverStarted) {                                            \
            VNT_SKIP_WITHOUT_PEER(qPrintable(_serverMissing()));          \
        }                                                                 \
    } while (false)

// Qt Test runs the private slots: initTestCase() once at the start, cleanupTestCase() once at the
// end, and between them each test, once for every row of its "_data" function if it has one. The
// two servers live for the whole run, so a download test clears old answers before setting its
// own.
class APMAirframeTest : public QObject
{
    Q_OBJECT

private:
    // Plays the service that is asked for a file's description; its authority is what the tests
    // store under apiHostKey. Except in loadParametersConfirmed(), it also delivers the parameter
    // file itself.
    LoopbackHttpsServer _server;
    // The host the service serves its files from, as the public service
    // names one other than its own.
    LoopbackHttpsServer _fileServer;
    // True only when both servers run. The download tests check it through REQUIRE_SERVERS, while
    // the picture, frame class, file name and document tests run without it.
    bool                _serverStarted = false;
    QString             _serverError;

    QString _serverMissing() const
    {
        return QStringLiteral("no loopback HTTPS server (%1): frame parameter downloads not tested").arg(_serverError);
    }

private slots:
    void initTestCase()
    {
        // Qt must know this type by name before it can carry it as an argument in queued signals,
        // so it is registered ahead of any vehicle connection.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        // Must follow the fixture call: the application-wide proxy setting made last is the one in
        // force, and the loopback servers need direct connections. Qt takes ownership of the
        // factory, so it is not deleted here.
        QNetworkProxyFactory::setApplicationProxyFactory(new TestServerProxyFactory);
        VntTestApp::captureConsole();
        // A failed check in initTestCase() makes Qt Test leave out all the test functions, so
        // nothing runs against a vehicle that the tests did not create.
        QVERIFY(onlyOwnVehicles());
        VntTestApp::startUserInterface();
        VntQmlTest::startCollecting();
        // The second server is tried only if the first one started. The result is stored instead
        // of verified, because a failed check here would also stop the tests that need no server.
        _serverStarted = _server.start() && _fileServer.start();
        _serverError   = _server.error() + _fileServer.error();
    }

    void cleanupTestCase()
    {
        // QSettings outlives the process. Without this removal the loopback authority would remain
        // as the configured host after the run.
        QSettings().remove(QLatin1String(APMFrameParamFile::apiHostKey));
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    // A frame type of -1 stands for "no type given" and yields the default picture: class 1 with
    // -1 gives QuadRotorX, the same as 1/1, and class 5 with -1 gives Y6B, the same as 5/10.
    void pictures_data()
    {
        QTest::addColumn<bool>("copter");
        QTest::addColumn<int>("frameClass");
        QTest::addColumn<int>("frameType");
        QTest::addColumn<QString>("picture");

        struct Row { int frameClass; int frameType; const char* picture; };
        // A known class does not guarantee a picture: 2/1 is HexaRotorX, but 2/3 falls back to
        // AirframeUnknown. Classes 6 and 7 have a picture only for type -1, and classes 9 and 12
        // have none in the rows tried here.
        const Row copterRows[] = {
            { 1, 1, "QuadRotorX" }, { 1, 0, "QuadRotorPlus" }, { 1, 2, "QuadRotorWide" }, { 1, 3, "QuadRotorH" },
            { 1, 4, "QuadRotorVTail" }, { 1, 5, "QuadRotorATail" }, { 1, 7, "AirframeUnknown" }, { 1, -1, "QuadRotorX" },
            { 2, 1, "HexaRotorX" }, { 2, 0, "HexaRotorPlus" }, { 2, 3, "AirframeUnknown" },
            { 3, 1, "OctoRotorX" }, { 3, 0, "OctoRotorPlus" }, { 3, 2, "AirframeUnknown" }, { 3, 3, "AirframeUnknown" },
            { 4, 1, "OctoRotorXCoaxial" }, { 4, 0, "OctoRotorPlusCoaxial" }, { 4, 2, "AirframeUnknown" }, { 4, 3, "AirframeUnknown" },
            { 5, 10, "Y6B" }, { 5, 11, "AirframeUnknown" }, { 5, -1, "Y6B" }, { 5, 1, "AirframeUnknown" },
            { 12, 1, "AirframeUnknown" }, { 12, 0, "AirframeUnknown" },
            { 6, -1, "Helicopter" }, { 6, 0, "AirframeUnknown" },
            { 7, -1, "YPlus" }, { 7, 0, "AirframeUnknown" }, { 9, 1, "AirframeUnknown" }, { 9, -1, "AirframeUnknown" },
        };
        for (const Row& row : copterRows) {
            QTest::addRow("copter %d/%d", row.frameClass, row.frameType) << true << row.frameClass << row.frameType << picture(row.picture);
        }
        // The copter flag selects the table, so class 1 is a rover here and a quad above. The boat
        // keeps its picture with frame type 3, as a rover's picture does not need a matching type.
        QTest::newRow("rover") << false << 1 << -1 << picture("Rover");
        QTest::newRow("boat")  << false << 2 << 3 << picture("Boat");
        QTest::newRow("balance bot") << false << 3 << -1 << picture("AirframeUnknown");
    }

    // The picture table; every picture named exists as a resource.
    void pictures()
    {
        QFETCH(bool, copter);
        QFETCH(int, frameClass);
        QFETCH(int, frameType);
        QFETCH(QString, picture);
        QCOMPARE(APMFrameClass::imageFor(copter, frameClass, frameType), picture);
        // The added colon makes QFile look in the resources compiled into the program. This
        // catches a picture that the table names but the resource file lacks.
        QVERIFY2(QFile::exists(QLatin1Char(':') + picture), qPrintable(picture));
    }

    // A copter offers every FRAME_CLASS entry but "Undefined" and Heli; each
    // class its frame types and pictures, following FRAME_TYPE live.
    void copterFrameClasses()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 91, MAV_TYPE_QUADROTOR, 4, 0, 0, copterFrame));
        Fact* frameClassFact = c.parameters->getParameter(-1, QStringLiteral("FRAME_CLASS"));
        Fact* frameTypeFact  = c.parameters->getParameter(-1, QStringLiteral("FRAME_TYPE"));
        // Guards the comparison below: with missing parameter metadata the expected list would be
        // short or empty and could match an equally empty model.
        QVERIFY(frameClassFact->enumStrings().count() > 7);

        APMAirframeComponentController controller;
        QStringList expected;
        // Index 0 is the "Undefined" entry, and the entry with value 6 is left out by its value,
        // not its position. Strings and values are parallel lists, so one index serves both. The
        // later comparison also fixes the order of the names.
        for (int i = 1; i < frameClassFact->enumStrings().count(); i++) {
            if (frameClassFact->enumValues()[i].toInt() != 6) {
                expected.append(frameClassFact->enumStrings()[i]);
            }
        }
        QStringList names;
        for (int i = 0; i < controller.frameClassModel()->count(); i++) {
            names.append(controller.frameClassModel()->value<APMFrameClass*>(i)->name());
        }
        QCOMPARE(names, expected);
        QVERIFY(!frameClass(controller, 6));

        // The vehicle reports type 0, yet the default stays 1: the default type and its picture
        // come from the class, not from the current parameter.
        APMFrameClass* quad = frameClass(controller, 1);
        QVERIFY(quad);
        QVERIFY(quad->copter());
        QCOMPARE(quad->defaultFrameType(), 1);
        QVERIFY(quad->frameTypeSupported());
        QCOMPARE(quad->imageResourceDefault(), picture("QuadRotorX"));
        // The table's types that FRAME_TYPE's metadata lists, in table order.
        QVariantList types;
        // Keeps the table's order and drops types that the metadata does not list, so the test
        // does not depend on the exact metadata set. The minimum of four afterwards keeps the
        // comparison from passing on a nearly empty list.
        for (int type : { 1, 0, 2, 3, 4, 5 }) {
            if (frameTypeFact->enumValues().contains(QVariant(type))) {
                types.append(type);
            }
        }
        QVERIFY(types.count() >= 4);
        QCOMPARE(quad->frameTypeEnumValues(), types);
        QCOMPARE(quad->frameTypeEnumStrings().count(), types.count());
        // Type 1 leads the table, so the first label must be the one the metadata gives for value
        // 1, wherever that value stands in the metadata's own order.
        QCOMPARE(quad->frameTypeEnumStrings().first(), frameTypeFact->enumStrings()[frameTypeFact->enumValues().indexOf(QVariant(1))]);

        // The spies are attached before the parameter changes. One write of FRAME_TYPE must give
        // exactly one signal of each kind, and the picture goes from QuadRotorPlus for 0 to
        // QuadRotorH for 3.
        QSignalSpy imageSpy(quad, &APMFrameClass::imageResourceChanged);
        QSignalSpy typeSpy(quad, &APMFrameClass::frameTypeChanged);
        QCOMPARE(quad->imageResource(), picture("QuadRotorPlus"));
        frameTypeFact->setRawValue(3);
        QCOMPARE(imageSpy.count(), 1);
        QCOMPARE(typeSpy.count(), 1);
        QCOMPARE(quad->frameType(), 3);
        QCOMPARE(quad->imageResource(), picture("QuadRotorH"));
        // A type outside the quad's table gives the unknown picture; it does not fall back to the
        // class default QuadRotorX.
        frameTypeFact->setRawValue(7);
        QCOMPARE(quad->imageResource(), picture("AirframeUnknown"));

        // This class has a picture only when no type is given. Its default picture is therefore
        // YPlus, while the live one is unknown, because FRAME_TYPE still holds the 7 set just
        // above.
        APMFrameClass* yPlus = frameClass(controller, 7);
        QVERIFY(yPlus);
        QCOMPARE(yPlus->defaultFrameType(), -1);
        QVERIFY(!yPlus->frameTypeSupported());
        QCOMPARE(yPlus->imageResourceDefault(), picture("YPlus"));
        QCOMPARE(yPlus->imageResource(), picture("AirframeUnknown"));
        QVERIFY(yPlus->frameTypeEnumValues().isEmpty());

        APMFrameClass* y6 = frameClass(controller, 5);
        QVERIFY(y6);
        QCOMPARE(y6->defaultFrameType(), 10);
        QCOMPARE(y6->imageResourceDefault(), picture("Y6B"));
        // Sets a limit without demanding either type: which of 10 and 11 appear depends on the
        // metadata.
        for (const QVariant& type : y6->frameTypeEnumValues()) {
            QVERIFY(type.toInt() == 10 || type.toInt() == 11);
        }

        // Class 9 is offered because the metadata lists it, although it has no types and no
        // picture of its own. Such a class must still appear and show the unknown picture in both
        // places.
        APMFrameClass* coax = frameClass(controller, 9);
        QVERIFY(coax);
        QVERIFY(!coax->frameTypeSupported());
        QVERIFY(coax->frameTypeEnumValues().isEmpty());
        QCOMPARE(coax->imageResourceDefault(), picture("AirframeUnknown"));
        QCOMPARE(coax->imageResource(), picture("AirframeUnknown"));
    }

    // A rover offers its classes without frame types.
    void roverFrameClasses()
    {
        ConnectedVehicle c;
        // FRAME_TYPE is present on this vehicle too, so the missing frame types checked below
        // follow from the vehicle being a rover and not from a missing parameter.
        QVERIFY(connectArduPilot(c, 92, MAV_TYPE_GROUND_ROVER, 4, 0, 0, [](SimulatedParameterServer* server) {
            server->setInt(QStringLiteral("FRAME_CLASS"), MAV_PARAM_TYPE_INT8, 1);
            server->setInt(QStringLiteral("FRAME_TYPE"), MAV_PARAM_TYPE_INT8, 0);
            server->setInt(QStringLiteral("MODE1"), MAV_PARAM_TYPE_INT8, 0);
        }));
        APMAirframeComponentController controller;
        QVERIFY(controller.frameClassModel()->count() >= 2);
        APMFrameClass* rover = frameClass(controller, 1);
        QVERIFY(rover);
        QVERIFY(!rover->copter());
        QVERIFY(!rover->frameTypeSupported());
        QCOMPARE(rover->defaultFrameType(), -1);
        // Unlike a copter class, a rover class has no default picture; only imageResource()
        // supplies one.
        QVERIFY(rover->imageResourceDefault().isEmpty());
        QCOMPARE(rover->imageResource(), picture("Rover"));
        APMFrameClass* boat = frameClass(controller, 2);
        QVERIFY(boat);
        QCOMPARE(boat->imageResource(), picture("Boat"));
    }

    // An accepted name may have a subfolder, digits, dashes and underscores, and needs something
    // before ".params". The name becomes part of a request path, so parent folders, a leading
    // slash, a backslash, a blank and a query are all refused: "quad.params?x=1" would mix with
    // the "?ref=master" added later.
    void paramFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("sub")            << "Sub/bluerov2-4_0_0.params" << true;
        QTest::newRow("plain")          << "quad.params" << true;
        QTest::newRow("parent")         << "../secret.params" << false;
        QTest::newRow("inner parent")   << "Sub/../../x.params" << false;
        QTest::newRow("absolute")       << "/etc/x.params" << false;
        QTest::newRow("other suffix")   << "quad.txt" << false;
        QTest::newRow("query")          << "quad.params?x=1" << false;
        QTest::newRow("blank")          << "qu ad.params" << false;
        QTest::newRow("backslash")      << "Sub\\x.params" << false;
        QTest::newRow("empty")          << "" << false;
        QTest::newRow("suffix only")    << ".params" << false;
    }

    void paramFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(APMFrameParamFile::validParamFileName(name), valid);
    }

    // The file's changes are listed first and written only when confirmed;
    // out-of-range values and lines without a value are refused and listed,
    // names the vehicle lacks skipped; then every parameter is read again.
    void loadParametersConfirmed()
    {
        // Comes before anything is connected, so a missing server ends the test without setup
        // work.
        REQUIRE_SERVERS();
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 93, MAV_TYPE_QUADROTOR, 4, 0, 0, copterFrame));
        // Has to be set before loadParameters(), so that the request goes to the loopback server.
        QSettings().setValue(QLatin1String(APMFrameParamFile::apiHostKey), _server.authority());
        _server.clearAnswers();
        _fileServer.clearAnswers();
        const QString contentsPath = QLatin1String(contentsPrefix) + QStringLiteral("Copter/quad.params?ref=master");
        // As the public service answers: the file is on a host of its own.
        QVERIFY(_fileServer.authority() != _server.authority());
        _server.setAnswer(contentsPath, { 200, contentsJson(_fileServer.url(QStringLiteral("/raw/quad.params"))), QByteArray() });
        // Traced line by line: the comment, the blank line and NOT_ON_VEHICLE are passed over;
        // FRAME_TYPE is taken as 1 despite its CR LF ending; PILOT_SPEED_DN 900 is out of range;
        // LAND_ALT_LOW becomes 1000 and its third field is ignored; FRAME_CLASS has no value and
        // FLTMODE1 no number. That leaves two pending and three refused entries.
        _fileServer.setAnswer(QStringLiteral("/raw/quad.params"),
                          { 200, QByteArrayLiteral("# a quad\n\nNOT_ON_VEHICLE,5\nFRAME_TYPE,1\r\nPILOT_SPEED_DN,900\n"
                                                   "LAND_ALT_LOW,1000.000000,ignored\nFRAME_CLASS\nFLTMODE1,abc\n"), QByteArray() });

        APMAirframeComponentController controller;
        QSignalSpy changes(&controller, &APMAirframeComponentController::parameterChangesChanged);
        // Messages are collected for the whole run, so older ones are dropped for the check that
        // this load produced none.
        VntQmlTest::appMessages().clear();
        // Connecting already asked for the parameter list, so the final check needs this count as
        // its base.
        const int listRequests = c.server->listRequests();
        controller.loadParameters(QStringLiteral("Copter/quad.params"));
        // The load must already be marked as running when the call returns. Otherwise the wait on
        // the next line would succeed before anything had been fetched.
        QVERIFY(controller.loadInProgress());
        QTRY_VERIFY(!controller.loadInProgress());
        QCOMPARE(_server.requests(), QStringList{ contentsPath });
        QCOMPARE(_fileServer.requests(), QStringList{ QStringLiteral("/raw/quad.params") });
        // One signal covers the whole file, not one per line, so a listener sees the pending and
        // refused lists complete.
        QCOMPARE(changes.count(), 1);
        QVERIFY2(VntQmlTest::appMessages().isEmpty(), qPrintable(VntQmlTest::appMessages().join('\n')));

        // Entries keep the order of the file, and each carries the old value beside the new one:
        // FRAME_TYPE goes from 0 to 1.
        const QVariantList pending = controller.pendingChanges();
        QCOMPARE(pending.count(), 2);
        QCOMPARE(pending[0].toMap().value("name").toString(), QStringLiteral("FRAME_TYPE"));
        QCOMPARE(pending[0].toMap().value("oldValue").toInt(), 0);
        QCOMPARE(pending[0].toMap().value("newValue").toInt(), 1);
        QCOMPARE(pending[1].toMap().value("name").toString(), QStringLiteral("LAND_ALT_LOW"));
        QCOMPARE(pending[1].toMap().value("newValue").toInt(), 1000);
        QStringList refused;
        for (const QVariant& entry : controller.refusedChanges()) {
            refused.append(entry.toMap().value("name").toString());
        }
        QCOMPARE(refused, (QStringList{ "PILOT_SPEED_DN", "FRAME_CLASS", "FLTMODE1" }));

        // Nothing written before the confirmation.
        QTest::qWait(300);
        // Both ends are checked after the wait: no write has reached the vehicle's server, and the
        // Fact on the station side still holds the old value.
        QCOMPARE(c.server->setRequests(QStringLiteral("FRAME_TYPE")), 0);
        QCOMPARE(c.parameters->getParameter(-1, QStringLiteral("FRAME_TYPE"))->rawValue().toInt(), 0);

        // The pending list empties at once, while the writes reach the server later through the
        // event loop; hence a plain check here and waiting checks for the requests.
        controller.applyParameterChanges();
        QVERIFY(controller.pendingChanges().isEmpty());
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("FRAME_TYPE")), 1);
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("LAND_ALT_LOW")), 1);
        // Checked once the two accepted writes have arrived, so a wrongly sent refused value would
        // have had its chance to show.
        QCOMPARE(c.server->setRequests(QStringLiteral("PILOT_SPEED_DN")), 0);
        QCOMPARE(c.server->setRequests(QStringLiteral("FRAME_CLASS")), 0);
        QCOMPARE(c.parameters->getParameter(-1, QStringLiteral("FRAME_TYPE"))->rawValue().toInt(), 1);
        QTRY_VERIFY(c.server->listRequests() > listRequests);
    }

    // Discarding writes nothing.
    void loadParametersDiscarded()
    {
        REQUIRE_SERVERS();
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 94, MAV_TYPE_QUADROTOR, 4, 0, 0, copterFrame));
        QSettings().setValue(QLatin1String(APMFrameParamFile::apiHostKey), _server.authority());
        _server.clearAnswers();
        _server.setAnswer(QLatin1String(contentsPrefix) + QStringLiteral("quad.params?ref=master"),
                          { 200, contentsJson(_server.url(QStringLiteral("/raw/quad.params"))), QByteArray() });
        // The value differs from the vehicle's 0. An equal value would leave nothing to discard,
        // and the test would prove nothing.
        _server.setAnswer(QStringLiteral("/raw/quad.params"), { 200, QByteArrayLiteral("FRAME_TYPE,2\n"), QByteArray() });
        APMAirframeComponentController controller;
        controller.loadParameters(QStringLiteral("quad.params"));
        QTRY_VERIFY(!controller.loadInProgress());
        QCOMPARE(controller.pendingChanges().count(), 1);
        controller.discardParameterChanges();
        QVERIFY(controller.pendingChanges().isEmpty());
        // Applying after a discard must find an empty list. The wait that follows gives a stray
        // write time to arrive before the count is checked.
        controller.applyParameterChanges();
        QTest::qWait(300);
        QCOMPARE(c.server->setRequests(QStringLiteral("FRAME_TYPE")), 0);
    }

    // The last column counts the requests that reach the test server and so shows where the load
    // stopped: 0 for a refusal before any network use, 1 after the file's description, 2 once the
    // file itself was asked for.
    void loadParametersRefused_data()
    {
        QTest::addColumn<QString>("host");          // empty: the test server
        QTest::addColumn<QString>("paramFile");
        QTest::addColumn<int>("contentsStatus");
        QTest::addColumn<QString>("downloadUrl");   // %1: the test server's authority
        QTest::addColumn<QByteArray>("extraHeaders");
        QTest::addColumn<int>("fileBytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");

        QTest::newRow("parent folder") << "" << "../quad.params" << 200 << "https://%1/raw/quad.params" << QByteArray() << 10
                                       << "Invalid parameter file name" << 0;
        QTest::newRow("not a params file") << "" << "quad.sh" << 200 << "https://%1/raw/quad.params" << QByteArray() << 10
                                           << "Invalid parameter file name" << 0;
        // The configured host must be a bare authority. This row and the next add a path and a
        // user name to an otherwise working one, and both are refused before a request goes out.
        QTest::newRow("host with path") << "%1/x" << "quad.params" << 200 << "https://%1/raw/quad.params" << QByteArray() << 10
                                        << "Invalid parameter file server host" << 0;
        QTest::newRow("host with user") << "me@%1" << "quad.params" << 200 << "https://%1/raw/quad.params" << QByteArray() << 10
                                        << "Invalid parameter file server host" << 0;
        QTest::newRow("user in address") << "" << "quad.params" << 200 << "https://me@%1/raw/quad.params" << QByteArray() << 10
                                         << "Download address refused (named by" << 1;
        // Another host is taken (the service serves files from one of its
        // own); one that does not answer fails the download.
        QTest::newRow("file host away") << "" << "quad.params" << 200 << "https://127.0.0.1:9/raw/quad.params" << QByteArray() << 10
                                        << "Param file download failed" << 1;
        QTest::newRow("plain http") << "" << "quad.params" << 200 << "http://%1/raw/quad.params" << QByteArray() << 10
                                    << "Download address refused (HTTPS only)" << 1;
        QTest::newRow("local file") << "" << "quad.params" << 200 << "file:///etc/passwd" << QByteArray() << 10
                                    << "Download address refused (HTTPS only)" << 1;
        // An empty address makes the test send a description without the "download_url" key,
        // rather than one with an empty value.
        QTest::newRow("no download url") << "" << "quad.params" << 200 << "" << QByteArray() << 10
                                         << "names no download address" << 1;
        QTest::newRow("contents not found") << "" << "quad.params" << 404 << "https://%1/raw/quad.params" << QByteArray() << 10
                                            << "Param file github json download failed" << 1;
        // The redirect is not followed: the load ends with one request and its own message,
        // whatever address the header names.
        QTest::newRow("contents redirected") << "" << "quad.params" << 302 << "https://%1/raw/quad.params"
                                             << QByteArray("Location: https://127.0.0.1:9/elsewhere\r\n") << 10
                                             << "redirect refused" << 1;
        // One byte over the limit is enough for a refusal. The description is fine here, so the
        // file is requested and the count is 2.
        QTest::newRow("file too large") << "" << "quad.params" << 200 << "https://%1/raw/quad.params" << QByteArray()
                                        << int(APMFrameParamFile::maxParamFileBytes + 1) << "larger than" << 2;
    }

    // Each refusal ends the load with a message, and nothing is listed or written.
    void loadParametersRefused()
    {
        REQUIRE_SERVERS();
        QFETCH(QString, host);
        QFETCH(QString, paramFile);
        QFETCH(int, contentsStatus);
        QFETCH(QString, downloadUrl);
        QFETCH(QByteArray, extraHeaders);
        QFETCH(int, fileBytes);
        QFETCH(QString, message);
        QFETCH(int, requests);

        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 95, MAV_TYPE_QUADROTOR, 4, 0, 0, copterFrame));
        // An empty host means the server's own authority; otherwise "%1" is replaced by it, so
        // "me@%1" becomes the same host and port with a user in front.
        QSettings().setValue(QLatin1String(APMFrameParamFile::apiHostKey), host.isEmpty() ? _server.authority() : host.arg(_server.authority()));
        _server.clearAnswers();
        const QByteArray contents = downloadUrl.isEmpty() ? QByteArrayLiteral("{\"name\":\"quad.params\"}")
                                                          : contentsJson(downloadUrl.arg(_server.authority()));
        _server.setAnswer(QLatin1String(contentsPrefix) + paramFile + QStringLiteral("?ref=master"), { contentsStatus, contents, extraHeaders });
        // The file starts with a valid change, so a load that wrongly went through would leave a
        // pending entry. That line has 13 bytes: with fileBytes 10 the padding is max(0, 10 - 13)
        // = 0, and for the large file the "#" padding brings the total to exactly the limit plus
        // one.
        QByteArray file("FRAME_TYPE,1\n");
        file += QByteArray(qMax(0, fileBytes - file.size()), '#');
        _server.setAnswer(QStringLiteral("/raw/quad.params"), { 200, file, QByteArray() });

        APMAirframeComponentController controller;
        VntQmlTest::appMessages().clear();
        controller.loadParameters(paramFile);
        QTRY_VERIFY(!controller.loadInProgress());
        QTRY_VERIFY(!VntQmlTest::appMessages().isEmpty());
        // Only a part of the message is compared, so a row can leave out changing text such as the
        // host after "(named by".
        QVERIFY2(VntQmlTest::appMessages().join('\n').contains(message), qPrintable(VntQmlTest::appMessages().join('\n')));
        QCOMPARE(_server.requests().count(), requests);
        QVERIFY(controller.pendingChanges().isEmpty());
        QCOMPARE(c.server->setRequests(QStringLiteral("FRAME_TYPE")), 0);
        // A wait cursor set for the load must be gone after a refusal as well; a leftover one
        // would stay over the whole application.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void documentsLoad_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("mavType");
        QTest::newRow("page copter")    << "qrc:/qml/APMAirframeComponent.qml" << int(MAV_TYPE_QUADROTOR);
        QTest::newRow("page rover")     << "qrc:/qml/APMAirframeComponent.qml" << int(MAV_TYPE_GROUND_ROVER);
        QTest::newRow("summary copter") << "qrc:/qml/APMAirframeComponentSummary.qml" << int(MAV_TYPE_QUADROTOR);
        QTest::newRow("summary rover")  << "qrc:/qml/APMAirframeComponentSummary.qml" << int(MAV_TYPE_GROUND_ROVER);
    }

    // The page and its summary load without QML warnings; the page shows a
    // tile per frame class and its help text names the current frame.
    void documentsLoad()
    {
        QFETCH(QString, url);
        QFETCH(int, mavType);
        ConnectedVehicle c;
        // The rover gets the copter parameters plus MODE1, so a single setup serves all four rows.
        QVERIFY(connectArduPilot(c, 96, mavType, 4, 0, 0, [&](SimulatedParameterServer* server) {
            copterFrame(server);
            if (mavType == MAV_TYPE_GROUND_ROVER) {
                server->setInt(QStringLiteral("MODE1"), MAV_PARAM_TYPE_INT8, 0);
            }
        }));
        VntQmlTest::qmlWarnings().clear();
        // Declared after the vehicle and therefore destroyed before it, so the page does not
        // outlive the parameters it shows.
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(url));
        QVERIFY(page);
        // Some warnings appear only when bindings and delayed work run after creation, so the
        // event loop gets a moment before the check.
        QTest::qWait(300);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
        // The summary documents are finished at this point; the items looked up below belong to
        // the full page.
        if (url.endsWith(QLatin1String("APMAirframeComponent.qml"))) {
            QObject* help = VntQmlTest::findItem(page.get(), QStringLiteral("frameHelpText"));
            QVERIFY(help);
            QVERIFY2(help->property("text").toString().startsWith(QStringLiteral("Currently set to frame class '")),
                     qPrintable(help->property("text").toString()));
            // Tiles are named by frame class value. Classes 1 and 2 exist for both vehicles, as
            // quad and hexa or as rover and boat, so one check fits both.
            QVERIFY(VntQmlTest::findItem(page.get(), QStringLiteral("frameClassTile1")));
            QVERIFY(VntQmlTest::findItem(page.get(), QStringLiteral("frameClassTile2")));
            if (mavType == MAV_TYPE_QUADROTOR) {
                // Picking the hexa tile writes FRAME_CLASS 2 and keeps the X type.
                QObject* combo = VntQmlTest::findItem(page.get(), QStringLiteral("frameTypeCombo1"));
                QVERIFY(combo && combo->property("visible").toBool());
                QVERIFY(help->property("text").toString().contains(QStringLiteral("' and frame type '")));
            }
            // Pictures are saved only when running under X11. The vehicle type in the file name
            // keeps the copter's from being overwritten by the rover's.
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
                QVERIFY(QDir().mkpath(folder));
                QTest::qWait(300);
                auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
                QVERIFY(window && window->grabWindow().save(QDir(folder).filePath(QStringLiteral("APMAirframe-%1.png").arg(mavType))));
            }
        }
    }

    // The confirmation dialog opens with the list and applies or discards it.
    void confirmationDialog()
    {
        REQUIRE_SERVERS();
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 97, MAV_TYPE_QUADROTOR, 4, 0, 0, copterFrame));
        QSettings().setValue(QLatin1String(APMFrameParamFile::apiHostKey), _server.authority());
        _server.clearAnswers();
        _server.setAnswer(QLatin1String(contentsPrefix) + QStringLiteral("quad.params?ref=master"),
                          { 200, contentsJson(_server.url(QStringLiteral("/raw/quad.params"))), QByteArray() });
        // One line of each kind: FRAME_TYPE goes from 0 to 2 and is pending, and PILOT_SPEED_DN -5
        // is refused, so each list in the dialog must show one entry.
        _server.setAnswer(QStringLiteral("/raw/quad.params"), { 200, QByteArrayLiteral("FRAME_TYPE,2\nPILOT_SPEED_DN,-5\n"), QByteArray() });

        APMAirframeComponentController controller;
        VntQmlTest::qmlWarnings().clear();
        // The dialog is created in the main window's engine, so initTestCase() must have started
        // the user interface first.
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        QQmlComponent component(engine);
        component.setData("import QtQuick 2.15\nimport Vantora.ArduPilot 1.0\nAPMParameterChangesDialog { }", QUrl());
        std::unique_ptr<QObject> dialog(component.create());
        QVERIFY2(dialog, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        // Two parents are set: the QObject parent here and the visual "parent" property next,
        // which places the popup in the window. The unique_ptr still deletes the dialog at the end
        // of the test; destruction takes it out of the parent's list, so it is not deleted twice.
        dialog->setParent(window->contentItem());
        dialog->setProperty("parent", QVariant::fromValue<QObject*>(window->contentItem()));
        // The controller is declared before the dialog and so outlives it. The dialog is linked
        // before the load starts, since it has to open by itself when the changes arrive.
        dialog->setProperty("controller", QVariant::fromValue<QObject*>(&controller));
        QVERIFY(!dialog->property("visible").toBool());

        controller.loadParameters(QStringLiteral("quad.params"));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QObject* pendingList = VntQmlTest::findItem(dialog.get(), QStringLiteral("pendingChangesList"));
        QObject* refusedList = VntQmlTest::findItem(dialog.get(), QStringLiteral("refusedChangesList"));
        QVERIFY(pendingList && refusedList);
        QCOMPARE(pendingList->property("count").toInt(), 1);
        QCOMPARE(refusedList->property("count").toInt(), 1);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
            QTest::qWait(400);
            QVERIFY(window->grabWindow().save(QDir(folder).filePath(QStringLiteral("APMParameterChanges.png"))));
        }
        // Invoking the signal by name stands in for the user accepting the dialog. The write that
        // follows shows that the dialog passes it on to the controller, which is not called
        // directly here.
        QVERIFY(QMetaObject::invokeMethod(dialog.get(), "applied"));
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("FRAME_TYPE")), 1);
        QCOMPARE(c.server->setRequests(QStringLiteral("PILOT_SPEED_DN")), 0);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }
};

// The moc include after this line is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
VNT_TEST_APP_MAIN(APMAirframeTest)
#include "APMAirframeTest.moc"
