// The vendor's vehicle-setting and advanced-setting pages on the station's
// window against the simulated vehicle: every page and sub-page loads without
// QML warnings, the summary shows the vehicle's SD card and position sensors,
// the sensor tab runs an accelerometer calibration, edits on two sub-pages go
// out in one save, the firmware tab drives the USB updater, and the setup view
// of a vendor vehicle opens both pages. Under an X server screenshots are kept.
#include "../Vehicle/VehicleTestFixture.h"

#include "AutoConnectSettings.h"
#include "MorvikFirmwareUpdateController.h"
#include "MorvikVehicleSettingController.h"
#include "SettingsManager.h"
#include "SimulatedVendorParameters.h"
#include "SimulatedVendorSensors.h"
#include "VntQmlTestHelpers.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include "mavlink_msg_param_set.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using VntQmlTest::findItem;

// The slots run in declaration order and build on each other. The first ones need a station
// without a vehicle. summaryWithVehicle then connects the simulated one, and the slots after it
// reuse that connection. Pages are created afresh in each slot, laid over the main window and
// destroyed with their unique_ptr, while the controller behind them lives on in the toolbox and
// carries its state from one page to the next. QML warnings gather in one common list, which slots
// clear before their own work and check at the end.
class MorvikSettingPagesTest : public QObject
{
    Q_OBJECT

private:
    // Null until summaryWithVehicle fills it. Later slots that need the vehicle open with
    // QVERIFY(_shared), so running one of them alone fails there instead of dereferencing null.
    std::unique_ptr<ConnectedVehicle> _shared;
    // Built on _shared->sim and never deleted by this class. It is usable only while _shared holds
    // the connection, so cleanupTestCase drops this pointer first.
    SimulatedVendorSensors*           _sensors = nullptr;

    // Gives null if the main window is missing or is no QQuickWindow. initTestCase verifies it
    // once, and the other helpers then use it unchecked.
    static QQuickWindow* _window() { return qobject_cast<QQuickWindow*>(VntTestApp::mainWindow()); }

    // Builds one plugin page by its QML file name and returns null, with the component's errors
    // logged, if that fails. The caller owns the result: setParentItem makes the window the visual
    // parent only, so the page goes when the caller's unique_ptr does.
    static QQuickItem* _createPage(const QString& unit)
    {
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/Vantora/MorvikPlugin/%1.qml").arg(unit)));
        auto* page = qobject_cast<QQuickItem*>(component.create());
        if (!page) {
            qWarning() << component.errorString();
            return nullptr;
        }
        page->setParentItem(_window()->contentItem());
        page->setSize(QSizeF(1260, 780));
        // The large z puts the page above its siblings in the window's content item, so
        // screenshots show the page and not the station's own view.
        page->setZ(1e6);
        return page;
    }

    // QVERIFY inside a helper returns from the helper only. A failed save marks the test as
    // failed, but the calling slot runs on.
    void _saveScreenshot(const QString& fileName)
    {
        QVERIFY(VntQmlTest::saveScreenshot(_window(), fileName));
    }

