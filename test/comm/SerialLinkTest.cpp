/*
 * Drives real serial links end to end over a pseudo terminal, then checks serial configuration and
 * USB port classification without opening a device. The link tests register a configuration with
 * the fixture's link manager, let it build and connect the link, and watch the outcome through
 * signal spies. Bytes move through the event loop, so results that arrive later are awaited with
 * the QTRY macros, while plain QCOMPARE marks what must already hold. The classification tests
 * call static functions with hand-made identities and need neither manager nor link.
 */
#include "CommTestFixture.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "SimulatedVehicle.h"
#include "VntSerialPortInfo.h"

#include <QSignalSpy>
#include <QTest>

// Lets QTest store the enum in a data column and QFETCH read it back.
Q_DECLARE_METATYPE(VntSerialPortInfo::BoardType_t)

class SerialLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QTest calls this before each test function, and again before each data row of
    // boardClassification.
    void init();

    void heartbeatOverPseudoTerminal();
    void unpluggedPortDisconnects();
    void missingDeviceReportsError();
    void configurationFields();
    void boardClassification_data();
    void boardClassification();
    void secondaryPortsAreSkipped();
};

void SerialLinkTest::initTestCase()
{
    initCommTestCase("SerialLinkTest");
    // Qt must know the type by this name before it can copy a message into a queued signal call.
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
}

void SerialLinkTest::init()
{
    clearSettings();
}

namespace {

SharedLinkConfigurationPtr serialConfiguration(LinkManager& manager, const QString& portName)
{
    // The name "serial" reappears in the error text that missingDeviceReportsError expects, so
    // change both together.
    auto config = new SerialConfiguration(QStringLiteral("serial"));
    config->setPortName(portName);
    config->setBaud(115200);
    return manager._registerConfiguration(config);
}

} // namespace

void SerialLinkTest::heartbeatOverPseudoTerminal()
{
    PseudoTerminal pty;
    QVERIFY(pty.open());

    // Declared after the pseudo terminal and therefore destroyed before it, so the fixture is torn
    // down while the device still exists.
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(serialConfiguration(f.linkManager, pty.slaveName()));
    QVERIFY(link);
    QVERIFY(std::dynamic_pointer_cast<SerialLink>(link));

    // The spy must exist before the heartbeat is sent, or the signal could be missed.
    QSignalSpy heartbeats(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    SimulatedVehicle vehicle(5, 1);
    vehicle.attach(&pty);
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(heartbeats.count(), 1);
    QCOMPARE(heartbeats.first()[0].value<LinkInterface*>(), link.get());
    // 5 is the system id given to the simulated vehicle above, so the id survived the trip through
    // the frame and the parser.
    QCOMPARE(heartbeats.first()[1].toInt(), 5);

    // And the other way: what the station writes arrives at the vehicle, and
    // is announced first (for the telemetry log).
    QSignalSpy sent(link.get(), &LinkInterface::bytesSent);
    const QByteArray frame = SimulatedVehicle::buildFrame(2, 0, 255, 190, 0, QByteArray(9, '\0'));
    link->writeBytesQueued(frame);
    QTRY_COMPARE(vehicle.receivedMessages().count(), 1);
    QCOMPARE(int(vehicle.receivedMessages().first().sysid), 255);
    // Checked without waiting: by the time the vehicle has the frame, the announcement must
    // already have been made, once and with the whole frame in it.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first()[1].toByteArray(), frame);
}

void SerialLinkTest::unpluggedPortDisconnects()
{
    // On the heap, so the test can destroy the device while the link is still open.
    auto pty = new PseudoTerminal;
    QVERIFY(pty->open());

    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(serialConfiguration(f.linkManager, pty->slaveName()));
    QVERIFY(link);
    QSignalSpy disconnected(link.get(), &LinkInterface::disconnected);

    // The device goes away under the open port: no vehicle uses the link, so
    // it closes and leaves the manager.
    delete pty;
    QTRY_COMPARE(disconnected.count(), 1);
    QVERIFY(!link->isConnected());
    // Leaving the manager's list may come later than the disconnected signal, hence the second
    // wait. The local shared pointer keeps the link object valid meanwhile.
    QTRY_VERIFY(f.linkManager.links().isEmpty());
}

void SerialLinkTest::missingDeviceReportsError()
{
    CommFixture<> f;
    SharedLinkConfigurationPtr config = serialConfiguration(f.linkManager, QStringLiteral("/dev/vnt-no-such-port"));

    QStringList errors;
    // Declared after the error list and so destroyed first, which cuts both connections before the
    // list they append to is gone.
    QObject context;
    // The link does not exist until createConnectedLink runs, and it fails inside that same call.
    // Hooking the error signal as soon as the configuration reports a link is the way to catch it.
    // The null check covers changes where no link is set.
    connect(config.get(), &LinkConfiguration::linkChanged, &context, [&]() {
        if (LinkInterface* created = config->link()) {
            connect(created, &LinkInterface::communicationError, &context,
                    [&errors](const QString& title, const QString& error) { errors << title << error; });
        }
    });

    QVERIFY(!f.linkManager.createConnectedLink(config));
    // Each error appends a title and a text, so two entries mean exactly one error.
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors[0], QStringLiteral("Link Error"));
    const QString prefix = QStringLiteral("Error on link serial. Error connecting: Could not create port. ");
    // What follows the prefix comes from the system and varies, so it only has to be non-empty.
    QVERIFY2(errors[1].startsWith(prefix) && errors[1].length() > prefix.length(), qPrintable(errors[1]));
    QVERIFY(f.linkManager.links().isEmpty());
    QCOMPARE(config->link(), nullptr);
    // The channel went back.
    QCOMPARE(int(f.linkManager.allocateMavlinkChannel()), 1);
}

