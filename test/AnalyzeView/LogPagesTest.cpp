// The log pages on the main window's engine: the "Log Download" page refuses
// Refresh without a vehicle, lists a simulated vehicle's logs, writes the
// table selection into the entries and asks before erasing; the vibration
// page colours each axis against the limits and shows the clip counts; the MAVLink
// settings page shows the logging and upload settings and asks for an e-mail
// address before uploading. No QML warnings on the way.
#include "../Vehicle/VehicleTestFixture.h"
#include "LogListBurst.h"

#include "Fact.h"
#include "FactGroup.h"
#include "LogDownloadController.h"
#include "LogListWaits.h"
#include "SimulatedLogServer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntToolbox.h"
#include "VntLogModel.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntFileDialogChecks.h"
#include "VntSpeedBound.h"
#include "VntStallMeter.h"
#include "AppSettings.h"
#include "SettingsManager.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using VntQmlTest::findItem;

namespace {

// The longest the window's thread may go without answering: a stall of
// seconds, which only a fault makes, also on a busy machine (how fast the
// window answers is LogListBurstBenchmark's). Under AddressSanitizer every
// allocation costs several times as much: stalls are reported there, not
// held against the limit.
constexpr double kStallLimitMs = kVntStallFaultMs;

} // namespace

class LogPagesTest : public QObject
{
    Q_OBJECT

private:
    static QQuickWindow* _window() { return qobject_cast<QQuickWindow*>(VntTestApp::mainWindow()); }

    static QQuickItem* _createPage(const char* url)
    {
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        QQmlComponent component(engine, QUrl(QString::fromLatin1(url)));
        auto* page = qobject_cast<QQuickItem*>(component.create());
        if (!page) {
            qWarning() << component.errorString();
            return nullptr;
        }
        page->setParentItem(_window()->contentItem());
        page->setSize(QSizeF(1000, 700));
        page->setZ(1e6);
        return page;
    }

    static void _saveScreenshot(const QString& fileName)
    {
        QVERIFY(VntQmlTest::saveScreenshot(_window(), fileName, 300));
    }

    static LogDownloadController* _controller(QQuickItem* page)
    {
        return page->findChild<LogDownloadController*>();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        QVERIFY(_window());
        VntQmlTest::startCollecting();
    }

    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    void init()
    {
        VntQmlTest::qmlWarnings().clear();
        VntQmlTest::appMessages().clear();
    }

