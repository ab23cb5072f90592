/*
 * Tests the firmware catalogue, address and manifest rules as plain function calls, and the
 * upgrade controller end to end against a local HTTP server, a fake port list and a scripted
 * bootloader. Before a test runs, the host settings are pointed at that server, so the addresses
 * the controller works out lead back to it. A controller starts downloading its lists as soon as
 * it is made, so the manifest and release answers have to be set on the server first. Flash tests
 * then start the search with no device, plug the scripted one in, and follow the controller
 * through its signals and log lines. The server, link manager and settings object are shared by
 * the tests; ports and controllers are made afresh.
 */
#include "Fact.h"
#include "FakePorts.h"
#include "FirmwareCatalog.h"
#include "FirmwareFixtures.h"
#include "FirmwareServers.h"
#include "FirmwareUpgradeController.h"
#include "FirmwareUpgradeSettings.h"
#include "LinkManager.h"
#include "ScriptedBootloader.h"
#include "TinyHttpServer.h"
#include "VehicleSetupResources.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace FirmwareFixtures;
using Controller = FirmwareUpgradeController;

// Stands in for the page's log text and progress bar.
class LogItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(double value READ getValue WRITE setValue)

public:
    // Takes and returns QVariant because that is the signature of an untyped function declared in
    // QML, so this C++ item can take the place of a QML one.
    Q_INVOKABLE QVariant append(const QVariant& line)
    {
        lines.append(line.toString());
        return QVariant();
    }

    double getValue() const { return value; }
    // Keeps the history beside the latest value: the bar has long moved on when a flash ends, and
    // _fullUpgrade still has to look at the erase ticks.
    void   setValue(double newValue)
    {
        value = newValue;
        values.append(newValue);
    }

    QStringList   lines;
    double        value = 0;
    QList<double> values;   // every value set, in order
};

namespace {

// Builds one element of the manifest's "firmware" array. The version is fixed at 4.1.0, so the
// tests can expect names such as "fmuv2 - 4.1.0".
QJsonObject manifestEntry(int boardId, const QString& type, const QString& vehicle, const QString& format,
                          const QString& platform, const QString& url, const QStringList& bootloaders = {})
{
    QJsonObject entry;
    entry["board_id"]                  = boardId;
    entry["mav-firmware-version-type"] = type;
    entry["mav-type"]                  = vehicle;
    entry["format"]                    = format;
    entry["platform"]                  = platform;
    entry["url"]                       = url;
    entry["mav-firmware-version"]      = "4.1.0";
    // Just one platform gets a brand name, so both ways of naming are covered: CubeOrange shows as
    // "Cube Orange - 4.1.0", while CubeBlack, with an empty brand, shows under its platform name.
    entry["brand_name"]                = platform == "CubeOrange" ? "Cube Orange" : "";
    entry["bootloader_str"]            = QJsonArray::fromStringList(bootloaders);
    return entry;
}

} // namespace

// Qt Test runs the private slots below as test functions. A slot ending in _data fills the table
// for the slot of the same name without the ending.
class FirmwareUpgradeControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void _boardCatalogue_data();
    void _boardCatalogue();
    void _firmwareUrlRule_data();
    void _firmwareUrlRule();
    void _manifestEntries();
    void _offeredNames_data();
    void _offeredNames();
    void _releaseNamesAndManifest();
    void _manifestDownloadFails();
    void _fullUpgrade();
    void _flashUrlBeforeBootloaderAnswers();
    void _radioFlashedWithoutChoice();
    void _cancelTexts_data();
    void _cancelTexts();
    void _imageOfFlashSizeAccepted();
    void _selectionIndexIsOutOfRange();
    void _pageLoads();

private:
    // The port list has to outlive the controller, which goes on asking its lister for ports. The
    // tests declare the ports first, so they are destroyed last.
    std::unique_ptr<Controller> _controller(FakePorts& ports);
    // Searches, plugs the device in and waits for its bootloader.
    bool _connectBoard(Controller& controller, FakePorts& ports, const FirmwareUpgradePort& port);

    // One server for the whole run: a path answered in one test stays answered in later ones
    // unless it is set again, which init() does for the two lists.
    TinyHttpServer            _server;
    // Shared by the controllers of all tests, so a search that left connections suspended would
    // carry over into the next test. The flash and cancel tests check that it does not.
    LinkManager               _linkManager { nullptr, nullptr };
    FirmwareUpgradeSettings*  _settings = nullptr;
    QTemporaryDir             _dir;
};

