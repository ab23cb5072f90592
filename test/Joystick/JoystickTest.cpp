/*
 * Tests joysticks on three levels: single devices, the manager that picks the active one, and the
 * SDL backend. Device tests feed readings through FakeJoystick and look at what a RecordingVehicle
 * was sent, either from the real polling thread or from single passes run on the test's own
 * thread. Manager tests change a FakeBackend and let the event loop run until the manager has
 * caught up. Settings are cleared before each test, since names, button actions and the active
 * joystick persist there.
 */
#include "VntTestWaits.h"
#include "Joystick.h"
#include "FakeJoystickDevice.h"
#include "JoystickBackend.h"
#include "JoystickManager.h"
#include "JoystickSDL.h"

#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

#include <SDL.h>

namespace {

// Records what the joystick sends, as the vehicle's sender would receive it.
class RecordingVehicle : public QObject, public JoystickTarget
{
public:
    // Detaches from the joystick before the mutex and the samples are destroyed, so a running
    // polling thread cannot send into a dead object. Tests that end polling themselves leave the
    // pointer null.
    ~RecordingVehicle() override
    {
        if (joystick) {
            joystick->vehicleGone(this);
        }
    }

    Joystick* joystick = nullptr;
    struct Sample { float roll, pitch, yaw, thrust; unsigned short buttons; short ext[4]; };

    bool joystickEnabled() const override { return enabled; }
    void sendJoystickDataThreadSafe(float roll, float pitch, float yaw, float thrust,
                                    unsigned short buttons, unsigned char, short extendedAxes[4]) override
    {
        // Sends may come from the polling thread while the test calls count(). Tests touch samples
        // directly only after that thread has ended.
        QMutexLocker lock(&mutex);
        // The extended axes arrive as a pointer to the caller's array, so the four values are
        // copied into the sample.
        samples.append({ roll, pitch, yaw, thrust, buttons,
                         { extendedAxes[0], extendedAxes[1], extendedAxes[2], extendedAxes[3] } });
    }
    int count() { QMutexLocker lock(&mutex); return samples.size(); }

    std::atomic<bool> enabled{true};
    QMutex            mutex;
    QList<Sample>     samples;
};

} // namespace

class JoystickTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init() before each test function and each data row, so no stored action or
        // active joystick carries over.
        QSettings().clear();
    }

    void axisScaling_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<float>("scaled");
        // The rows lie on one straight line: 65535 raw steps cover 2000 units, about 0.0305 per
        // step. Raw 0 therefore gives -1000.0305 + 1000.0153, which is -0.0153 and not exactly
        // zero.
        QTest::newRow("min")    << -32768 << -1000.0305f;
        QTest::newRow("centre") << 0      << -0.0153f;
        QTest::newRow("max")    << 32767  << 999.9695f;
    }
    void axisScaling()
    {
        QFETCH(int, raw);
        QFETCH(float, scaled);
        QVERIFY(qAbs(Joystick::scaleAxis(raw) - scaled) < 0.0001f);
    }

    void sendsAxesAndButtons()
    {
        FakeJoystick joystick("pad", 4, 10, 1);
        RecordingVehicle vehicle;
        // Starting and ending the polling once gives the joystick its vehicle. After wait() the
        // thread is gone, and clearing the samples drops whatever it sent, so each pass() below
        // runs alone and its messages can be counted exactly.
        joystick.beginPolling(&vehicle);
        joystick.endPolling();
        joystick.wait(kVntWaitMs);
        vehicle.samples.clear();

        joystick.axisValues = { -32768, 0, 32767, 0 };
        joystick.buttonValues[1] = true;
        // Hat directions are numbered after the real buttons: ten buttons take 0 to 9, so the
        // first direction of hat 0 becomes 10.
        joystick.hatValues[0] = true;      // hat 0 up: index 10
        joystick.pass();
        QCOMPARE(vehicle.count(), 1);
        const RecordingVehicle::Sample s = vehicle.samples.first();
        QVERIFY(qAbs(s.roll - -1000.0305f) < 0.001f);
        QVERIFY(qAbs(s.yaw - 999.9695f) < 0.001f);
        // Bit n stands for button n: button 1 gives 2 and index 10 gives 1024, together 1026.
        QCOMPARE(s.buttons, static_cast<unsigned short>((1u << 1) | (1u << 10)));
        QCOMPARE(joystick.buttonState(10), 2);
        for (short e : s.ext) {
            QCOMPARE(e, short(32767));
        }
        QVERIFY(joystick.sending());

        // The flag is looked at on each pass, so clearing it stops the messages without ending the
        // polling: the count stays at 1.
        vehicle.enabled = false;
        joystick.pass();
        QCOMPARE(vehicle.count(), 1);
        QVERIFY(!joystick.sending());
    }

    void buttonsAboveSixteenAreNotSent()
    {
        FakeJoystick joystick("pad", 4, 24, 0);
        RecordingVehicle vehicle;
        joystick.beginPolling(&vehicle);
        joystick.endPolling();
        joystick.wait(kVntWaitMs);
        vehicle.samples.clear();
        // The message carries 16 button bits, numbers 0 to 15. Button 20 must not wrap round onto
        // a lower bit, yet its state is still tracked locally.
        joystick.buttonValues[20] = true;
        joystick.pass();
        QCOMPARE(vehicle.samples.last().buttons, static_cast<unsigned short>(0));
        QCOMPARE(joystick.buttonState(20), 2);
    }

    // A device with fewer than four axes must not be read past its arrays.
    void fewAxesSendCentre()
    {
        FakeJoystick joystick("stick", 2, 0, 0);
        RecordingVehicle vehicle;
        joystick.beginPolling(&vehicle);
        joystick.endPolling();
        joystick.wait(kVntWaitMs);
        vehicle.samples.clear();
        joystick.axisValues = { 32767, 32767 };
        joystick.pass();
        QCOMPARE(vehicle.count(), 1);
        // Axes 2 and 3 do not exist here, so yaw and thrust must equal a scaled raw 0, while the
        // two real axes stand at full deflection.
        QVERIFY(qAbs(vehicle.samples.first().yaw - Joystick::scaleAxis(0)) < 0.001f);
        QVERIFY(qAbs(vehicle.samples.first().thrust - Joystick::scaleAxis(0)) < 0.001f);
    }

    // The polling thread sends at about 15 Hz and stops, closing the device, when asked.
    void pollingThreadCadence()
    {
        FakeJoystick joystick("pad", 4, 4, 0);
        RecordingVehicle vehicle;
        QElapsedTimer timer;
        // Started before the thread, so start-up time can only lengthen the measured span and
        // never make the cadence look too fast.
        timer.start();
        joystick.beginPolling(&vehicle);
        QTRY_VERIFY(vehicle.count() >= 5);
        const qint64 elapsed = timer.elapsed();
        joystick.endPolling();
        QVERIFY(joystick.wait(kVntWaitMs));
        QCOMPARE(joystick.opens.load(), 1);
        QCOMPARE(joystick.closes.load(), 1);
        // Five messages take at least four pacing intervals.
        QVERIFY2(elapsed >= 4 * Joystick::axisPassMsecs, qPrintable(QString::number(elapsed)));
        // The thread has ended, so the count must stay put. At about 15 Hz, 200 ms would leave
        // room for roughly three more messages.
        const int sent = vehicle.count();
        QTest::qWait(200);
        QCOMPARE(vehicle.count(), sent);
    }

    // Deleting the vehicle while polling: the joystick stops using it.
    void vehicleDeletedWhilePolling()
    {
        FakeJoystick joystick("pad", 4, 4, 0);
        auto* vehicle = new RecordingVehicle;
        // This link makes the destructor call vehicleGone(), which is what the test is about.
        vehicle->joystick = &joystick;
        joystick.beginPolling(vehicle);
        QTRY_VERIFY(vehicle->count() >= 1);
        delete vehicle;
        // Long enough for about two passes at 15 Hz; one that still used the deleted vehicle would
        // run in this time.
        QTest::qWait(150);     // passes run on with no vehicle
        QVERIFY(joystick.isRunning());
        joystick.endPolling();
        QVERIFY(joystick.wait(kVntWaitMs));
    }

    void properties()
    {
        FakeJoystick joystick("pad", 4, 4, 0);
        // Values outside the accepted range do not get through: mode 2 reads back as 1, 1000 Hz as
        // 200 and 0.1 Hz as 0.25.
        joystick.setThrottleMode(2);
        QCOMPARE(joystick.throttleMode(), 1);
        joystick.setAxisFrequencyHz(1000);
        QCOMPARE(joystick.axisFrequencyHz(), 200.0f);
        joystick.setButtonFrequencyHz(0.1f);
        QCOMPARE(joystick.buttonFrequencyHz(), 0.25f);
        QVERIFY(!joystick.calibrated());
        // Axis 7 does not exist on a device with four axes, so storing its record must not mark
        // the joystick as calibrated. Assigning a function to the existing axis 3 does.
        joystick.storeAxisCalibration(7, Joystick::AxisCalibration_t());
        QVERIFY(!joystick.calibrated());
        joystick.assignFunctionAxis(Joystick::throttleFunction, 3);
        QVERIFY(joystick.calibrated());
        QCOMPARE(joystick.getFunctionAxis(Joystick::throttleFunction), 3);
    }

    void buttonActionsAreStored()
    {
        FakeJoystick joystick("My Pad", 4, 4, 0);
        QSignalSpy spy(&joystick, &Joystick::buttonActionsChanged);
        // Choosing the action that stands for none still emits the change signal once.
        joystick.setButtonAction(3, "No Action");
        QCOMPARE(spy.count(), 1);
        joystick.setButtonAction(2, "Arm");
        joystick.setButtonRepeat(2, true);
        QCOMPARE(joystick.getButtonAction(2), QString("Arm"));
        QVERIFY(joystick.getButtonRepeat(2));
        // Button 9 is past the four buttons and reads as the defaults instead of indexing out of
        // range.
        QCOMPARE(joystick.getButtonAction(9), QString("No Action"));
        QVERIFY(!joystick.getButtonRepeat(9));
        QSettings settings;
        QCOMPARE(settings.value("Joysticks/My Pad/ButtonActionName2").toString(), QString("Arm"));
        QCOMPARE(settings.value("Joysticks/My Pad/ButtonActionRepeat2").toBool(), true);
        // An empty action removes the stored key instead of saving an empty text, and the button
        // reads as No Action again. QSettings objects on the same store share their state within a
        // process, so the object created above sees the removal at once.
        joystick.setButtonAction(2, "");
        QVERIFY(!settings.contains("Joysticks/My Pad/ButtonActionName2"));
        QCOMPARE(joystick.buttonActions(), QStringList({ "No Action", "No Action", "No Action", "No Action" }));
    }

    // A device name with separators stays one settings group: it can neither
    // nest groups nor reach another joystick's or another area's settings.
    void namesEscapedAsSettingsGroups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::newRow("plain")      << "My Pad"          << "My Pad";
        QTest::newRow("slash")      << "Pad/../Vehicle1" << "Pad%2F..%2FVehicle1";
        QTest::newRow("backslash")  << "Pad\\Evil"       << "Pad%5CEvil";
        // The percent sign has to be escaped too. Otherwise this name and a device called 100/
        // would both end up in the group 100%2F and share their settings.
        QTest::newRow("percent")    << "100%2F"          << "100%252F";
    }

    void namesEscapedAsSettingsGroups()
    {
        QFETCH(QString, name);
        QFETCH(QString, group);
        QCOMPARE(Joystick::settingsGroupName(name), group);

        QSettings().remove("Joysticks");
        FakeJoystick joystick(name, 4, 4, 0);
        joystick.setButtonAction(1, "Arm");
        QSettings settings;
        settings.beginGroup("Joysticks");
        // Exactly one group under Joysticks, with no groups inside it, shows that the separators
        // in the name were not taken as a path.
        QCOMPARE(settings.childGroups(), QStringList{ group });
        settings.beginGroup(group);
        QCOMPARE(settings.childGroups(), QStringList());
        QCOMPARE(settings.value("ButtonActionName1").toString(), QString("Arm"));
    }

    void managerChoosesAndRemembersActive()
    {
        // The manager takes ownership below; the raw pointer stays usable for steering the backend
        // only as long as the manager lives.
        auto* backend = new FakeBackend;
        backend->names = QStringList({ "Zeta", "Alpha" });
        // The remembered joystick is not attached, so the manager has to fall back to the first
        // name in sorted order, Alpha, and store that in its place.
        QSettings().setValue("JoystickManager/ActiveJoystick", "Missing");
        {
            JoystickManager manager(nullptr, nullptr);
            manager.setBackend(std::unique_ptr<JoystickBackend>(backend));
            manager.init();
            QCOMPARE(manager.joystickNames(), QStringList({ "Alpha", "Zeta" }));
            QCOMPARE(manager.activeJoystickName(), QString("Alpha"));
            QCOMPARE(QSettings().value("JoystickManager/ActiveJoystick").toString(), QString("Alpha"));

            // An unknown name is ignored and the current choice stays.
            manager.setActiveJoystickName("Nope");
            QCOMPARE(manager.activeJoystickName(), QString("Alpha"));
            manager.setActiveJoystickName("Zeta");
            QCOMPARE(QSettings().value("JoystickManager/ActiveJoystick").toString(), QString("Zeta"));

            // Unplugging the active joystick falls back to the first remaining one.
            QSignalSpy active(&manager, &JoystickManager::activeJoystickChanged);
            // The names shrink before the event is queued, so a discover() that follows the event
            // already finds Alpha alone.
            backend->names = QStringList({ "Alpha" });
            backend->events = { { JoystickBackend::Event::DeviceRemoved, 0 } };
            QTRY_VERIFY(manager.joystickNames() == QStringList({ "Alpha" }));
            QCOMPARE(manager.activeJoystickName(), QString("Alpha"));
            QVERIFY(active.count() >= 1);

            backend->names.clear();
            backend->events = { { JoystickBackend::Event::DeviceRemoved, 0 } };
            QTRY_VERIFY(manager.joysticks().isEmpty());
            // With no device left there is no active joystick, and its name reads as empty.
            QCOMPARE(manager.activeJoystickName(), QString());
        }
    }

    // Where the device folders can be watched, the device events are polled
    // only while a joystick is attached or just after the folders changed: an
    // idle station without a joystick is not woken once a second. Where they
    // cannot, the events are polled all the time.
    void managerPollsOnlyWhileDevicesCanChange()
    {
        QTemporaryDir devices;
        QVERIFY(devices.isValid());
        auto* backend = new FakeBackend;
        // A real, empty directory stands in for the device folder, so creating a file in it
        // triggers the folder watch.
        backend->folders = QStringList({ devices.path() });
        JoystickManager manager(nullptr, nullptr);
        manager.setBackend(std::unique_ptr<JoystickBackend>(backend));
        manager.init();
        QVERIFY(!manager.polling());
        // Spans more than two rescan intervals, so a timer left running would have polled by now.
        QTest::qWait(2 * JoystickManager::rescanMsecs + 200);
        QCOMPARE(backend->polls, 0);

        // A device node appears: its event is read, and the joystick found.
        backend->names = QStringList({ "Alpha" });
        // Name and event are both in place before the file is created, because the folder change
        // is what wakes the manager.
        backend->events = { { JoystickBackend::Event::DeviceAdded, 0 } };
        QFile node(devices.filePath(QStringLiteral("event7")));
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        QTRY_VERIFY_WITH_TIMEOUT(manager.joystickNames() == QStringList({ "Alpha" }), kVntWaitMs);
        QVERIFY(manager.polling());

        // Attached, it is polled for its removal; gone, polling settles and stops.
        backend->names.clear();
        backend->events = { { JoystickBackend::Event::DeviceRemoved, 0 } };
        QTRY_VERIFY_WITH_TIMEOUT(manager.joysticks().isEmpty(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.polling(), kVntWaitMs);
        const int polls = backend->polls;
        // The last removal does not stop the polling at once; at least settlePolls polls have
        // happened by the time it ends. The second long wait then shows that the count has stopped
        // for good.
        QVERIFY(polls >= JoystickManager::settlePolls);
        QTest::qWait(2 * JoystickManager::rescanMsecs + 200);
        QCOMPARE(backend->polls, polls);

        // No observable folders: always polled, joystick or not.
        auto* blind = new FakeBackend;
        JoystickManager polled(nullptr, nullptr);
        polled.setBackend(std::unique_ptr<JoystickBackend>(blind));
        polled.init();
        // This backend reports no folders, so nothing could wake the manager again and polling has
        // to run from the start, even without a joystick.
        QVERIFY(polled.polling());
        QTRY_VERIFY_WITH_TIMEOUT(blind->polls >= 1, kVntWaitMs);
    }

    void managerStopsWhenBackendFails()
    {
        auto* backend = new FakeBackend;
        backend->initOk = false;
        // A device is on offer, so an empty list shows that the failed init() kept it from being
        // taken up.
        backend->names = QStringList({ "Alpha" });
        JoystickManager manager(nullptr, nullptr);
        manager.setBackend(std::unique_ptr<JoystickBackend>(backend));
        manager.init();
        QVERIFY(manager.joysticks().isEmpty());
    }

    // SDL2 itself starts with no device attached and takes the compiled-in mappings.
    void sdlStartsWithoutDevices()
    {
        // Both variables must be set before SDL is initialised, which is when it reads them. The
        // dummy video driver lets this run without a display.
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_JOYSTICK_DISABLE_UDEV", "1");
        if (!JoystickSDL::init()) {
            QSKIP("SDL joystick subsystem unavailable here");   // the machine, not a peer: a skip under CI too
        }
        // SDL may bring mappings of its own, so the test checks that the number grows and does not
        // expect a fixed total.
        const int before = SDL_GameControllerNumMappings();
        JoystickSDL::_loadGameControllerMappings();
        QVERIFY(SDL_GameControllerNumMappings() > before);
        const QMap<QString, Joystick*> found = JoystickSDL::discover(nullptr);
        // No manager is involved here, so the test deletes whatever devices were found, and does
        // so before SDL's joystick subsystem is shut down.
        qDeleteAll(found);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
};

// Creates the application object whose event loop the waiting macros and qWait() run.
QTEST_MAIN(JoystickTest)
#include "JoystickTest.moc"