    // A missing item yields a text naming it, so a failed comparison tells which object was not
    // found. It also keeps a missing item apart from one whose text is really empty, which
    // summaryWithVehicle relies on for sdState.
    static QString _text(QObject* root, const char* name)
    {
        QObject* item = findItem(root, QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }

    // Emits the button's clicked signal directly, without a mouse event, so position and stacking
    // do not matter. As a signal could be raised on a disabled button too, the enabled check comes
    // first. False means missing, disabled or without such a signal.
    static bool _click(QObject* root, const QString& name)
    {
        QObject* button = findItem(root, name);
        return button && button->property("enabled").toBool() && QMetaObject::invokeMethod(button, "clicked");
    }

    // Tabs count from 0: on the setting page 1 is the sensor tab, on the advanced page 3 is the
    // firmware tab.
    static bool _showTab(QObject* page, int index)
    {
        QObject* bar = findItem(page, QStringLiteral("tabBar"));
        return bar && bar->setProperty("currentIndex", index);
    }

    // Types text into a field and finishes the edit, as the operator does.
    static bool _edit(QObject* root, const char* name, const QString& text)
    {
        // Setting the text from code does not raise editingFinished, so it is invoked by hand
        // afterwards. The order matters, because handlers of the signal read the new text.
        QObject* field = findItem(root, QString::fromLatin1(name));
        return field && field->setProperty("text", text) && QMetaObject::invokeMethod(field, "editingFinished");
    }

    // Pending events run first, so that warnings from work still queued are in the list when it is
    // read. The list is not cleared here, and a failure leaves only this helper, not the calling
    // slot.
    static void _checkNoWarnings()
    {
        QCoreApplication::processEvents();
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // The one controller owned by the toolbox, the same object the pages work on, so a slot can
    // set or read state without going through the page.
    static MorvikVehicleSettingController* _controller() { return vntApp()->toolbox()->morvikVehicleSettingController(); }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        QVERIFY(_window());
        _window()->resize(1280, 800);
        VntQmlTest::startCollecting();
        // With UDP auto connect off, no vehicle should join by itself. The wait of up to 10 s then
        // makes sure none is left, as the first slots expect the texts shown without a vehicle.
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, 10000));
    }

    void cleanupTestCase()
    {
        _sensors = nullptr;
        // The vehicle goes while warnings are still being collected, and the 200 ms let the
        // interface react to its loss. Bindings that complain about a vanished vehicle therefore
        // fail the run in the last check.
        _shared.reset();
        QTest::qWait(200);
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // Without a vehicle every unit loads quietly and shows its texts.
    void unitsLoadWithoutVehicle_data()
    {
        QTest::addColumn<QString>("unit");
        // Each name is both the QML file to load and the row's label, so it must match the file
        // exactly, odd spellings included. A failing row names its page.
        for (const char* unit : { "MorvikVehicleSetting", "MorvikAdvancedSetting", "MorvikAirFrame", "MorvikESC", "MorvikFcOffset",
                                  "MorvikGpsOffset", "MorvikDualAntenna", "MorvikAuiliaryChannelSetup", "MorvikPhotoSetup",
                                  "MorvikSerialPortSetup", "MorvikCanParameters", "MorvikIICParameters", "MorvikFenceParameters",
                                  "MorvikSensorCalibration" }) {
            QTest::newRow(unit) << QString::fromLatin1(unit);
        }
    }

    void unitsLoadWithoutVehicle()
    {
        QFETCH(QString, unit);
        // Cleared for every row, so that a warning from one page is not blamed on the next.
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage(unit));
        QVERIFY(page);
        // Runs the event loop for a moment, so that work the page puts off until after its
        // creation can still raise its warnings.
        QTest::qWait(50);
        _checkNoWarnings();
    }

    void pageTexts()
    {
        std::unique_ptr<QQuickItem> setting(_createPage(QStringLiteral("MorvikVehicleSetting")));
        QVERIFY(setting);
        QCOMPARE(_text(setting.get(), "pageTitle"), QStringLiteral("Vehicle parameters setting"));
        // Collected through _text and compared as one list: a tab that is missing appears in its
        // place as "<missing ...>" and the failure shows the whole row.
        QStringList tabs;
        for (const char* name : { "tab_Summary", "tab_Sensor", "tab_Battery", "tab_Parameters" }) {
            tabs << _text(setting.get(), name);
        }
        QCOMPARE(tabs, (QStringList{ "Summary", "Sensor", "Battery", "Parameters" }));
        QCOMPARE(_text(setting.get(), "sdState"), QStringLiteral("No card"));
        QCOMPARE(_text(setting.get(), "positionState"), QStringLiteral("No sensor."));
        QCOMPARE(_text(setting.get(), "readButton"), QStringLiteral("Read"));
        QCOMPARE(_text(setting.get(), "saveButton"), QStringLiteral("Save"));

        std::unique_ptr<QQuickItem> advanced(_createPage(QStringLiteral("MorvikAdvancedSetting")));
        QVERIFY(advanced);
        QCOMPARE(_text(advanced.get(), "pageTitle"), QStringLiteral("Advanced setting"));
        tabs.clear();
        for (const char* name : { "tab_Basic", "tab_Attitude Sense", "tab_Attitude Stable", "tab_FirmwareUpdate", "tab_other" }) {
            tabs << _text(advanced.get(), name);
        }
        QCOMPARE(tabs, (QStringList{ "Basic", "Attitude Sense", "Attitude Stable", "FirmwareUpdate", "other" }));
        QCOMPARE(_text(advanced.get(), "subPage_MorvikFenceParameters"), QStringLiteral("Simple Fence setup"));
        QCOMPARE(_text(advanced.get(), "subPage_MorvikAuiliaryChannelSetup"), QStringLiteral("AuiliaryChannels setup"));
        QCOMPARE(_text(advanced.get(), "updateButton"), QStringLiteral("Start update"));
        // Disabled as long as no vehicle is connected. twoSubPagesOneSave checks the opposite with
        // one.
        QVERIFY(!findItem(advanced.get(), QStringLiteral("showAllParametersButton"))->property("enabled").toBool());
        _checkNoWarnings();
    }

    // The summary with the simulated vehicle: SD card, position sensors.
    void summaryWithVehicle()
    {
        _shared = std::make_unique<ConnectedVehicle>();
        QVERIFY(_shared->connectWithParameters(77, [](SimulatedParameterServer* server) { SimulatedVendorParameters::fill(server); }));
        _sensors = new SimulatedVendorSensors(_shared->sim.get());
        _sensors->setPosSensor(SimulatedVendorSensors::posSensorInfo(1, "ultrasonic", 2, 1));
        _sensors->setPosSensor(SimulatedVendorSensors::posSensorInfo(6, "M8N", 0, 2));
        // Parameters arrive after connecting, bit by bit. Entry 94 turning 120 shows that the
        // simulated vehicle's values have reached the controller before a page is opened on them.
        QTRY_COMPARE(_controller()->paramsCur().at(94), 120.0);

        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage(QStringLiteral("MorvikVehicleSetting")));
        QVERIFY(page);
        // The card sizes are given in hundredths of the G shown: 3200 reads as 32G and 1550 as
        // 15.5G.
        _sensors->setSdSpace(3200, 1550);
        // The third argument has a bit for each position sensor, by its id: bits 1 and 6 for the
        // sensors 1 and 6 set above. The page then lists them as posSensor_1 and posSensor_6.
        _sensors->sendSysStatus(0x0777, 0x0777, (1u << 1) | (1u << 6), 1u << 6);
        QTRY_COMPARE(_text(page.get(), "sdTotal"), QStringLiteral("Total:32G"));
        QCOMPARE(_text(page.get(), "sdFree"), QStringLiteral("Free:15.5G"));
        // Empty once a card is reported, where pageTexts found "No card" without a vehicle.
        QCOMPARE(_text(page.get(), "sdState"), QString());
        QTRY_VERIFY(findItem(page.get(), QStringLiteral("posSensor_1")));
        QVERIFY(findItem(page.get(), QStringLiteral("posSensor_6")));
        // The sensor shown describes itself; the next report lists its kind.
        QTRY_COMPARE(_text(page.get(), "positioningText"), QStringLiteral("Positioning: Ranging"));
        QCOMPARE(_text(page.get(), "dataTypeText"), QStringLiteral("Data type: s_z"));
        QCOMPARE(_text(page.get(), "airframeName"), QStringLiteral("QuadRotorX"));
        // The last argument comes out as a tenth of its value without the fraction: 1234 gives
        // 123.
        _sensors->sendScaledImu(1, 400, 0, 0, 1234);
        QTRY_COMPARE(_text(page.get(), "daoText"), QStringLiteral("Dao sensor: 123"));
        QCOMPARE(_text(page.get(), "compassState"), QStringLiteral("Using dao sensor"));
        _saveScreenshot(QStringLiteral("MorvikVehicleSetting-Summary.png"));

        // Picking the second sensor asks it for its details.
        _sensors->clearPosSensorRequests();
        QObject* second = findItem(page.get(), QStringLiteral("posSensor_6"));
        QVERIFY(second);
        // This is the position in the list of sensors, not the sensor's id: 0 is sensor 1 and 1 is
        // sensor 6. It is set on the controller, so the page has to follow a change it did not
        // make itself.
        _controller()->setVehicleSensorIndex(1);
        QTest::qWait(1100);   // the one sender lets the new question through after its second
        // The text changes from Ranging to Global only after the details of sensor 6 are in, hence
        // another report and a comparison that keeps trying.
        _sensors->sendSysStatus(0x0777, 0x0777, (1u << 1) | (1u << 6), 1u << 6);
        QTRY_COMPARE(_text(page.get(), "positioningText"), QStringLiteral("Positioning: Global"));

        // "Copy" puts the product id on the clipboard and says so for 2000 ms.
        QVERIFY(_click(page.get(), QStringLiteral("copyProductIdButton")));
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Indicator message: Copy success")));
        QCOMPARE(QGuiApplication::clipboard()->text(), _shared->vehicle->vehicleUID2Str());

        // "Read" reports.
        QVERIFY(_click(page.get(), QStringLiteral("readButton")));
        QTRY_COMPARE(_text(page.get(), "parametersStatus"), QStringLiteral("read success"));
        _checkNoWarnings();
    }

    // The summary's boxes as drawn: each box holds all it draws (the radio
    // box its two stick pictures), and no box draws into another.
    void summaryBoxesKeepTheirContents()
    {
        QVERIFY(_shared);
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage(QStringLiteral("MorvikVehicleSetting")));
        QVERIFY(page);
        // No new report is sent here. The sensors known from summaryWithVehicle must still be
        // listed, which also makes the position box as full as it gets in this test.
        QTRY_VERIFY(findItem(page.get(), QStringLiteral("posSensor_6")));
        auto* flow = qobject_cast<QQuickItem*>(findItem(page.get(), QStringLiteral("summaryFlow")));
        QVERIFY(flow);
        QTest::qWait(100);   // the flow's layout

        struct Box {
            QString title;
            QRectF  frame;      // the box, in the page's coordinates
            QRectF  contents;   // all it draws
        };
        // Everything visible under item, united, in the page's coordinates
        // (cut to an item that clips what it holds).
        std::function<QRectF(QQuickItem*)> drawn = [&](QQuickItem* item) {
            QRectF united;
            for (QQuickItem* child : item->childItems()) {
                // A hidden or fully transparent item is skipped with everything below it, since
                // none of that is drawn.
                if (!child->isVisible() || child->opacity() == 0) {
                    continue;
                }
                const QRectF own = child->mapRectToItem(page.get(), QRectF(0, 0, child->width(), child->height()));
                QRectF inside = drawn(child);
                // What a clipping item holds outside its own edges is never seen, so it must not
                // count as spilling out of the box.
                if (child->clip()) {
                    inside &= own;
                }
                // An item with no width or no height paints no area, yet its rectangle could still
                // stretch the union, as one of 0x20 is not null to QRectF. Its children are
                // counted all the same, because they can be larger than their parent.
                if (child->width() > 0 && child->height() > 0) {
                    united |= own;
                }
                united |= inside;
            }
            return united;
        };
        QList<Box> boxes;
        for (QQuickItem* child : flow->childItems()) {
            // Only children with a title property are boxes; other items in the flow are passed
            // over.
            if (!child->isVisible() || !child->property("title").isValid()) {
                continue;
            }
            boxes.append({ child->property("title").toString(),
                           child->mapRectToItem(page.get(), QRectF(0, 0, child->width(), child->height())), drawn(child) });
        }
        // Guards the loops below, which would pass without checking anything if no box had been
        // found.
        QCOMPARE(boxes.count(), 7);
        const auto describe = [](const QRectF& r) {
            return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        for (const Box& box : boxes) {
            // Half a pixel of tolerance on each side absorbs fractional layout: contents ending at
            // 200.4 in a frame ending at 200 pass, at 200.6 they fail. A box that draws nothing
            // fails as well, because QRectF::contains rejects an empty rectangle.
            QVERIFY2(box.frame.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box.contents),
                     qPrintable(box.title + QStringLiteral(" draws ") + describe(box.contents) + QStringLiteral(" outside ") + describe(box.frame)));
        }
        // b starts after a, so each pair is tested once and no box against itself: 21 pairs for
        // the 7 boxes.
        for (int a = 0; a < boxes.count(); ++a) {
            for (int b = a + 1; b < boxes.count(); ++b) {
                // Both sides are shrunk by half a pixel, so only an overlap of more than one pixel
                // counts. Contents ending at 100.6 and others starting at 100 become 100.1 and
                // 100.5 and do not meet.
                const QRectF overlap = boxes[a].contents.adjusted(0.5, 0.5, -0.5, -0.5) & boxes[b].contents.adjusted(0.5, 0.5, -0.5, -0.5);
                QVERIFY2(overlap.isEmpty(), qPrintable(boxes[a].title + QStringLiteral(" and ") + boxes[b].title
                                                       + QStringLiteral(" overlap at ") + describe(overlap)));
            }
        }
        // The two stick pictures lie in the radio box.
        const auto radio = std::find_if(boxes.cbegin(), boxes.cend(), [](const Box& box) { return box.title == QStringLiteral("Radio: "); });
        QVERIFY(radio != boxes.cend());
        for (const char* name : { "leftStick", "rightStick" }) {
            auto* stick = qobject_cast<QQuickItem*>(findItem(page.get(), QString::fromLatin1(name)));
            QVERIFY(stick && stick->width() > 0);
            const QRectF rect = stick->mapRectToItem(page.get(), QRectF(0, 0, stick->width(), stick->height()));
            QVERIFY2(radio->frame.contains(rect), qPrintable(QString::fromLatin1(name) + QLatin1Char(' ') + describe(rect)
                                                             + QStringLiteral(" outside ") + describe(radio->frame)));
        }
        _saveScreenshot(QStringLiteral("MorvikVehicleSetting-SummaryBoxes.png"));
        _checkNoWarnings();
    }

    // The SD card ring of the vehicle summary and of the settings page's
    // summary tab: for the same card (32 GB, 15.36 GB free) both show the
    // used share, 52 %, labelled so, and fill to it.
    void sdCardRingsAgree()
    {
        QVERIFY(_shared);
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> settings(_createPage(QStringLiteral("MorvikVehicleSetting")));
        QVERIFY(settings);
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        // This summary lies outside the plugin's folder, so _createPage cannot load it and its
        // steps are repeated here.
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/VehicleSummary.qml")));
        std::unique_ptr<QQuickItem> summary(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(summary, qPrintable(component.errorString()));
        summary->setParentItem(_window()->contentItem());
        summary->setSize(QSizeF(1260, 780));
        // Used is 3200 - 1536 = 1664, and 1664 / 3200 = 0.52, the 52 % expected of both rings.
        _sensors->setSdSpace(3200, 1536);
        _sensors->sendSysStatus(0x0777, 0x0777, (1u << 1) | (1u << 6), 1u << 6);
        QTRY_COMPARE(_text(settings.get(), "sdFree"), QStringLiteral("Free:15.36G"));
        for (QQuickItem* page : { settings.get(), summary.get() }) {
            QObject* ring = findItem(page, QStringLiteral("sdGauge"));
            QVERIFY(ring);
            QTRY_COMPARE(ring->property("rangeValue").toDouble(), 52.0);
            QCOMPARE(ring->property("valueLabel").toString(), QStringLiteral("used"));
            QCOMPARE(ring->property("title1").toString(), QStringLiteral("SD Card"));
            // The level settles in steps of 4 on the largest step not above the value.
            QTRY_COMPARE(ring->property("nowRange").toDouble(), 52.0);
        }
        _checkNoWarnings();
    }

    // The sensor tab runs the simulated vehicle's accelerometer calibration.
    void sensorTabCalibrates()
    {
        QVERIFY(_shared);
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage(QStringLiteral("MorvikVehicleSetting")));
        QVERIFY(page);
        QVERIFY(_showTab(page.get(), 1));
        // The second mask lacks the bit 0x0400 that the first one has (0x0777 against 0x0377). Row
        // 2 must therefore turn to Uncalibrated, while row 5, whose bits are untouched, stays
        // Calibrated.
        _sensors->sendSysStatus(0x0777, 0x0377, 0, 0);
        QTRY_COMPARE(_text(page.get(), "calibrated_2"), QStringLiteral("Uncalibrated"));   // compasses
        QCOMPARE(_text(page.get(), "calibrated_5"), QStringLiteral("Calibrated"));
        // Switched on before the calibration begins, so that the simulated vehicle goes through it
        // without further help from the test, and off again below so that later slots find it as
        // before.
        _sensors->setAutoSensorCalibration(true, 250);
        QVERIFY(_click(page.get(), QStringLiteral("enterCalibration_5")));
        QVERIFY(_text(page.get(), "helpText").startsWith(QStringLiteral("Please place your vehicle on all six sides")));
        QVERIFY(_click(page.get(), QStringLiteral("beginButton")));
        // Waits for a calibration well under way, so that the screenshot shows progress and not
        // the start or the final text.
        QTRY_VERIFY(_controller()->calProgress() >= 0.4);
        _saveScreenshot(QStringLiteral("MorvikVehicleSetting-Calibration.png"));
        QTRY_COMPARE(_text(page.get(), "helpText"), QStringLiteral("Calibration success"));
        // Readable here because main installs the recording speech before the application starts.
        QVERIFY(VntRecordingSpeech::texts().contains(QStringLiteral("accelerometer calibration success.")));
        _sensors->setAutoSensorCalibration(false);
        QVERIFY(_click(page.get(), QStringLiteral("returnButton")));
        _checkNoWarnings();
    }

    // Edits on the fence and camera trigger sub-pages go out in one save.
    void twoSubPagesOneSave()
    {
        QVERIFY(_shared);
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage(QStringLiteral("MorvikAdvancedSetting")));
        QVERIFY(page);
        // Edits go into paramsToSet, so the slot waits until that copy holds the vehicle's values
        // before it changes any.
        QTRY_COMPARE(_controller()->paramsToSet().at(94), 120.0);
        QVERIFY(_click(page.get(), QStringLiteral("subPage_MorvikFenceParameters")));
        QTRY_VERIFY(findItem(page.get(), QStringLiteral("fenceMaxHeightField")));
        QVERIFY(_edit(page.get(), "fenceMaxHeightField", QStringLiteral("150.5")));
        // Leaving the fence page unloads its field, as checked below. The edit has to survive that
        // in the controller, or the save would write the camera value alone.
        QVERIFY(_click(page.get(), QStringLiteral("subPageBack")));
        QVERIFY(_click(page.get(), QStringLiteral("subPage_MorvikPhotoSetup")));
        QTRY_VERIFY(findItem(page.get(), QStringLiteral("cameraOffPwmField")));
        QTRY_VERIFY(!findItem(page.get(), QStringLiteral("fenceMaxHeightField")));   // one sub-page at a time
        QVERIFY(_edit(page.get(), "cameraOffPwmField", QStringLiteral("1100")));
        _saveScreenshot(QStringLiteral("MorvikAdvancedSetting-Camera.png"));

        // The spy is set up before the click so that it misses no signal, and the received
        // messages are dropped so that only what this save sends is looked at.
        QSignalSpy status(_controller(), &MorvikVehicleSettingController::parametersStatusChanged);
        _shared->sim->clearReceived();
        QVERIFY(_click(page.get(), QStringLiteral("saveButton")));
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first().at(0).toInt(), 1);
        QCOMPARE(status.first().at(1).toInt(), 1);
        QStringList written;
        for (const mavlink_message_t& message : _shared->sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET)) {
            mavlink_param_set_t set;
            mavlink_msg_param_set_decode(&message, &set);
            // MAVLink parameter names take up to 16 characters and have no terminating zero when
            // they fill all 16, so the length is bounded instead of trusting a terminator.
            written << QString::fromLatin1(set.param_id, int(qstrnlen(set.param_id, 16)));
        }
        // A parameter sent more than once counts once, and sorting makes the comparison
        // independent of the sending order. The list must then hold just the two edited names: a
        // save that wrote unchanged parameters too would fail.
        written.removeDuplicates();
        written.sort();
        QCOMPARE(written, (QStringList{ "Aux_CamOffPwm", "FENCE_ALT_MAX" }));
        QCOMPARE(_shared->server->value(QStringLiteral("FENCE_ALT_MAX")), 150.5);
        QCOMPARE(_shared->server->value(QStringLiteral("Aux_CamOffPwm")), 1100.0);
        QTRY_COMPARE(_text(page.get(), "parametersStatus"), QStringLiteral("save success"));

        // Every sub-page loads with the vehicle's parameters, quietly.
        for (const char* unit : { "MorvikAirFrame", "MorvikESC", "MorvikFcOffset", "MorvikGpsOffset", "MorvikDualAntenna",
                                  "MorvikAuiliaryChannelSetup", "MorvikSerialPortSetup", "MorvikCanParameters",
                                  "MorvikIICParameters" }) {
            // Each round starts by going back, as a sub-page is open at that point: the camera
            // page at first, then the one from the round before. The fence and camera pages are
            // left out because they were opened above.
            QVERIFY(_click(page.get(), QStringLiteral("subPageBack")));
            QVERIFY(_click(page.get(), QStringLiteral("subPage_") + QLatin1String(unit)));
            QTest::qWait(50);
            _checkNoWarnings();
        }
        _saveScreenshot(QStringLiteral("MorvikAdvancedSetting-Can.png"));
        QVERIFY(findItem(page.get(), QStringLiteral("showAllParametersButton"))->property("enabled").toBool());
        _checkNoWarnings();
    }

    // The firmware tab on the controller's USB updater (no board here).
    void firmwareTab()
    {
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage(QStringLiteral("MorvikAdvancedSetting")));
        QVERIFY(page);
        QVERIFY(_showTab(page.get(), 3));
        MorvikFirmwareUpdateController* firmware = _controller()->firmwareUpdateController();
        QTemporaryDir dir;
        // Only a path is made up; no such file is written into the directory. The tab is tested
        // for showing and locking the choice, not for reading firmware.
        const QString path = dir.filePath(QStringLiteral("fc.hex"));
        firmware->loadFirmwareFile(path);
        QTRY_COMPARE(_text(page.get(), "firmwareFile"), firmware->filePath());
        // Without this the comparison above would also pass with two empty strings.
        QVERIFY(!firmware->filePath().isEmpty());
        // One button both starts and cancels, and its text tells which comes next. The second
        // click below therefore ends the update and leaves the updater idle for the next slot.
        QVERIFY(_click(page.get(), QStringLiteral("updateButton")));
        QTRY_COMPARE(_text(page.get(), "updateButton"), QStringLiteral("Cancel update"));
        // The file cannot be changed while an update is running.
        QVERIFY(!findItem(page.get(), QStringLiteral("selectFileButton"))->property("enabled").toBool());
        QCOMPARE(_text(page.get(), "firmwareMessage"), firmware->updateMsg());
        _saveScreenshot(QStringLiteral("MorvikAdvancedSetting-Firmware.png"));
        QVERIFY(_click(page.get(), QStringLiteral("updateButton")));
        QTRY_COMPARE(_text(page.get(), "updateButton"), QStringLiteral("Start update"));
        _checkNoWarnings();
    }

    // The setup view of the vendor's vehicle opens both pages.
    void setupViewButtons()
    {
        QVERIFY(_shared);
        VntQmlTest::qmlWarnings().clear();
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/SetupView.qml")));
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(view, qPrintable(component.errorString()));
        view->setParentItem(_window()->contentItem());
        view->setSize(QSizeF(1280, 800));
        view->setZ(1e6);
        QObject* loader = findItem(view.get(), QStringLiteral("setupPageLoader"));
        QVERIFY(loader);
        // The button exists from the start but shows only for a vendor vehicle, so its visibility
        // is waited for and not just its presence.
        QTRY_VERIFY(findItem(view.get(), QStringLiteral("vehicleSettingButton"))->property("visible").toBool());
        QCOMPARE(_text(view.get(), "vehicleSettingButton"), QStringLiteral("Vehicle setting"));
        QCOMPARE(_text(view.get(), "advancedSettingButton"), QStringLiteral("Advanced setting"));
        QVERIFY(_click(view.get(), QStringLiteral("vehicleSettingButton")));
        QTRY_COMPARE(loader->property("source").toUrl().toString(), QStringLiteral("qrc:/qml/Vantora/MorvikPlugin/MorvikVehicleSetting.qml"));
        QTRY_COMPARE(loader->property("status").toInt(), 1);   // Loader.Ready
        _saveScreenshot(QStringLiteral("SetupView-VehicleSetting.png"));
        QVERIFY(_click(view.get(), QStringLiteral("advancedSettingButton")));
        // The source is checked before the status, because the loader is still ready from the
        // first page and a status of 1 alone would not prove that the second one was loaded.
        QTRY_COMPARE(loader->property("source").toUrl().toString(), QStringLiteral("qrc:/qml/Vantora/MorvikPlugin/MorvikAdvancedSetting.qml"));
        QTRY_COMPARE(loader->property("status").toInt(), 1);
        _saveScreenshot(QStringLiteral("SetupView-AdvancedSetting.png"));
        _checkNoWarnings();
    }
};

// Speech recording is installed before the application starts, so that announcements end up in the
// list sensorTabCalibrates reads. The test object lives on the stack until exec returns, and its
// result becomes the exit code.
int main(int argc, char** argv)
{
    VntRecordingSpeech::install();
    MorvikSettingPagesTest test;
    return VntTestApp::exec(&test, argc, argv);
}
#include "MorvikSettingPagesTest.moc"