// Runs once before the tests. If a check here fails, Qt Test runs none of the test functions, so
// they can rely on a started server and a settings object.
void FirmwareUpgradeControllerTest::initTestCase()
{
    // The namespace is spelled out because the bare name would find this member function first.
    FirmwareFixtures::initTestCase("FirmwareUpgradeControllerTest");
    QVERIFY(_server.start());
    // The fixture server speaks no TLS: this test allows plain http to it, and only to it.
    FirmwareServers::allowPlainHttpOriginForTesting(_server.authority());
    // Owned by the test object through its parent, and handed to each controller that
    // _controller() makes.
    _settings = new FirmwareUpgradeSettings(this);
}

// Runs before each test function and also before each data row. The hosts are written again every
// time, and both lists go back to 404, so a manifest set by _releaseNamesAndManifest does not
// reach the controllers of later tests.
void FirmwareUpgradeControllerTest::init()
{
    QSettings settings;
    settings.beginGroup(FirmwareServers::settingsGroup);
    settings.setValue(FirmwareServers::px4FirmwareHostKey, _server.authority());
    settings.setValue(FirmwareServers::ardupilotFirmwareHostKey, _server.authority());
    settings.setValue(FirmwareServers::releaseListHostKey, _server.authority());
    _server.setStatus("/manifest.json.gz", 404);
    _server.setStatus("/repos/PX4/Firmware/releases", 404);
}

// Makes a controller with the test's own services. The lister shares its state with the FakePorts
// object, which is why a later ports.set() acts like plugging a device in or out.
std::unique_ptr<Controller> FirmwareUpgradeControllerTest::_controller(FakePorts& ports)
{
    Controller::Services services;
    services.linkManager = &_linkManager;
    services.settings    = _settings;
    services.portLister  = ports.lister();
    return std::make_unique<Controller>(services);
}

// Starts the search with an empty port list and adds the device after the first pass has found
// nothing. It returns as soon as the device is listed; callers then wait for
// showFirmwareSelectDlg, or for flashComplete with a radio. False means that connections were not
// suspended or that noBoardFound did not come in time.
bool FirmwareUpgradeControllerTest::_connectBoard(Controller& controller, FakePorts& ports, const FirmwareUpgradePort& port)
{
    QSignalSpy noBoard(&controller, &Controller::noBoardFound);
    // The list must be empty at the start: a board that is present from the beginning is reported
    // but not opened, since it may not be in its bootloader.
    ports.set({});
    controller.startBoardSearch();
    // Suspension is checked without waiting, because startBoardSearch() has to stop other links
    // from taking the port before it returns.
    if (!_linkManager.connectionsSuspended() || !noBoard.wait(kVntWaitMs)) {
        return false;
    }
    ports.set({ port });
    return true;
}

void FirmwareUpgradeControllerTest::_boardCatalogue_data()
{
    QTest::addColumn<uint>("boardId");
    QTest::addColumn<int>("stack");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("path");   // empty: no entry
    // Size of the whole catalogue for the board id, not of the matches for the row's stack and
    // build. Both fmu-v5 rows therefore expect 3.
    QTest::addColumn<int>("entries");

    QTest::newRow("fmu-v5 stable")  << 50u  << int(Controller::AutoPilotStackPX4) << int(Controller::StableFirmware)
                                    << "/Firmware/stable/px4_fmu-v5_default.px4" << 3;
    QTest::newRow("fmu-v5 master")  << 50u  << int(Controller::AutoPilotStackPX4) << int(Controller::DeveloperFirmware)
                                    << "/Firmware/master/px4_fmu-v5_default.px4" << 3;
    QTest::newRow("virtual fmu-v3") << 255u << int(Controller::AutoPilotStackPX4) << int(Controller::BetaFirmware)
                                    << "/Firmware/beta/px4_fmu-v3_default.px4" << 3;
    QTest::newRow("sik radio")      << 78u  << int(Controller::ThreeDRRadio) << int(Controller::StableFirmware)
                                    << "/SiK/stable/radio~hm_trp.ihx" << 1;
    QTest::newRow("px4flow")        << 6u   << int(Controller::PX4FlowAPM) << int(Controller::StableFirmware)
                                    << "/Tools/PX4Flow/px4flow-klt-latest.px4" << 2;
    // An id without firmware gives an empty catalogue, so the lookup finds nothing.
    QTest::newRow("unknown board")  << 1u   << int(Controller::AutoPilotStackPX4) << int(Controller::StableFirmware)
                                    << QString() << 0;
    // Board 50 has its 3 entries, but none under this stack. The lookup misses although the
    // catalogue is filled.
    QTest::newRow("single firmware mode") << 50u << int(Controller::SingleFirmwareMode) << int(Controller::StableFirmware)
                                          << QString() << 3;
}