    void cleanup()
    {
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join(QLatin1Char('\n'))));
    }

    void logDownloadPage()
    {
        std::unique_ptr<QQuickItem> page(_createPage("qrc:/qml/LogDownloadPage.qml"));
        QVERIFY(page);
        LogDownloadController* controller = _controller(page.get());
        QVERIFY(controller);
        QCOMPARE(page->property("pageName").toString(), QStringLiteral("Log Download"));

        // No vehicle: refused with a message.
        QVariant refreshed;
        QVERIFY(QMetaObject::invokeMethod(page.get(), "refresh", Q_RETURN_ARG(QVariant, refreshed)));
        QVERIFY(!refreshed.toBool());
        QTRY_VERIFY(VntQmlTest::appMessages().join(QLatin1Char('\n'))
                        .contains(QStringLiteral("You must be connected to a vehicle in order to download logs.")));

        ConnectedVehicle c;
        SimulatedLogServer* server = nullptr;
        QVERIFY(c.connect(71, [&server](SimulatedVehicle* sim) { server = new SimulatedLogServer(sim); }));
        server->addLog(0, 1714979289, QByteArray(1000, 'x'));
        server->addLog(1, 0, QByteArray(2000, 'y'));
        server->addLog(2, 1714979389, QByteArray(300, 'z'));
        QTRY_VERIFY(controller->vehicle() == c.vehicle.data());
        QVERIFY(QMetaObject::invokeMethod(page.get(), "refresh", Q_RETURN_ARG(QVariant, refreshed)));
        QVERIFY(refreshed.toBool());
        QVERIFY(waitForLogList(controller, [&]() { return controller->model()->count() == 3 && !controller->requestingList(); }));
        auto* table = qobject_cast<QQuickItem*>(findItem(page.get(), QStringLiteral("logTable")));
        QVERIFY(table);
        QTRY_COMPARE(table->property("count").toInt(), 3);
        // The table has the page's width; the buttons keep a narrow column.
        QVERIFY2(table->width() > page->width() / 2, qPrintable(QString::number(table->width())));

        // A click selects one row; Ctrl adds; Shift selects a range.
        QVERIFY(QMetaObject::invokeMethod(page.get(), "selectRow", Q_ARG(QVariant, 0), Q_ARG(QVariant, 0)));
        QVERIFY(controller->model()->get(0)->selected());
        QVERIFY(QMetaObject::invokeMethod(page.get(), "selectRow", Q_ARG(QVariant, 2), Q_ARG(QVariant, int(Qt::ControlModifier))));
        QVERIFY(controller->model()->get(0)->selected() && !controller->model()->get(1)->selected() && controller->model()->get(2)->selected());
        QVERIFY(QMetaObject::invokeMethod(page.get(), "selectRow", Q_ARG(QVariant, 1), Q_ARG(QVariant, 0)));
        QVERIFY(!controller->model()->get(0)->selected() && controller->model()->get(1)->selected());
        QObject* download = findItem(page.get(), QStringLiteral("downloadButton"));
        QVERIFY(download && download->property("enabled").toBool());

        // Download asks for the folder starting in the Logs folder, also
        // when the save folder's name holds characters that a URL reserves.
        {
            AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
            const QVariant savePath = settings->savePath()->rawValue();
            QTemporaryDir home;
            QVERIFY(home.isValid());
            const QString odd = home.filePath(QStringLiteral("Field #2 %20 logs?"));
            QVERIFY(QDir().mkpath(odd));
            settings->savePath()->setRawValue(odd);
            const QString logs = QDir::cleanPath(settings->logSavePath());
            QCOMPARE(logs, QDir::cleanPath(odd + QStringLiteral("/Logs")));
            QVERIFY(QFileInfo(logs).isDir());
            QVERIFY(QMetaObject::invokeMethod(download, "clicked"));
            QFileDialog* dialog = VntFileDialogChecks::shownFileDialog();
            QVERIFY(dialog);
            QCOMPARE(QDir::cleanPath(dialog->directory().absolutePath()), logs);
            QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
            dialog->reject();
            settings->savePath()->setRawValue(savePath);
        }
        QVERIFY(!controller->downloadingLogs());

        // Erase All asks first.
        QObject* erase = findItem(page.get(), QStringLiteral("eraseAllButton"));
        QVERIFY(erase && QMetaObject::invokeMethod(erase, "clicked"));
        QObject* confirm = findItem(page.get(), QStringLiteral("eraseAllConfirm"));
        QVERIFY(confirm);
        QTRY_VERIFY(confirm->property("opened").toBool());
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Delete All Log Files"));
        QVERIFY(QMetaObject::invokeMethod(confirm, "reject"));
        QCOMPARE(server->eraseRequests(), 0);
        QTest::qWait(100);
    }

    // A vehicle that counts 65535 logs and sends their entries over a fast
    // link (20,000 a second, 16 to a datagram): the window's thread never
    // stalls for seconds while the list is built, its rows come in slices
    // (not in one insertion), and the list ends whole, every
    // row with its id, size and time, drawn in the table. Selecting a row
    // then answers within the same time.
    void longListKeepsWindowLive()
    {
        // The vehicle of the function before is gone first: its going is
        // no part of what is measured here.
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs));
        std::unique_ptr<QQuickItem> page(_createPage("qrc:/qml/LogDownloadPage.qml"));
        QVERIFY(page);
        LogDownloadController* controller = _controller(page.get());
        QVERIFY(controller);
        ConnectedVehicle c;
        SimulatedLogServer* server = nullptr;
        QVERIFY(c.connect(72, [&server](SimulatedVehicle* sim) { server = new SimulatedLogServer(sim); }));
        constexpr int kLogs = 65535;
        constexpr uint32_t kTime = 1714979289;
        server->addEmptyLogs(0, kLogs, kTime, 1000);
        server->setListRate(20000, 16);
        QTRY_VERIFY(controller->vehicle() == c.vehicle.data());
        auto* table = qobject_cast<QQuickItem*>(findItem(page.get(), QStringLiteral("logTable")));
        QVERIFY(table);

        int largestInsertion = 0;
        int insertions = 0;
        // Made after the counts, so gone before them: rows made while the
        // vehicle goes at the end of this function count nowhere.
        QObject insertionWatch;
        connect(controller->model(), &QAbstractItemModel::rowsInserted, &insertionWatch, [&](const QModelIndex&, int first, int last) {
            largestInsertion = qMax(largestInsertion, last - first + 1);
            ++insertions;
        });
        VntStallMeter meter;
        QElapsedTimer clock;
        clock.start();
        QVariant refreshed;
        QVERIFY(QMetaObject::invokeMethod(page.get(), "refresh", Q_RETURN_ARG(QVariant, refreshed)));
        QVERIFY(refreshed.toBool());
        // Ends at the first stall too long, once the list ended, or once its
        // rows can no longer all come.
        QVERIFY(waitForLogList(controller, [&]() { return vntSpeedBoundBroken(meter.longestStallMs(), kStallLimitMs) || !controller->requestingList(); }, 120000));
        const qint64 longest = meter.longestStallMs();
        qInfo().noquote() << QStringLiteral("65535 entries listed in %1 ms; longest stall %2 ms; rows in %3 insertions, the largest %4")
                                 .arg(clock.elapsed()).arg(longest).arg(insertions).arg(largestInsertion);
        VNT_VERIFY_SPEED_BOUND(longest, kStallLimitMs, QStringLiteral("longest stall of the window, ms"));
        // A slice ends after about 10 ms, and making 65535 rows takes about
        // 20 ms on a fast idle core: the list is never made in one go. (How
        // many rows one slice makes is the machine's speed.)
        QVERIFY2(largestInsertion < kLogs && insertions >= 2,
                 qPrintable(QStringLiteral("%1 rows made at once, in %2 insertions").arg(largestInsertion).arg(insertions)));

        QVERIFY(!controller->requestingList());
        VntLogModel* model = controller->model();
        QCOMPARE(model->count(), kLogs);
        QCOMPARE(controller->rowsToBuild(), 0);
        for (int i = 0; i < kLogs; i++) {
            VntLogEntry* entry = model->get(i);
            QVERIFY(entry);
            if (entry->id() != uint32_t(i) || entry->size() != 1000u + uint32_t(i) || !entry->received()
                || entry->time() != QDateTime::fromSecsSinceEpoch(kTime) || entry->status() != QStringLiteral("Available")) {
                QFAIL(qPrintable(QStringLiteral("row %1: id %2 size %3 status %4").arg(i).arg(entry->id()).arg(entry->size()).arg(entry->status())));
            }
        }
        QTRY_COMPARE(table->property("count").toInt(), kLogs);
        // The last row drawn at the end of the table.
        QVERIFY(QMetaObject::invokeMethod(table, "positionViewAtEnd"));
        QTRY_VERIFY(findItem(table, QStringLiteral("logRow_%1").arg(kLogs - 1)));
        QObject* refresh = findItem(page.get(), QStringLiteral("refreshButton"));
        QVERIFY(refresh && refresh->property("enabled").toBool());
        QObject* download = findItem(page.get(), QStringLiteral("downloadButton"));
        QVERIFY(download && !download->property("enabled").toBool());

        // A click on the last row: selected, Download enabled, and the
        // window kept answering.
        VntStallMeter clickMeter;
        QVERIFY(QMetaObject::invokeMethod(page.get(), "selectRow", Q_ARG(QVariant, kLogs - 1), Q_ARG(QVariant, 0)));
        QTRY_VERIFY(download->property("enabled").toBool());
        QVERIFY(model->get(kLogs - 1)->selected() && !model->get(0)->selected());
        VNT_VERIFY_SPEED_BOUND(clickMeter.longestStallMs(), kStallLimitMs, QStringLiteral("a click held the window, ms"));
        _saveScreenshot(QStringLiteral("LogDownloadPage-65535.png"));
    }

    // A vehicle on a TCP link that answers the list request with 65535
    // entries at once, as fast as the connection carries them: the window's
    // thread never goes seconds of its CPU time without a turn of its event
    // loop or a frame drawn (only reported under AddressSanitizer), every
    // entry reaches the station in the order sent, and the list ends whole,
    // its last row drawn in the table.
    void listBurstOverTcpKeepsWindowLive()
    {
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs));
        std::unique_ptr<QQuickItem> page(_createPage("qrc:/qml/LogDownloadPage.qml"));
        QVERIFY(page);
        LogDownloadController* controller = _controller(page.get());
        QVERIFY(controller);

        LogListBurst::Peer peer(74);
        const QString failure = peer.connect(controller);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const LogListBurst::Result result = peer.refresh(_window(), page.get(), controller, vntSanitizedBuild() ? 0 : kStallLimitMs);
        qInfo().noquote() << QStringLiteral("%1 entries over TCP in %2 ms; %3").arg(result.entries).arg(result.listMsecs).arg(result.description);
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        VNT_VERIFY_SPEED_BOUND(result.longestTurnCpuMsecs, kStallLimitMs, QStringLiteral("longest event-loop turn of the burst, ms of CPU"));
        VNT_VERIFY_SPEED_BOUND(result.longestFrameCpuMsecs, kStallLimitMs, QStringLiteral("longest time between frames of the burst, ms of CPU"));

        auto* table = qobject_cast<QQuickItem*>(findItem(page.get(), QStringLiteral("logTable")));
        QVERIFY(table);
        QVERIFY2(waitForLogList(controller, [&]() { return table->property("count").toInt() == LogListBurst::kLogs; }),
                 qPrintable(QStringLiteral("%1 rows drawn").arg(table->property("count").toInt())));
        QVERIFY(QMetaObject::invokeMethod(table, "positionViewAtEnd"));
        QTRY_VERIFY(findItem(table, QStringLiteral("logRow_%1").arg(LogListBurst::kLogs - 1)));
        VntLogModel* model = controller->model();
        QCOMPARE(model->get(LogListBurst::kLogs - 1)->id(), uint32_t(LogListBurst::kLogs - 1));
        QCOMPARE(model->get(LogListBurst::kLogs - 1)->size(), uint32_t(1000 + LogListBurst::kLogs - 1));
    }

    void vibrationPage()
    {
        std::unique_ptr<QQuickItem> page(_createPage("qrc:/qml/VibrationPage.qml"));
        QVERIFY(page);
        QCOMPARE(page->property("pageName").toString(), QStringLiteral("Vibration"));
        QObject* notConnected = findItem(page.get(), QStringLiteral("vibrationNotConnected"));
        QVERIFY(notConnected && notConnected->property("visible").toBool());

        ConnectedVehicle c;
        QVERIFY(c.connect(73));
        QTRY_VERIFY(!notConnected->property("visible").toBool());
        FactGroup* vibration = c.vehicle->vibrationFactGroup();
        QVERIFY(vibration);

        // Each bar against the limits: below 30, at 30, past 60 and past the bar's scale.
        struct Level {
            const char* axis;
            const char* fact;
            double      value;
            const char* color;
        };
        for (const Level& level : { Level{ "X", "xAxis", 12.5, "green" }, Level{ "Y", "yAxis", 30, "orange" },
                                    Level{ "Z", "zAxis", 60, "red" }, Level{ "X", "xAxis", 150, "red" } }) {
            vibration->getFact(QLatin1String(level.fact))->setRawValue(level.value);
            QObject* axis = findItem(page.get(), QStringLiteral("vibrationAxis") + QLatin1String(level.axis));
            QVERIFY(axis);
            QTRY_COMPARE(axis->property("barColor").value<QColor>(), QColor(QLatin1String(level.color)));
            QCOMPARE(findItem(page.get(), QStringLiteral("vibrationValue") + QLatin1String(level.axis))->property("text").toString(),
                     QString::number(level.value, 'f', 1));
        }
        vibration->getFact(QStringLiteral("clipCount2"))->setRawValue(7);
        QTRY_COMPARE(findItem(page.get(), QStringLiteral("vibrationClip2"))->property("text").toString(), QStringLiteral("Accel 2: 7"));
    }

    void mavlinkSettingsPage()
    {
        std::unique_ptr<QQuickItem> page(_createPage("qrc:/qml/MavlinkSettings.qml"));
        QVERIFY(page);
        QObject* section = findItem(page.get(), QStringLiteral("logUploadSection"));
        QVERIFY(section && section->property("visible").toBool());
        QVERIFY(findItem(page.get(), QStringLiteral("logFilesSection")));
        QObject* email = findItem(page.get(), QStringLiteral("logField_emailAddress"));
        QVERIFY(email);
        QVariant uploaded;
        QVERIFY(QMetaObject::invokeMethod(page.get(), "uploadSelectedLogs", Q_RETURN_ARG(QVariant, uploaded)));
        QVERIFY(!uploaded.toBool());
        QTRY_VERIFY(VntQmlTest::appMessages().join(QLatin1Char('\n'))
                        .contains(QStringLiteral("Please enter an email address before uploading MAVLink log files.")));
    }
};

VNT_TEST_APP_MAIN(LogPagesTest)

#include "LogPagesTest.moc"
