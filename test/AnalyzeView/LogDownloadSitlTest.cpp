// Log download from ArduPilot's copter simulator, a peer nobody on this
// project wrote: it logs while disarmed for about 10 s, then the list shows
// as many logs as its logs/ folder holds (all "Available", ids from 1 on the
// vehicle), entry 0 downloads byte-identical to logs/00000001.BIN, a second
// download gets "_1", and Erase All leaves the list empty.

#include "SitlStation.h"

#include "LinkManager.h"
#include "LogDownloadController.h"
#include "LogListWaits.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "MAVLinkProtocol.h"
#include "VntApplication.h"
#include "VntLogModel.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_param_set.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds up only the .BIN files directly in the folder. A folder that does not exist yet counts as 0
// bytes, so this can be polled before the simulator has created it.
qint64 folderBytes(const QString& folder)
{
    qint64 bytes = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList({ QStringLiteral("*.BIN") }, QDir::Files)) {
        bytes += info.size();
    }
    return bytes;
}

}

class LogDownloadSitlTest : public QObject
{
    Q_OBJECT

private:
    // Sends one PARAM_SET and awaits no PARAM_VALUE reply, so true does not mean that the vehicle
    // has applied the value.
    bool _setParameter(const char* name, float value)
    {
        VntToolbox* toolbox = vntApp()->toolbox();
        const SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
        if (!link) {
            return false;
        }
        mavlink_message_t message;
        // All 16 bytes go into the message, hence the zero fill. qstrncpy keeps the last byte for
        // the terminator, so names up to 15 characters survive whole; LOG_DISARMED has 12.
        char id[16] = {};
        qstrncpy(id, name, sizeof(id));
        // The target is fixed to system 1, component 1. The value travels as a float whatever the
        // declared type, so 0 is sent as 0.0.
        mavlink_msg_param_set_pack_chan(static_cast<uint8_t>(toolbox->mavlinkProtocol()->getSystemId()), 190,
                                        link->mavlinkChannel(), &message, 1, 1, id, value, 2 /* MAV_PARAM_TYPE_INT8 */);
        return _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
    }

private slots:
    void initTestCase()
    {
        if (!SitlPeer::available()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): test skipped")
                             .arg(SitlPeer::binary())));
        }
        // Must come before start(). The test never arms the vehicle, so without this parameter
        // there might be no log to wait for.
        _sitl.setExtraParameters({ { QStringLiteral("LOG_DISARMED"), QStringLiteral("1") } });
        QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));
        // An empty string means success; otherwise the text says what failed and becomes the
        // test's message.
        const QString connected = VntSitlStation::connect(_sitl.port(), QStringLiteral("sitl"), _vehicle);
        QVERIFY2(connected.isEmpty(), qPrintable(connected));
        QVERIFY(VntSitlStation::waitActive(_vehicle, 30000));
    }

    void cleanupTestCase()
    {
        VntSitlStation::disconnectAll();
        _sitl.stop();
    }

    void listDownloadErase()
    {
        const QString logs = QDir(_sitl.folder()).filePath(QStringLiteral("logs"));
        QVERIFY2(QTest::qWaitFor([&]() { return folderBytes(logs) > 0; }, 60000), "the simulator wrote no log");
        QTest::qWait(10000);
        // Logging has to stop before the list is requested: a file still growing would no longer
        // match the listed size or the downloaded bytes.
        QVERIFY(_setParameter("LOG_DISARMED", 0));
        // Wait until the log stops growing.
        for (int i = 0; i < 60; i++) {
            // Two equal totals 3 s apart count as finished; the pauses add up to at most 60 × 3 s
            // = 180 s.
            const qint64 before = folderBytes(logs);
            QTest::qWait(3000);
            if (folderBytes(logs) == before) {
                break;
            }
        }
        const QStringList binFiles = QDir(logs).entryList({ QStringLiteral("*.BIN") }, QDir::Files, QDir::Name);
        QVERIFY(!binFiles.isEmpty());

        LogDownloadController controller;
        QCOMPARE(controller.vehicle(), _vehicle.data());
        controller.refresh();
        QVERIFY(waitForLogList(&controller, [&]() { return !controller.requestingList(); }, 60000));
        QCOMPARE(controller.model()->count(), binFiles.count());
        // With offset 1, row 0 stands for the vehicle's log 1, which is why it is compared with
        // 00000001.BIN below.
        QCOMPARE(controller.idOffset(), 1);
        for (int i = 0; i < controller.model()->count(); i++) {
            QCOMPARE(controller.model()->get(i)->status(), QStringLiteral("Available"));
        }
        const QByteArray expected = readFile(QDir(logs).filePath(QStringLiteral("00000001.BIN")));
        QCOMPARE(qint64(controller.model()->get(0)->size()), qint64(expected.size()));

        QTemporaryDir folder;
        for (int round = 0; round < 2; round++) {
            // Selected anew in each round, because starting a download takes the entry out of the
            // selection.
            controller.model()->get(0)->setSelected(true);
            controller.download(folder.path());
            QVERIFY2(QTest::qWaitFor([&]() { return !controller.downloadingLogs(); }, 300000), "the download never ended");
            QCOMPARE(controller.model()->get(0)->status(), QStringLiteral("Downloaded"));
        }
        const QStringList files = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.count(), 2);
        for (const QString& name : files) {
            QVERIFY2(name.endsWith(QStringLiteral(".bin")), qPrintable(name));
            QVERIFY(readFile(folder.filePath(name)) == expected);
        }
        // Either position is accepted, so the check does not depend on how the plain and the
        // suffixed name sort.
        QVERIFY(files.at(0).endsWith(QStringLiteral("_1.bin")) || files.at(1).endsWith(QStringLiteral("_1.bin")));

        // The simulator erases in the background: a Refresh a little later
        // (as the operator would press it) finds the list empty.
        controller.eraseAll();
        QVERIFY(QTest::qWaitFor([&]() { return !controller.requestingList(); }, 60000));
        for (int i = 0; i < 15 && controller.model()->count() != 0; i++) {
            QTest::qWait(2000);
            controller.refresh();
            // The count may be read only after the request has ended: refresh() clears the rows at
            // once, so an earlier 0 would prove nothing about the vehicle.
            QVERIFY(QTest::qWaitFor([&]() { return !controller.requestingList(); }, 60000));
        }
        QCOMPARE(controller.model()->count(), 0);
        // Checks the simulator's own folder too, since an empty list alone shows only the
        // station's view.
        QVERIFY(QDir(logs).entryList({ QStringLiteral("*.BIN") }, QDir::Files).isEmpty());
    }

private:
    SitlPeer          _sitl;
    // Becomes null by itself when the vehicle is destroyed, so it cannot dangle after the links
    // are closed.
    QPointer<Vehicle> _vehicle;
};

VNT_TEST_APP_MAIN(LogDownloadSitlTest)

#include "LogDownloadSitlTest.moc"
