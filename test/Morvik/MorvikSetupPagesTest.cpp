// The vendor's radio and tuning pages on the main window's engine: they load
// without QML warnings with and without a vehicle; the radio page shows the
// transmitter's state, asks for the RC streams, confirms before it starts a
// calibration and shows the flight controller's steps; the switch functions
// show "N/A" for values outside their lists and mark the mode-switch zone.
// Under an X server screenshots of both pages are kept as test artefacts.
#include "../Vehicle/VehicleTestFixture.h"

#include "AutoConnectSettings.h"
#include "MorvikRadioController.h"
#include "SettingsManager.h"
#include "SimulatedVendorParameters.h"
#include "SimulatedVendorSensors.h"
#include "VntQmlTestHelpers.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include "mavlink_msg_command_long.h"
#include "mavlink_msg_request_data_stream.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using VntQmlTest::findItem;

// Loads QML pages into the running main window, drives them through named items and reads the
// results from item properties, the controller and the simulated vehicle. The slots depend on
// their order of declaration: radioPageWithVehicle() connects the vehicle that
// radioPageFromVehicleSetting() and tuningPage() go on using, and cleanupTestCase() takes it down.
// Input arrives as simulated RC messages or as QML signals invoked by name. QML warnings gather in
// one list for the whole run, which each page test clears before it creates its page and checks at
// its end or once the page is up.
class MorvikSetupPagesTest : public QObject
{
    Q_OBJECT

private:
    // Empty until radioPageWithVehicle() has run. The later slots check it first, so one of them
    // run alone fails at once instead of dereferencing null.
    std::unique_ptr<ConnectedVehicle> _shared;
    // Built on the simulator inside _shared and not deleted by this class, so it is set to null
    // before _shared is reset.
    SimulatedVendorSensors*           _sensors = nullptr;

    // The cast gives null when there is no main window or it is of another type. initTestCase()
    // checks this once, because _createPage() dereferences the result directly.
    static QQuickWindow* _window() { return qobject_cast<QQuickWindow*>(VntTestApp::mainWindow()); }

    // The caller owns the returned page and holds it in a unique_ptr, so it leaves the window at
    // the end of the slot. A page that cannot be created gives null, with the QML errors printed
    // first.
    static QQuickItem* _createPage(const QString& url)
    {
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        // A qrc URL loads synchronously, which is why create() can follow at once without waiting
        // for a status change. The created page outlives this local component.
        QQmlComponent component(engine, QUrl(url));
        auto* page = qobject_cast<QQuickItem*>(component.create());
        if (!page) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // This sets the visual parent only, not the QObject owner. Without it the page would
        // belong to no window and would not be drawn.
        page->setParentItem(_window()->contentItem());
        page->setSize(QSizeF(1200, 700));
        // The stacking value places the page above the main window's own items, so that it is the
        // page the screenshots show.
        page->setZ(1e6);
        return page;
    }

    void _saveScreenshot(const QString& fileName)
    {
        // QVERIFY returns from this helper only: a failure marks the running test as failed, but
        // the calling slot goes on with its next line.
        QVERIFY(VntQmlTest::saveScreenshot(_window(), fileName));
    }

    // A missing item gives a marker such as "<missing stepInstruction>" and not an empty string.
    // Checks that expect an empty text therefore also prove that the item exists.
    static QString _text(QObject* root, const char* name)
    {
        QObject* item = findItem(root, QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }

    // Emits the button's signal directly instead of sending a mouse event, so position and
    // visibility play no part. The signal could be emitted on a disabled button too, hence the
    // check of "enabled" first. False means that the button is missing, disabled or without such a
    // signal.
    static bool _click(QObject* root, const char* name)
    {
        QObject* button = findItem(root, QString::fromLatin1(name));
        return button && button->property("enabled").toBool() && QMetaObject::invokeMethod(button, "clicked");
    }

    static void _checkNoWarnings()
    {
        // Runs the events already queued, so that warnings from the page's deferred work are in
        // the list before it is read.
        QCoreApplication::processEvents();
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // The vehicle-setting controller announces the vehicle's simple fence on
    // the window as an indicator message shown for 7000 ms.
    static void _checkFenceNotice()
    {
        const QString notice = QStringLiteral("Simple fence enable, max height: 120 meter, radius: 300 meter");
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Indicator message: ") + notice));
        const QStringList shown = VntTestApp::consoleLines(QStringLiteral("Indicator message: "));
        // The wait above accepts the notice anywhere in the console. This asks for more: it must
        // be the latest indicator message, with no other shown after it.
        QVERIFY2(shown.last().contains(notice), qPrintable(shown.join('\n')));
        bool shownFor7000 = false;
        for (QObject* object : VntTestApp::mainWindow()->findChildren<QObject*>()) {
            // The timer is declared in QML, where the engine may add a suffix to the class name,
            // so only the beginning is compared.
            if (QLatin1String(object->metaObject()->className()).startsWith(QLatin1String("QQmlTimer"))
                    && object->property("interval").toInt() == 7000) {
                shownFor7000 = true;
            }
        }
        QVERIFY(shownFor7000);
    }

private slots:
    void initTestCase()
    {
        // Lets the message type travel through queued signal connections.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        // Capturing starts before the interface does, so that its first console lines are kept
        // too.
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        QVERIFY(_window());
        _window()->resize(1280, 800);
        // Collecting begins once the main window is up: warnings from its own start are not
        // counted against the pages.
        VntQmlTest::startCollecting();
        // With UDP auto-connect off, the vehicles are only those the tests connect themselves. The
        // wait then lets any vehicle already present go, since the first page test needs none.
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, 10000));
    }

