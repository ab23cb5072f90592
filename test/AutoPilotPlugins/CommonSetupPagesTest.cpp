// The common setup pages against a simulated vehicle: the WiFi bridge's packed
// texts, baud rates, version and commands; the radio link's address, channel
// and rate; the motor test page's commands; and the position dialog's
// conversions. Every page document loads without QML warnings.
#include "../Vehicle/VehicleTestFixture.h"

#include "EditPositionDialogController.h"
#include "ESP8266ComponentController.h"
#include "Fact.h"
#include "mavlink_msg_command_long.h"
#include "MotorComponent.h"
#include "PowerComponentController.h"
#include "ParameterManager.h"
#include "SimulatedParameterServer.h"
#include "SyslinkComponentController.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

// Another name for the helper's list, not a copy: clearing it here clears what the collector
// writes to.
QStringList& qmlWarnings = VntQmlTest::qmlWarnings();

constexpr int kBridge = ESP8266ComponentController::bridgeComponentId;

} // namespace

class CommonSetupPagesTest : public QObject
{
    Q_OBJECT

private:
    // A vehicle whose simulated peer serves the autopilot's parameters and,
    // when asked for, the WiFi bridge's.
    struct Connected : ConnectedVehicle {
        // Stays null unless _connect() is given a fillBridge. Tests read from it how often the
        // bridge's parameters were written or listed.
        SimulatedParameterServer* bridge = nullptr;
    };

    using Fill = ConnectedVehicle::Fill;

