#include "FakeJoystickDevice.h"
#include "JoystickConfigController.h"
#include "JoystickManager.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "VntApplication.h"

#include <QSignalSpy>
#include <QtTest>

// The calibration wizard on the station's joystick manager with a fake
// device; the axis readings are fed as the polling thread would emit them.
class JoystickConfigControllerTest : public QObject
{
    Q_OBJECT

private:
    Joystick* _joystick = nullptr;

    void feed(int axis, int value)
    {
        emit _joystick->rawAxisValueChanged(axis, value);
    }

    // A stick moved to value and held there until the wizard takes it.
    void hold(int axis, int value)
    {
        feed(axis, value);
        feed(axis, value);
        QTest::qWait(JoystickConfigController::stickSettleMsecs + 30);
        feed(axis, value);
    }

private slots:
    void initTestCase()
    {
        JoystickManager* manager = vntApp()->toolbox()->joystickManager();
        auto* backend = new FakeBackend;
        backend->names = QStringList({ "Pad" });
        manager->setBackend(std::unique_ptr<JoystickBackend>(backend));
        manager->init();
        _joystick = manager->activeJoystick();
        QVERIFY(_joystick);
        QCOMPARE(_joystick->axisCount(), 4);
    }

    // Yaw on axis 0, throttle on axis 1 running backwards (rises when the
    // stick is pulled down), roll on 2, pitch on 3.
    void fullRun()
    {
        JoystickConfigController controller;
        QCOMPARE(controller.currentStep(), -1);
        QVERIFY(!controller.calibrating());

        // Mode 3 pictures are drawn while the property reads 2 again.
        controller.setTransmitterMode(3);
        QCOMPARE(controller.transmitterMode(), 2);

        controller.setDeadbandToggle(true);
        QSignalSpy calibrating(&controller, &JoystickConfigController::calibratingChanged);
        controller.nextButtonClicked();
        QCOMPARE(controller.currentStep(), 0);
        QCOMPARE(calibrating.count(), 1);
        QCOMPARE(controller.statusText(), QString("Allow all sticks to center as shown in diagram.\nClick Next to continue"));
        QVERIFY(controller.nextEnabled());

        // Resting readings: the deadband is 1.1 times the largest one seen.
        QSignalSpy deadband(&controller, &JoystickConfigController::axisDeadbandChanged);
        feed(0, -200);
        feed(1, 0);
        feed(2, 0);
        feed(3, 0);
        QCOMPARE(deadband.count(), 1);
        QCOMPARE(deadband.first().at(1).toInt(), 220);

        controller.nextButtonClicked();
        QCOMPARE(controller.currentStep(), 1);
        QCOMPARE(controller.statusText(), QString("Move the Throttle stick all the way up and hold it there..."));
        QVERIFY(!controller.nextEnabled());
        // Throttle up in mode 3 is the right stick's y.
        QCOMPARE(controller.stickPositions(), QList<qreal>({ 0.25, 0.5, 0.75, 0.3084 }));

        // A small move is no detection; a wobble beyond 600 restarts the settle wait.
        feed(1, -10000);
        feed(1, -32767);
        feed(1, -32767);
        QTest::qWait(JoystickConfigController::stickSettleMsecs + 30);
        feed(1, -32000);
        QCOMPARE(controller.currentStep(), 1);
        feed(1, -32000);
        QCOMPARE(controller.currentStep(), 1);
        hold(1, -32767);
        QCOMPARE(controller.currentStep(), 2);
        QVERIFY(controller.throttleAxisMapped());
        QCOMPARE(controller.throttleAxisReversed(), 1);

        hold(1, 32767);
        QCOMPARE(controller.currentStep(), 3);

        // The throttle axis is taken: moving it again while yaw is wanted changes nothing.
        hold(1, -32767);
        QCOMPARE(controller.currentStep(), 3);
        QVERIFY(!controller.yawAxisMapped());
        hold(0, 32767);
        QCOMPARE(controller.currentStep(), 4);
        QCOMPARE(controller.functionAxis(Joystick::yawFunction), 0);
        QCOMPARE(controller.yawAxisReversed(), 0);
        hold(0, -32768);
        QCOMPARE(controller.currentStep(), 5);

        hold(2, 32767);
        hold(2, -32767);
        QCOMPARE(controller.currentStep(), 7);
        hold(3, 32767);
        hold(3, -32767);
        QCOMPARE(controller.currentStep(), 9);
        QCOMPARE(controller.statusText(), QString("Allow the Pitch stick to move back to center..."));
        hold(3, 100);
        QCOMPARE(controller.currentStep(), 10);
        QCOMPARE(controller.statusText(), QString("All settings have been captured.\nClick Next to enable the joystick."));

        controller.nextButtonClicked();
        QCOMPARE(controller.currentStep(), -1);
        QVERIFY(!controller.calibrating());
        QVERIFY(_joystick->calibrated());

        const Joystick::AxisCalibration_t throttle = _joystick->axisCalibration(1);
        QCOMPARE(throttle.min, -32767);
        QCOMPARE(throttle.max, 32767);
        QVERIFY(throttle.reversed);
        const Joystick::AxisCalibration_t yaw = _joystick->axisCalibration(0);
        QCOMPARE(yaw.min, -32768);
        QCOMPARE(yaw.max, 32767);
        QCOMPARE(yaw.center, -200);
        QCOMPARE(yaw.deadband, 220);
        QVERIFY(!yaw.reversed);
        QCOMPARE(_joystick->getFunctionAxis(Joystick::throttleFunction), 1);
        QCOMPARE(_joystick->getFunctionAxis(Joystick::yawFunction), 0);
        QCOMPARE(_joystick->getFunctionAxis(Joystick::rollFunction), 2);
        QCOMPARE(_joystick->getFunctionAxis(Joystick::pitchFunction), 3);

        // The stored records read back as the wizard's mapping.
        QVERIFY(controller.rollAxisMapped() && controller.pitchAxisMapped());
        QCOMPARE(controller.throttleAxisReversed(), 1);
        QCOMPARE(controller.statusText(), QString());
    }