// Builds the catalogue for one board id, then checks its size and the address stored under one
// selection.
void FirmwareUpgradeControllerTest::_boardCatalogue()
{
    QFETCH(uint, boardId);
    QFETCH(int, stack);
    QFETCH(int, build);
    QFETCH(QString, path);
    QFETCH(int, entries);

    const FirmwareServers servers;
    const FirmwareCatalog::Catalogue catalogue = FirmwareCatalog::boardCatalogue(
        boardId, FirmwareCatalog::px4FlowCatalogue(servers), FirmwareCatalog::sikRadioCatalogue(servers), servers);
    QCOMPARE(catalogue.count(), entries);
    // The table carries the enums as plain ints, so they are cast back to form the key. The
    // vehicle type is part of the key too, and these rows use the default one.
    const Controller::FirmwareSelection selection { Controller::AutoPilotStackType_t(stack), Controller::FirmwareBuildType_t(build),
                                                    Controller::DefaultVehicleFirmware };
    // value() gives an empty string for a missing key, so an empty path in the table stands for
    // "no such entry". Other paths are expected on the fixture server, the host that init() wrote
    // to the settings.
    QCOMPARE(catalogue.value(selection), path.isEmpty() ? QString() : _server.url(path));
}

// Pairs of a given address and the address that comes out of the check. A usable address is on a
// listed host, over https on the usual port and without user info; plain http is raised to https
// instead of being refused.
void FirmwareUpgradeControllerTest::_firmwareUrlRule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("result");   // empty: refused

    QTest::newRow("https on a firmware host") << "https://firmware.ardupilot.org/Copter/a.apj"
                                              << "https://firmware.ardupilot.org/Copter/a.apj";
    QTest::newRow("http raised to https")     << "http://firmware.ardupilot.org/Copter/a.apj"
                                              << "https://firmware.ardupilot.org/Copter/a.apj";
    // QUrl lowers the case of scheme and host, so the comparison with the listed hosts does not
    // depend on how the address was typed.
    QTest::newRow("host case")                << "HTTPS://Firmware.ArduPilot.org/a.apj" << "https://firmware.ardupilot.org/a.apj";
    QTest::newRow("other host")               << "https://example.com/a.apj" << QString();
    // The listed host is just the beginning of this one, so a prefix comparison would let it
    // through.
    QTest::newRow("look-alike host")          << "https://firmware.ardupilot.org.example.com/a.apj" << QString();
    // What stands before the @ is user info; the host here is example.com.
    QTest::newRow("user info")                << "https://firmware.ardupilot.org@example.com/a.apj" << QString();
    // The host is a listed one, yet the address is refused for the name and password it carries.
    QTest::newRow("credentials")              << "https://user:pw@firmware.ardupilot.org/a.apj" << QString();
    QTest::newRow("other port")               << "https://firmware.ardupilot.org:8443/a.apj" << QString();
    QTest::newRow("file scheme")              << "file:///etc/passwd" << QString();
    QTest::newRow("ftp")                      << "ftp://firmware.ardupilot.org/a.apj" << QString();
    QTest::newRow("relative")                 << "/Copter/a.apj" << QString();
    QTest::newRow("empty")                    << "" << QString();
}

// A refused address comes back as a QUrl that prints as an empty string, so one comparison covers
// both outcomes.
void FirmwareUpgradeControllerTest::_firmwareUrlRule()
{
    QFETCH(QString, address);
    QFETCH(QString, result);
    const QUrl checked = FirmwareServers::checkedFirmwareUrl(address, { "px4-travis.s3.amazonaws.com", "firmware.ardupilot.org" });
    QCOMPARE(checked.toString(), result);
}

