/*
 * Drives the upgrade thread's controller directly and checks the signals it sends while it
 * searches for a board, flashes it, fails or is cancelled. A test starts the search, changes the
 * fake port list to plug the scripted bootloader in or out, and waits for the matching signal. The
 * order matters: a board is opened when it appears after the search has started, and a flash can
 * start once foundBoardInfo has reported the open bootloader. The device counts erases and
 * reboots, which shows whether the board was really let go.
 */
#include "FakePorts.h"
#include "FirmwareFixtures.h"
#include "FirmwareImage.h"
#include "PX4FirmwareUpgradeThread.h"
#include "ScriptedBootloader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace FirmwareFixtures;

// The board search and the flash on the upgrade thread, with a fake port list
// and a scripted bootloader on a pseudo-terminal.
class PX4FirmwareUpgradeThreadTest : public QObject
{
    Q_OBJECT

private slots:
    // The namespace is needed, as the bare name would call this function again.
    void initTestCase() { FirmwareFixtures::initTestCase("PX4FirmwareUpgradeThreadTest"); }

    void _boardPresentAtStartThenReplugged();
    void _noBoard_data();
    void _noBoard();
    void _fullFlashStatusOrder();
    void _eraseFailure();
    void _cancel();

private:
    // Starts a search with no board and plugs the device in afterwards, so its bootloader is opened.
    bool _openBoard(PX4FirmwareUpgradeThreadController& controller, FakePorts& ports, const ScriptedBootloader& device);

    // Holds the image files the tests write, and is removed with the test object.
    QTemporaryDir _dir;
};

// Returns true once foundBoardInfo has come, so the bootloader is open and startFlash() or
// cancel() can follow. The device must be started beforehand, because its port name is put in the
// list. A timeout at either step gives false.
bool PX4FirmwareUpgradeThreadTest::_openBoard(PX4FirmwareUpgradeThreadController& controller, FakePorts& ports,
                                              const ScriptedBootloader& device)
{
    // Both spies are made before the search starts, so neither signal can slip by.
    QSignalSpy noBoard(&controller, &PX4FirmwareUpgradeThreadController::noBoardFound);
    QSignalSpy boardInfo(&controller, &PX4FirmwareUpgradeThreadController::foundBoardInfo);
    ports.set({});
    controller.startFindBoardLoop();
    if (!noBoard.wait(kVntWaitMs)) {
        return false;
    }
    ports.set({ FakePorts::pixhawk(device.portName()) });
    return boardInfo.wait(kVntWaitMs);
}

// Follows a board that is there from the start through being unplugged and plugged in again; the
// bootloader is opened the second time.
void PX4FirmwareUpgradeThreadTest::_boardPresentAtStartThenReplugged()
{
    ScriptedBootloader::Config config;
    ScriptedBootloader device(config);
    QVERIFY(device.start());
    FakePorts ports;
    // The GPS comes first in the list, so the search has to pass over it to find the board.
    ports.set({ FakePorts::rtkGps("/dev/null"), FakePorts::pixhawk(device.portName()) });

    PX4FirmwareUpgradeThreadController controller(nullptr, ports.lister());
    QSignalSpy found(&controller, &PX4FirmwareUpgradeThreadController::foundBoard);
    QSignalSpy gone(&controller, &PX4FirmwareUpgradeThreadController::boardGone);
    QSignalSpy info(&controller, &PX4FirmwareUpgradeThreadController::foundBoardInfo);
    QSignalSpy noBoard(&controller, &PX4FirmwareUpgradeThreadController::noBoardFound);
    controller.startFindBoardLoop();

    QVERIFY(found.wait(kVntWaitMs));
    // The first argument tells whether the board was already there when the search began. It is
    // true here and false after the replug below.
    QCOMPARE(found.at(0).at(0).toBool(), true);
    QCOMPARE(found.at(0).at(1).value<FirmwareUpgradePort>().portName, device.portName());
    QCOMPARE(found.at(0).at(2).toInt(), int(VntSerialPortInfo::BoardTypePixhawk));
    QCOMPARE(found.at(0).at(3).toString(), QString("PX4 FMU V5"));
    // A board already present may not be in its bootloader: it is not opened.
    QTest::qWait(1200);
    // The wait leaves time for more passes: the same board must not be reported twice, nor opened.
    QCOMPARE(found.count(), 1);
    QCOMPARE(info.count(), 0);
    QCOMPARE(noBoard.count(), 0);

    ports.set({});
    QVERIFY(gone.wait(kVntWaitMs));
    ports.set({ FakePorts::pixhawk(device.portName()) });
    QVERIFY(info.wait(kVntWaitMs));
    QCOMPARE(found.count(), 2);
    QCOMPARE(found.at(1).at(0).toBool(), false);
    // The 50 is the board id and 2 * 1024 * 1024, 2097152 bytes, the flash size. Both are defaults
    // of the scripted device, as the config is left unchanged.
    QCOMPARE(info.at(0), QVariantList({ 5, 50, 2 * 1024 * 1024 }));
}

