/*
 * Checks small vehicle helpers without a vehicle or a link: each helper gets its surroundings as
 * lambdas, so a test plays the vehicle, the clock or the settings and compares what the helper did
 * with a list or text written out beforehand. A slot whose name ends in _data fills a table, and
 * the slot of the same name runs once per row of it. Slots build the objects they need themselves.
 * What they share is the QSettings identity, set up before the first slot runs, and the list of
 * warnings that the installed message handler fills for the whole run.
 */
#include "Fact.h"
#include "FactGroup.h"
#include "MissionItem.h"
#include "VehicleCsvLogger.h"
#include "VehicleDerivedTelemetry.h"
#include "VehicleFlightClock.h"
#include "VehicleRepeatSender.h"
#include "VehicleTuningRates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using Adds = QList<QPair<int, int>>;   // (tick before which a message is added, its id)

// Stands for a missing value, such as a waypoint without a position or a battery voltage that is
// not known. NaN is unequal even to itself, so results are tested with std::isnan.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A fact group whose facts and child groups a test adds by hand.
class TestGroup : public FactGroup
{
public:
    explicit TestGroup(QObject* parent = nullptr) : FactGroup(parent) {}

    // The group is passed to the fact as its parent, so callers may ignore the returned pointer.
    // The order of the calls matters to the logger test: columns follow the order of adding, not
    // the alphabet, as voltage before armed shows there.
    Fact* add(const QString& name, FactMetaData::ValueType_t type, const QVariant& value)
    {
        auto* fact = new Fact(0, name, type, this);
        fact->setRawValue(value);
        _addFact(fact, name);
        return fact;
    }
    // The name given here becomes the column prefix in the log, as in zeta.x. Callers create the
    // group with its parent already set.
    void addGroup(FactGroup* group, const QString& name) { _addFactGroup(group, name); }
};

// Messages warned about while a test runs.
QStringList g_warnings;
// Null until qInstallMessageHandler has returned the handler that was active before, and needed
// again at the end to put that one back.
QtMessageHandler g_previousHandler = nullptr;