// Feeds eight entries to the parser and expects three back, in manifest order: 1, 5 and 7. Entries
// 2, 3, 4 and 6 are left out without being counted, and entry 8 is counted as refused for its
// address.
void FirmwareUpgradeControllerTest::_manifestEntries()
{
    const QString host = "https://firmware.ardupilot.org";
    QJsonArray firmware;
    firmware.append(manifestEntry(140, "OFFICIAL", "Copter", "apj", "CubeOrange", host + "/1.apj", { "CubeOrange-BL" }));
    firmware.append(manifestEntry(140, "OFFICIAL", "COPTER", "apj", "CubeOrange", host + "/2.apj"));     // capitals unknown
    firmware.append(manifestEntry(140, "OFFICIAL", "Copter", "hex", "CubeOrange", host + "/3.hex"));     // format
    // Copter firmware on a "-heli" platform is left out, while the HELICOPTER entry for the same
    // platform below is kept as HeliFirmware.
    firmware.append(manifestEntry(140, "OFFICIAL", "Copter", "apj", "CubeOrange-heli", host + "/4.apj"));
    firmware.append(manifestEntry(140, "OFFICIAL", "HELICOPTER", "apj", "CubeOrange-heli", host + "/5.apj"));
    firmware.append(manifestEntry(140, "LATEST", "Copter", "apj", "CubeOrange", host + "/6.apj"));       // release type
    // Covers several conversions at once: BETA and FIXED_WING become enum values, http becomes
    // https, and the missing brand name is replaced by the platform name.
    firmware.append(manifestEntry(9, "BETA", "FIXED_WING", "px4", "fmuv2", "http://firmware.ardupilot.org/7.px4"));
    firmware.append(manifestEntry(9, "DEV", "Copter", "apj", "fmuv3", "https://evil.example/8.apj"));
    QJsonObject manifest;
    manifest["firmware"] = firmware;

    int refused = 0;
    const QList<Controller::ManifestEntry> entries =
        FirmwareCatalog::parseManifest(manifest, { "firmware.ardupilot.org" }, &refused);
    QCOMPARE(entries.count(), 3);
    // Counts entries turned away for their address. Those skipped for vehicle name, format,
    // platform or release type do not add to it.
    QCOMPARE(refused, 1);

    QCOMPARE(entries[0].url, host + "/1.apj");
    QCOMPARE(entries[0].friendlyName, QString("Cube Orange - 4.1.0"));
    QCOMPARE(entries[0].bootloaderPortNames, QStringList { "CubeOrange-BL" });
    QVERIFY(entries[0].chibios);
    QCOMPARE(entries[1].vehicleType, Controller::HeliFirmware);
    QCOMPARE(entries[2].firmwareType, Controller::BetaFirmware);
    QCOMPARE(entries[2].vehicleType, Controller::PlaneFirmware);
    QCOMPARE(entries[2].url, QString("https://firmware.ardupilot.org/7.px4"));
    QCOMPARE(entries[2].friendlyName, QString("fmuv2 - 4.1.0"));
    QVERIFY(entries[2].fmuv2);
    QVERIFY(!entries[2].chibios);
}

// Each row gives a board and its port description, and expects the names offered and the index to
// preselect. The entries they are picked from are the five built in _offeredNames.
void FirmwareUpgradeControllerTest::_offeredNames_data()
{
    QTest::addColumn<uint>("boardId");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("bestIndex");

    // The description equals the bootloader name of entry C. With a sure match the prompt line is
    // left out and index 2, C's place in the list, is preselected.
    QTest::newRow("board in its bootloader picks its entry") << 140u << "CubeOrange-BL"
                                                             << QStringList { "A - 4.1.0", "B - 4.1.0", "C - 4.1.0" } << 2;
    // "CubeOrange" is not the bootloader name of any entry, so the prompt is put first and
    // preselected at index 0, leaving the choice to the user.
    QTest::newRow("several without a best match") << 140u << "CubeOrange"
                                                  << QStringList { "Choose board type", "A - 4.1.0", "B - 4.1.0", "C - 4.1.0" } << 0;
    // Board 255 is served from the entries with board id 9, less those marked fmuv2. One name is
    // left, and a single name needs no prompt.
    QTest::newRow("fmu-v3 skips fmuv2 entries") << 255u << "" << QStringList { "fmuv3 - 4.1.0" } << 0;
    QTest::newRow("fmu-v2 takes both") << 9u << "" << QStringList { "Choose board type", "fmuv2 - 4.1.0", "fmuv3 - 4.1.0" } << 0;
    QTest::newRow("no match") << 1u << "" << QStringList() << 0;
}

void FirmwareUpgradeControllerTest::_offeredNames()
{
    QFETCH(uint, boardId);
    QFETCH(QString, description);
    QFETCH(QStringList, names);
    QFETCH(int, bestIndex);

    // Fills an entry directly, without the parser, so these rows test the choice of names alone.
    // Release type, vehicle and chibios are the same for all entries and cannot decide the
    // outcome.
    auto entry = [](uint32_t board, const QString& name, const QStringList& bootloaders, bool fmuv2) {
        Controller::ManifestEntry e;
        e.boardId = board;
        e.firmwareType = Controller::StableFirmware;
        e.vehicleType = Controller::CopterFirmware;
        e.chibios = true;
        e.fmuv2 = fmuv2;
        e.friendlyName = name + " - 4.1.0";
        e.url = "https://firmware.ardupilot.org/" + name;
        e.bootloaderPortNames = bootloaders;
        return e;
    };
    const QList<Controller::ManifestEntry> entries = {
        entry(140, "A", { "Other-BL" }, false),
        entry(140, "B", {}, false),
        entry(140, "C", { "CubeOrange-BL" }, false),
        entry(9, "fmuv2", {}, true),
        entry(9, "fmuv3", {}, false),
    };
    const FirmwareCatalog::OfferedNames offered = FirmwareCatalog::offeredNames(
        entries, Controller::StableFirmware, true, Controller::CopterFirmware, boardId, description);
    QCOMPARE(offered.names, names);
    // Names and addresses are parallel lists: an index chosen among the names is used for the
    // addresses, so the prompt line needs an entry there as well.
    QCOMPARE(offered.urls.count(), names.count());
    QCOMPARE(offered.bestIndex, bestIndex);
    // The prompt is no firmware, so the address in its place is empty.
    if (names.count() > 1 && names.first() == "Choose board type") {
        QVERIFY(offered.urls.first().isEmpty());
    }
}