void SerialLinkTest::configurationFields()
{
    SerialConfiguration config(QStringLiteral("c"));
    QCOMPARE(config.baud(), 57600);
    QCOMPARE(config.dataBits(), 8);
    QCOMPARE(config.stopBits(), 1);

    config.setPortName(QStringLiteral("  \\\\.\\COM7 "));
    // Surrounding blanks are trimmed but the device prefix stays. Only the display name drops it,
    // leaving COM7.
    QCOMPARE(config.portName(), QStringLiteral("\\\\.\\COM7"));
    QCOMPARE(config.portDisplayName(), QStringLiteral("COM7"));
    // An empty name is ignored and the previous one is kept.
    config.setPortName(QString());
    QCOMPARE(config.portName(), QStringLiteral("\\\\.\\COM7"));

    // Only the keys present are loaded: no "baud" keeps the default.
    QSettings settings;
    settings.setValue(QStringLiteral("root/portName"), QStringLiteral("/dev/ttyACM0"));
    settings.setValue(QStringLiteral("root/parity"), 2);
    SerialConfiguration loaded(QStringLiteral("loaded"));
    loaded.loadSettings(settings, QStringLiteral("root"));
    QCOMPARE(loaded.baud(), 57600);
    QCOMPARE(loaded.parity(), 2);
    QCOMPARE(loaded.portName(), QStringLiteral("/dev/ttyACM0"));

    // Copies carry every field, the USB-direct flag included.
    loaded.setUsbDirect(true);
    // The copy comes back as a base pointer that the caller owns. The cast below gives null if the
    // copy lost its serial type.
    std::unique_ptr<LinkConfiguration> copy(LinkConfiguration::createCopy(&loaded));
    auto serialCopy = qobject_cast<SerialConfiguration*>(copy.get());
    QVERIFY(serialCopy);
    QVERIFY(serialCopy->usbDirect());
    QCOMPARE(serialCopy->parity(), 2);
    QCOMPARE(serialCopy->portName(), QStringLiteral("/dev/ttyACM0"));
}