    void cleanupTestCase()
    {
        _sensors = nullptr;
        _shared.reset();
        // The vehicle's removal changes bindings in the interface. The event loop runs on for 200
        // ms while collecting is still active, so warnings from the teardown reach the check
        // below.
        QTest::qWait(200);
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void radioPageWithoutVehicle()
    {
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage(QStringLiteral("qrc:/qml/Vantora/MorvikPlugin/MorvikRadioCal.qml")));
        QVERIFY(page);
        _checkNoWarnings();
        QCOMPARE(_text(page.get(), "pageTitle"), QStringLiteral("Radio setting"));
        QCOMPARE(_text(page.get(), "calibrationSection"), QStringLiteral("Radio calibration (Disconnected)"));
        QCOMPARE(_text(page.get(), "flightModeSettingTitle"), QStringLiteral("Flight Mode Setting"));
        QVERIFY(!findItem(page.get(), QStringLiteral("beginCalibrationButton"))->property("enabled").toBool());
        QCOMPARE(_text(page.get(), "stepInstruction"), QString());
    }

    // With the simulated vehicle: the stream request, the transmitter's
    // state, the confirm dialog, the steps, the switch functions.
    void radioPageWithVehicle()
    {
        _shared = std::make_unique<ConnectedVehicle>();
        QVERIFY(_shared->connectWithParameters(76, [](SimulatedParameterServer* server) {
            // The two settings come after fill(), which gives "MFunc_Bt1AF2" a listed value that
            // the 7 has to replace. FENCE_ENABLE at 1 goes with the fence notice checked next.
            SimulatedVendorParameters::fill(server);
            server->setInt(QStringLiteral("MFunc_Bt1AF2"), MAV_PARAM_TYPE_INT32, 7);   // not a flight mode of the list
            server->setInt(QStringLiteral("FENCE_ENABLE"), MAV_PARAM_TYPE_INT32, 1);
        }));
        _checkFenceNotice();
        _sensors = new SimulatedVendorSensors(_shared->sim.get());
        MorvikRadioController* radio = vntApp()->toolbox()->morvikRadioController();
        // Entry 1 is "MFunc_Bt1AF2". Once it shows 7, the controller has read the vehicle's values
        // and the page can be built on them.
        QTRY_COMPARE(radio->paramsCur().at(1), 7);

        VntQmlTest::qmlWarnings().clear();
        // Forgets the traffic of the connection, so that the stream requests counted below are
        // those sent after this point.
        _shared->sim->clearReceived();
        std::unique_ptr<QQuickItem> page(_createPage(QStringLiteral("qrc:/qml/Vantora/MorvikPlugin/MorvikRadioCal.qml")));
        QVERIFY(page);
        // The page asks for RC_CHANNELS and RC_CHANNELS_SCALED.
        QTRY_VERIFY(_shared->sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM).size() >= 2);

        _sensors->sendRcChannels({ 1500, 1500, 1100, 1500, 1900, 1000, 1000, 1000 });
        // Raw channels alone move the state from "Disconnected" to "Uncalibrated"; it takes the
        // scaled channels sent next to reach "Calibrated".
        QTRY_COMPARE(_text(page.get(), "calibrationSection"), QStringLiteral("Radio calibration (Uncalibrated)"));
        // Mode switch at 90 %: zone 5, the sixth row marked.
        _sensors->sendRcChannelsScaled({ 0, 0, 0, 0, 8000, 0, 0, 0 });
        QTRY_COMPARE(_text(page.get(), "calibrationSection"), QStringLiteral("Radio calibration (Calibrated)"));
        // The scaled channels run from -10000 to 10000, so 8000 is (8000 + 10000) / 20000 = 0.9 of
        // the way. Over six equal zones that is 0.9 * 6 = 5.4, hence index 5.
        QTRY_VERIFY(findItem(page.get(), QStringLiteral("modeRow5"))->property("highlighted").toBool());
        QVERIFY(!findItem(page.get(), QStringLiteral("modeRow0"))->property("highlighted").toBool());

