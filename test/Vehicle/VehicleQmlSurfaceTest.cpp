/*
 * Checks Vehicle through the names and types that QML uses: its meta-object is compared with a
 * text table, and formulas and properties are reached by name. Two kinds of vehicle serve the
 * cases. Slots about local state use the application's offline editing vehicle, which they share,
 * so values written by one slot are still there in the next. Slots about messages call _connect
 * first, which sets up a station, a link and a simulated vehicle, and then read back what the
 * simulated vehicle received. Since that list grows until clearReceived is called, it is emptied
 * before a second round is counted.
 */
#include "VehicleTestFixture.h"

#include "Fact.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntMapCircle.h"
#include "VntTestApp.h"
#include "UASMessageHandler.h"
#include "VntImageProvider.h"
#include "VntToolbox.h"

#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include "mavlink_msg_command_long.h"
#include "mavlink_msg_manual_control.h"
#include "mavlink_msg_param_map_rc.h"

#include <cmath>
#include <limits>

// What the QML scene sees of a vehicle: the meta-object against the table of
// the surface (VehicleQmlSurface.txt), the tuning formulas through the
// meta-object, the writes and readers whose logic lives in the surface, and
// what its invokables send to a simulated vehicle.
class VehicleQmlSurfaceTest : public QObject
{
    Q_OBJECT

private:
    // The order of the members matters: they are destroyed from last to first, so the simulated
    // vehicle and the link go before the station they were made with. The QPointer turns null if
    // the vehicle is deleted earlier.
    struct Connected {
        StationFixture                    station;
        SharedLinkInterfacePtr            link;
        std::unique_ptr<SimulatedVehicle> sim;
        QPointer<Vehicle>                 vehicle;
    };

    // Each step runs only if the one before gave a result, so a failure anywhere ends as false
    // instead of a null dereference. The last step waits until the vehicle is the active one.
    // Callers wrap the call in QVERIFY and pass a system id that no other slot here uses.
    static bool _connect(Connected& c, uint8_t systemId)
    {
        c.link = c.station.connectUdpLink();
        c.sim  = c.link ? StationFixture::simulatedVehicle(c.link, systemId) : nullptr;
        c.vehicle = c.sim ? c.station.hear(c.sim.get()) : nullptr;
        return c.vehicle && c.station.waitUntilActive(c.vehicle);
    }

    static QList<mavlink_message_t> _waitForMessages(SimulatedVehicle* sim, uint32_t msgid, int count)
    {
        // The caller checks the count it gets: a short list fails its comparison.
        (void)QTest::qWaitFor([&]() { return sim->receivedMessages(msgid).count() >= count; }, 5000);
        // The list is fetched anew after the wait, so it can also hold more than count messages if
        // others arrived meanwhile.
        return sim->receivedMessages(msgid);
    }

    // COMMAND_LONGs of command received so far.
    static QList<mavlink_command_long_t> _commands(SimulatedVehicle* sim, int command)
    {
        // Takes what has arrived so far and does not wait. Callers that expect a command put the
        // call inside QTRY_COMPARE, which evaluates it again on every poll.
        QList<mavlink_command_long_t> commands;
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t decoded;
            mavlink_msg_command_long_decode(&message, &decoded);
            if (decoded.command == command) {
                commands.append(decoded);
            }
        }
        return commands;
    }

    static Vehicle* _vehicle()
    {
        // The vehicle belongs to the manager and must not be deleted here. Because its state
        // outlives a slot, the slots count signals with a new spy instead of relying on a fresh
        // object.
        return vntApp()->toolbox()->multiVehicleManager()->offlineEditingVehicle();
    }

    static QList<QMetaMethod> _methods(const QByteArray& name, QMetaMethod::MethodType type)
    {
        // One name can give several entries: overloads share it, and moc adds an entry for each
        // default argument left out. Hence a list, from which the caller picks by parameter count.
        // methodCount also covers inherited methods.
        QList<QMetaMethod> found;
        const QMetaObject& meta = Vehicle::staticMetaObject;
        for (int i = 0; i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.name() == name && method.methodType() == type) {
                found.append(method);
            }
        }
        return found;
    }