// Follows both lists from the server to the controller's properties, then checks that the offered
// names follow the vehicle type setting.
void FirmwareUpgradeControllerTest::_releaseNamesAndManifest()
{
    QJsonArray releases;
    // Two releases are no prereleases, and the first of them in the list, v1.13.3, has to become
    // the stable version. The beta version comes from the entry marked as prerelease.
    releases.append(QJsonObject { { "name", "v1.14.0-beta1" }, { "prerelease", true } });
    releases.append(QJsonObject { { "name", "v1.13.3" }, { "prerelease", false } });
    releases.append(QJsonObject { { "name", "v1.13.2" }, { "prerelease", false } });
    _server.setResponse("/repos/PX4/Firmware/releases", QJsonDocument(releases).toJson());

    QJsonArray firmware;
    // Board id 0 is what the controller has before any board is found, so these entries can be
    // offered without a device.
    firmware.append(manifestEntry(0, "OFFICIAL", "Copter", "apj", "CubeOrange", _server.url("/a.apj")));
    firmware.append(manifestEntry(0, "OFFICIAL", "Copter", "apj", "CubeBlack", _server.url("/b.apj")));
    // On a host that is not allowed, so two of the three entries remain.
    firmware.append(manifestEntry(0, "OFFICIAL", "Copter", "apj", "Elsewhere", "https://example.com/c.apj"));
    _server.setResponse("/manifest.json.gz", gzip(QJsonDocument(QJsonObject { { "firmware", firmware } }).toJson()));

    FakePorts ports;
    auto controller = _controller(ports);
    // No event loop has run since the controller was made, so no answer can have arrived before
    // these spies are in place.
    QSignalSpy stable(controller.get(), &Controller::px4StableVersionChanged);
    QSignalSpy beta(controller.get(), &Controller::px4BetaVersionChanged);
    QSignalSpy listing(controller.get(), &Controller::downloadingFirmwareListChanged);
    QVERIFY(controller->downloadingFirmwareList());

    QTRY_VERIFY(!controller->downloadingFirmwareList());
    // The release list is a download of its own and may arrive after the manifest, so this waits
    // once more. The beta version is then checked without waiting, as it comes with the same
    // answer.
    QTRY_COMPARE(stable.count(), 1);
    QCOMPARE(beta.count(), 1);
    QCOMPARE(controller->px4StableVersion(), QString("v1.13.3"));
    QCOMPARE(controller->px4BetaVersion(), QString("v1.14.0-beta1"));
    // The change to "downloading" happened while the controller was being made, before the spy
    // existed. The one signal seen is the end of the download.
    QCOMPARE(listing.count(), 1);
    QCOMPARE(controller->manifestEntries().count(), 2);

    // Nothing of the downloads is left behind but in the controller's own folder.
    QVERIFY(QDir(controller->downloadFolder()).entryList(QDir::Files).isEmpty());

    // A setting change rebuilds the names at once, with no board (id 0) as well.
    QSignalSpy names(controller.get(), &Controller::apmFirmwareNamesChanged);
    // With this value neither Copter entry fits, so the list becomes empty. Going back to 0 brings
    // both names back. The counts are compared without waiting, because the rebuild happens inside
    // setRawValue().
    _settings->apmVehicleType()->setRawValue(2);
    QCOMPARE(names.count(), 1);
    QVERIFY(controller->apmFirmwareNames().isEmpty());
    _settings->apmVehicleType()->setRawValue(0);
    QCOMPARE(names.count(), 2);
    QCOMPARE(controller->apmFirmwareNames(), QStringList({ "Choose board type", "Cube Orange - 4.1.0", "CubeBlack - 4.1.0" }));
    QCOMPARE(controller->apmFirmwareUrls(), QStringList({ "", _server.url("/a.apj"), _server.url("/b.apj") }));
}

// A failed listing has to end too, with no entries; otherwise the page would show a download that
// never finishes.
void FirmwareUpgradeControllerTest::_manifestDownloadFails()
{
    _server.setStatus("/manifest.json.gz", 404);
    FakePorts ports;
    auto controller = _controller(ports);
    QVERIFY(controller->downloadingFirmwareList());
    QTRY_VERIFY(!controller->downloadingFirmwareList());
    QVERIFY(controller->manifestEntries().isEmpty());

    // A download that is no gzip file ends the listing as well.
    _server.setResponse("/manifest.json.gz", "not a gzip file");
    // A new controller is needed because the download starts when one is made; the first has
    // already had its 404.
    auto second = _controller(ports);
    QTRY_VERIFY(!second->downloadingFirmwareList());
    QVERIFY(second->manifestEntries().isEmpty());
}