        // Values outside the list read "N/A"; known ones their names.
        QObject* mode2 = findItem(page.get(), QStringLiteral("modeCombo1"));
        // The variables count the mode positions from 1, the object names from 0: mode2 is
        // "modeCombo1", which holds the unlisted 7.
        QObject* mode1 = findItem(page.get(), QStringLiteral("modeCombo0"));
        QVERIFY(mode1 && mode2);
        QCOMPARE(mode2->property("alternateText").toString(), QStringLiteral("N/A"));
        QCOMPARE(mode1->property("currentText").toString(), QStringLiteral("Altitude"));
        QCOMPARE(findItem(page.get(), QStringLiteral("safetySwitchCombo"))->property("currentText").toString(),
                 QStringLiteral("Throttle and yaw min"));
        QCOMPARE(findItem(page.get(), QStringLiteral("manualSignalLostCombo"))->property("currentText").toString(), QStringLiteral("Hover"));

        // "Read" shows its status.
        QVERIFY(_click(page.get(), "readButton"));
        QTRY_COMPARE(_text(page.get(), "statusLabel"), QStringLiteral("read success"));
        _saveScreenshot(QStringLiteral("MorvikRadioCal.png"));

        // "Begin Calibration": the confirm dialog first, the command on Ok.
        QObject* dialog = findItem(page.get(), QStringLiteral("calibrateConfirmDialog"));
        QVERIFY(dialog);
        QVERIFY(_click(page.get(), "beginCalibrationButton"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The search starts at the dialog because the items of a Qt Quick popup do not sit below
        // the page in the item tree.
        QObject* ok = findItem(dialog, QStringLiteral("confirmOkButton"));
        QVERIFY(ok);
        QVERIFY(QMetaObject::invokeMethod(ok, "clicked"));
        // The flag is on the simulated vehicle's side, so it shows that the command has arrived
        // there and not merely that the dialog was accepted.
        QTRY_VERIFY(_sensors->radioCalibrating());
        QTRY_COMPARE(_text(page.get(), "stepInstruction"),
                     QStringLiteral("step1: Move the Throttle stick all the way down and hold it there, center other stick"));
        // The spoken text is shorter than the displayed one and differs in case, so the two are
        // compared separately.
        QTRY_VERIFY(VntRecordingSpeech::texts().contains(QStringLiteral("step1: move the throttle stick all the way down")));
        QVERIFY(findItem(page.get(), QStringLiteral("leftStick"))->property("_marked").toBool());
        // Two advances in a row lead from step 1 to step 3. Step 2 is not waited for; the page
        // only has to end at the last step reported.
        _sensors->nextRadioCalibrationStep();
        _sensors->nextRadioCalibrationStep();
        QTRY_COMPARE(_text(page.get(), "stepInstruction"),
                     QStringLiteral("step3: Move the Pitch stick all the way down and hold it there, center other stick"));
        QVERIFY(findItem(page.get(), QStringLiteral("rightStick"))->property("_marked").toBool());
        _saveScreenshot(QStringLiteral("MorvikRadioCal-Step3.png"));

        // "Cancel Calibration".
        QVERIFY(_click(page.get(), "cancelCalibrationButton"));
        // The controller drops its step, back to -1, within the click itself. The vehicle learns
        // of it over the link, so its flag is waited for.
        QCOMPARE(radio->currentStep(), -1);
        QTRY_VERIFY(!_sensors->radioCalibrating());
        QCOMPARE(_text(page.get(), "stepInstruction"), QString());
        _checkNoWarnings();
    }

    // The operator reaches the radio page from the vehicle-setting page's
    // summary, runs a calibration and saves a switch function from there; the
    // function chosen for the fourth mode position is the one written.
    void radioPageFromVehicleSetting()
    {
        QVERIFY(_shared && _sensors);
        MorvikRadioController* radio = vntApp()->toolbox()->morvikRadioController();
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage(QStringLiteral("qrc:/qml/Vantora/MorvikPlugin/MorvikVehicleSetting.qml")));
        QVERIFY(page);
        QObject* popup = findItem(page.get(), QStringLiteral("radioSettingPopup"));
        // A popup is a QObject but not an item, so a search through items may miss it. findChild()
        // then looks through the QObject children.
        if (!popup) {
            popup = page->findChild<QObject*>(QStringLiteral("radioSettingPopup"));
        }
        QVERIFY(popup);
        QVERIFY(!popup->property("opened").toBool());
        QVERIFY(_click(page.get(), "radioSettingButton"));
        QTRY_VERIFY(popup->property("opened").toBool());
        QObject* content = popup->property("contentItem").value<QObject*>();
        QVERIFY(content);
        QQuickItem* radioPage = nullptr;
        // A loader's item is null until its page is loaded. The assignment stands inside the macro
        // so that each retry looks again, and radioPage holds the page when the check passes.
        QTRY_VERIFY((radioPage = qobject_cast<QQuickItem*>(findItem(content, QStringLiteral("radioSettingLoader"))
                                                           ->property("item").value<QObject*>())) != nullptr);
        QCOMPARE(_text(radioPage, "pageTitle"), QStringLiteral("Radio setting"));
        // Drawn over the vehicle-setting page, not a zero-size leftover.
        QVERIFY(radioPage->isVisible() && radioPage->width() > 600 && radioPage->height() > 400);

        // A calibration, begun, confirmed and cancelled.
        _sensors->sendRcChannels({ 1500, 1500, 1100, 1500, 1900, 1000, 1000, 1000 });
        QTRY_VERIFY(findItem(radioPage, QStringLiteral("beginCalibrationButton"))->property("enabled").toBool());
        QVERIFY(_click(radioPage, "beginCalibrationButton"));
        QObject* dialog = findItem(radioPage, QStringLiteral("calibrateConfirmDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(QMetaObject::invokeMethod(findItem(dialog, QStringLiteral("confirmOkButton")), "clicked"));
        QTRY_VERIFY(_sensors->radioCalibrating());
        QVERIFY(_click(radioPage, "cancelCalibrationButton"));
        QTRY_VERIFY(!_sensors->radioCalibrating());

        // Mode position 4 gets the list's first flight mode: only "MFunc_Bt1AF4" changes.
        const QList<int> before = radio->paramsCur();
        QObject* combo = findItem(radioPage, QStringLiteral("modeCombo3"));
        QVERIFY(combo);
        const QList<int> values = radio->flightModesValue();
        QVERIFY(values.size() >= 2);
        // Picks an entry that differs from the current value, otherwise the save would have
        // nothing to write. With the simulated defaults the current value is 3 and the list begins
        // with 0, so choice is 0.
        const int choice = values.at(0) == before.at(3) ? 1 : 0;
        // The signal carries the position in the list; the page has to turn it into the flight
        // controller's number, which the next line checks.
        QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, choice)));
        QCOMPARE(radio->paramsToSet().at(3), values.at(choice));
        // Entry 1 still holds the unlisted 7 here, so this also shows that the page does not
        // replace a value it can only display as "N/A".
        for (int i = 0; i < 6; i++) {
            if (i != 3) {
                QCOMPARE(radio->paramsToSet().at(i), before.at(i));
            }
        }
        QVERIFY(_click(radioPage, "saveButton"));
        QTRY_COMPARE(_text(radioPage, "statusLabel"), QStringLiteral("save success"));
        // Checks the vehicle's own copy, since the status text alone would only tell what the
        // station believes.
        QTRY_COMPARE(int(_shared->server->value(QStringLiteral("MFunc_Bt1AF4"))), values.at(choice));
        QCOMPARE(radio->paramsCur().at(3), values.at(choice));