    // Connects a simulated vehicle with the given parameters and, on request, a WiFi bridge as a
    // second component with a parameter server of its own. Returns true only when the parameters
    // of both have reached the station.
    static bool _connect(Connected& c, uint8_t systemId, const Fill& fill, const Fill& fillBridge = Fill())
    {
        const bool connected = c.connectWithParameters(systemId, [&](SimulatedParameterServer* server) {
            // Set for every vehicle before the test's own values, so that a fill function may be
            // empty or may replace it.
            server->setInt(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
            fill(server);
            // A default Fill is an empty function and tests as false, which means no bridge.
            if (fillBridge) {
                c.sim->addComponent(kBridge);
                c.bridge = new SimulatedParameterServer(c.sim.get(), kBridge);
                fillBridge(c.bridge);
            }
        });
        // A local copy of the pointer, so the waiting lambda can capture it by value.
        ParameterManager* parameters = c.parameters;
        // The first wait covers the autopilot's parameters only; the bridge answers separately and
        // may be later. SW_VER, the last one _fillBridge() sets, stands for its whole set.
        return connected && (!c.bridge || QTest::qWaitFor([parameters]() {
            return parameters->parameterExists(kBridge, QStringLiteral("SW_VER"));
        }, 10000));
    }

    // For tests in which the autopilot needs nothing beyond SYS_AUTOSTART.
    static void _noParameters(SimulatedParameterServer*) {}

    // Fills in the bridge's parameters: the network name packed into four words, an empty
    // password, a baud rate and a firmware version.
    static void _fillBridge(SimulatedParameterServer* server, const QString& ssid)
    {
        const QList<quint32> words = ESP8266ComponentController::packText(ssid);
        for (int i = 0; i < 4; ++i) {
            // Words count from 0 and parameter names from 1, so words.at(0) becomes WIFI_SSID1.
            server->setInt(QStringLiteral("WIFI_SSID%1").arg(i + 1), MAV_PARAM_TYPE_UINT32, words.at(i));
            server->setInt(QStringLiteral("WIFI_PASSWORD%1").arg(i + 1), MAV_PARAM_TYPE_UINT32, 0);
        }
        // A rate missing from the page's list on purpose; bridgeParameters() checks how that is
        // shown.
        server->setInt(QStringLiteral("UART_BAUDRATE"), MAV_PARAM_TYPE_INT32, 9600);
        // One byte each for the first two numbers and 16 bits for the third. The 300 does not fit
        // in a byte, so reading too few bits would not give "1.2.300".
        server->setInt(QStringLiteral("SW_VER"), MAV_PARAM_TYPE_UINT32, (1u << 24) | (2u << 16) | 300u);
    }

    static Fact* _fact(Connected& c, int component, const QString& name)
    {
        return c.vehicle->parameterManager()->getParameter(component, name);
    }

    // A page document made on the main window's engine; vehicleComponent is
    // the page object the document asks.
    static QObject* _createPage(const QString& url, QObject* vehicleComponent, QQmlContext** contextOut = nullptr)
    {
        // The main window's engine already has the application's imports and root context, which
        // the page documents rely on.
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        auto* context = new QQmlContext(engine->rootContext());
        context->setContextProperty(QStringLiteral("vehicleComponent"), vehicleComponent);
        QQmlComponent component(engine, QUrl(url));
        QObject* page = component.create(context);
        // A page that cannot be made returns null after its errors are logged. Nothing owns the
        // context at that point, so it is deleted here.
        if (!page) {
            qWarning() << component.errorString();
            delete context;
            return nullptr;
        }
        // The bindings of the page need the context for as long as the page lives, so the page
        // owns it and both go together.
        context->setParent(page);
        if (contextOut) {
            *contextOut = context;
        }
        // The page has no window to give it a size, and its layout would otherwise work with zero
        // width and height.
        page->setProperty("width", 800);
        page->setProperty("height", 600);
        return page;
    }

    // COMMAND_LONG MAV_CMD_DO_MOTOR_TEST frames the simulated vehicle received,
    // as (motor, percent, timeout).
    static QList<QVector<int>> _motorTests(SimulatedVehicle* sim)
    {
        // Picks the motor tests out of all received commands, in order of arrival. Comparing the
        // whole list checks the order and also that no extra test was sent.
        QList<QVector<int>> tests;
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command != MAV_CMD_DO_MOTOR_TEST) {
                continue;
            }
            // Throttle in percent, motors in board order; anything else fails the comparison.
            if (command.param2 != 0.0f || command.param6 != 2.0f) {
                // An entry of -1 values matches no expected test, so a wrong throttle type or
                // motor order shows up as a failed comparison instead of being skipped.
                tests.append({ -1, -1, -1 });
            } else {
                // The values travel as floats; rounding makes them comparable as whole numbers.
                tests.append({ qRound(command.param1), qRound(command.param3), qRound(command.param4) });
            }
        }
        return tests;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        // _createPage() takes its engine from this window, so no page test can work without it.
        QVERIFY(VntTestApp::mainWindow());
        VntQmlTest::startCollecting();
    }

    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    // A text is stored in 16 bytes of UTF-8, four words of four bytes. The rows sit around that
    // limit, where a character must be kept or dropped as a whole.
    void packedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");

        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("16 ascii") << QStringLiteral("ABCDEFGHIJKLMNOP") << QStringLiteral("ABCDEFGHIJKLMNOP");
        QTest::newRow("17 ascii") << QStringLiteral("ABCDEFGHIJKLMNOPQ") << QStringLiteral("ABCDEFGHIJKLMNOP");
        // Bytes 16 and 17 are one two-byte character: it is left out whole.
        QTest::newRow("two-byte at the edge") << QStringLiteral("ABCDEFGHIJKLMNO\u00e9") << QStringLiteral("ABCDEFGHIJKLMNO");
        // 14 letters and one two-byte character make exactly 16 bytes, so nothing is lost.
        QTest::newRow("two-byte inside") << QStringLiteral("ABCDEFGHIJKLMN\u00e9") << QStringLiteral("ABCDEFGHIJKLMN\u00e9");
        // 14 letters and a three-byte character would need 17 bytes. The character goes, and 14
        // bytes remain.
        QTest::newRow("three-byte at the edge") << QStringLiteral("ABCDEFGHIJKLMN\u20ac") << QStringLiteral("ABCDEFGHIJKLMN");
    }

    void packedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        // Packs and unpacks in one go. This would also pass with the bytes in a wrong but
        // consistent order, which is why packedTextByteOrder() looks at the words themselves.
        const QList<quint32> words = ESP8266ComponentController::packText(text);
        QCOMPARE(words.size(), 4);
        QCOMPARE(ESP8266ComponentController::unpackText(words), stored);
    }

    // The first character belongs in the lowest byte: 'A' is 0x41 and 'D' is 0x44, so "ABCD"
    // becomes 0x44434241. The unused words are zero.
    void packedTextByteOrder()
    {
        const QList<quint32> words = ESP8266ComponentController::packText(QStringLiteral("ABCD"));
        QCOMPARE(words, (QList<quint32>{ 0x44434241u, 0u, 0u, 0u }));
    }

    void bridgeParameters()
    {
        Connected c;
        QVERIFY(_connect(c, 41, _noParameters, [](SimulatedParameterServer* s) { _fillBridge(s, QStringLiteral("Field")); }));
        ESP8266ComponentController controller;
        QCOMPARE(controller.vehicle(), c.vehicle.data());

        QCOMPARE(controller.version(), QStringLiteral("1.2.300"));
        QCOMPARE(controller.wifiSSID(), QStringLiteral("Field"));
        QCOMPARE(controller.wifiIPAddress(), QStringLiteral("192.168.4.1"));

        // No station-mode parameters: empty, and writing does nothing.
        QCOMPARE(controller.wifiSSIDSta(), QString());
        controller.setWifiSSIDSta(QStringLiteral("Home"));
        QCOMPARE(controller.wifiSSIDSta(), QString());

        // 9600 is not in the list: the last entry; choosing it again writes nothing.
        QCOMPARE(controller.baudIndex(), 4);
        controller.setBaudIndex(4);
        // A negative index is ignored.
        controller.setBaudIndex(-1);
        // Gives an unwanted write time to reach the simulated bridge before the count is expected
        // to be 0.
        QTest::qWait(200);
        QCOMPARE(c.bridge->setRequests(QStringLiteral("UART_BAUDRATE")), 0);
        controller.setBaudIndex(0);
        QTRY_COMPARE(c.bridge->setRequests(QStringLiteral("UART_BAUDRATE")), 1);
        QCOMPARE(_fact(c, kBridge, QStringLiteral("UART_BAUDRATE"))->rawValue().toInt(), 57600);
        // 7 lies past the last index, 4, and is not ignored like -1: the rate goes from 57600 to
        // 921600.
        controller.setBaudIndex(7);
        QCOMPARE(_fact(c, kBridge, QStringLiteral("UART_BAUDRATE"))->rawValue().toInt(), 921600);

        // A change to any word of the name reaches the page.
        QSignalSpy ssidChanged(&controller, &ESP8266ComponentController::wifiSSIDChanged);
        // "Field" is stored as "Fiel" in the first word and "d" in the second. Replacing the first
        // with "ABCD" leaves "ABCDd".
        _fact(c, kBridge, QStringLiteral("WIFI_SSID1"))->setRawValue(0x44434241u);
        QVERIFY(ssidChanged.count() >= 1);
        QCOMPARE(controller.wifiSSID(), QStringLiteral("ABCDd"));

        // 19 letters are cut to 16. The last word goes from zero to "MNOP", so exactly one write
        // of WIFI_SSID4 must follow.
        controller.setWifiSSID(QStringLiteral("ABCDEFGHIJKLMNOPQRS"));
        QCOMPARE(controller.wifiSSID(), QStringLiteral("ABCDEFGHIJKLMNOP"));
        QTRY_COMPARE(c.bridge->setRequests(QStringLiteral("WIFI_SSID4")), 1);
    }

    // Follows the busy state through an accepted restore and a refused reboot, and checks the
    // command sent for each.
    void bridgeCommands()
    {
        Connected c;
        QVERIFY(_connect(c, 42, _noParameters, [](SimulatedParameterServer* s) { _fillBridge(s, QStringLiteral("Field")); }));
        ESP8266ComponentController controller;
        QSignalSpy busy(&controller, &ESP8266ComponentController::busyChanged);

        // Accepted restore: no longer busy, and the bridge's parameters are read again.
        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        // Connecting has already listed the parameters, so the count is taken first and only an
        // increase shows a new reading.
        const int listRequests = c.bridge->listRequests();
        controller.restoreDefaults();
        // Busy must be set by the call itself, before the answer has been handled.
        QVERIFY(controller.busy());
        QTRY_VERIFY(!controller.busy());
        QTRY_VERIFY(c.bridge->listRequests() > listRequests);
        const auto restores = c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG);
        QVERIFY(!restores.isEmpty());
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&restores.last(), &command);
        QCOMPARE(int(command.command), int(MAV_CMD_PREFLIGHT_STORAGE));
        // The command is for the bridge. The same command sent to the autopilot would reset the
        // vehicle's parameters instead.
        QCOMPARE(int(command.target_component), kBridge);
        // In MAV_CMD_PREFLIGHT_STORAGE a first parameter of 2 means reset to defaults.
        QCOMPARE(command.param1, 2.0f);

        // An acknowledgement of the other command leaves the wait as it is.
        controller.reboot();
        QVERIFY(controller.busy());
        // Calls the result handler directly with this vehicle and the bridge but the command of
        // the earlier restore. Busy is tied to the command being waited for, so it has to remain.
        controller._mavCommandResult(42, kBridge, MAV_CMD_PREFLIGHT_STORAGE, MAV_RESULT_ACCEPTED, 0);
        QVERIFY(controller.busy());

        // A refused reboot ends the wait; the operator can try again.
        c.sim->clearReceived();
        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Refuse);
        // The reboot sent above must be finished before a second one is started, or the refusal
        // could not be told apart from the first answer.
        QTRY_VERIFY(!controller.busy());
        controller.reboot();
        QTRY_VERIFY(!controller.busy());
        const auto reboots = c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG);
        QVERIFY(!reboots.isEmpty());
        mavlink_msg_command_long_decode(&reboots.last(), &command);
        QCOMPARE(int(command.command), int(MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN));
        // The first parameter is the autopilot, left alone with 0; the second is the onboard
        // computer, restarted with 1. Exchanging them would reboot the autopilot.
        QCOMPARE(command.param1, 0.0f);
        QCOMPARE(command.param2, 1.0f);
    }

    // The address is one hexadecimal number split over two words, the lower 32 bits in the second.
    // The text has no leading zeros: 0xE7 and 0xE7E7E7E7 give "e7e7e7e7e7", and 0 and 1 give "1".
    void syslinkAddress_data()
    {
        QTest::addColumn<quint32>("upper");
        QTest::addColumn<quint32>("lower");
        QTest::addColumn<QString>("text");

        QTest::newRow("default") << 0xE7u << 0xE7E7E7E7u << QStringLiteral("e7e7e7e7e7");
        QTest::newRow("one") << 0u << 1u << QStringLiteral("1");
        QTest::newRow("zero") << 0u << 0u << QStringLiteral("0");
    }

    void syslinkAddress()
    {
        QFETCH(quint32, upper);
        QFETCH(quint32, lower);
        QFETCH(QString, text);

        Connected c;
        QVERIFY(_connect(c, 43, [](SimulatedParameterServer* s) {
            s->setInt(QStringLiteral("SLNK_RADIO_CHAN"), MAV_PARAM_TYPE_UINT8, 80);
            s->setInt(QStringLiteral("SLNK_RADIO_RATE"), MAV_PARAM_TYPE_INT32, 2);
            // Both words start at 7, a value no row uses, so a word that was not written shows up
            // in every row, even in the one for zero.
            s->setInt(QStringLiteral("SLNK_RADIO_ADDR1"), MAV_PARAM_TYPE_UINT32, 7);
            s->setInt(QStringLiteral("SLNK_RADIO_ADDR2"), MAV_PARAM_TYPE_UINT32, 7);
        }));
        SyslinkComponentController controller;
        QSignalSpy addressChanged(&controller, &SyslinkComponentController::radioAddressChanged);

        // Written from the text, the two words; read back, the same text.
        controller.setRadioAddress(text.toUpper());
        QCOMPARE(_fact(c, -1, QStringLiteral("SLNK_RADIO_ADDR1"))->rawValue().toUInt(), upper);
        QCOMPARE(_fact(c, -1, QStringLiteral("SLNK_RADIO_ADDR2"))->rawValue().toUInt(), lower);
        QCOMPARE(controller.radioAddress(), text);
        QVERIFY(addressChanged.count() >= 1);

        // A change of only the lower word reaches the page.
        addressChanged.clear();
        // Added to the parameter directly, as if the vehicle had changed it. The page must hear of
        // it exactly once.
        _fact(c, -1, QStringLiteral("SLNK_RADIO_ADDR2"))->setRawValue(lower + 1);
        QCOMPARE(addressChanged.count(), 1);

        // An empty text is taken as address 0, not refused.
        controller.setRadioAddress(QString());
        QCOMPARE(controller.radioAddress(), QStringLiteral("0"));
    }

    // The rate is an index into the list of three names, so 0 to 2 are valid; the channel is
    // passed on as it is.
    void syslinkChannelAndRate()
    {
        Connected c;
        QVERIFY(_connect(c, 44, [](SimulatedParameterServer* s) {
            s->setInt(QStringLiteral("SLNK_RADIO_CHAN"), MAV_PARAM_TYPE_UINT8, 80);
            s->setInt(QStringLiteral("SLNK_RADIO_RATE"), MAV_PARAM_TYPE_INT32, 2);
            s->setInt(QStringLiteral("SLNK_RADIO_ADDR1"), MAV_PARAM_TYPE_UINT32, 0xE7);
            s->setInt(QStringLiteral("SLNK_RADIO_ADDR2"), MAV_PARAM_TYPE_UINT32, 0xE7E7E7E7u);
        }));
        SyslinkComponentController controller;
        QCOMPARE(controller.radioChannel(), 80);
        QCOMPARE(controller.radioRate(), 2);
        QCOMPARE(controller.radioAddress(), QStringLiteral("e7e7e7e7e7"));
        QCOMPARE(controller.property("radioRates").toStringList(),
                 (QStringList{ QStringLiteral("750Kb/s"), QStringLiteral("1Mb/s"), QStringLiteral("2Mb/s") }));

        // None of these may write: 2 is already set, 3 is past the end of the list and -1 is below
        // it.
        controller.setRadioRate(2);
        controller.setRadioRate(3);
        controller.setRadioRate(-1);
        QTest::qWait(200);
        QCOMPARE(c.server->setRequests(QStringLiteral("SLNK_RADIO_RATE")), 0);
        // An index of 0 is a valid choice and must not be mistaken for "nothing chosen".
        controller.setRadioRate(0);
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("SLNK_RADIO_RATE")), 1);

        controller.setRadioChannel(125);
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("SLNK_RADIO_CHAN")), 1);
        QCOMPARE(controller.radioChannel(), 125);
    }

    // The motor page against a quadrotor: one slider sends its motor's test and
    // falls back after 3 s; "All" tests every motor; the safety switch stops them.
    void motorTestPage()
    {
        Connected c;
        QVERIFY(_connect(c, 45, [](SimulatedParameterServer* s) {
            // The page makes one slider per motor from this count.
            s->setInt(QStringLiteral("MOT_COUNT"), MAV_PARAM_TYPE_INT32, 4);
        }));
        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        // Made before the page, and so destroyed after it: the page's context holds a plain
        // pointer to it.
        MotorComponent motors(c.vehicle, c.vehicle->autopilot());
        qmlWarnings.clear();
        std::unique_ptr<QObject> page(_createPage(QStringLiteral("qrc:/qml/APMMotorComponent.qml"), &motors));
        QVERIFY(page);
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));

        QObject* motor2 = nullptr;
        // Repeated items may not be there at once, so the search is retried. The assignment inside
        // the condition leaves motor2 set when it succeeds.
        QTRY_VERIFY((motor2 = VntQmlTest::findItem(page.get(), QStringLiteral("motorSlider1"))) != nullptr);
        QObject* all = VntQmlTest::findItem(page.get(), QStringLiteral("allSlider"));
        QVERIFY(all);
        // Sliders count from 0, so with four motors the last is motorSlider3 and this one must not
        // exist.
        QVERIFY(!VntQmlTest::findItem(page.get(), QStringLiteral("motorSlider4")));

        c.sim->clearReceived();
        motor2->setProperty("value", 40);
        // Slider 1 is motor 2 in the command, at 40 percent with a timeout of 3 seconds.
        QTRY_COMPARE(_motorTests(c.sim.get()), (QList<QVector<int>>{ { 2, 40, 3 } }));
        // Three seconds later the slider falls back, and the motor is stopped.
        QTRY_COMPARE(motor2->property("value").toInt(), 0);
        // The stop is a test of the same motor with 0 percent and no time. The whole list is
        // compared, so no repeated command may lie between the two.
        QTRY_COMPARE(_motorTests(c.sim.get()), (QList<QVector<int>>{ { 2, 40, 3 }, { 2, 0, 0 } }));

        c.sim->clearReceived();
        // The shared slider must produce one test for each motor, in motor order.
        all->setProperty("value", 25);
        QTRY_COMPARE(_motorTests(c.sim.get()),
                     (QList<QVector<int>>{ { 1, 25, 3 }, { 2, 25, 3 }, { 3, 25, 3 }, { 4, 25, 3 } }));

        // Turning the safety switch off stops every running motor at once.
        c.sim->clearReceived();
        QObject* safety = VntQmlTest::findItem(page.get(), QStringLiteral("safetySwitch"));
        QVERIFY(safety);
        // The switch is set on first, so that toggle() turns it off. The click is then raised by
        // hand, since toggle() alone does not emit it.
        safety->setProperty("checked", true);
        QVERIFY(QMetaObject::invokeMethod(safety, "toggle"));
        QVERIFY(QMetaObject::invokeMethod(safety, "clicked"));
        QTRY_COMPARE(_motorTests(c.sim.get()),
                     (QList<QVector<int>>{ { 1, 0, 0 }, { 2, 0, 0 }, { 3, 0, 0 }, { 4, 0, 0 } }));
    }

    // Letters are used up to the end of the alphabet. Index 26 has none left and is shown as a
    // number counted from 1, so it becomes "27".
    void motorLetters()
    {
        Connected c;
        QVERIFY(_connect(c, 47, _noParameters));
        MotorComponent motors(c.vehicle, c.vehicle->autopilot());
        QCOMPARE(motors.motorIndexToLetter(0), QStringLiteral("A"));
        QCOMPARE(motors.motorIndexToLetter(7), QStringLiteral("H"));
        QCOMPARE(motors.motorIndexToLetter(26), QStringLiteral("27"));
    }

    // One row for each page document; all of them run against the same set of parameters.
    void pagesLoadWithoutWarnings_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("wifi") << QStringLiteral("qrc:/qml/ESP8266Component.qml");
        QTest::newRow("wifi summary") << QStringLiteral("qrc:/qml/ESP8266ComponentSummary.qml");
        QTest::newRow("syslink") << QStringLiteral("qrc:/qml/SyslinkComponent.qml");
        QTest::newRow("motors") << QStringLiteral("qrc:/qml/MotorComponent.qml");
        QTest::newRow("power") << QStringLiteral("qrc:/qml/PowerComponent.qml");
        QTest::newRow("power summary") << QStringLiteral("qrc:/qml/PowerComponentSummary.qml");
        QTest::newRow("safety") << QStringLiteral("qrc:/qml/SafetyComponent.qml");
        QTest::newRow("safety summary") << QStringLiteral("qrc:/qml/SafetyComponentSummary.qml");
        QTest::newRow("camera") << QStringLiteral("qrc:/qml/CameraComponent.qml");
        QTest::newRow("camera summary") << QStringLiteral("qrc:/qml/CameraComponentSummary.qml");
        QTest::newRow("copter tuning") << QStringLiteral("qrc:/qml/PX4TuningComponentCopter.qml");
        QTest::newRow("plane tuning") << QStringLiteral("qrc:/qml/PX4TuningComponentPlane.qml");
        QTest::newRow("vtol tuning") << QStringLiteral("qrc:/qml/PX4TuningComponentVTOL.qml");
        QTest::newRow("position dialog") << QStringLiteral("qrc:/qml/Vantora/Controls/EditPositionDialog.qml");
    }

    void pagesLoadWithoutWarnings()
    {
        QFETCH(QString, url);
        Connected c;
        // The fill covers what the different pages ask for. A page that looks for a parameter the
        // vehicle does not have could log a warning and fail its row, so a new field on a page may
        // need a new entry here.
        QVERIFY(_connect(c, 46, [](SimulatedParameterServer* s) {
            s->setInt(QStringLiteral("SLNK_RADIO_CHAN"), MAV_PARAM_TYPE_UINT8, 80);
            s->setInt(QStringLiteral("SLNK_RADIO_RATE"), MAV_PARAM_TYPE_INT32, 2);
            s->setInt(QStringLiteral("SLNK_RADIO_ADDR1"), MAV_PARAM_TYPE_UINT32, 0xE7);
            s->setInt(QStringLiteral("SLNK_RADIO_ADDR2"), MAV_PARAM_TYPE_UINT32, 0xE7E7E7E7u);
            s->setInt(QStringLiteral("BAT1_N_CELLS"), MAV_PARAM_TYPE_INT32, 4);
            s->setInt(QStringLiteral("BAT1_SOURCE"), MAV_PARAM_TYPE_INT32, 0);
            s->setFloat(QStringLiteral("BAT1_V_CHARGED"), 4.2f);
            s->setFloat(QStringLiteral("BAT1_V_EMPTY"), 3.5f);
            s->setFloat(QStringLiteral("BAT1_V_LOAD_DROP"), 0.3f);
            s->setFloat(QStringLiteral("BAT1_V_DIV"), 10.1f);
            s->setFloat(QStringLiteral("BAT1_A_PER_V"), 36.4f);
            s->setInt(QStringLiteral("BAT_N_CELLS"), MAV_PARAM_TYPE_INT32, 4);
            s->setFloat(QStringLiteral("BAT_V_CHARGED"), 4.2f);
            s->setFloat(QStringLiteral("BAT_V_EMPTY"), 3.5f);
            // These need to exist but their values do not matter to the test, so all are 0.
            for (const char* name : { "COM_LOW_BAT_ACT", "NAV_RCL_ACT", "NAV_DLL_ACT", "GF_ACTION", "SDLOG_MODE", "SYS_HITL",
                                      "TRIG_MODE", "TRIG_INTERFACE", "TRIG_POLARITY", "TRIG_PINS", "COM_OBS_AVOID" }) {
                s->setInt(QLatin1String(name), MAV_PARAM_TYPE_INT32, 0);
            }
            // Likewise present only to be found; 0.5 is an arbitrary value for all the fractional
            // ones.
            for (const char* name : { "BAT_LOW_THR", "BAT_CRIT_THR", "BAT_EMERGEN_THR", "CP_DIST", "COM_RC_LOSS_T", "COM_DL_LOSS_T",
                                      "GF_MAX_HOR_DIST", "GF_MAX_VER_DIST", "RTL_RETURN_ALT", "RTL_DESCEND_ALT", "RTL_LAND_DELAY",
                                      "MPC_LAND_SPEED", "COM_DISARM_LAND", "TRIG_INTERVAL", "TRIG_DISTANCE", "TRIG_ACT_TIME",
                                      "MC_ROLLRATE_K", "MC_ROLLRATE_D", "MC_ROLLRATE_I", "MC_PITCHRATE_K", "MC_PITCHRATE_D",
                                      "MC_PITCHRATE_I", "MC_YAWRATE_K", "MC_YAWRATE_I", "FW_THR_CRUISE", "FW_RR_P", "FW_RR_I",
                                      "FW_RR_FF", "FW_R_TC", "FW_PR_P", "FW_PR_I", "FW_PR_FF", "FW_P_TC", "FW_YR_P", "FW_YR_I",
                                      "FW_YR_FF", "MPC_THR_HOVER", "MPC_MANTHR_MIN", "FW_L1_PERIOD" }) {
                s->setFloat(QLatin1String(name), 0.5f);
            }
        }, [](SimulatedParameterServer* s) { _fillBridge(s, QStringLiteral("Field")); }));
        // Every page gets this one component as its vehicleComponent, including those that are not
        // about motors.
        MotorComponent motors(c.vehicle, c.vehicle->autopilot());
        // Cleared after connecting, so that only warnings from making the page are counted.
        qmlWarnings.clear();
        std::unique_ptr<QObject> page(_createPage(url, &motors));
        QVERIFY(page);
        // Lets delayed bindings and loaders run, since their warnings come after the page has been
        // created.
        QTest::qWait(50);
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    }

    // The power page edits the battery parameters: a typed cell count goes
    // to the vehicle; the advanced rows show the load drop and the
    // compensated minimum; the UAVCAN bus group edits UAVCAN_ENABLE.
    void powerPageEditsBattery()
    {
        Connected c;
        QVERIFY(_connect(c, 48, [](SimulatedParameterServer* s) {
            s->setInt(QStringLiteral("BAT1_N_CELLS"), MAV_PARAM_TYPE_INT32, 4);
            s->setInt(QStringLiteral("BAT1_SOURCE"), MAV_PARAM_TYPE_INT32, 0);
            s->setFloat(QStringLiteral("BAT1_V_CHARGED"), 4.2f);
            s->setFloat(QStringLiteral("BAT1_V_EMPTY"), 3.5f);
            s->setFloat(QStringLiteral("BAT1_V_LOAD_DROP"), 0.25f);
            s->setFloat(QStringLiteral("BAT1_V_DIV"), 10.1f);
            s->setFloat(QStringLiteral("BAT1_A_PER_V"), 36.4f);
            s->setInt(QStringLiteral("UAVCAN_ENABLE"), MAV_PARAM_TYPE_INT32, 0);
        }));
        MotorComponent motors(c.vehicle, c.vehicle->autopilot());
        qmlWarnings.clear();
        std::unique_ptr<QObject> page(_createPage(QStringLiteral("qrc:/qml/PowerComponent.qml"), &motors));
        QVERIFY(page);
        QTest::qWait(50);
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));

        // Each editor has to exist and be usable. The advanced ones are found too, although their
        // rows are not yet shown.
        for (const char* name : { "batteryCells", "batteryChargedVoltage", "batteryEmptyVoltage", "batteryVoltageDivider",
                                  "batteryAmpsPerVolt", "batteryLoadDrop", "batterySource", "uavcanEnable" }) {
            QObject* editor = VntQmlTest::findItem(page.get(), QString::fromLatin1(name));
            QVERIFY2(editor, name);
            QVERIFY2(editor->property("enabled").toBool(), name);
        }
        QObject* cells = VntQmlTest::findItem(page.get(), QStringLiteral("batteryCells"));
        QCOMPARE(cells->property("text").toString(), QStringLiteral("4"));
        // Changing the text from code does not count as finished editing, so the signal is raised
        // by hand to make the field store its value.
        cells->setProperty("text", QStringLiteral("6"));
        QVERIFY(QMetaObject::invokeMethod(cells, "editingFinished"));
        Fact* fact = c.parameters->getParameter(-1, QStringLiteral("BAT1_N_CELLS"));
        // The station's value changes at once, while the write to the vehicle takes a moment and
        // is therefore waited for.
        QCOMPARE(fact->rawValue().toInt(), 6);
        QTRY_COMPARE(c.server->setRequests(QStringLiteral("BAT1_N_CELLS")), 1);

        // Advanced: 6 cells x (3.5 V - 0.25 V) = 19.5 V.
        VntQmlTest::findItem(page.get(), QStringLiteral("showAdvanced"))->setProperty("checked", true);
        QObject* loadDrop = VntQmlTest::findItem(page.get(), QStringLiteral("batteryLoadDrop"));
        QVERIFY(loadDrop->property("visible").toBool());
        // The cell count of 6 typed above has to be used here. The 4 cells the vehicle started
        // with would give 13.0 V.
        QCOMPARE(VntQmlTest::findItem(page.get(), QStringLiteral("compensatedMinVoltage"))->property("text").toString(),
                 QStringLiteral("19.5 V"));
    }

    // The copter tuning page charts the chosen axis: it samples the vehicle's
    // rate setpoint and measured rate, and starts again on another axis.
    void copterTuningRateChart()
    {
        // Only the rates needed by the rate chart are set up; the samples themselves come from
        // values written straight into the vehicle's facts.
        Connected c;
        QVERIFY(_connect(c, 49, [](SimulatedParameterServer* s) {
            for (const char* name : { "MC_ROLLRATE_K", "MC_ROLLRATE_D", "MC_ROLLRATE_I", "MC_PITCHRATE_K", "MC_PITCHRATE_D",
                                      "MC_PITCHRATE_I", "MC_YAWRATE_K", "MC_YAWRATE_I" }) {
                s->setFloat(QLatin1String(name), 0.5f);
            }
        }));
        MotorComponent motors(c.vehicle, c.vehicle->autopilot());
        qmlWarnings.clear();
        std::unique_ptr<QObject> page(_createPage(QStringLiteral("qrc:/qml/PX4TuningComponentCopter.qml"), &motors));
        QVERIFY(page);
        QObject* chart = VntQmlTest::findItem(page.get(), QStringLiteral("rateChart"));
        QVERIFY(chart);
        // The two values differ in size and sign, so exchanged curves would be noticed.
        c.vehicle->setpointFactGroup()->getFact(QStringLiteral("rollRate"))->setRawValue(12.5);
        c.vehicle->rollRate()->setRawValue(-3.0);
        // The values are set once but at least three samples are expected, so the chart must
        // sample by time and not by change.
        QTRY_VERIFY(chart->property("setpoints").toList().count() >= 3);
        QCOMPARE(chart->property("setpoints").toList().last().toDouble(), 12.5);
        QCOMPARE(chart->property("rates").toList().last().toDouble(), -3.0);
        // The chart keeps at most this many samples. The test first waits until it is full, then
        // for three more sampling periods, and the count must not have grown.
        const int bound = chart->property("maxSamples").toInt();
        QTRY_VERIFY(chart->property("setpoints").toList().count() == bound);
        QTest::qWait(3 * chart->property("sampleMsecs").toInt());
        QCOMPARE(chart->property("setpoints").toList().count(), bound);
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    }

    // "[cal]" texts of the vehicle's ESC calibration and UAVCAN assignment.
    void escCalibrationTexts_data()
    {
        // Each row gives the texts sent, the signals expected in order, the collected warnings,
        // the failure text, and whether the controller goes on listening afterwards.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("stillListening");

        // Two words after "started:" are accepted silently. A single word, as in the next row, is
        // reported as a firmware that does not give its revision properly.
        QTest::newRow("started, two words") << QStringList{ "[cal] calibration started: 2 esc" } << QStringList() << QStringList() << QString() << true;
        QTest::newRow("started, one word") << QStringList{ "[cal] calibration started: 2" }
                                           << QStringList{ "incorrectFirmwareRevReporting" } << QStringList() << QString() << true;
        // A warning causes no signal of its own. It is kept and handed over with the success,
        // after which listening ends.
        QTest::newRow("warning then done") << QStringList{ "[cal] config warning: motor 3 slow", "[cal] calibration done: esc" }
                                           << QStringList{ "calibrationSuccess" } << QStringList{ "motor 3 slow" } << QString() << false;
        // The failure text keeps the blank after the colon here, whereas "calibration failed:
        // timeout" further down arrives without it.
        QTest::newRow("bus conf fail") << QStringList{ "[cal] bus conf fail: no ESC found" }
                                       << QStringList{ "calibrationFailed" } << QStringList() << QStringLiteral(" no ESC found") << false;
        QTest::newRow("bus conf warn") << QStringList{ "[cal] bus conf warn: ESC 2 reversed", "[cal] calibration done:" }
                                       << QStringList{ "calibrationSuccess" } << QStringList{ "ESC 2 reversed" } << QString() << false;
        // Begins like a failure but is reported as a request to disconnect the battery, so this
        // case has to be recognised before the general one. Listening goes on.
        QTest::newRow("battery connected") << QStringList{ "[cal] calibration failed: Disconnect battery first" }
                                           << QStringList{ "disconnectBattery" } << QStringList() << QString() << true;
        QTest::newRow("battery steps") << QStringList{ "[cal] Connect battery now", "[cal] Battery connected" }
                                       << QStringList{ "connectBattery", "batteryConnected" } << QStringList() << QString() << true;
        QTest::newRow("failed") << QStringList{ "[cal] calibration failed: timeout" }
                                << QStringList{ "calibrationFailed" } << QStringList() << QStringLiteral("timeout") << false;
        // The prefix is required and its letter case matters, so neither text has an effect.
        QTest::newRow("no prefix") << QStringList{ "calibration done: esc", "[CAL] calibration done: esc" }
                                   << QStringList() << QStringList() << QString() << true;
    }

    void escCalibrationTexts()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, warnings);
        QFETCH(QString, failure);
        QFETCH(bool, stillListening);

        Connected c;
        QVERIFY(_connect(c, 48, _noParameters));
        PowerComponentController controller;
        // All signals are recorded in one list, which checks their order as well as their number.
        QStringList emitted;
        QStringList warningsSeen;
        QString failureSeen;
        connect(&controller, &PowerComponentController::incorrectFirmwareRevReporting, this, [&]() { emitted << "incorrectFirmwareRevReporting"; });
        connect(&controller, &PowerComponentController::connectBattery, this, [&]() { emitted << "connectBattery"; });
        connect(&controller, &PowerComponentController::disconnectBattery, this, [&]() { emitted << "disconnectBattery"; });
        connect(&controller, &PowerComponentController::batteryConnected, this, [&]() { emitted << "batteryConnected"; });
        connect(&controller, &PowerComponentController::calibrationFailed, this, [&](const QString& m) { emitted << "calibrationFailed"; failureSeen = m; });
        connect(&controller, &PowerComponentController::calibrationSuccess, this, [&](const QStringList& w) { emitted << "calibrationSuccess"; warningsSeen = w; });

        // Started twice: every text is still handled once.
        controller.startBusConfigureActuators();
        controller.startBusConfigureActuators();
        for (const QString& text : texts) {
            // Emitted directly on the vehicle, so the controller has handled the text when the
            // call returns and no waiting is needed.
            emit c.vehicle->textMessageReceived(c.vehicle->id(), 1, 6, text);
        }
        // Texts of another vehicle are not ours.
        emit c.vehicle->textMessageReceived(c.vehicle->id() + 1, 1, 6, QStringLiteral("[cal] calibration done: esc"));
        QCOMPARE(emitted, expected);
        QCOMPARE(warningsSeen, warnings);
        QCOMPARE(failureSeen, failure);

        // Sends a text that would cause exactly one signal, to find out whether the controller is
        // still connected.
        emitted.clear();
        emit c.vehicle->textMessageReceived(c.vehicle->id(), 1, 6, QStringLiteral("[cal] Connect battery now"));
        QCOMPARE(emitted.count(), stillListening ? 1 : 0);
    }

    // Checks the three commands behind the calibration buttons, in the order in which they were
    // requested.
    void escCalibrationCommands()
    {
        Connected c;
        QVERIFY(_connect(c, 49, _noParameters));
        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        PowerComponentController controller;
        // Only the calibration commands count (the connect sequence may still be asking).
        const auto calibrationCommands = [&c]() {
            QList<mavlink_message_t> found;
            for (const mavlink_message_t& message : c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
                const uint16_t id = mavlink_msg_command_long_get_command(&message);
                // A single filter for both kinds keeps their order of arrival, on which the
                // positions used below depend.
                if (id == MAV_CMD_PREFLIGHT_CALIBRATION || id == MAV_CMD_PREFLIGHT_UAVCAN) {
                    found.append(message);
                }
            }
            return found;
        };
        c.sim->clearReceived();
        // Watches from before the first command, so that an early answer is not missed.
        QSignalSpy results(c.vehicle.data(), &Vehicle::mavCommandResult);
        controller.calibrateEsc();
        controller.startBusConfigureActuators();
        QTRY_COMPARE(calibrationCommands().count(), 2);
        // The queue holds one command of a kind: stop once the start is answered.
        QTRY_VERIFY([&results]() {
            for (const QList<QVariant>& args : results) {
                if (args.at(2).toInt() == MAV_CMD_PREFLIGHT_UAVCAN) {
                    return true;
                }
            }
            return false;
        }());
        controller.stopBusConfigureActuators();
        QTRY_COMPARE(calibrationCommands().count(), 3);
        const auto commands = calibrationCommands();
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&commands.at(0), &command);
        QCOMPARE(int(command.command), int(MAV_CMD_PREFLIGHT_CALIBRATION));
        // The seventh parameter of the calibration command selects the ESCs; 1 starts their
        // calibration.
        QCOMPARE(command.param7, 1.0f);
        mavlink_msg_command_long_decode(&commands.at(1), &command);
        QCOMPARE(int(command.command), int(MAV_CMD_PREFLIGHT_UAVCAN));
        // For the UAVCAN command the first parameter is 1 to start the assignment and, in the
        // third command, 0 to stop it.
        QCOMPARE(command.param1, 1.0f);
        mavlink_msg_command_long_decode(&commands.at(2), &command);
        QCOMPARE(int(command.command), int(MAV_CMD_PREFLIGHT_UAVCAN));
        QCOMPARE(command.param1, 0.0f);
    }

    // Both corrections scale the current value by measured / reported. NaN in a result column
    // means that no usable value can be given.
    void batteryCorrections_data()
    {
        QTest::addColumn<double>("measured");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("reported");
        QTest::addColumn<double>("divider");
        QTest::addColumn<double>("ampsPerVolt");

        const double nan = qQNaN();
        // 12 x 10 / 11 is about 10.91, the same for both functions.
        QTest::newRow("normal") << 12.0 << 10.0 << 11.0 << 12.0 * 10.0 / 11.0 << 12.0 * 10.0 / 11.0;
        QTest::newRow("reported 0") << 12.0 << 10.0 << 0.0 << nan << nan;
        QTest::newRow("reported NaN") << 12.0 << 10.0 << nan << nan << nan;
        QTest::newRow("measured 0") << 0.0 << 10.0 << 11.0 << nan << nan;
        QTest::newRow("measured NaN") << nan << 10.0 << 11.0 << nan << nan;
        // Every input is finite, but 1e308 times 1e308 is beyond the range of a double, so the
        // result itself has to be checked too.
        QTest::newRow("result not finite") << 1e308 << 1e308 << 1e-308 << nan << nan;
        // The one row in which the two differ: a divider may not be negative, while amps per volt
        // may, giving about -10.91.
        QTest::newRow("negative divider") << 12.0 << -10.0 << 11.0 << nan << -12.0 * 10.0 / 11.0;
    }

    void batteryCorrections()
    {
        QFETCH(double, measured);
        QFETCH(double, current);
        QFETCH(double, reported);
        QFETCH(double, divider);
        QFETCH(double, ampsPerVolt);

        const double d = PowerComponentController::calculateVoltageDivider(measured, current, reported);
        const double a = PowerComponentController::calculateAmpsPerVolt(measured, current, reported);
        // NaN does not equal itself, so whether there is a value is compared first, and the
        // numbers only where one is expected.
        QCOMPARE(qIsNaN(d), qIsNaN(divider));
        QCOMPARE(qIsNaN(a), qIsNaN(ampsPerVolt));
        if (!qIsNaN(divider)) {
            QCOMPARE(d, divider);
        }
        if (!qIsNaN(ampsPerVolt)) {
            QCOMPARE(a, ampsPerVolt);
        }
    }

    // Moves one position through its geographic, UTM and MGRS forms. Each step builds on the state
    // left by the one before, so their order matters.
    void positionDialog()
    {
        EditPositionDialogController controller;
        QSignalSpy changed(&controller, &EditPositionDialogController::coordinateChanged);

        // Southern hemisphere.
        controller.setCoordinate(QGeoCoordinate(-33.8568, 151.2153, 10));
        controller.initValues();
        // Zones are 6 degrees wide, counted from 180 degrees west: (151.2153 + 180) / 6 is about
        // 55.2, which lies in zone 56. Hemisphere 1 is the south.
        QCOMPARE(controller.zone()->rawValue().toInt(), 56);
        QCOMPARE(controller.hemisphere()->rawValue().toInt(), 1);
        QVERIFY(!controller.mgrs()->rawValue().toString().isEmpty());

        // UTM back to geographic.
        changed.clear();
        controller.setFromUTM();
        QCOMPARE(changed.count(), 1);
        // The latitude is negative, so adding 33.8568 gives the error. Conversion there and back
        // is not exact, hence the tolerance, about a tenth of a metre.
        QVERIFY(qAbs(controller.coordinate().latitude() + 33.8568) < 1e-6);
        QVERIFY(qAbs(controller.coordinate().longitude() - 151.2153) < 1e-6);
        // UTM has no height, so the altitude must be carried over from the position held before.
        QCOMPARE(controller.coordinate().altitude(), 10.0);

        // Geographic always announces, even unchanged.
        changed.clear();
        controller.setFromGeo();
        QCOMPARE(changed.count(), 1);

        // A bad MGRS text leaves the position and puts every field back.
        const QGeoCoordinate before = controller.coordinate();
        const QString mgrs = controller.mgrs()->rawValue().toString();
        controller.mgrs()->setRawValue(QStringLiteral("not a grid"));
        changed.clear();
        controller.setFromMGRS();
        // No signal, the same position and the old text: a failed conversion must leave nothing
        // half changed.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(controller.coordinate(), before);
        QCOMPARE(controller.mgrs()->rawValue().toString(), mgrs);

        // Near the pole there is no UTM zone: the UTM fields keep their values.
        controller.setCoordinate(QGeoCoordinate(89.5, 10));
        controller.initValues();
        // The geographic fields do follow the new position; only the UTM ones stay behind.
        QCOMPARE(controller.latitude()->rawValue().toDouble(), 89.5);
        QCOMPARE(controller.zone()->rawValue().toInt(), 56);
        QCOMPARE(controller.hemisphere()->rawValue().toInt(), 1);
        QCOMPARE(controller.latitude()->shortDescription(), QStringLiteral("Latitude of item position"));
    }
};

VNT_TEST_APP_MAIN(CommonSetupPagesTest)
#include "CommonSetupPagesTest.moc"