private slots:
    void surfaceMatchesTable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("fields");

        QFile file(QStringLiteral(":/test/VehicleQmlSurface.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // The two totals are checked at the end, so that a row dropped from the table by accident
        // fails too, not just a member dropped from the class.
        int properties = 0;
        int slotCount = 0;
        int line = 0;
        while (!file.atEnd()) {
            // Counted before blank and comment lines are skipped, so the number in a row's name is
            // the line in the table. It also keeps the names of overloads apart.
            ++line;
            const QString text = QString::fromUtf8(file.readLine()).trimmed();
            if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) {
                continue;
            }
            QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Removing the kind leaves the name at index 0, which surfaceMatchesTable relies on. A
            // line such as "slot name 2" yields the kind slot and the fields name and 2. An entry
            // needs at least a name, since first() requires a list that is not empty.
            const QString kind = fields.takeFirst();
            // The comparison adds 1 when it holds and 0 otherwise.
            properties += kind == QLatin1String("property");
            slotCount += kind == QLatin1String("slot");
            QTest::addRow("%d %s %s", line, qPrintable(kind), qPrintable(fields.first())) << kind << fields;
        }
        QCOMPARE(properties, 185);
        QCOMPARE(slotCount, 34);
    }

    // A property, signal or invokable that is missing, misnamed, of another
    // type or with another change signal fails here.
    void surfaceMatchesTable()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, fields);
        const QMetaObject& meta = Vehicle::staticMetaObject;
        const QByteArray name = fields[0].toLatin1();

        if (kind == QLatin1String("property")) {
            // The fields are name, type, change signal and access.
            QCOMPARE(fields.size(), 4);
            const int index = meta.indexOfProperty(name);
            QVERIFY2(index >= 0, "property missing");
            const QMetaProperty property = meta.property(index);
            QString type = QString::fromLatin1(property.typeName());
            // The table writes types nested in Vehicle without their qualifier, while the
            // meta-object may report them with it.
            type.remove(QStringLiteral("Vehicle::"));
            QCOMPARE(type, fields[1]);
            QVERIFY(property.isReadable());
            // A dash in place of the signal means that the value is fixed: the property must be
            // declared constant and have no change signal, so that a binding to it has nothing to
            // wait for.
            if (fields[2] == QLatin1String("-")) {
                QVERIFY2(property.isConstant(), "expected a constant property");
                QVERIFY(!property.hasNotifySignal());
            } else {
                QVERIFY2(!property.isConstant(), "expected a property with a change signal");
                QVERIFY(property.hasNotifySignal());
                QCOMPARE(QString::fromLatin1(property.notifySignal().name()), fields[2]);
            }
            // Any access word other than rw stands for read-only, and a property that turned
            // writable by mistake fails here as well.
            QCOMPARE(property.isWritable(), fields[3] == QLatin1String("rw"));
        } else if (kind == QLatin1String("signal")) {
            const int argc = fields[1].toInt();
            bool found = false;
            for (const QMetaMethod& method : _methods(name, QMetaMethod::Signal)) {
                // One matching overload is enough, so the results are collected with |= rather
                // than tested one at a time.
                found |= method.parameterCount() == argc;
            }
            QVERIFY2(found, "signal missing or with other arguments");
        } else if (kind == QLatin1String("invokable")) {
            const int argc = fields[1].toInt();
            bool found = false;
            for (const QMetaMethod& method : _methods(name, QMetaMethod::Method)) {
                // Invokables must be public as well as have the right argument count. Slots are a
                // different method type, so a slot does not satisfy an invokable entry, nor the
                // other way round.
                found |= method.parameterCount() == argc && method.access() == QMetaMethod::Public;
            }
            QVERIFY2(found, "invokable missing or with other arguments");
        } else if (kind == QLatin1String("slot")) {
            const int argc = fields[1].toInt();
            bool found = false;
            for (const QMetaMethod& method : _methods(name, QMetaMethod::Slot)) {
                found |= method.parameterCount() == argc;
            }
            QVERIFY2(found, "slot missing or with other arguments");
        } else {
            // A misspelt kind in the table fails instead of passing unchecked.
            QFAIL("unknown kind of entry");
        }
    }

    // The "Vehicle" type of "Vantora.Vehicle" is checked with the other registrations.
    void enumerations()
    {
        const QMetaObject& meta = Vehicle::staticMetaObject;
        const QMetaEnum checkList = meta.enumerator(meta.indexOfEnumerator("CheckList"));
        QVERIFY(checkList.isValid());
        // keyToValue gives -1 for an unknown key, so a renamed key fails here just as a changed
        // value does.
        QCOMPARE(checkList.keyToValue("CheckListFailed"), 2);
        const QMetaEnum sensors = meta.enumerator(meta.indexOfEnumerator("MavlinkSysStatus"));
        QVERIFY(sensors.isValid());
        QCOMPARE(sensors.keyCount(), 26);
        // 33554432 is 1 << 25, bit 25 of the mask.
        QCOMPARE(sensors.keyToValue("SysStatusSensorBattery"), 33554432);
    }

    void tuningFormulas_data()
    {
        QTest::addColumn<QString>("getter");
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("expected");
        // Adds one row per suffix, with the output at the same index, so outputs must be at least
        // as long as suffixes. Prefix RP_Feedback with suffix P1 gives the getter
        // get_Ps_from_RP_Feedback_P1.
        auto rows = [](const char* prefix, const QStringList& suffixes, double input, const QList<double>& outputs) {
            for (int i = 0; i < suffixes.size(); ++i) {
                const QString getter = QStringLiteral("get_Ps_from_%1_%2").arg(QLatin1String(prefix), suffixes[i]);
                QTest::addRow("%s(%g)", qPrintable(getter), input) << getter << input << outputs[i];
            }
        };
        const QStringList three { "P1", "P2", "P3" };
        const QStringList four { "P1", "P2", "P3", "P4" };
        const QStringList seven { "P1", "P2", "P3", "P4", "PCP1", "PCP2", "PCP2VelXY" };
        rows("RP_Feedback", three, 5, { 3, 4, 10 });
        rows("RP_Feedback", three, 100, { 12, 17, 100 });
        rows("RP_Feedback", three, 300, { 22, 32, 200 });            // capped at 200
        rows("Height_Sense", four, -3, { 1, 2, 15, 20 });            // 0.5 rounds up
        rows("Height_Sense", four, 50, { 1, 5, 50, 60 });
        rows("Height_Sense", four, 100, { 2, 10, 100, 117 });
        rows("Yaw_Sense", four, 265, { 6, 9, 35, 35 });              // 5.5 rounds up
        rows("Yaw_Sense", four, 1000, { 10, 15, 60, 60 });
        rows("RP_Sense", seven, 0, { 5, 7, 12, 18, 0.5, 1.0, 1.1 });
        rows("RP_Sense", seven, 125, { 7, 9, 14, 23, 0.7, 1.5, 1.7 });
        rows("RP_Sense", seven, 525, { 15, 21, 26, 49, 1.6, 2.0, 2.2 });
        // From 525 to 2000 the three PCP outputs stay at 1.6, 2.0 and 2.2 while P1 to P4 go on
        // rising, so the two groups reach their upper ends at different inputs.
        rows("RP_Sense", seven, 2000, { 25, 35, 40, 80, 1.6, 2.0, 2.2 });
    }

    void tuningFormulas()
    {
        QFETCH(QString, getter);
        QFETCH(double, input);
        QFETCH(double, expected);
        // Starting from NaN makes the comparison below false if the call leaves the result
        // unwritten.
        double result = std::numeric_limits<double>::quiet_NaN();
        // Called by name, as a script would. invokeMethod returns false if no method has this name
        // with a double argument, so a renamed getter fails at this point.
        QVERIFY(QMetaObject::invokeMethod(_vehicle(), getter.toLatin1().constData(), Q_RETURN_ARG(double, result), Q_ARG(double, input)));
        // A tolerance is needed because values such as 1.1 have no exact binary form.
        QVERIFY2(std::fabs(result - expected) < 1e-9, qPrintable(QStringLiteral("got %1").arg(result)));
    }

    void writesThatEmitOnlyOnChange()
    {
        Vehicle* vehicle = _vehicle();
        QSignalSpy heading(vehicle, &Vehicle::homeHeadingChanged);
        QVERIFY(vehicle->setProperty("homeHeading", 42.0));
        // The second, equal write must not raise the signal; otherwise bindings would be evaluated
        // again for nothing.
        QVERIFY(vehicle->setProperty("homeHeading", 42.0));
        QCOMPARE(heading.count(), 1);

        QSignalSpy escTemp(vehicle, &Vehicle::escTemperatureChanged);
        QVERIFY(vehicle->setProperty("escTemp", 55.5f));
        QVERIFY(vehicle->setProperty("escTemp", 55.5f));
        QCOMPARE(escTemp.count(), 1);
        QCOMPARE(vehicle->property("escTemp").toFloat(), 55.5f);

        // A NaN never equals the stored value.
        QSignalSpy pack(vehicle, &Vehicle::comp139InfoChanged);
        QVERIFY(vehicle->setProperty("comp109_h2_pressure", std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(vehicle->setProperty("comp109_h2_pressure", std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(vehicle->setProperty("fc_power", 12.0));
        QVERIFY(vehicle->setProperty("fc_power", 12.0));
        // Both properties share one change signal: the two NaN writes raise it twice and the two
        // equal writes of 12.0 once, which makes 3.
        QCOMPARE(pack.count(), 3);
    }

    void writesThatAlwaysEmit()
    {
        Vehicle* vehicle = _vehicle();
        QSignalSpy checkList(vehicle, &Vehicle::checkListStateChanged);
        vehicle->setCheckListState(Vehicle::CheckListPassed);
        vehicle->setCheckListState(Vehicle::CheckListPassed);
        // Unlike the setters in writesThatEmitOnlyOnChange, these raise their signal for an equal
        // value too, so a listener may take the signal as "was set", not as "differs".
        QCOMPARE(checkList.count(), 2);
        QCOMPARE(vehicle->property("checkListState").toInt(), int(Vehicle::CheckListPassed));

        QSignalSpy indicator(vehicle, &Vehicle::batIndicatorIndChanged);
        QVERIFY(vehicle->setProperty("batIndicatorInd", 3));
        QVERIFY(vehicle->setProperty("batIndicatorInd", 3));
        QCOMPARE(indicator.count(), 2);
        QVERIFY(vehicle->setProperty("batIndicatorInd", 300));   // kept in 8 bits
        // 300 - 256 = 44: the excess above 8 bits is lost without an error, and setProperty still
        // returns true.
        QCOMPARE(vehicle->property("batIndicatorInd").toInt(), 44);
    }

    void readersWithSurfaceLogic()
    {
        Vehicle* vehicle = _vehicle();
        QSignalSpy gpsFix(vehicle, &Vehicle::requiresGpsFixChanged);
        // requiresGpsFix is computed from the bits in the first argument. The gyro bit alone
        // leaves it false; adding the GPS bit turns it true.
        vehicle->_setSensorBits(Vehicle::SysStatusSensor3dGyro, 0, 0, 0);
        QVERIFY(!vehicle->property("requiresGpsFix").toBool());
        vehicle->_setSensorBits(Vehicle::SysStatusSensor3dGyro | Vehicle::SysStatusSensorGPS, 0, 0, 0);
        QVERIFY(vehicle->property("requiresGpsFix").toBool());
        // Two updates but one signal, for the one that changed the answer. The count is read
        // before the bits are cleared again.
        QCOMPARE(gpsFix.count(), 1);
        vehicle->_setSensorBits(0, 0, 0, 0);
        QVERIFY(!vehicle->property("requiresGpsFix").toBool());

        vehicle->_setGimbalOrientation(1.5f, -30.25f, 90.0f);
        QCOMPARE(vehicle->property("gimbalPitch").toDouble(), -30.25);
        // This flag becomes true once an orientation has been stored; gimbalStepsNeedGimbalData
        // shows the steps depending on such data.
        QVERIFY(vehicle->property("gimbalData").toBool());

        // The SD-card space reaches QML with the position flags, not on its own signal.
        QSignalSpy sdSpace(vehicle, &Vehicle::sdSpaceUpdated);
        vehicle->_setSdSpace(32.0f, 12.5f);
        QCOMPARE(sdSpace.count(), 1);
        QCOMPARE(vehicle->property("sdFreeGB").toFloat(), 12.5f);

        QCOMPARE(vehicle->property("hobbsMeter").toString(), QStringLiteral("0000:00:00"));
        vehicle->setFirmwareVersion(1, 2, 3, 64, 3);
        QCOMPARE(vehicle->property("boardVersionString").toString(), QStringLiteral("Morvik Q7"));
        QCOMPARE(vehicle->property("firmwareVersionTypeString").toString(), QStringLiteral("alpha"));
        QString older = QStringLiteral("1.0.0");
        QCOMPARE(vehicle->versionCompare(older), 1);
        // The parts are compared as numbers: 1.2.3 is older than 1.10.0 because 2 is less than 10,
        // whereas a comparison as text would place 10 before 2.
        QCOMPARE(vehicle->versionCompare(1, 10, 0), -1);
        // Puts the shared vehicle back to an unknown version, which must read as Unknown rather
        // than as a board name.
        vehicle->setFirmwareVersion(-1, -1, -1, -1, -1);
        QCOMPARE(vehicle->property("boardVersionString").toString(), QStringLiteral("Unknown"));
    }

    // The vehicle follows the text-message handler: counts since the user
    // last looked, the most severe kind among them, all texts, the latest
    // error, and each new line; clearing the handler resets them all.
    void messageCountersFollowHandler()
    {
        Connected c;
        QVERIFY(_connect(c, 31));
        Vehicle* vehicle = c.vehicle;
        // The handler belongs to the application, not to this vehicle, and the vehicle's counters
        // are copies that follow it. They are therefore polled below rather than read at once.
        UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
        QSignalSpy lines(vehicle, &Vehicle::newFormattedMessage);
        QSignalSpy newCount(vehicle, &Vehicle::newMessageCountChanged);
        QSignalSpy type(vehicle, &Vehicle::messageTypeChanged);
        QSignalSpy latest(vehicle, &Vehicle::latestErrorChanged);

        // As the vehicle's status texts reach the handler.
        emit vehicle->textMessageReceived(31, 1, 6, QStringLiteral("info"));
        QTRY_COMPARE(vehicle->property("newMessageCount").toInt(), 1);
        QVERIFY(vehicle->property("messageTypeNormal").toBool());
        emit vehicle->textMessageReceived(31, 1, 4, QStringLiteral("careful"));
        QTRY_COMPARE(vehicle->property("newMessageCount").toInt(), 2);
        // The third argument is the MAVLink severity, where a smaller number is more severe: 6
        // counts as normal, 4 as a warning and 2 as an error.
        QVERIFY(vehicle->property("messageTypeWarning").toBool());
        emit vehicle->textMessageReceived(31, 1, 2, QStringLiteral("broken"));
        QTRY_COMPARE(vehicle->property("newMessageCount").toInt(), 3);
        QVERIFY(vehicle->property("messageTypeError").toBool());
        // A later normal text does not lower the kind.
        emit vehicle->textMessageReceived(31, 1, 6, QStringLiteral("info again"));
        QTRY_COMPARE(vehicle->property("messageCount").toInt(), 4);
        QCOMPARE(vehicle->property("newMessageCount").toInt(), 4);
        QVERIFY(vehicle->property("messageTypeError").toBool());
        // The expected text includes the leading space and the severity word put in front of the
        // message.
        QCOMPARE(vehicle->property("latestError").toString(), QStringLiteral(" Critical: broken"));
        QVERIFY(latest.count() >= 1);
        QCOMPARE(lines.count(), 4);
        // Index 2 is the third message sent, since the spy holds one entry per formatted line.
        QVERIFY(lines.at(2).at(0).toString().contains(QStringLiteral("broken")));
        QCOMPARE(lines.at(3).at(0).toString(), handler->messages().last().formattedText);

        // The user looked: new counts and kind reset, all texts stay.
        newCount.clear();
        // The spies are emptied so that the counts below belong to resetMessages alone.
        type.clear();
        vehicle->resetMessages();
        QCOMPARE(newCount.count(), 1);
        QCOMPARE(type.count(), 1);
        QVERIFY(vehicle->property("messageTypeNone").toBool());
        QCOMPARE(vehicle->property("messageCount").toInt(), 4);
        vehicle->resetMessages();
        // A second reset finds nothing new to clear, so both counts stay at 1.
        QCOMPARE(newCount.count(), 1);
        QCOMPARE(type.count(), 1);

        // clearMessages reaches the handler itself: the list and every count empty.
        emit vehicle->textMessageReceived(31, 1, 5, QStringLiteral("notice"));
        QTRY_COMPARE(vehicle->property("newMessageCount").toInt(), 1);
        vehicle->clearMessages();
        // The handler is empty as soon as clearMessages returns, while the vehicle's own count is
        // waited for.
        QCOMPARE(handler->messageCount(), 0);
        QTRY_COMPARE(vehicle->property("messageCount").toInt(), 0);
        QCOMPARE(vehicle->property("newMessageCount").toInt(), 0);
        QVERIFY(vehicle->property("messageTypeNone").toBool());
        QCOMPARE(vehicle->property("formattedMessages").toString(), QString());

        // A repeat changes a line, not the number of lines: the list's text
        // says it changed, so that an open list shows the new count.
        QSignalSpy listChanged(vehicle, &Vehicle::formattedMessagesChanged);
        emit vehicle->textMessageReceived(31, 1, 6, QStringLiteral("again and again"));
        emit vehicle->textMessageReceived(31, 1, 6, QStringLiteral("again and again"));
        // Two changes of the list's text, although both messages share one line and messageCount
        // stays at 1. A view that watched the count alone would miss the second.
        QTRY_COMPARE(listChanged.count(), 2);
        QCOMPARE(vehicle->property("messageCount").toInt(), 1);
        QVERIFY2(vehicle->property("formattedMessages").toString().contains(QStringLiteral("again and again (\u00d72)")),
                 qPrintable(vehicle->property("formattedMessages").toString()));
    }

    // A picture sent by the vehicle ends up, upside down, in the station's
    // image provider, and flowImageIndex moves on.
    void imageFromVehicleShown()
    {
        Connected c;
        QVERIFY(_connect(c, 32));
        QCOMPARE(c.vehicle->firmwareVersionType(), 255);   // nothing reported yet

        QByteArray grey;
        // The bytes are 0, 30, up to 210, all different, so a pixel tells where it came from. For
        // a picture 4 wide and 2 high, the first row is 0 to 90 and the second 120 to 210.
        for (int i = 0; i < 8; ++i) {
            grey.append(char(i * 30));
        }
        // The spy is in place before the picture is sent, so a quick arrival cannot be missed.
        QSignalSpy index(c.vehicle.data(), &Vehicle::flowImageIndexChanged);
        const int before = c.vehicle->flowImageIndex();
        c.sim->sendImage(3 /* raw 8-bit grey */, 4, 2, grey);
        QVERIFY(index.wait(kVntWaitMs));
        QCOMPARE(c.vehicle->flowImageIndex(), before + 1);

        QSize size;
        const QImage shown = vntApp()->toolbox()->imageProvider()->requestImage(QStringLiteral("any"), &size, QSize());
        QCOMPARE(shown.size(), QSize(4, 2));
        // Row 0 of the picture (bytes 0..3) is now the bottom row.
        QCOMPARE(qGray(shown.pixel(0, 1)), 0);
        QCOMPARE(qGray(shown.pixel(3, 1)), 90);
        // Byte 4, the first of the second row, has the value 4 * 30 = 120 and now begins the top
        // row.
        QCOMPARE(qGray(shown.pixel(0, 0)), 120);
    }

    void objectsHandedToQmlStayWithCpp()
    {
        Vehicle* vehicle = _vehicle();
        // QML may garbage-collect an object it owns, which would destroy a part of the vehicle
        // still in use by C++. A property that does not convert to QObject* gives null, which the
        // check in the loop catches.
        const QList<QObject*> objects { vehicle, vehicle->roll(), vehicle->property("gps").value<QObject*>(),
                                        vehicle->orbitMapCircle(),
                                        vehicle->property("cameraTriggerPoints").value<QObject*>() };
        for (QObject* object : objects) {
            QVERIFY(object);
            QCOMPARE(QQmlEngine::objectOwnership(object), QQmlEngine::CppOwnership);
        }
    }

    // A long name goes as its first sixteen characters with no terminator;
    // clearing sends one message per tuning slot.
    void parameterMapMessages()
    {
        Connected c;
        QVERIFY(_connect(c, 61));
        c.vehicle->sendParamMapRC(QStringLiteral("MC_ROLLRATE_P_LONGER"), 0.5, 0.15, 2, 0.1, 0.3);
        QList<mavlink_message_t> sent = _waitForMessages(c.sim.get(), MAVLINK_MSG_ID_PARAM_MAP_RC, 1);
        QCOMPARE(sent.count(), 1);
        mavlink_param_map_rc_t map;
        mavlink_msg_param_map_rc_decode(&sent.first(), &map);
        // The length is given explicitly because the field is full and has no terminator; reading
        // it as a C string would run into the bytes that follow.
        QCOMPARE(QByteArray(map.param_id, 16), QByteArray("MC_ROLLRATE_P_LO"));
        // -1 says that the parameter is identified by its name, not by an index.
        QCOMPARE(map.param_index, int16_t(-1));
        QCOMPARE(map.parameter_rc_channel_index, uint8_t(2));
        QCOMPARE(map.target_component, uint8_t(1));
        // The call takes doubles but the message carries floats, so the expected values are float
        // literals.
        QCOMPARE(map.param_value0, 0.15f);
        QCOMPARE(map.scale, 0.5f);
        QCOMPARE(map.param_value_max, 0.3f);

        // Without this the message from the first half would count as one of the three awaited
        // below.
        c.sim->clearReceived();
        c.vehicle->clearAllParamMapRC();
        sent = _waitForMessages(c.sim.get(), MAVLINK_MSG_ID_PARAM_MAP_RC, 3);
        QCOMPARE(sent.count(), 3);
        for (int i = 0; i < 3; ++i) {
            mavlink_msg_param_map_rc_decode(&sent[i], &map);
            // -2 asks for the mapping to be removed. The slot number alone says which one, so the
            // name is left empty.
            QCOMPARE(map.param_index, int16_t(-2));
            QCOMPARE(int(map.parameter_rc_channel_index), i);
            QCOMPARE(map.param_id[0], '\0');
        }
    }

    // Gimbal steps wait for gimbal telemetry; then they move from the reported angles.
    void gimbalStepsNeedGimbalData()
    {
        Connected c;
        QVERIFY(_connect(c, 62));
        c.vehicle->gimbalPitchStep(1);
        c.vehicle->centerGimbal();
        c.vehicle->triggerSimpleCamera();   // a later command shows the steps sent nothing
        // Nothing can be waited for when no message is expected, so the camera command serves as a
        // marker: it was issued after the gimbal calls, and once it is in, a gimbal command should
        // be in too.
        QTRY_COMPARE(_commands(c.sim.get(), 203).count(), 1);
        QVERIFY(_commands(c.sim.get(), 203).first().param5 == 1.0f);
        QCOMPARE(_commands(c.sim.get(), 205).count(), 0);

        c.vehicle->_setGimbalOrientation(0, -20, 45);
        c.vehicle->gimbalPitchStep(1);
        QTRY_COMPARE(_commands(c.sim.get(), 205).count(), 1);
        const mavlink_command_long_t mount = _commands(c.sim.get(), 205).first();
        // A step of 1 from the reported pitch of -20 gives -19, and the reported 45 is sent along
        // so that the other axis keeps its place.
        QCOMPARE(mount.param1, -19.0f);
        QCOMPARE(mount.param3, 45.0f);
        QCOMPARE(mount.param7, 2.0f);
    }

    // The on-screen sticks' MANUAL_CONTROL. With no joystick attached the
    // joystick switch stays off, so the sticks are never silenced (the
    // joystick tests cover the sticks giving way to a sending joystick).
    void virtualSticksWithoutJoystick()
    {
        Connected c;
        QVERIFY(_connect(c, 63));
        c.vehicle->setJoystickEnabled(true);
        // The request to enable is refused, which is what leaves the virtual sticks in charge for
        // the rest of this case.
        QVERIFY(!c.vehicle->joystickEnabled());
        c.vehicle->virtualTabletJoystickValue(100, -200, 300, 500);
        const QList<mavlink_message_t> sent = _waitForMessages(c.sim.get(), MAVLINK_MSG_ID_MANUAL_CONTROL, 1);
        QVERIFY(!sent.isEmpty());
        mavlink_manual_control_t manual;
        mavlink_msg_manual_control_decode(&sent.first(), &manual);
        // The arguments do not follow the order of the message fields: the first goes to y, the
        // second to x, the third to r and the fourth to z. The four different values would expose
        // a swap.
        QCOMPARE(manual.x, int16_t(-200));
        QCOMPARE(manual.y, int16_t(100));
        QCOMPARE(manual.z, int16_t(500));
        QCOMPARE(manual.r, int16_t(300));
        QCOMPARE(manual.extendedAxis1, int16_t(32767));
        QCOMPARE(manual.buttons, uint16_t(0));

        // The sticks go through the joystick sender, which keeps them off a
        // high-latency link.
        c.link->configuration()->setHighLatency(true);
        c.sim->clearReceived();
        c.vehicle->virtualTabletJoystickValue(100, -200, 300, 500);
        // Absence cannot be polled for, so a fixed time is allowed in which a wrongly sent message
        // would arrive.
        QTest::qWait(200);
        QVERIFY(c.sim->receivedMessages(MAVLINK_MSG_ID_MANUAL_CONTROL).isEmpty());
        // The link gets its normal setting back before the station is torn down.
        c.link->configuration()->setHighLatency(false);
    }
};

VNT_TEST_APP_MAIN(VehicleQmlSurfaceTest)
#include "VehicleQmlSurfaceTest.moc"