        QVERIFY(_click(content, "radioSettingBack"));
        QTRY_VERIFY(!popup->property("opened").toBool());
        _checkNoWarnings();
    }

    // The tuning page of the connected quadrotor.
    void tuningPage()
    {
        QVERIFY(_shared);
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QQuickItem> page(_createPage(QStringLiteral("qrc:/qml/MorvikTuningComponentMultiRotor.qml")));
        QVERIFY(page);
        // Gives the page time to finish its deferred loading and bindings, so that late warnings
        // count as well.
        QTest::qWait(300);
        _checkNoWarnings();
        QObject* save = findItem(page.get(), QStringLiteral("senseSaveButton"));
        QVERIFY(save);
        QVERIFY(save->property("enabled").toBool());
        QCOMPARE(findItem(page.get(), QStringLiteral("batteryTypeCombo"))->property("currentText").toString(), QStringLiteral("LiPo"));
        _saveScreenshot(QStringLiteral("MorvikTuning.png"));
    }
};

int main(int argc, char** argv)
{
    // Installed before the application runs, because radioPageWithVehicle() looks for the spoken
    // calibration step among the recorded texts.
    VntRecordingSpeech::install();
    MorvikSetupPagesTest test;
    return VntTestApp::exec(&test, argc, argv);
}
#include "MorvikSetupPagesTest.moc"
