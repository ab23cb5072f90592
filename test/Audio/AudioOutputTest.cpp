/*
 * Runs AudioOutput in the real application while a fake speech engine records each text it is
 * given and lets the test decide the engine state. The static text functions are checked by table.
 * Tests of queueing, errors and muting build an output around the fake, push texts through say()
 * and step the engine with report(), which makes the output hand on the next waiting text. The
 * announcement tests drive the timer's autoSay slot instead, the last one with a simulated armed
 * vehicle. The settings belong to the shared application, so cleanup() puts them back after each
 * test.
 */
#include "VntTestWaits.h"
#include "VehicleTestFixture.h"

#include "AppSettings.h"
#include "AudioOutput.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "SpeechEngine.h"
#include "TextToSpeechEngine.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include "mavlink_msg_sys_status.h"
#include "../common/VntPeerSkip.h"

#include <QRegularExpression>
#include <QScopedPointer>
#include <QTextToSpeech>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

// An engine that records what it is given; its state is set by the test.
class FakeSpeechEngine : public SpeechEngine
{
    Q_OBJECT

public:
    using SpeechEngine::SpeechEngine;

    int  state() const override { return currentState; }
    void say(const QString& text) override
    {
        // The text is recorded before any state is reported. With finishAtOnce the report of Ready
        // can bring the next say() while this one is still running, and appending first keeps the
        // recorded order equal to the order of the calls.
        spoken.append(text);
        if (finishAtOnce) {
            report(Speaking);
            report(Ready);
        }
    }

    // Changes the state as an engine does: with the signal.
    void report(int newState)
    {
        // The state is stored before the signal goes out, so a slot that asks state() while
        // handling the signal already sees the new value.
        currentState = newState;
        emit stateChanged(newState);
    }

    // Tests also write this field directly, without a signal, to show the output a state it was
    // never told about. Use report() where the output has to react to the change.
    int         currentState = Ready;
    bool        finishAtOnce = false;   // reports speaking and ready from inside say()
    QStringList spoken;
};

// Spoken forms that match the very patterns they replace.
class ShortFormsTranslator : public QTranslator
{
public:
    // A QTranslator that has loaded no file counts as empty, and installTranslator() returns false
    // for an empty one. Answering false here is what lets the test's check of that call pass.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/, int /*n*/) const override
    {
        // A null string means that there is no translation, so texts of other contexts, and all
        // but the three sources below, keep their usual wording.
        if (qstrcmp(context, "AudioOutput") != 0) {
            return QString();
        }
        const QByteArray source(sourceText);
        if (source == " negative ") {
            return QStringLiteral("-");
        }
        if (source == " point ") {
            return QStringLiteral(".");
        }
        if (source == " meters") {
            return QStringLiteral(" m");
        }
        return QString();
    }
};

// The spoken output of the real station, run against a recording engine.
class AudioOutputTest : public QObject
{
    Q_OBJECT

private:
    // A tool of the running station's toolbox whose engine the test controls.
    AudioOutput* _newOutput(FakeSpeechEngine** engine)
    {
        // The caller becomes the owner of the returned output and holds it in a QScopedPointer, so
        // that neither it nor its timer lives on into the next test. The fake engine is handed
        // back through the parameter, and stays null if the factory was never called.
        FakeSpeechEngine* made = nullptr;
        // The lambda holds a reference to the local variable above, so it must not be called after
        // this function returns. That is why the factory is set back to an empty one as soon as
        // the output is constructed.
        AudioOutput::setEngineFactory([&made](QObject* parent) { return made = new FakeSpeechEngine(parent); });
        auto* output = new AudioOutput(vntApp(), vntApp()->toolbox());
        AudioOutput::setEngineFactory(AudioOutput::EngineFactory());
        *engine = made;
        return output;
    }