// Takes a board through the whole upgrade from the catalogue: search, choice, download, erase,
// program, verify and reboot.
void FirmwareUpgradeControllerTest::_fullUpgrade()
{
    ScriptedBootloader::Config config;
    config.flashSize    = 64 * 1024;
    // Long enough for the ticks at 500 and 1000 ms, 1/30 and 2/30 of the bar, and over well before
    // 2000 ms, where 4/30 would be set. The tick at 1500 ms is too close to the end to be checked
    // either way.
    config.eraseDelayMs = 1300;
    ScriptedBootloader device(config);
    QVERIFY(device.start());

    JsonFirmware firmware;
    firmware.image = imageBytes(10000);
    // The path the catalogue gives for board 50 with the stable PX4 build, so flash() has to work
    // it out from the board id.
    _server.setResponse("/Firmware/stable/px4_fmu-v5_default.px4", jsonFirmware(firmware));

    FakePorts ports;
    auto controller = _controller(ports);
    LogItem log;
    controller->setStatusLog(&log);
    // One item serves as log and progress bar, as it has both append() and value.
    controller->setProgressBar(&log);
    QSignalSpy selectDialog(controller.get(), &Controller::showFirmwareSelectDlg);
    QSignalSpy complete(controller.get(), &Controller::flashComplete);
    QSignalSpy errors(controller.get(), &Controller::error);

    QVERIFY(_connectBoard(*controller, ports, FakePorts::pixhawk(device.portName())));
    QVERIFY(selectDialog.wait(kVntWaitMs));
    QCOMPARE(controller->boardPort(), device.portName());
    // The list changes while the board is open. The RTK GPS must not show up among the boards,
    // while the radio does.
    ports.set({ FakePorts::rtkGps("/dev/ttyACM5"), FakePorts::pixhawk(device.portName()), FakePorts::sikRadio("/dev/ttyUSB0") });
    QCOMPARE(controller->availableBoardsName(), QStringList({ "PX4 FMU V5", "SiK Radio" }));
    QVERIFY(controller->pixhawkBoard());
    QCOMPARE(controller->boardType(), QString("PX4 FMU V5"));

    // No build is given, and the address expected in the log further down shows that the stable
    // one is used.
    controller->flash(Controller::AutoPilotStackPX4);
    // On a timeout the collected log is printed, which tells how far the upgrade got.
    QVERIFY2(complete.wait(kVntWaitMs), qPrintable(log.lines.join('\n')));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(device.flash().left(10000), firmware.image);
    QVERIFY(!_linkManager.connectionsSuspended());
    QCOMPARE(log.value, 1.0);
    // The erase has no progress of its own: 500 ms ticks on a 15 s scale,
    // stopped when the erase is done.
    QVERIFY(log.values.contains(1.0 / 30));
    QVERIFY(log.values.contains(2.0 / 30));
    QVERIFY(!log.values.contains(4.0 / 30));

    const QStringList expectedTail = { "Verify complete", "Rebooting board", "<font color=\"yellow\">Upgrade complete</font>",
                                       "------------------------------------------" };
    QCOMPARE(log.lines.mid(log.lines.count() - 4), expectedTail);
    QVERIFY(log.lines.contains("Connected to bootloader:"));
    QVERIFY(log.lines.contains("  Board ID: 50"));
    QVERIFY(log.lines.contains(" From: " + _server.url("/Firmware/stable/px4_fmu-v5_default.px4")));
    // The image was unpacked in the controller's private folder.
    QVERIFY(QFile::exists(QDir(controller->downloadFolder()).filePath("PX4FlashUpgrade.bin")));
}

// An address given while the search is still running is kept and flashed once a bootloader
// answers, without asking for a choice. _connectBoard() is not used because the call has to fall
// between the empty first pass and the plugging in.
void FirmwareUpgradeControllerTest::_flashUrlBeforeBootloaderAnswers()
{
    ScriptedBootloader::Config config;
    config.flashSize = 8192;
    ScriptedBootloader device(config);
    QVERIFY(device.start());

    // An operator's local file whose name would be markup in the log.
    const QByteArray bytes = imageBytes(3000, 9);
    const QString localFile = _dir.filePath("my<b>image<i>.bin");
    QVERIFY(writeFile(localFile, bytes));

    FakePorts ports;
    auto controller = _controller(ports);
    LogItem log;
    controller->setStatusLog(&log);
    QSignalSpy selectDialog(controller.get(), &Controller::showFirmwareSelectDlg);
    QSignalSpy complete(controller.get(), &Controller::flashComplete);

    QSignalSpy noBoard(controller.get(), &Controller::noBoardFound);
    controller->startBoardSearch();
    QVERIFY(noBoard.wait(kVntWaitMs));
    // A plain file path is accepted here as well as a web address.
    controller->flashFirmwareUrl(localFile);
    ports.set({ FakePorts::pixhawk(device.portName()) });

    QVERIFY2(complete.wait(kVntWaitMs), qPrintable(log.lines.join('\n')));
    QCOMPARE(selectDialog.count(), 0);
    QCOMPARE(device.flash().left(3000), bytes);
    // The log shows rich text, so the angle brackets in the file name have to arrive escaped.
    QVERIFY(log.lines.contains(" From: " + localFile.toHtmlEscaped()));
}