void PX4FirmwareUpgradeThreadTest::_noBoard_data()
{
    QTest::addColumn<QList<FirmwareUpgradePort>>("ports");
    QTest::newRow("no ports") << QList<FirmwareUpgradePort>();
    // Ports are present in this row, but neither kind counts as a board to upgrade, so the result
    // is the same as with no ports.
    QTest::newRow("only an RTK GPS and an OpenPilot board")
        << QList<FirmwareUpgradePort> { FakePorts::rtkGps("/dev/ttyACM7"), FakePorts::openPilot("/dev/ttyACM8") };
}

// noBoardFound reports the outcome of the first pass and is not repeated while the list stays
// without a board.
void PX4FirmwareUpgradeThreadTest::_noBoard()
{
    QFETCH(QList<FirmwareUpgradePort>, ports);
    FakePorts fakePorts;
    fakePorts.set(ports);
    PX4FirmwareUpgradeThreadController controller(nullptr, fakePorts.lister());
    QSignalSpy found(&controller, &PX4FirmwareUpgradeThreadController::foundBoard);
    QSignalSpy noBoard(&controller, &PX4FirmwareUpgradeThreadController::noBoardFound);
    controller.startFindBoardLoop();
    QVERIFY(noBoard.wait(kVntWaitMs));
    // Later passes stay silent.
    QTest::qWait(1300);
    QCOMPARE(noBoard.count(), 1);
    QCOMPARE(found.count(), 0);
}

// Flashes a small image and compares everything reported on the way with one fixed list, so a
// missing, extra or misplaced report fails the test.
void PX4FirmwareUpgradeThreadTest::_fullFlashStatusOrder()
{
    ScriptedBootloader::Config config;
    config.flashSize = 4096;
    ScriptedBootloader device(config);
    QVERIFY(device.start());
    FakePorts ports;
    PX4FirmwareUpgradeThreadController controller(nullptr, ports.lister());
    QVERIFY(_openBoard(controller, ports, device));

    const QByteArray bytes = imageBytes(1000);
    const QString path = _dir.filePath("full.bin");
    writeFile(path, bytes);
    // The flash is given a pointer to this image, so it has to live until flashComplete has come.
    FirmwareImage image;
    // The 50 matches the device's board id.
    QVERIFY(image.loadFile(path, 50));

    // Every report of the flash in the order it came.
    QStringList events;
    // With the test object as context the lambdas run in its thread, so the list needs no lock.
    connect(&controller, &PX4FirmwareUpgradeThreadController::eraseStarted,  this, [&events]() { events << "eraseStarted"; });
    connect(&controller, &PX4FirmwareUpgradeThreadController::eraseComplete, this, [&events]() { events << "eraseComplete"; });
    connect(&controller, &PX4FirmwareUpgradeThreadController::flashComplete, this, [&events]() { events << "flashComplete"; });
    connect(&controller, &PX4FirmwareUpgradeThreadController::status, this, [&events](const QString& s) { events << s; });
    connect(&controller, &PX4FirmwareUpgradeThreadController::error, this, [&events](const QString& s) { events << "error " + s; });
    connect(&controller, &PX4FirmwareUpgradeThreadController::updateProgress, this, [&events](int curr, int total) {
        // The number of reports in between depends on the block size, so just the last one is
        // recorded. The list below expects it once, while programming.
        if (curr == total) {
            events << "progress done";
        }
    });
    // Connected after the lambdas, and slots are called in the order of connection, so
    // "flashComplete" is already in the list when wait() returns.
    QSignalSpy complete(&controller, &PX4FirmwareUpgradeThreadController::flashComplete);
    controller.startFlash(&image);
    QVERIFY(complete.wait(kVntWaitMs));

    // The erase signals enclose their texts: eraseStarted comes before "Erasing previous
    // program..." and eraseComplete after "Erase complete".
    QCOMPARE(events, QStringList({ "eraseStarted", "Erasing previous program...", "Erase complete", "eraseComplete",
                                   "Programming new version...", "progress done", "Program complete",
                                   "Verifying program...", "Verify complete", "Rebooting board", "flashComplete" }));
    QCOMPARE(device.flash().left(1000), bytes);
    QCOMPARE(device.eraseCount(), 1);
    // Once at the end of the verify and once more when the board is let go.
    QCOMPARE(device.rebootCount(), 2);
}