    static AppSettings* _settings() { return vntApp()->toolbox()->settingsManager()->appSettings(); }
    // Searches the direct children only and takes a QTimer of whatever name, so it relies on the
    // output being the timer's parent and having no second timer as a direct child. The result is
    // null if there is none.
    static QTimer* _statusTimer(AudioOutput* output) { return output->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly); }

private slots:
    void initTestCase()
    {
        // Qt can pass arguments through a queued connection only if their types are registered, so
        // this is done once before the first test.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        qRegisterMetaType<uint64_t>("uint64_t");
    }

    void cleanup()
    {
        // Runs after every test function and every data row, also when one has failed. Tests may
        // therefore change these settings and leave early through a failed check. The interval of
        // 20 seconds is the one announcementTimer() expects to find, as 20000 ms.
        _settings()->audioMuted()->setRawValue(false);
        _settings()->openVehicleStatusBroadcast()->setRawValue(true);
        _settings()->vehicleStatusBroadcastInterval()->setRawValue(20);
    }

    void fixTextForSpeech_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spoken");

        QTest::newRow("flight mode")         << "Switching to POSCTL" << "Switching to Position Control";
        QTest::newRow("altitude mode")       << "altctl on" << "Altitude Control on";
        QTest::newRow("auto rtl")            << "AUTO_RTL engaged" << "auto Return To Launch engaged";
        // Once an AUTO_RTL has been rewritten, a separate RTL in the same text stays as it is. The
        // next row shows that RTL is expanded when it stands alone.
        QTest::newRow("rtl after auto rtl")  << "AUTO_RTL then RTL" << "auto Return To Launch then RTL";
        QTest::newRow("rtl alone")           << "RTL engaged" << "Return To Launch engaged";
        QTest::newRow("error with blank")    << "ERR compass" << "error compass";
        QTest::newRow("error with colon")    << "ERR:gyro" << "error.gyro";
        QTest::newRow("accelerometer")       << "ACCEL 1 bad" << "accelerometer 1 bad";
        QTest::newRow("mode switch")         << "Check RC_MAP_MODE_SW" << "Check RC mode switch";
        QTest::newRow("rejected")            << "Takeoff REJ." << "Takeoff Rejected";
        // The match ignores case and word boundaries: the "wp" inside "Gotowp2" is replaced, and
        // no blanks are added around it.
        QTest::newRow("way point in a word") << "Gotowp2 ok" << "Gotoway point2 ok";
        QTest::newRow("command")             << "CMD failed" << "command failed";
        QTest::newRow("component id")        << "COMPID 1" << "component eye dee 1";
        QTest::newRow("params")              << "Got 10 params now" << "Got 10 parameters now";
        QTest::newRow("id")                  << "system id 3" << "system eye dee 3";
        QTest::newRow("adsb")                << "Traffic ADSB alert" << "Traffic Hey Dee Ess Bee alert";
        QTest::newRow("ekf")                 << "Check EKF status" << "Check Eee Kay Eff status";
        QTest::newRow("prearm any case")     << "PreArm: Compass" << "pre arm: Compass";
        QTest::newRow("pitot")               << "PITOT blocked" << "pee toe blocked";
        // Three rewrites meet in one figure: the minus becomes " negative ", the point " point "
        // and the m " meters". The spoken minus brings its own blanks, so together with the blank
        // after "Alt" there are two in the result.
        QTest::newRow("negative metres")     << "Alt -12.5m" << "Alt  negative 12 point 5 meters";
        QTest::newRow("two negatives")       << "-1 -2" << " negative 1  negative 2";
        // A minus counts as a sign only in front of a digit, so hyphens between letters survive.
        QTest::newRow("minus without digit") << "a-b" << "a-b";
        QTest::newRow("decimal points")      << "1.2.3 V" << "1 point 2 point 3 V";
        QTest::newRow("metres at end")       << "Distance 5m" << "Distance 5 meters";
        // The blank already in the text is kept and " meters" adds another, hence two. The next
        // row shows that an m followed by a letter is no unit.
        QTest::newRow("metres with blank")   << "Up 5 m!" << "Up 5  meters!";
        QTest::newRow("not metres")          << "Wait 5min" << "Wait 5min";
        // Whole seconds are spoken and the rest is cut off, not rounded: 2500 ms gives 2 seconds,
        // and 1500 ms gives 1 in the singular.
        QTest::newRow("seconds")             << "Wait 2500ms" << "Wait 2 seconds";
        QTest::newRow("one second")          << "Wait 1500ms" << "Wait 1 second";
        // 61000 ms is 61 seconds, that is 1 minute and 1 second. In the next row 120000 ms leaves
        // no seconds over, and that part is left out.
        QTest::newRow("minute and second")   << "Wait 61000ms" << "Wait 1 minute and 1 second";
        QTest::newRow("minutes")             << "Wait 120000ms" << "Wait 2 minutes";
        // The same duration occurs twice, and both places have to be rewritten.
        QTest::newRow("minutes and seconds") << "Wait 150000ms, 150000ms" << "Wait 2 minutes and 30 seconds, 2 minutes and 30 seconds";
        QTest::newRow("short stays")         << "Wait 800ms" << "Wait 800ms";
        // The limit itself is not converted: 1000 ms stays as written, while 1500 ms above becomes
        // a second.
        QTest::newRow("1000 stays")          << "Wait 1000ms" << "Wait 1000ms";
        // The figure is larger than a qint64 can hold (about 9.2e18), so there is no number to
        // convert and the text has to pass unchanged.
        QTest::newRow("huge figure stays")   << "Wait 99999999999999999999ms" << "Wait 99999999999999999999ms";
        QTest::newRow("empty")               << "" << "";
    }

    void fixTextForSpeech()
    {
        QFETCH(QString, text);
        QFETCH(QString, spoken);
        QCOMPARE(AudioOutput::fixTextForSpeech(text), spoken);
    }

    // A translation whose spoken form matches the pattern it replaces must
    // not make the rewrite loop for ever.
    void fixTextForSpeechWithShortTranslations()
    {
        // In "-12.5m, 3m" the minus and the point are replaced by themselves and each m by " m".
        // As the row "metres with blank" shows, "5 m" is itself a match, so a rewrite that
        // searched its own output again would never finish.
        ShortFormsTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        const QString spoken = AudioOutput::fixTextForSpeech(QStringLiteral("Alt -12.5m, 3m"));
        // The translator is removed before the comparison because a failing QCOMPARE returns from
        // the function at once.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(spoken, QStringLiteral("Alt -12.5 m, 3 m"));
    }

    void findMillisecondText()
    {
        // Both variables are filled by the call. Of the two durations in the text the first is
        // reported, the matched text with its unit and the number without. A blank between figure
        // and unit means no match.
        QString matched;
        qint64  number = 0;
        QVERIFY(AudioOutput::findMillisecondText(QStringLiteral("a 2500ms then 300ms"), matched, number));
        QCOMPARE(matched, QStringLiteral("2500ms"));
        QCOMPARE(number, 2500);
        QVERIFY(!AudioOutput::findMillisecondText(QStringLiteral("2500 ms"), matched, number));
    }

    void vehicleStatusText_data()
    {
        QTest::addColumn<double>("altitude");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<QString>("text");

        // Values are rounded to one decimal: 12.34 gives 12.3, 12.56 gives 12.6, and 0.04 in the
        // next row gives 0.0. The missing blank before "meters" is part of the expected text.
        QTest::newRow("with voltage") << 12.34 << 3.0 << 12.56
                                      << "Altitude: 12.3meters, Speed: 3.0meters per second,Voltage: 12.6";
        // A voltage of zero or below counts as no battery reading, here with -1 and in the last
        // row with exactly 0.
        QTest::newRow("no battery")   << -0.5 << 0.04 << -1.0
                                      << "Altitude: -0.5meters, Speed: 0.0meters per second,No voltage detected";
        QTest::newRow("zero volts")   << 100.0 << 15.26 << 0.0
                                      << "Altitude: 100.0meters, Speed: 15.3meters per second,No voltage detected";
    }

    void vehicleStatusText()
    {
        QFETCH(double, altitude);
        QFETCH(double, speed);
        QFETCH(double, voltage);
        QFETCH(QString, text);
        QCOMPARE(AudioOutput::vehicleStatusText(altitude, speed, voltage), text);
    }

    // A machine whose engines are all unusable keeps running: speaking only logs.
    void noEngineReady()
    {
        // The expected warning has to be announced before the call that causes it. Qt Test then
        // also fails the function if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No speech engine is ready")));
        QCOMPARE(TextToSpeechEngine::createFirstReady({ QStringLiteral("no-such-engine") }, this), nullptr);

        AudioOutput::setEngineFactory([](QObject*) { return nullptr; });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No speech engine")));
        QScopedPointer<AudioOutput> output(new AudioOutput(vntApp(), vntApp()->toolbox()));
        // The factory is shared by all outputs, so it is reset before the first check that could
        // leave the function early.
        AudioOutput::setEngineFactory(AudioOutput::EngineFactory());

        QVERIFY(!output->engine());
        output->say(QStringLiteral("Takeoff"));
        // The slot is called by name, and invokeMethod() returns false if there is no such method,
        // so a renamed slot fails here instead of being skipped silently. The output lives in this
        // thread, so the call has finished when it returns.
        QVERIFY(QMetaObject::invokeMethod(output.data(), "autoSay"));
        QVERIFY(output->pendingTexts().isEmpty());
    }

    // An unusable engine is passed over for the next one that is ready.
    void engineSelectionSkipsUnusable()
    {
        QString readyEngine;
        const QStringList installed = QTextToSpeech::availableEngines();
        // Which engines work depends on the machine, so each installed one is tried alone first.
        // Only an engine known to be ready can prove, placed behind an unusable name, that the
        // selection moves on.
        for (const QString& name : installed) {
            QScopedPointer<TextToSpeechEngine> engine(TextToSpeechEngine::createFirstReady({ name }, nullptr));
            if (engine) {
                readyEngine = name;
                break;
            }
        }
        if (readyEngine.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("No ready speech engine on this machine");
        }
        QScopedPointer<TextToSpeechEngine> engine(
                TextToSpeechEngine::createFirstReady({ QStringLiteral("no-such-engine"), readyEngine }, nullptr));
        QVERIFY(engine);
        QCOMPARE(engine->engineName(), readyEngine);
        QVERIFY(engine->state() != SpeechEngine::BackendError);
    }

    void queueWhileSpeaking()
    {
        FakeSpeechEngine* engine = nullptr;
        QScopedPointer<AudioOutput> output(_newOutput(&engine));
        QVERIFY(engine);

        output->say(QStringLiteral("Switching to POSCTL"));
        QCOMPARE(engine->spoken, QStringList{ QStringLiteral("Switching to Position Control") });

        // Set without a signal, so from here on the output finds the engine speaking when it looks
        // at state(), and the texts have to wait.
        engine->currentState = SpeechEngine::Speaking;
        engine->spoken.clear();
        output->say(QStringLiteral("first"));
        // A text that is already waiting is not queued again. The comparison is case sensitive, so
        // "First" on the next line counts as a new text.
        output->say(QStringLiteral("first"));
        output->say(QStringLiteral("First"));
        QCOMPARE(output->pendingTexts(), (QStringList{ QStringLiteral("first"), QStringLiteral("First") }));
        QVERIFY(engine->spoken.isEmpty());

        // The queue keeps the newest 21 texts.
        for (int i = 0; i < 25; ++i) {
            // Two texts were waiting and 25 are added, 27 in all. With room for 21 the oldest six
            // go: "first", "First" and "text 0" to "text 3", which leaves "text 4" in front.
            output->say(QStringLiteral("text %1").arg(i));
        }
        QCOMPARE(output->pendingTexts().count(), AudioOutput::maxPendingTexts);
        QCOMPARE(output->pendingTexts().first(), QStringLiteral("text 4"));
        QCOMPARE(output->pendingTexts().last(), QStringLiteral("text 24"));

        // Each time the engine is ready again the oldest waiting text is spoken.
        engine->report(SpeechEngine::Speaking);
        QVERIFY(engine->spoken.isEmpty());
        engine->report(SpeechEngine::Ready);
        QCOMPARE(engine->spoken, QStringList{ QStringLiteral("text 4") });
        QCOMPARE(output->pendingTexts().count(), AudioOutput::maxPendingTexts - 1);
    }

    // An engine that finishes inside say() drains the queue without blocking.
    void engineFinishingInsideSay()
    {
        FakeSpeechEngine* engine = nullptr;
        QScopedPointer<AudioOutput> output(_newOutput(&engine));
        engine->currentState = SpeechEngine::Speaking;
        output->say(QStringLiteral("one"));
        output->say(QStringLiteral("two"));
        output->say(QStringLiteral("three"));
        engine->finishAtOnce = true;
        // This one report has to bring out all three texts: each say() reports Ready again before
        // it returns, and that asks for the next one. The order must still be that of the queue.
        engine->report(SpeechEngine::Ready);
        QCOMPARE(engine->spoken, (QStringList{ QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") }));
        QVERIFY(output->pendingTexts().isEmpty());
    }

    void speakAtOnceUnlessSpeaking_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("ready")  << int(SpeechEngine::Ready);
        // Only a speaking engine makes texts wait; a paused one is given the text directly.
        QTest::newRow("paused") << int(SpeechEngine::Paused);
    }

    void speakAtOnceUnlessSpeaking()
    {
        QFETCH(int, state);
        FakeSpeechEngine* engine = nullptr;
        QScopedPointer<AudioOutput> output(_newOutput(&engine));
        engine->currentState = state;
        output->say(QStringLiteral("WP 3 reached"));
        QCOMPARE(engine->spoken, QStringList{ QStringLiteral("way point 3 reached") });
        QVERIFY(output->pendingTexts().isEmpty());
    }

    // An engine found in error without having reported it is given no
    // texts either: one warning, nothing synthesised, no queue.
    void engineInErrorGetsNoTexts()
    {
        FakeSpeechEngine* engine = nullptr;
        QScopedPointer<AudioOutput> output(_newOutput(&engine));
        // No signal is sent here, so the output can learn of the error only by looking at the
        // state when it has something to say.
        engine->currentState = SpeechEngine::BackendError;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Speech output failed")));
        for (int i = 0; i < 1000; ++i) {
            output->say(QStringLiteral("text %1").arg(i));
        }
        QVERIFY(engine->spoken.isEmpty());
        QVERIFY(output->pendingTexts().isEmpty());
    }

    // A flood while the engine has not yet reported on the text it was given
    // (real engines report after say() returns): one text goes to the engine,
    // the queue keeps the newest few, the rest is dropped.
    void floodIsBoundedBeforeTheEngineReports()
    {
        FakeSpeechEngine* engine = nullptr;
        QScopedPointer<AudioOutput> output(_newOutput(&engine));
        // The fake still answers Ready after taking "text 0", because nothing has been reported.
        // The state alone would therefore let all 1000 texts through, and the output has to
        // remember that a text is under way.
        for (int i = 0; i < 1000; ++i) {
            output->say(QStringLiteral("text %1").arg(i));
        }
        QCOMPARE(engine->spoken, QStringList{ QStringLiteral("text 0") });
        QCOMPARE(output->pendingTexts().count(), AudioOutput::maxPendingTexts);
        QCOMPARE(output->pendingTexts().last(), QStringLiteral("text 999"));
        engine->report(SpeechEngine::Speaking);
        engine->report(SpeechEngine::Ready);
        QCOMPARE(engine->spoken.count(), 2);
        // Texts 1 to 999 had to wait and the newest 21 of them were kept, 979 to 999, so 979 is
        // the next to be spoken.
        QCOMPARE(engine->spoken.last(), QStringLiteral("text 979"));
    }

    // An engine that fails (no sound device) is given no more texts, and the
    // failure is one warning, however many texts follow.
    void failedEngineIsDroppedWithOneWarning()
    {
        FakeSpeechEngine* engine = nullptr;
        QScopedPointer<AudioOutput> output(_newOutput(&engine));
        engine->currentState = SpeechEngine::Speaking;
        output->say(QStringLiteral("waiting"));
        QCOMPARE(output->pendingTexts().count(), 1);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("speech engine failed")));
        engine->report(SpeechEngine::BackendError);
        QVERIFY(!output->engine());
        QVERIFY(output->pendingTexts().isEmpty());

        // The fake is still used after engine() has become null, so dropping an engine must not
        // delete it on the spot.
        engine->spoken.clear();
        for (int i = 0; i < 5; ++i) {
            output->say(QStringLiteral("text %1").arg(i));
        }
        // Even a later Ready from the dropped engine must not bring it any text.
        engine->report(SpeechEngine::Ready);
        QVERIFY(engine->spoken.isEmpty());
    }

    void mutedSaysNothing()
    {
        FakeSpeechEngine* engine = nullptr;
        QScopedPointer<AudioOutput> output(_newOutput(&engine));
        _settings()->audioMuted()->setRawValue(true);
        output->say(QStringLiteral("Takeoff"));
        // Muting is checked in both situations: a ready engine would speak the text, a busy one
        // would have it queued. A muted text must not wait either, or it would be heard after
        // sound is switched on again.
        engine->currentState = SpeechEngine::Speaking;
        output->say(QStringLiteral("Landing"));
        QVERIFY(engine->spoken.isEmpty());
        QVERIFY(output->pendingTexts().isEmpty());
    }

    // The announcement timer follows the broadcast settings; without an
    // active vehicle it keeps running and says nothing.
    void announcementTimer()
    {
        FakeSpeechEngine* engine = nullptr;
        QScopedPointer<AudioOutput> output(_newOutput(&engine));
        QTimer* timer = _statusTimer(output.data());
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), AudioOutput::firstAnnouncementMsecs);

        // Calling the slot by hand stands in for the first timeout. It replaces the short first
        // interval with the configured one, 20 seconds as 20000 ms, even though there is no
        // vehicle to speak about.
        QVERIFY(QMetaObject::invokeMethod(output.data(), "autoSay"));
        QCOMPARE(timer->interval(), 20000);
        QVERIFY(timer->isActive());
        QVERIFY(engine->spoken.isEmpty());

        // A new interval does not wait for the old one to run out: the timer is set at once to a
        // short delay, and its next tick puts in the 5000 ms. The check below waits for that tick,
        // not for five seconds.
        _settings()->vehicleStatusBroadcastInterval()->setRawValue(5);
        QCOMPARE(timer->interval(), AudioOutput::announcementSoonMsecs);
        QVERIFY(timer->isActive());
        // The quick tick puts the configured interval back.
        QTRY_COMPARE_WITH_TIMEOUT(timer->interval(), 5000, kVntWaitMs);
        QVERIFY(engine->spoken.isEmpty());

        _settings()->openVehicleStatusBroadcast()->setRawValue(false);
        QVERIFY(!timer->isActive());
        _settings()->openVehicleStatusBroadcast()->setRawValue(true);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), AudioOutput::announcementSoonMsecs);

        // A zero interval would announce without pause.
        _settings()->vehicleStatusBroadcastInterval()->setRawValue(0);
        // Zero seconds is raised to one second, so the timer settles at 1000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(timer->interval(), 1000, kVntWaitMs);
    }

    // The armed active vehicle's altitude, speed and first battery voltage,
    // spoken as formatted even while say() is muted.
    void announcementOfArmedVehicle()
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        std::unique_ptr<SimulatedVehicle> sim = StationFixture::simulatedVehicle(link, 7);
        QVERIFY(sim && sim->sendHeartbeat());
        Vehicle* vehicle = station.waitForVehicle(7);
        QVERIFY(vehicle);
        // Announcements are about the active vehicle, so it is not enough that the vehicle exists.
        QTRY_COMPARE(station.manager->activeVehicle(), vehicle);

        FakeSpeechEngine* engine = nullptr;
        QScopedPointer<AudioOutput> output(_newOutput(&engine));
        // Muted for the whole test: the texts below are spoken all the same, because announcements
        // do not pass through the mute check of say().
        _settings()->audioMuted()->setRawValue(true);

        // Disarmed: nothing.
        QVERIFY(QMetaObject::invokeMethod(output.data(), "autoSay"));
        QVERIFY(engine->spoken.isEmpty());

        QVERIFY(sim->send(sim->frame(0, heartbeatPayload(128 | 64))));
        // The heartbeat arrives over the UDP link, so the armed state has to be waited for before
        // the slot is called.
        QTRY_VERIFY(vehicle->armed());
        vehicle->altitudeRelative()->setRawValue(12.34);
        vehicle->groundSpeed()->setRawValue(3.0);
        QVERIFY(QMetaObject::invokeMethod(output.data(), "autoSay"));
        // The text reaches the engine without the rewriting that say() does: it is "12.3meters",
        // not "12 point 3 meters".
        QCOMPARE(engine->spoken, QStringList{
                     QStringLiteral("Altitude: 12.3meters, Speed: 3.0meters per second,No voltage detected") });

        // With a battery; while the engine is not ready the text waits, even twice.
        mavlink_sys_status_t sysStatus {};
        // MAVLink gives this voltage in millivolts, so 12600 is spoken as 12.6. A current of -1
        // means that it is not measured.
        sysStatus.voltage_battery = 12600;
        sysStatus.current_battery = -1;
        QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_SYS_STATUS, payloadOf(sysStatus))));
        QTRY_COMPARE(vehicle->batteries()->count(), 1);
        engine->report(SpeechEngine::Speaking);
        engine->spoken.clear();
        QVERIFY(QMetaObject::invokeMethod(output.data(), "autoSay"));
        // Unlike texts given to say(), a repeated announcement is queued again, so two equal texts
        // wait and each Ready below takes one of them.
        QVERIFY(QMetaObject::invokeMethod(output.data(), "autoSay"));
        const QString withVoltage = QStringLiteral("Altitude: 12.3meters, Speed: 3.0meters per second,Voltage: 12.6");
        QCOMPARE(output->pendingTexts(), (QStringList{ withVoltage, withVoltage }));
        engine->report(SpeechEngine::Ready);
        QCOMPARE(engine->spoken, QStringList{ withVoltage });
        QCOMPARE(output->pendingTexts(), QStringList{ withVoltage });
        engine->report(SpeechEngine::Ready);
        QVERIFY(output->pendingTexts().isEmpty());

        // Switched off: silent; switched on: an announcement follows about 100 ms later.
        _settings()->openVehicleStatusBroadcast()->setRawValue(false);
        engine->spoken.clear();
        // Switching off stops the timer, but a direct call of the slot must stay silent too.
        QVERIFY(QMetaObject::invokeMethod(output.data(), "autoSay"));
        QVERIFY(engine->spoken.isEmpty());
        _settings()->openVehicleStatusBroadcast()->setRawValue(true);
        QTRY_COMPARE_WITH_TIMEOUT(engine->spoken, QStringList{ withVoltage }, kVntWaitMs);
    }
};

VNT_TEST_APP_MAIN(AudioOutputTest)
#include "AudioOutputTest.moc"