// A radio has a single firmware in the catalogue, so the controller flashes it by itself: the test
// calls no flash function and expects no dialog.
void FirmwareUpgradeControllerTest::_radioFlashedWithoutChoice()
{
    ScriptedBootloader::Config config;
    config.radio             = true;
    config.radioInBootloader = true;
    config.boardId           = 78;
    ScriptedBootloader device(config);
    QVERIFY(device.start());
    const QByteArray block = imageBytes(200, 4);
    // One block at address 0, so its bytes must be found at the very start of the flash.
    _server.setResponse("/SiK/stable/radio~hm_trp.ihx", ihxImage({ { 0x0000, block } }));

    FakePorts ports;
    auto controller = _controller(ports);
    QSignalSpy selectDialog(controller.get(), &Controller::showFirmwareSelectDlg);
    QSignalSpy complete(controller.get(), &Controller::flashComplete);
    QVERIFY(_connectBoard(*controller, ports, FakePorts::sikRadio(device.portName())));
    QVERIFY(complete.wait(kVntWaitMs));
    QCOMPARE(selectDialog.count(), 0);
    QCOMPARE(device.flash().left(200), block);
}

// Each row leads to an error before anything is erased. A %1 in the error text stands for the
// server's port, which is not known until the run.
void FirmwareUpgradeControllerTest::_cancelTexts_data()
{
    QTest::addColumn<uint>("boardId");
    QTest::addColumn<uint>("flashSize");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("url");     // flashed by address when set
    QTest::addColumn<QString>("error");

    QTest::newRow("custom firmware") << 50u << 65536u << int(Controller::CustomFirmware) << QString()
                                     << "Custom firmware selected but no filename given.";
    QTest::newRow("unknown board") << 1u << 65536u << int(Controller::StableFirmware) << QString()
                                   << "Unable to find specified firmware for board type";
    // One byte over the limit; _imageOfFlashSizeAccepted covers the size that just fits.
    QTest::newRow("image one byte too large") << 50u << 2047u << int(Controller::StableFirmware) << "/2048.bin"
                                              << "Image size of 2048 is too large for board flash size 2047";
    QTest::newRow("not on the server") << 50u << 65536u << int(Controller::StableFirmware) << "/missing.bin"
                                       << "Error: File Not Found";
    QTest::newRow("redirect to another host") << 50u << 65536u << int(Controller::StableFirmware) << "/redirect.bin"
                                              << "Error: redirect refused: http://localhost:%1/2048.bin";
    // Staying on the same host makes no difference: a redirect is refused even if the image could
    // be fetched from its target.
    QTest::newRow("redirect on the same host") << 50u << 65536u << int(Controller::StableFirmware) << "/same-host.bin"
                                               << "Error: redirect refused: http://127.0.0.1:%1/2048.bin";
    // The device reports 51 while the file is made for another board, so the download works and
    // loading the image fails.
    QTest::newRow("board id of another board") << 51u << 65536u << int(Controller::StableFirmware) << "/v5.px4"
                                                << "Image load failed";
}

