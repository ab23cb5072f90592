#include "CommTestFixture.h"
#include "SimulatedVehicle.h"
#include "VntApplication.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

constexpr uint32_t systemTimeId = 2;

QString sharedTempFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TelemetryLogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void recordsAreByteExact();
    void lostLogsAreSavedAtStart();
    void plantedFolderIsRefused();
    void savedNamesAvoidCollisions();
};

void TelemetryLogTest::initTestCase()
{
    initCommTestCase("TelemetryLogTest");
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
}

void TelemetryLogTest::init()
{
    clearSettings();
    QDir(MAVLinkProtocol::tempLogFolder()).removeRecursively();
}

void TelemetryLogTest::recordsAreByteExact()
{
    QString logFileName;
    QByteArray received;
    const QByteArray sentBlock("\x01\x02sent block\xFF", 13);
    qint64 before = 0;
    qint64 after  = 0;
    {
        CommFixture<> f;
        SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
        QVERIFY(link);
        QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

        SimulatedVehicle vehicle;
        QVERIFY(vehicle.bind());
        vehicle.setStation(f.boundPort(link));

        // Nothing is logged before the first heartbeat.
        QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x05'))));
        QTRY_COMPARE(messages.count(), 1);
        QVERIFY(f.protocol.temporaryLogFileName().isEmpty());

        before = QDateTime::currentMSecsSinceEpoch() * 1000;
        QVERIFY(vehicle.sendHeartbeat());
        QTRY_COMPARE(messages.count(), 2);
        logFileName = f.protocol.temporaryLogFileName();
        QVERIFY(!logFileName.isEmpty());
        QCOMPARE(QFileInfo(logFileName).absolutePath(), QFileInfo(MAVLinkProtocol::tempLogFolder()).absoluteFilePath());
        QVERIFY(MAVLinkProtocol::isTempLogFileName(QFileInfo(logFileName).fileName()));
        QCOMPARE(QFileInfo(logFileName).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QCOMPARE(QFileInfo(MAVLinkProtocol::tempLogFolder()).permissions() & (QFileDevice::ExeGroup | QFileDevice::ExeOther),
                 QFileDevice::Permissions());

        QByteArray payload(12, '\x02');
        payload[11] = '\x09';
        received = vehicle.frame(systemTimeId, payload);
        QVERIFY(vehicle.send(received));
        QTRY_COMPARE(messages.count(), 3);
        f.protocol.logSentBytes(link.get(), sentBlock);
        after = QDateTime::currentMSecsSinceEpoch() * 1000;
        // Closing at shutdown keeps the log for the next start.
    }

    QFile log(logFileName);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    log.close();
    QFile::remove(logFileName);

    QCOMPARE(content.size(), 8 + received.size() + 8 + sentBlock.size());
    QCOMPARE(content.mid(8, received.size()), received);
    QCOMPARE(content.mid(8 + received.size() + 8), sentBlock);
    const auto* raw = reinterpret_cast<const uchar*>(content.constData());
    const qint64 firstStamp  = qint64(qFromBigEndian<quint64>(raw));
    const qint64 secondStamp = qint64(qFromBigEndian<quint64>(raw + 8 + received.size()));
    QVERIFY(before <= firstStamp && firstStamp <= secondStamp && secondStamp <= after);
    QCOMPARE(firstStamp % 1000, 0);
}

void TelemetryLogTest::lostLogsAreSavedAtStart()
{
    const QDir folder(MAVLinkProtocol::tempLogFolder());
    QVERIFY(QDir().mkpath(folder.path()));
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QString lost      = folder.filePath(QStringLiteral("FlightData123456.mavlink"));
    const QString emptyLost = folder.filePath(QStringLiteral("FlightData654321.mavlink"));
    const QString otherName = folder.filePath(QStringLiteral("notours.mavlink"));
    const QString shared    = QDir(sharedTempFolder()).filePath(QStringLiteral("FlightData111111.mavlink"));
    const QString foreign   = QDir(sharedTempFolder()).filePath(QStringLiteral("other.mavlink"));
    writeFile(lost, QByteArray(20, 'x'));
    writeFile(emptyLost, QByteArray());
    writeFile(otherName, QByteArray(5, 'y'));
    writeFile(shared, QByteArray(5, 'z'));
    writeFile(foreign, QByteArray(5, 'w'));

    MAVLinkProtocol protocol(nullptr, nullptr);
    QSignalSpy saved(&protocol, &MAVLinkProtocol::saveTelemetryLog);
    protocol.checkForLostLogFiles();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(QFileInfo(saved.first()[0].toString()).absoluteFilePath(), QFileInfo(lost).absoluteFilePath());
    QVERIFY(!QFile::exists(emptyLost));
    QVERIFY(QFile::exists(lost));

    // Removing the station's own logs leaves every other file alone.
    protocol.deleteTempLogFiles();
    QVERIFY(!QFile::exists(lost));
    for (const QString& untouched : { otherName, shared, foreign }) {
        QVERIFY2(QFile::exists(untouched), qPrintable(untouched));
        QFile::remove(untouched);
    }
}

void TelemetryLogTest::plantedFolderIsRefused()
{
    // Someone else put a link where the private folder belongs.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QVERIFY(QFile::link(elsewhere.path(), MAVLinkProtocol::tempLogFolder()));

    {
        CommFixture<> f;
        SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
        QVERIFY(link);
        QSignalSpy status(&f.protocol, &MAVLinkProtocol::protocolStatusMessage);

        SimulatedVehicle vehicle;
        QVERIFY(vehicle.bind());
        vehicle.setStation(f.boundPort(link));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Temporary log folder is not a private folder:")));
        QVERIFY(vehicle.sendHeartbeat());
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first()[0].toString(), QStringLiteral("MAVLink Protocol"));
        QVERIFY(status.first()[1].toString().startsWith(QStringLiteral("Opening Flight Data file for writing failed.")));
        QVERIFY(f.protocol.temporaryLogFileName().isEmpty());
    }
    QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    QFile::remove(MAVLinkProtocol::tempLogFolder());
}

void TelemetryLogTest::savedNamesAvoidCollisions()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The name is made from the current second: occupy this second and the
    // next one, plain and ".1", so the answer is ".2" whichever second it sees.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime& time : { now, now.addSecs(1) }) {
        const QString stamp = time.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
        writeFile(QDir(folder.path()).filePath(stamp + QStringLiteral(".tlog")), "a");
        writeFile(QDir(folder.path()).filePath(stamp + QStringLiteral(".1.tlog")), "b");
    }
    const QString name = VntApplication::telemetryLogFileName(folder.path());
    QVERIFY2(name.endsWith(QStringLiteral(".2.tlog")), qPrintable(name));
    QVERIFY(!QFile::exists(QDir(folder.path()).filePath(name)));
}

QTEST_MAIN(TelemetryLogTest)
#include "TelemetryLogTest.moc"