void SerialLinkTest::boardClassification_data()
{
    // Values in each row follow this column order. A vendor or product of -1 means the port
    // reports no such id, which leaves the description and manufacturer to decide.
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<VntSerialPortInfo::BoardType_t>("type");
    QTest::addColumn<QString>("name");

    QTest::newRow("vendor wildcard") << 12642 << 4242 << QString() << QString() << true << VntSerialPortInfo::BoardTypePixhawk << "Holybro";
    QTest::newRow("first row wins") << 9900 << 22 << QString() << QString() << true << VntSerialPortInfo::BoardTypePixhawk << "PX4 FMU V2";
    QTest::newRow("radio") << 1027 << 24597 << QString() << QString() << true << VntSerialPortInfo::BoardTypeSiKRadio << "SiK Radio";
    QTest::newRow("rtk") << 5446 << 425 << QString() << QString() << true << VntSerialPortInfo::BoardTypeRTKGPS << "U-blox RTK GPS";
    QTest::newRow("flow") << 9900 << 21 << QString() << QString() << true << VntSerialPortInfo::BoardTypePX4Flow << "PX4 Flow";
    QTest::newRow("bootloader description") << -1 << -1 << "PX4 BL FMU v5.x" << QString() << true << VntSerialPortInfo::BoardTypePixhawk << "Pixhawk";
    QTest::newRow("case-insensitive") << -1 << -1 << "ft231x usb uart" << QString() << true << VntSerialPortInfo::BoardTypeSiKRadio << "SiK Radio";
    QTest::newRow("android only") << -1 << -1 << "Some USB UART" << QString() << false << VntSerialPortInfo::BoardTypeUnknown << QString();
    QTest::newRow("manufacturer") << -1 << -1 << "whatever" << "mRo" << true << VntSerialPortInfo::BoardTypePixhawk << "Pixhawk";
    QTest::newRow("unknown") << 1 << 2 << "modem" << "acme" << false << VntSerialPortInfo::BoardTypeUnknown << QString();
}

void SerialLinkTest::boardClassification()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(bool, recognised);
    QFETCH(VntSerialPortInfo::BoardType_t, type);
    QFETCH(QString, name);

    // Starts as a value the unrecognised rows do not expect, so they pass only if classify itself
    // writes BoardTypeUnknown.
    VntSerialPortInfo::BoardType_t boardType = VntSerialPortInfo::BoardTypePX4Flow;
    QString boardName;
    // For -1 the "has id" flag is false and qMax passes 0, where a bare cast to quint16 would turn
    // it into 65535.
    QCOMPARE(VntSerialPortInfo::classify(vendor >= 0, quint16(qMax(vendor, 0)), product >= 0, quint16(qMax(product, 0)),
                                         description, manufacturer, boardType, boardName), recognised);
    QCOMPARE(boardType, type);
    // The name is compared only for recognised boards; otherwise its content is left open.
    if (recognised) {
        QCOMPARE(boardName, name);
    }
}

void SerialLinkTest::secondaryPortsAreSkipped()
{
    auto port = [](const char* location, quint16 vendor, quint16 product, const char* serial) {
        VntSerialPortInfo::PortIdentity identity;
        identity.systemLocation       = QString::fromLatin1(location);
        identity.portName             = QString::fromLatin1(location);
        identity.hasVendorIdentifier  = true;
        identity.vendorIdentifier     = vendor;
        identity.hasProductIdentifier = true;
        identity.productIdentifier    = product;
        identity.serialNumber         = QString::fromLatin1(serial);
        return identity;
    };
    const QList<VntSerialPortInfo::PortIdentity> ports = {
        port("/dev/ttyACM0", 9900, 17, "ABC"),
        port("/dev/ttyACM1", 9900, 17, "ABC"),        // second port of the same board
        port("/dev/ttyACM2", 9900, 18, "ABC"),        // another product
        port("/dev/ttyUSB0", 1027, 24597, "0"),
        port("/dev/ttyUSB1", 1027, 24597, "0"),       // serial "0" never pairs
        port("/dev/ttyUSB2", 1027, 24597, ""),
        port("/dev/ttyUSB3", 1027, 24597, ""),        // nor does an empty one
        port("/dev/tty.Bluetooth-Incoming-Port", 0, 0, "X"),
    };
    // The result holds indexes into the input, in order. Index 1 drops out because vendor, product
    // and serial number all repeat index 0, while index 2 stays because its product is 18. Index 7
    // drops out although nothing else shares its identity, so its location must be what excludes
    // it.
    QCOMPARE(VntSerialPortInfo::portsToKeep(ports), QList<int>({ 0, 2, 3, 4, 5, 6 }));
}

// Generates main(). The moc output is included after it because the Q_OBJECT class is declared in
// this source file, not in a header.
QTEST_MAIN(SerialLinkTest)
#include "SerialLinkTest.moc"