// Brings the board to the choice dialog, starts a flash that cannot work, and checks that the
// upgrade ends once, with its error in the log, and that the board is untouched.
void FirmwareUpgradeControllerTest::_cancelTexts()
{
    QFETCH(uint, boardId);
    QFETCH(uint, flashSize);
    QFETCH(int, build);
    QFETCH(QString, url);
    QFETCH(QString, error);

    _server.setResponse("/2048.bin", imageBytes(2048));
    _server.setRedirect("/redirect.bin", QStringLiteral("http://localhost:%1/2048.bin").arg(_server.serverPort()).toUtf8());
    _server.setRedirect("/same-host.bin", QStringLiteral("http://127.0.0.1:%1/2048.bin").arg(_server.serverPort()).toUtf8());
    JsonFirmware v5;
    v5.image = imageBytes(100);
    _server.setResponse("/v5.px4", jsonFirmware(v5));
    // arg() prints a warning when the text has no placeholder, so it is called just for the rows
    // that have one.
    error = error.contains("%1") ? error.arg(_server.serverPort()) : error;

    ScriptedBootloader::Config config;
    config.boardId   = boardId;
    config.flashSize = flashSize;
    ScriptedBootloader device(config);
    QVERIFY(device.start());

    FakePorts ports;
    auto controller = _controller(ports);
    LogItem log;
    controller->setStatusLog(&log);
    QSignalSpy selectDialog(controller.get(), &Controller::showFirmwareSelectDlg);
    QSignalSpy errors(controller.get(), &Controller::error);
    QVERIFY(_connectBoard(*controller, ports, FakePorts::pixhawk(device.portName())));
    QVERIFY(selectDialog.wait(kVntWaitMs));

    if (url.isEmpty()) {
        controller->flash(Controller::AutoPilotStackPX4, Controller::FirmwareBuildType_t(build));
    } else {
        controller->flashFirmwareUrl(_server.url(url));
    }
    QTRY_COMPARE(errors.count(), 1);
    // The cancel closes the log with these three lines, the error first and escaped like other
    // text shown there.
    QCOMPARE(log.lines.mid(log.lines.count() - 3),
             QStringList({ error.toHtmlEscaped(), "<font color=\"yellow\">Upgrade cancelled</font>",
                           "------------------------------------------" }));
    QCOMPARE(log.lines.filter("Upgrade cancelled").count(), 1);
    QVERIFY(!_linkManager.connectionsSuspended());
    QCOMPARE(device.eraseCount(), 0);
    // The cancel let the board go.
    QTRY_COMPARE(device.rebootCount(), 1);
}

// An image of exactly the board's flash size fits: it is erased and flashed.
void FirmwareUpgradeControllerTest::_imageOfFlashSizeAccepted()
{
    // The same image as in the "one byte too large" row, here for a board with exactly 2048 bytes.
    _server.setResponse("/2048.bin", imageBytes(2048));
    ScriptedBootloader::Config config;
    config.boardId   = 50;
    config.flashSize = 2048;
    ScriptedBootloader device(config);
    QVERIFY(device.start());

    FakePorts ports;
    auto controller = _controller(ports);
    LogItem log;
    controller->setStatusLog(&log);
    QSignalSpy selectDialog(controller.get(), &Controller::showFirmwareSelectDlg);
    QSignalSpy complete(controller.get(), &Controller::flashComplete);
    QSignalSpy errors(controller.get(), &Controller::error);
    QVERIFY(_connectBoard(*controller, ports, FakePorts::pixhawk(device.portName())));
    QVERIFY(selectDialog.wait(kVntWaitMs));
    controller->flashFirmwareUrl(_server.url("/2048.bin"));
    QVERIFY2(complete.wait(kVntWaitMs), qPrintable(log.lines.join('\n')));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(device.eraseCount(), 1);
    QCOMPARE(device.flash().left(2048), imageBytes(2048));
}

void FirmwareUpgradeControllerTest::_selectionIndexIsOutOfRange()
{
    FakePorts ports;
    auto controller = _controller(ports);
    // Must come before the call. It also makes the test fail if the warning is not printed; the
    // two zeros are the index asked for and the size of the empty list.
    QTest::ignoreMessage(QtWarningMsg, "Invalid index, index:count 0 0");
    QCOMPARE(controller->vehicleTypeFromFirmwareSelectionIndex(0), Controller::CopterFirmware);
}

// Loads the real page with a controller that QML creates itself, so no fake services are passed
// in. Any QML warning fails the test.
void FirmwareUpgradeControllerTest::_pageLoads()
{
    // The resources and the type have to be registered before the component is loaded, since the
    // page comes from qrc and imports the controller.
    initVehicleSetupResources();
    qmlRegisterType<FirmwareUpgradeController>("Vantora.Controllers", 1, 0, "FirmwareUpgradeController");

    QQmlEngine engine;
    QList<QQmlError> warnings;
    // Connected before the component exists, so warnings from loading the page are collected too.
    connect(&engine, &QQmlEngine::warnings, this, [&warnings](const QList<QQmlError>& list) { warnings.append(list); });
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/FirmwareUpgradePage.qml")));
    // Declared after the engine and so destroyed before it, as an object made by an engine must
    // be.
    QScopedPointer<QObject> page(component.create());
    QVERIFY2(page, qPrintable(component.errorString()));
    QVERIFY(page->findChild<FirmwareUpgradeController*>());
    // The search runs: with no board its first pass says so in the log.
    QTest::qWait(1000);
    QString messages;
    for (const QQmlError& warning : qAsConst(warnings)) {
        messages += warning.toString() + QLatin1Char('\n');
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(messages));
}

// The page test needs a GUI application, which this macro sets up.
QTEST_MAIN(FirmwareUpgradeControllerTest)
#include "FirmwareUpgradeControllerTest.moc"