// Lets the board open normally and fail at the erase. The flash must then stop with one error and
// no completion.
void PX4FirmwareUpgradeThreadTest::_eraseFailure()
{
    ScriptedBootloader::Config config;
    ScriptedBootloader device(config);
    QVERIFY(device.start());
    ScriptedBootloader::Fault fault;
    fault.kind  = ScriptedBootloader::FaultKind::Reply;
    fault.reply = QByteArray("\x12\x11", 2);
    // Command 0x23 gets the prepared two bytes as its answer, and the error text below names the
    // second of them, 0x11. Other commands are answered as usual, so _openBoard() still works.
    device.setFault(0x23, fault);

    FakePorts ports;
    PX4FirmwareUpgradeThreadController controller(nullptr, ports.lister());
    QVERIFY(_openBoard(controller, ports, device));

    const QString path = _dir.filePath("erase.bin");
    writeFile(path, imageBytes(100));
    FirmwareImage image;
    QVERIFY(image.loadFile(path, 50));

    QStringList statuses;
    connect(&controller, &PX4FirmwareUpgradeThreadController::status, this, [&statuses](const QString& s) { statuses << s; });
    QSignalSpy errors(&controller, &PX4FirmwareUpgradeThreadController::error);
    QSignalSpy complete(&controller, &PX4FirmwareUpgradeThreadController::flashComplete);
    controller.startFlash(&image);
    QVERIFY(errors.wait(kVntWaitMs));
    // Gives a second error or a late flashComplete time to show up before the counts are checked.
    QTest::qWait(300);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString("Erase failed: Send Command: Command failed: 0x11 (PROTO_FAILED)"));
    // This text belongs to a flash that went through. The reboot counted below happens without it,
    // when the board is let go.
    QVERIFY(!statuses.contains("Rebooting board"));
    QCOMPARE(complete.count(), 0);
    // The worker let the board go: it was rebooted once.
    QTRY_COMPARE(device.rebootCount(), 1);
}

// Calls cancel() in three states: while searching, with the board open, and after the board has
// been let go.
void PX4FirmwareUpgradeThreadTest::_cancel()
{
    ScriptedBootloader::Config config;
    ScriptedBootloader device(config);
    QVERIFY(device.start());
    FakePorts ports;
    PX4FirmwareUpgradeThreadController controller(nullptr, ports.lister());

    // A cancel during the search leaves the search running.
    QSignalSpy noBoard(&controller, &PX4FirmwareUpgradeThreadController::noBoardFound);
    QSignalSpy info(&controller, &PX4FirmwareUpgradeThreadController::foundBoardInfo);
    controller.startFindBoardLoop();
    QVERIFY(noBoard.wait(kVntWaitMs));
    controller.cancel();
    ports.set({ FakePorts::pixhawk(device.portName()) });
    // The board information still arrives, which shows that the search went on after the cancel.
    QVERIFY(info.wait(kVntWaitMs));

    // With the board open a cancel reboots it and lets it go; a second does nothing.
    controller.cancel();
    // The worker reboots the board some time after cancel() has returned, so the count is polled.
    QTRY_COMPARE(device.rebootCount(), 1);
    controller.cancel();
    // Long enough for a second reboot to be noticed if the repeated cancel caused one.
    QTest::qWait(1500);
    QCOMPARE(device.rebootCount(), 1);
}

// No windows are used here, but waiting for signals needs an event loop, so a core application is
// enough.
QTEST_GUILESS_MAIN(PX4FirmwareUpgradeThreadTest)
#include "PX4FirmwareUpgradeThreadTest.moc"
