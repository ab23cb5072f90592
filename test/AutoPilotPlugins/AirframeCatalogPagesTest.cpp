// The airframe and summary pages while the airframe catalogue is still being
// read from a large file beside the settings: they open at once with nothing
// and fill in when the read ends. The file is a pipe written only once the
// pages are open, so the read cannot end before.
#include "../Vehicle/VehicleTestFixture.h"

#include "AirframeComponentController.h"
#include "PX4AirframeLoader.h"
#include "SimulatedParameterServer.h"
#include "SummaryComponentController.h"
#include "VntTestApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kHexaRotorX = 11;

// A valid airframe file of about 4 MB: the hexarotor the vehicle names and
// many more types whose airframes carry long descriptions.
QByteArray largeAirframeFile()
{
    QByteArray text("<?xml version=\"1.0\" encoding=\"UTF-8\"?><airframes><version>1</version>"
                    "<airframe_group name=\"HexaRotorX\" image=\"HexaRotorX\" subimage=\"HexaRotorX-reversed\">"
                    "<airframe name=\"HexaRotorX\" id=\"11\"/><airframe name=\"HexaRotorX-Reversed\" id=\"11\"/></airframe_group>");
    const QByteArray description(200, 'd');
    for (int group = 0; group < 2000; group++) {
        text += "<airframe_group name=\"Filler " + QByteArray::number(group) + "\" image=\"Coaxial\">";
        for (int airframe = 0; airframe < 10; airframe++) {
            text += "<airframe name=\"F" + QByteArray::number(airframe) + "\" id=\"" + QByteArray::number(1000 + group)
                    + "\"><description>" + description + "</description></airframe>";
        }
        text += "</airframe_group>";
    }
    return text + "</airframes>";
}

} // namespace

class AirframeCatalogPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase()
    {
        QFile::remove(VntApplication::cachedAirframeMetaDataFile());
    }

    // Runs once per process: the catalogue is read once per run.
    void pagesFillInWhenTheReadEnds()
    {
        const QString local = VntApplication::cachedAirframeMetaDataFile();
        QVERIFY(QDir().mkpath(QFileInfo(local).absolutePath()));
        QFile::remove(local);
        QCOMPARE(mkfifo(QFile::encodeName(local).constData(), 0600), 0);
        const QByteArray file = largeAirframeFile();
        QVERIFY(file.size() > 4000000);

        // The file is written once the pages are open, or after the generous
        // wait when opening them waits for the read.
        std::atomic<bool> pagesOpen { false };
        std::thread writer([&] {
            // Opens once the reader has opened its end.
            int fd = -1;
            for (QDeadlineTimer opened(kVntWaitMs); fd < 0 && !opened.hasExpired();) {
                fd = ::open(QFile::encodeName(local).constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, 0);
            }
            QDeadlineTimer deadline(kVntWaitMs);
            while (!pagesOpen && !deadline.hasExpired()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            for (qint64 written = 0; fd >= 0 && written < file.size();) {
                const ssize_t n = ::write(fd, file.constData() + written, size_t(file.size() - written));
                if (n <= 0) {
                    break;
                }
                written += n;
            }
            if (fd >= 0) {
                ::close(fd);
            }
        });
        struct Join {
            std::thread& thread;
            std::atomic<bool>& release;
            ~Join() { release = true; thread.join(); }
        } join { writer, pagesOpen };

        // The vehicle's setup plugin starts the read.
        ConnectedVehicle c;
        QVERIFY(c.connectWithParameters(71, [](SimulatedParameterServer* server) {
            server->setInt(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
            server->setInt(QStringLiteral("AC_UAVType"), MAV_PARAM_TYPE_INT32, kHexaRotorX);
            server->setFloat(QStringLiteral("AC_Yaw_b"), 0.3f);
        }));
        QVERIFY(AirframeCatalog::reading());

        AirframeComponentController airframePage;
        SummaryComponentController summaryPage;
        pagesOpen = true;
        QSignalSpy typesChanged(&airframePage, &AirframeComponentController::airframeTypesChanged);
        QSignalSpy summaryChanged(&summaryPage, &SummaryComponentController::uavTypeInfoChanged);

        // Open with nothing: no types, no airframe, no custom panel yet.
        QVERIFY(airframePage.airframeTypes().isEmpty());
        QCOMPARE(airframePage.autostartId(), kHexaRotorX);
        QCOMPARE(airframePage.currentAirframeType(), QString());
        QVERIFY(!airframePage.showCustomConfigPanel());
        QVERIFY(summaryPage.uavTypeUnknown());

        // The read ends: both pages fill in.
        QVERIFY(typesChanged.wait(kVntWaitMs));
        QVERIFY(!AirframeCatalog::reading());
        QCOMPARE(AirframeCatalog::instance().entries().count(), 2001);
        QCOMPARE(airframePage.airframeTypes().count(), 2001);
        QCOMPARE(airframePage.currentAirframeType(), QStringLiteral("HexaRotorX"));
        QCOMPARE(airframePage.currentVehicleName(), QStringLiteral("HexaRotorX"));
        QVERIFY(!airframePage.showCustomConfigPanel());
        QVERIFY(summaryChanged.count() > 0);
        QVERIFY(!summaryPage.uavTypeUnknown());
        QCOMPARE(summaryPage.uavTypeName(), QStringLiteral("HexaRotorX"));
        QCOMPARE(summaryPage.uavTypeImageSource(), AirframeCatalog::instance().entries().value(QStringLiteral("HexaRotorX")).imageResource);

        // A page opened now finds the catalogue at once.
        AirframeComponentController later;
        QCOMPARE(later.airframeTypes().count(), 2001);
        QCOMPARE(later.currentAirframeType(), QStringLiteral("HexaRotorX"));
    }
};

VNT_TEST_APP_MAIN(AirframeCatalogPagesTest)

#include "AirframeCatalogPagesTest.moc"