// Qt takes a plain function pointer here, not a lambda with captures, which is why the list and
// the previous handler are globals. The list is not emptied between tests, so a test has to
// compare counts taken before and after.
void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // An exact match and not a threshold: critical messages are passed on below but do not enter
    // the list.
    if (type == QtWarningMsg) {
        g_warnings.append(message);
    }
    // A message that arrives after the handler is installed but before initTestCase has stored the
    // returned pointer still finds null here.
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// A file that cannot be opened gives an empty string, which then fails the comparison with the
// expected text. Without QIODevice::Text the line ends are compared as the bytes stand in the
// file.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The vehicle's outbound repeat sender and tuning-rate walk, and the telemetry
// it derives and logs, each on its own with hand-driven ticks and clocks.
class VehicleStreamsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots. The names and the format decide which file a
    // default-constructed QSettings uses, so they have to be set before flightTime touches the
    // stored flight time.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("aerodesk.org"));
        QCoreApplication::setApplicationName(QStringLiteral("VehicleStreamsTest"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        g_previousHandler = qInstallMessageHandler(recordWarnings);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previousHandler);
    }

    // Ticks of the repeat sender: which message each tick sends ('.' none).
    // "add" is a list of (tick before which the message is added, message id).
    void repeatSenderTimeline_data()
    {
        QTest::addColumn<Adds>("adds");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("sent");

        QTest::newRow("one message: five sends, then quiet")
            << Adds { { 0, 'A' } } << 7 << QStringLiteral("AAAAA..");
        QTest::newRow("two messages take turns")
            << Adds { { 0, 'A' }, { 0, 'B' } } << 11 << QStringLiteral("ABABABABAB.");
        // Traced: ticks 0 and 1 send A, B joins before tick 2, and A still has that turn. They
        // alternate until A has its fifth send at tick 6, and B takes ticks 7 to 9 alone to reach
        // its own five.
        QTest::newRow("a message added while one is half sent")
            << Adds { { 0, 'A' }, { 2, 'B' } } << 11 << QStringLiteral("AAABABABBB.");
        // A has gone out at ticks 0 and 2 when it is added again. It then gets five more sends, at
        // ticks 4, 6, 8, 10 and 11, seven in total, while B keeps its turn at tick 3 and its plain
        // five.
        QTest::newRow("the same message again while pending: its sends start over")
            << Adds { { 0, 'A' }, { 0, 'B' }, { 3, 'A' } } << 12 << QStringLiteral("ABABABABABAA");
        // By tick 5 the first A is used up and dropped, so the second add starts a fresh entry:
        // sends at ticks 6 to 10, then quiet.
        QTest::newRow("the same message again once sent: five sends more")
            << Adds { { 0, 'A' }, { 6, 'A' } } << 12 << QStringLiteral("AAAAA.AAAAA.");
        QTest::newRow("nothing pending: ticks send nothing")
            << Adds {} << 3 << QStringLiteral("...");
    }

    void repeatSenderTimeline()
    {
        // The alias is needed here: QFETCH is a macro, and the comma in QPair<int, int> would
        // split its arguments.
        QFETCH(Adds, adds);
        QFETCH(int, ticks);
        QFETCH(QString, sent);

        QString actual;
        bool sentThisTick = false;
        // The message ids are letter codes, so id 65 is written down as 'A' and the text reads
        // like the expected one. The flag works because sendNext calls this hook before it
        // returns.
        VehicleRepeatSender sender([&](const mavlink_message_t& message) {
            actual.append(QChar(static_cast<int>(message.msgid)));
            sentThisTick = true;
        });
        for (int tick = 0; tick < ticks; tick++) {
            for (const auto& add : adds) {
                if (add.first == tick) {
                    mavlink_message_t message {};
                    message.msgid = static_cast<uint32_t>(add.second);
                    sender.add(message);
                }
            }
            // Reset after the adds and not before them: a send made from within add would put an
            // extra letter into the text and fail the comparison.
            sentThisTick = false;
            sender.sendNext();
            if (!sentThisTick) {
                actual.append(QLatin1Char('.'));
            }
        }
        QCOMPARE(actual, sent);
        // One row ends on A's last send, so a message has to be dropped together with its fifth
        // send and not on the tick after.
        QCOMPARE(sender.pendingCount(), 0);
    }

    // The tuning walk against a vehicle that answers every interval request
    // (MESSAGE_INTERVAL, then the acknowledgement) and acknowledges every
    // interval change. Events: "get <id>", "set <id> <us>", "live <0|1>".
    void tuningWalk_data()
    {
        // The two rates are the intervals in microseconds that the vehicle reports for messages 31
        // and 83. The walk wants 10000 us, that is 100 Hz: a longer interval is changed to that, a
        // shorter one is left alone.
        QTest::addColumn<int>("rate31");
        QTest::addColumn<int>("rate83");
        QTest::addColumn<QStringList>("onEvents");
        QTest::addColumn<QStringList>("offEvents");

        QTest::newRow("only the slow stream is raised")
            << 20000 << 5000
            << QStringList { "get 31", "get 83", "set 31 10000", "live 1" }
            << QStringList { "set 31 20000", "live 0" };
        // Here 31 needs no command, so no acknowledgement will come to drive the next step and the
        // walk has to go on by itself. The live switch falls between the turns of the two streams:
        // after the set for 31 in the row above, before the set for 83 here.
        QTest::newRow("a fast first stream does not stall the walk")
            << 5000 << 20000
            << QStringList { "get 31", "get 83", "live 1", "set 83 10000" }
            << QStringList { "live 0", "set 83 20000" };
        // Both values are below 10000, so comparing numbers is not enough: 0 has to be treated as
        // slow and -1 as a stream to leave alone. Turning off restores the reported 0, not some
        // default.
        QTest::newRow("interval 0 is raised and put back; -1 is left off")
            << 0 << -1
            << QStringList { "get 31", "get 83", "set 31 10000", "live 1" }
            << QStringList { "set 31 0", "live 0" };
        // An interval of exactly 10000 is the boundary and counts as fast enough.
        QTest::newRow("both fast enough: nothing to set")
            << 10000 << 4000
            << QStringList { "get 31", "get 83", "live 1" }
            << QStringList { "live 0" };
    }

    // Runs a full cycle of on and off. The hooks just record and queue, and the answers are given
    // later from a loop, so the walk is not entered again from inside its own hook.
    void tuningWalk()
    {
        QFETCH(int, rate31);
        QFETCH(int, rate83);
        QFETCH(QStringList, onEvents);
        QFETCH(QStringList, offEvents);

        QStringList events;
        QList<int> unanswered;   // commands sent and not yet acknowledged
        VehicleTuningRates::Hooks hooks;
        // One list holds both kinds of command in the order sent: a request is stored as its id
        // plus 1000, so 31 becomes 1031, while a change is stored as 511, which stays below 1000.
        hooks.requestInterval = [&](uint32_t id) { events << QStringLiteral("get %1").arg(id); unanswered << int(id) + 1000; };
        hooks.setInterval     = [&](uint32_t id, int us) { events << QStringLiteral("set %1 %2").arg(id).arg(us); unanswered << 511; };
        // Nothing is queued for the live switch, because the vehicle does not answer it.
        hooks.setLiveUpdates  = [&](bool live) { events << QStringLiteral("live %1").arg(live ? 1 : 0); };
        VehicleTuningRates rates({ 31, 83 }, hooks);

        // The vehicle answers one command at a time, in order.
        const auto answerAll = [&]() {
            // An answer can make the walk send its next command, which the hooks append to this
            // same list. Hence the entry is taken off first, and the loop runs until the list is
            // empty instead of over a fixed count.
            while (!unanswered.isEmpty()) {
                const int command = unanswered.takeFirst();
                if (command > 1000) {
                    const uint32_t id = uint32_t(command - 1000);
                    // The interval has to come before the acknowledgement. The other way round the
                    // walk asks again, as tuningWalkEdges shows.
                    rates.messageIntervalReceived(id, id == 31 ? rate31 : rate83);
                    rates.commandAcknowledged(VehicleTuningRates::cmdGetMessageInterval);
                } else {
                    rates.commandAcknowledged(command);
                }
            }
        };

        rates.setTuningMode(true);
        answerAll();
        QCOMPARE(events, onEvents);
        // -1 means that the walk has ended. Without this check a walk that got stuck after the
        // right events would pass.
        QCOMPARE(rates.nextRateIndex(), -1);
        QVERIFY(!rates.waitingForRates());

        // From here on just the way back is recorded. It holds no "get", so the old intervals must
        // be the ones remembered from the first half.
        events.clear();
        rates.setTuningMode(false);
        answerAll();
        QCOMPARE(events, offEvents);
        QCOMPARE(rates.nextRateIndex(), -1);
    }

    void tuningWalkEdges()
    {
        QStringList events;
        VehicleTuningRates::Hooks hooks;
        hooks.requestInterval = [&](uint32_t id) { events << QStringLiteral("get %1").arg(id); };
        hooks.setInterval     = [&](uint32_t id, int us) { events << QStringLiteral("set %1 %2").arg(id).arg(us); };
        hooks.setLiveUpdates  = [&](bool live) { events << QStringLiteral("live %1").arg(live ? 1 : 0); };

        // The interval arrives after the acknowledgement: 31 is asked for again.
        VehicleTuningRates late({ 31, 83 }, hooks);
        // Traced: turning on sends "get 31". The first acknowledgement finds no interval and
        // repeats it, and once 20000 is in, the next acknowledgement leads to "get 83".
        late.setTuningMode(true);
        late.commandAcknowledged(VehicleTuningRates::cmdGetMessageInterval);
        late.messageIntervalReceived(31, 20000);
        late.commandAcknowledged(VehicleTuningRates::cmdGetMessageInterval);
        QCOMPARE(events, (QStringList { "get 31", "get 31", "get 83" }));

        // Turned off before both intervals came: nothing sent, live updates untouched.
        events.clear();
        // Stream 31 is known to be slow, but it has not been changed yet, so there is nothing to
        // put back. The late answers that follow must not start the walk again.
        late.setTuningMode(false);
        late.messageIntervalReceived(83, 20000);
        late.commandAcknowledged(VehicleTuningRates::cmdSetMessageInterval);
        QVERIFY(events.isEmpty());
        QVERIFY(!late.waitingForRates());

        // Turning on twice asks once; other acknowledgements do not move the walk.
        events.clear();
        VehicleTuningRates twice({ 31, 83 }, hooks);
        twice.setTuningMode(true);
        twice.setTuningMode(true);
        twice.commandAcknowledged(176);
        QCOMPARE(events, QStringList { "get 31" });
    }

    void hobbsMeter_data()
    {
        QTest::addColumn<uint>("high");
        QTest::addColumn<uint>("low");
        QTest::addColumn<QString>("text");
        // The two words form one 64-bit count of microseconds. In the next row 2^32 us are 4294.97
        // s, which is 1 h 11 min 34 s with the fraction dropped.
        QTest::newRow("zero")             << 0u   << 0u          << "0000:00:00";
        QTest::newRow("2^32 us")          << 1u   << 0u          << "0001:11:34";
        // 838 * 2^32 + 817405952 is 3600000000000 us, or 1000 h. The hours run on past a day and
        // keep four digits.
        QTest::newRow("1000 h unwrapped") << 838u << 817405952u  << "1000:00:00";
        // 3725000000 is more than 2^31, so a low word read as signed would turn negative. 3725 s
        // are 1 h 2 min 5 s.
        QTest::newRow("low word only")    << 0u   << 3725000000u << "0001:02:05";
    }

    void hobbsMeter()
    {
        QFETCH(uint, high);
        QFETCH(uint, low);
        QFETCH(QString, text);
        QCOMPARE(VehicleDerivedTelemetry::hobbsMeterText(high, low), text);
        QCOMPARE(VehicleDerivedTelemetry::noHobbsMeterText(), QStringLiteral("0000:00:00"));
    }

    void rcRssi_data()
    {
        QTest::addColumn<QList<int>>("reports");
        QTest::addColumn<QList<int>>("shown");
        // The first report of a row is shown unsmoothed, and a report above 100 is shown as 255.
        QTest::newRow("steady")         << QList<int> { 50, 50, 50 }   << QList<int> { 50, 50, 50 };
        QTest::newRow("unknown")        << QList<int> { 200 }          << QList<int> { 255 };
        // Each step keeps nine tenths of the old value and adds one tenth of the new one: 0.9 *
        // 100 + 0.1 * 0 is 90, then 0.9 * 90 is 81.
        QTest::newRow("drop smoothed")  << QList<int> { 100, 0, 0 }    << QList<int> { 100, 90, 81 };
        QTest::newRow("zero stays 0")   << QList<int> { 0, 0, 0 }      << QList<int> { 0, 0, 0 };
        // The 255 must not enter the average: 0.9 * 255 + 0.1 * 60 would show about 235 instead of
        // 60.
        QTest::newRow("unknown between") << QList<int> { 60, 101, 60 } << QList<int> { 60, 255, 60 };
    }

    void rcRssi()
    {
        QFETCH(QList<int>, reports);
        QFETCH(QList<int>, shown);
        RcRssiFilter filter;
        // Before the first report the filter reads the same 255 that it gives for an unknown
        // signal.
        QCOMPARE(filter.value(), 255);
        QList<int> actual;
        for (int report : reports) {
            actual << filter.update(static_cast<uint8_t>(report));
        }
        QCOMPARE(actual, shown);
    }

    void flightTime()
    {
        bool resume = true;
        qint64 elapsedMsecs = 0;
        // Written before the clock is started, since a resumed flight begins at the stored time.
        QSettings().setValue(QStringLiteral("FlightTimeLast"), 600.0);

        VehicleFlightClock clock([&resume]() { return resume; });
        // The clock asks this lambda for the time, so assigning elapsedMsecs moves time on without
        // waiting.
        clock.setElapsedSource([&elapsedMsecs]() { return elapsedMsecs; });
        QSignalSpy updated(&clock, &VehicleFlightClock::updated);

        // Resuming: the stored 600 s carry on into the new flight.
        QCOMPARE(clock.text(false), QStringLiteral("00:10:00"));
        clock.start();
        QVERIFY(clock.running());
        // 10.4 s on top of 600 s: the text, the returned value and the stored value are all whole
        // seconds, 610.
        elapsedMsecs = 10400;
        QCOMPARE(clock.text(true), QStringLiteral("00:10:10"));
        QCOMPARE(clock.update(), 610.0);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(QSettings().value(QStringLiteral("FlightTimeLast")).toDouble(), 610.0);
        clock.stop();
        QVERIFY(!clock.running());
        QCOMPARE(clock.text(false), QStringLiteral("00:10:10"));

        // Not resuming: the flight starts at 0 and the stored time is cleared.
        resume = false;
        clock.start();
        elapsedMsecs = 3000;
        QCOMPARE(clock.text(true), QStringLiteral("00:00:03"));
        QCOMPARE(clock.update(), 3.0);
        // update returned 3, yet the setting stays 0: a flight that is not to be resumed is not
        // stored.
        QCOMPARE(QSettings().value(QStringLiteral("FlightTimeLast")).toDouble(), 0.0);
        // text(false) goes by the stored time and not by the running flight, which is already 3 s
        // old.
        QCOMPARE(clock.text(false), QStringLiteral("00:00:00"));

        // Wraps after a day.
        elapsedMsecs = (24LL * 3600 + 5) * 1000;
        // 86405 s are one day and 5 s. The hours start again at 24 here, unlike the Hobbs meter's.
        QCOMPARE(clock.text(true), QStringLiteral("00:00:05"));
    }

    void distancesAndHeadings()
    {
        const QGeoCoordinate home(47.0, 8.0, 400);
        const QGeoCoordinate twoMetres   = home.atDistanceAndAzimuth(2, 90);
        const QGeoCoordinate halfMetre   = home.atDistanceAndAzimuth(0.5, 90);

        auto toHome = VehicleDerivedTelemetry::toHome(twoMetres, home);
        QVERIFY(std::abs(toHome.distance - 2) < 0.01);
        // The vehicle stands 2 m east of home, so the way back points west, at 270 degrees.
        QVERIFY(std::abs(toHome.heading - 270) < 0.1);

        toHome = VehicleDerivedTelemetry::toHome(halfMetre, home);
        QVERIFY(std::abs(toHome.distance - 0.5) < 0.01);
        // Half a metre is too close for a heading, while the distance is still given. The limit
        // lies somewhere between 0.5 and 2 m.
        QVERIFY(std::isnan(toHome.heading));

        toHome = VehicleDerivedTelemetry::toHome(twoMetres, QGeoCoordinate());
        QVERIFY(std::isnan(toHome.distance) && std::isnan(toHome.heading));
        QVERIFY(std::isnan(VehicleDerivedTelemetry::distance(QGeoCoordinate(), home)));
        QVERIFY(std::abs(VehicleDerivedTelemetry::distance(twoMetres, home) - 2) < 0.01);

        const QGeoCoordinate east = home.atDistanceAndAzimuth(100, 90);
        const QGeoCoordinate near = home.atDistanceAndAzimuth(4, 0);
        // The first argument of each item equals its index in the list below. The items differ in
        // position alone, so each NaN has one cause.
        MissionItem toEast(0, 16, 3, 0, 0, 0, 0, east.latitude(), east.longitude(), 50, true, false);
        MissionItem atZeroLon(1, 16, 3, 0, 0, 0, 0, 47.0, 0.0, 50, true, false);
        MissionItem close(2, 16, 3, 0, 0, 0, 0, near.latitude(), near.longitude(), 50, true, false);
        MissionItem noPosition(3, 16, 3, 0, 0, 0, 0, notANumber, notANumber, 50, true, false);
        const QList<MissionItem*> items { &toEast, &atZeroLon, &close, &noPosition };

        QVERIFY(std::abs(VehicleDerivedTelemetry::headingToNextWaypoint(home, 0, items) - 90) < 0.1);
        // -1 and 4 lie outside the list of four, item 1 has longitude 0, item 2 is just 4 m away
        // and item 3 has no position.
        for (int index : { -1, 1, 2, 3, 4 }) {
            QVERIFY2(std::isnan(VehicleDerivedTelemetry::headingToNextWaypoint(home, index, items)),
                     qPrintable(QString::number(index)));
        }
        QVERIFY(!noPosition.coordinate().isValid());
        QCOMPARE(toEast.coordinate(), QGeoCoordinate(east.latitude(), east.longitude(), 50));
    }

    // Header and line of a small tree: own facts first, then the child groups
    // in ascending name order; a group added later does not change the columns.
    void csvHeaderAndLine()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());

        TestGroup root;
        // Logged as 12.346, that is rounded to three decimals, and the NaN voltage below as --.--
        // so that its column stays in place.
        root.add(QStringLiteral("alt"),  FactMetaData::valueTypeDouble, 12.3456);
        root.add(QStringLiteral("mode"), FactMetaData::valueTypeString, QStringLiteral("hover"));
        // Created and added before battery0, so battery0 coming first in the header shows that the
        // logger sorts the groups.
        auto* zeta = new TestGroup(&root);
        zeta->add(QStringLiteral("x"), FactMetaData::valueTypeUint8, 7);
        auto* battery = new TestGroup(&root);
        battery->add(QStringLiteral("voltage"), FactMetaData::valueTypeDouble, notANumber);
        battery->add(QStringLiteral("armed"),   FactMetaData::valueTypeUint32, 1);
        root.addGroup(zeta, QStringLiteral("zeta"));
        root.addGroup(battery, QStringLiteral("battery0"));

        bool armed = false;
        VehicleCsvLogger::Settings settings;
        settings.enabled     = []() { return true; };
        settings.shouldStart = [&armed]() { return armed; };
        settings.folder      = [&folder]() { return folder.path(); };
        VehicleCsvLogger logger(&root, 3, settings);
        QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
        // The lambda holds now by reference, so the change further down moves the logger's clock
        // as well.
        logger.setClock([&now]() { return now; });

        // While the vehicle is not armed not even an empty file may appear.
        logger.appendLine();
        QVERIFY(!logger.isOpen());
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());

        armed = true;
        logger.appendLine();
        QVERIFY(logger.isOpen());
        const QString path = QDir(folder.path()).filePath(QStringLiteral("2026-01-02 03-04-05 vehicle3.csv"));
        QCOMPARE(logger.fileName(), path);

        // Logging goes on once started, armed or not; later groups add no column.
        armed = false;
        auto* late = new TestGroup(&root);
        late->add(QStringLiteral("voltage"), FactMetaData::valueTypeDouble, 1.0);
        root.addGroup(late, QStringLiteral("battery1"));
        now = now.addMSecs(1000);
        logger.appendLine();

        // The logger still has its file open at this point, so finished lines must have reached
        // the file when appendLine returns.
        QCOMPARE(readAll(path),
                 QStringLiteral("Timestamp,alt,mode,battery0.voltage,battery0.armed,zeta.x\n"
                                "2026-01-02 03:04:05.006,12.346,hover,--.--,1,7\n"
                                "2026-01-02 03:04:06.006,12.346,hover,--.--,1,7\n"));
    }

    // No telemetry folder: one warning, no file anywhere (never one relative
    // to the working folder) however many ticks, until the save folder changes.
    void csvWithoutTelemetryFolder()
    {
        QTemporaryDir workingFolder;
        QVERIFY(workingFolder.isValid());
        const QString previousWorkingFolder = QDir::currentPath();
        // With an empty folder as the working folder, a file opened by a relative path would show
        // up in the listing below.
        QVERIFY(QDir::setCurrent(workingFolder.path()));

        TestGroup root;
        root.add(QStringLiteral("alt"), FactMetaData::valueTypeDouble, 1.0);
        QString folder;
        bool enabled = true;
        VehicleCsvLogger::Settings settings;
        settings.enabled     = [&enabled]() { return enabled; };
        settings.shouldStart = []() { return true; };
        settings.folder      = [&folder]() { return folder; };
        VehicleCsvLogger logger(&root, 1, settings);

        // The list covers the whole run, hence the difference to before. The filter looks for
        // these words, so rewording the logger's warning breaks the test.
        const auto warningsAboutFolder = []() { return g_warnings.filter(QStringLiteral("telemetry folder")).count(); };
        const int before = warningsAboutFolder();
        for (int tick = 0; tick < 5; tick++) {
            logger.appendLine();
        }
        QCOMPARE(warningsAboutFolder() - before, 1);
        QVERIFY(!logger.isOpen());
        QVERIFY(QDir(workingFolder.path()).entryList(QDir::Files).isEmpty());

        // A folder that does not exist counts as none.
        folder = QDir(workingFolder.path()).filePath(QStringLiteral("missing"));
        // This call lets the logger try again. The two ticks after it add one warning, not two.
        logger.savePathChanged();
        logger.appendLine();
        logger.appendLine();
        QCOMPARE(warningsAboutFolder() - before, 2);
        QVERIFY(!logger.isOpen());

        // Logging switched off: never a file, never a warning.
        QVERIFY(QDir().mkpath(folder));
        enabled = false;
        logger.savePathChanged();
        logger.appendLine();
        QVERIFY(!logger.isOpen());
        QCOMPARE(warningsAboutFolder() - before, 2);

        enabled = true;
        // Switching on is enough here, without another savePathChanged: the tick while logging was
        // off did not use up the attempt.
        logger.appendLine();
        QVERIFY(logger.isOpen());
        QVERIFY(logger.fileName().startsWith(folder));
        // Leaves the temporary folder before QTemporaryDir removes it at the end of the slot, as
        // some systems refuse to delete a process's working folder.
        QVERIFY(QDir::setCurrent(previousWorkingFolder));
    }
};

// Starts a QCoreApplication, so no display is needed. The moc file is included below because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(VehicleStreamsTest)
#include "VehicleStreamsTest.moc"