    void cancelReturnsToIdle()
    {
        JoystickConfigController controller;
        controller.nextButtonClicked();
        QCOMPARE(controller.currentStep(), 0);
        controller.cancelButtonClicked();
        QCOMPARE(controller.currentStep(), -1);
        QCOMPARE(controller.stickPositions(), QList<qreal>({ 0.25, 0.5, 0.75, 0.5 }));
        // Events after a cancel only update the raw values.
        QSignalSpy values(&controller, &JoystickConfigController::axisValueChanged);
        feed(2, 32767);
        feed(9, 1);
        QCOMPARE(values.count(), 1);
        QCOMPARE(controller.currentStep(), -1);
    }

    // Fewer than four axes: no calibration starts.
    void tooFewAxes()
    {
        JoystickConfigController controller;
        FakeJoystick twoAxes("Twin", 2, 2, 0);
        controller._activeJoystickChanged(&twoAxes);
        controller.nextButtonClicked();
        QVERIFY(!controller.calibrating());
        controller._activeJoystickChanged(nullptr);
    }

    // An uncalibrated joystick reports axis 0 for every function, so loading
    // it maps all four and axis 0 carries the last one loaded.
    void uncalibratedJoystickLoadsAxisZero()
    {
        JoystickConfigController controller;
        FakeJoystick fresh("Fresh", 4, 2, 0);
        controller._activeJoystickChanged(&fresh);
        QVERIFY(controller.rollAxisMapped() && controller.pitchAxisMapped()
                && controller.yawAxisMapped() && controller.throttleAxisMapped());
        QCOMPARE(controller.functionAxis(Joystick::rollFunction), 0);
        controller._activeJoystickChanged(nullptr);
    }
};

VNT_TEST_APP_MAIN(JoystickConfigControllerTest)
#include "JoystickConfigControllerTest.moc"
