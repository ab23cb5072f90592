// The MAVLink console against the simulated vehicle's shell: SERIAL_CONTROL
// as it leaves the station, the command history, and the shell's output laid
// out as terminal rows and shown as rich text.

#include "MavlinkConsoleController.h"
#include "SimulatedShell.h"
#include "VehicleTestFixture.h"
#include "VntPalette.h"
#include "VntMavlink.h"
#include "VntTestApp.h"

#include <cstring>
#include <functional>
#include <memory>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>

class MavlinkConsoleTest : public QObject
{
    Q_OBJECT

private:
    // Made in initTestCase: the station it talks to exists only once the
    // test application runs, after this object was constructed.
    std::unique_ptr<ConnectedVehicle>   _connected;
    SimulatedShell*                     _shell = nullptr;
    // Shell replies the station has received.
    int                                 _repliesHeard = 0;

    static QStringList rows(MavlinkConsoleController& console) { return console.stringList(); }

    // Waits until condition holds. Ends at once, false and with what the
    // console shows, when it no longer can: the shell has taken `commands`
    // command lines since it was last cleared (and so answered them), the
    // station has received every reply the shell sent, and the console
    // shows all of it. Output laid out out of order or lost thus fails now.
    bool waitForRows(MavlinkConsoleController& console, int commands, const std::function<bool()>& condition)
    {
        bool over = false;
        const bool held = QTest::qWaitFor([&]() {
            if (condition()) {
                return true;
            }
            over = _shell->commands().count() >= commands && _repliesHeard >= _shell->repliesSent()
                && !console.handOverDue();
            return over;
        }, kVntWaitMs);
        if (held && !over) {
            return true;
        }
        QStringList shown = rows(console);
        if (shown.count() > 12) {
            shown = QStringList{ QStringLiteral("...") } + shown.mid(shown.count() - 12);
        }
        qWarning().noquote() << (over ? "The shell's output is all shown:" : "The shell's output did not come in time:")
                             << shown.join(QLatin1Char('|')).left(2000);
        return false;
    }

private slots:
    void initTestCase()
    {
        _connected = std::make_unique<ConnectedVehicle>();
        QVERIFY(_connected->connect(41));
        _shell = new SimulatedShell(_connected->sim.get());
        QObject::connect(_connected->vehicle.data(), &Vehicle::mavlinkSerialControl, this,
                         [this](uint8_t device, uint8_t, uint16_t, uint32_t, QByteArray) {
                             if (device == SimulatedShell::shellDevice) {
                                 ++_repliesHeard;
                             }
                         });
    }

    void cleanupTestCase()
    {
        _shell = nullptr;  // the simulated vehicle's child
        _connected.reset();
    }

    void init()
    {
        // The shell's answers to the last function's commands may still be on
        // their way on a busy machine, and a new console would show them.
        // Answers arrive in order: once a marker command's answer is shown,
        // nothing older is left.
        _shell->clear();
        {
            MavlinkConsoleController marker;
            marker.sendCommand(QStringLiteral("marker"));
            QVERIFY(waitForRows(marker, 1, [&]() { return rows(marker).contains(QStringLiteral("nsh: marker: command not found")); }));
        }
        _shell->clear();
    }

    // A 150-byte command: three messages of 70, 70 and 11 bytes (with the
    // added newline), each to the shell device with flags 22 and the 79-byte
    // payload; the shell receives the command whole.
    void commandsAsSerialControl()
    {
        MavlinkConsoleController console;
        QCOMPARE(console.vehicle(), _connected->vehicle.data());
        const QByteArray command(150, 'x');
        console.sendCommand(QString::fromLatin1(command));
        QTRY_COMPARE(_shell->commands().count(), 1);
        QCOMPARE(_shell->commands().first(), command);
        const QList<SimulatedShell::Request> requests = _shell->requests();
        QCOMPARE(requests.count(), 3);
        const int counts[] = { 70, 70, 11 };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(int(requests[i].count), counts[i]);
            QCOMPARE(int(requests[i].device), 10);
            QCOMPARE(int(requests[i].flags), 22);
            QCOMPARE(requests[i].baudrate, 0u);
            QCOMPARE(int(requests[i].timeout), 0);
        }
        // Full chunks fill the 79-byte layout (MAVLink 2 may trim the last one's zeros).
        QCOMPARE(requests[0].payloadLength, 79);
        QCOMPARE(requests[1].payloadLength, 79);
        const QList<mavlink_message_t> sent = _connected->sim->receivedMessages(MAVLINK_MSG_ID_SERIAL_CONTROL);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(int(sent.last().compid), 190);

        // Two lines go out as one stream, each line a history entry.
        _shell->clear();
        console.sendCommand("ls\nps");
        QTRY_COMPARE(_shell->commands(), (QList<QByteArray>{ "ls", "ps" }));
        QCOMPARE(_shell->requests().count(), 1);
        QCOMPARE(int(_shell->requests().first().count), 6);
        QCOMPARE(console.history(), (QStringList{ QString::fromLatin1(command), "ls", "ps" }));

        // An empty command sends a lone newline and records nothing.
        _shell->clear();
        console.sendCommand(QString());
        QTRY_COMPARE(_shell->commands(), (QList<QByteArray>{ "" }));
        QCOMPARE(console.history().count(), 3);
    }

    void history()
    {
        MavlinkConsoleController console;
        console.sendCommand("a");
        console.sendCommand("a");
        console.sendCommand("b");
        QCOMPARE(console.history(), (QStringList{ "a", "b" }));
        QCOMPARE(console.historyDown("typed"), QStringLiteral("typed"));  // at the end
        QCOMPARE(console.historyUp("typed"), QStringLiteral("b"));
        QCOMPARE(console.historyUp("x"), QStringLiteral("a"));
        QCOMPARE(console.historyUp("x"), QStringLiteral("x"));            // at the first
        QCOMPARE(console.historyDown("x"), QStringLiteral("b"));
        QCOMPARE(console.historyDown("x"), QString());                    // past the last
        for (int i = 0; i < 101; ++i) {
            console.sendCommand(QStringLiteral("cmd %1").arg(i));
        }
        QCOMPARE(console.history().count(), 100);
        QCOMPARE(console.history().first(), QStringLiteral("cmd 1"));
        QCOMPARE(console.historyUp(QString()), QStringLiteral("cmd 100"));

        // Pasted text: complete lines are sent, the rest comes back (once the
        // shell has heard everything above: a, a, b and 101 numbered commands).
        QTRY_COMPARE(_shell->commands().count(), 104);
        _shell->clear();
        QGuiApplication::clipboard()->setText("status\nver");
        QCOMPARE(console.handleClipboard("top "), QStringLiteral("ver"));
        QTRY_COMPARE(_shell->commands(), (QList<QByteArray>{ "top status" }));
    }

    // Shell output with terminal codes, some cut across messages: two screen
    // refreshes (home, erase screen) and an erase to end of line.
    void terminalCodes()
    {
        MavlinkConsoleController console;
        _shell->setOutput("top", { "\x1b[H\x1b", "[2J", "load 1\nidle 2\x1b", "[K\n", "\x1b[H\x1b[2", "J", "load 3\n" });
        console.sendCommand("top");
        QVERIFY(waitForRows(console, 1, [&]() { return rows(console) == QStringList{ "top", "load 3", "", "" }; }));
        QCOMPARE(rows(console), (QStringList{ "top", "load 3", "", "" }));

        // ESC [ 2 followed by another byte: that byte goes with the sequence.
        MavlinkConsoleController plain;
        _shell->setOutput("esc", { "a\x1b[2Xb\n" });
        plain.sendCommand("esc");
        QVERIFY(waitForRows(plain, 2, [&]() { return rows(plain).contains("ab"); }));
        // An unknown code stays as text.
        _shell->setOutput("esc", { "c\x1b[7md\n" });
        plain.sendCommand("esc");
        QVERIFY(waitForRows(plain, 3, [&]() { return rows(plain).contains("c\x1b[7md"); }));
        // Erase to end of line cuts the row at the cursor: the shorter text
        // does not leave the end of the longer one behind.
        _shell->setOutput("k", { "\x1b[H", "longline\n", "\x1b[Hxy\x1b[K\n" });
        plain.sendCommand("k");
        QVERIFY(waitForRows(plain, 4, [&]() { return rows(plain).contains("xy"); }));
        QVERIFY(!rows(plain).contains("xyngline"));
    }

    // An escape sequence that never completes is held back only so far.
    void heldBackIsBounded()
    {
        MavlinkConsoleController console;
        QByteArray output = "start\x1b";
        _shell->setOutput("hold", { output });
        console.sendCommand("hold");
        QVERIFY(waitForRows(console, 1, [&]() { return rows(console).contains("hold"); }));
        QTest::qWait(200);
        QVERIFY(!rows(console).join('|').contains("start"));
        _shell->sendOutput(QByteArray(5000, 'y'));
        QVERIFY(waitForRows(console, 1, [&]() { return rows(console).join('|').contains("start"); }));
    }

    // A shell that never ends its line: rows wrap at 1024 characters and the
    // text held stays within 128 KiB; the newest output is shown. The output
    // goes out in pieces of 100 messages, each once the last one is shown
    // (a burst of thousands of datagrams would overflow the socket).
    void endlessLineIsBounded()
    {
        MavlinkConsoleController console;
        _shell->setOutput("endless", {});
        console.sendCommand("endless");
        QVERIFY(waitForRows(console, 1, [&]() { return rows(console).contains("endless"); }));
        QByteArray endless;
        int number = 0;
        while (endless.size() < 300 * 1024) {
            QByteArray piece;
            while (piece.size() < 7000) {
                piece += QByteArray::number(number++).rightJustified(8, '0');
            }
            _shell->sendOutput(piece);
            endless += piece;
            QVERIFY(waitForRows(console, 1, [&]() { return rows(console).join(QString()).endsWith(QString::fromLatin1(piece.right(16))); }));
        }
        const QStringList shown = rows(console);
        int held = 0;
        for (const QString& row : shown) {
            QVERIFY2(row.size() <= MavlinkConsoleController::maxRowLength, qPrintable(QString::number(row.size())));
            held += row.size();
        }
        QVERIFY2(held <= MavlinkConsoleController::maxHeldText + MavlinkConsoleController::maxRowLength,
                 qPrintable(QString::number(held)));
        QVERIFY(held > MavlinkConsoleController::maxHeldText / 2);
        // Full rows before the last, and the output unbroken across them.
        QCOMPARE(shown.at(shown.count() - 2).size(), MavlinkConsoleController::maxRowLength);
        QVERIFY(QString::fromLatin1(endless).endsWith(shown.mid(1).join(QString())));
    }

    // A flood of numbered lines as fast as the link carries them (1 MiB in
    // 15,000 messages, 20 to a datagram, each burst sent once the last one
    // arrived): the model changes once per frame, not once per message; the
    // lines shown are the newest, in order, none missing between them; the
    // rows and the bytes waiting stay within their bounds the whole time.
    void floodIsBatchedPerFrame()
    {
        MavlinkConsoleController console;
        _shell->setOutput("flood", {});
        console.sendCommand("flood");
        QVERIFY(waitForRows(console, 1, [&]() { return rows(console).contains("flood"); }));

        int updates = 0;
        int messages = 0;
        int mostPending = 0;
        int lastShown = -1;
        QString disorder;
        // The connections below end with this, before what they count.
        QObject watches;
        const auto count = [&updates]() { ++updates; };
        QObject::connect(&console, &QAbstractItemModel::modelReset, &watches, count);
        QObject::connect(&console, &QAbstractItemModel::rowsInserted, &watches, count);
        QObject::connect(&console, &QAbstractItemModel::rowsRemoved, &watches, count);
        QObject::connect(&console, &QAbstractItemModel::dataChanged, &watches, count);
        QObject::connect(_connected->vehicle.data(), &Vehicle::mavlinkSerialControl, &watches,
                         [&](uint8_t device, uint8_t, uint16_t, uint32_t, QByteArray) {
                             if (device == SimulatedShell::shellDevice) {
                                 ++messages;
                                 mostPending = qMax(mostPending, console.pendingBytes());
                             }
                         });
        // What the model shows after each change: numbered lines in order,
        // and never older than what it showed before.
        QObject::connect(&console, &QAbstractItemModel::modelReset, &watches, [&]() {
            int previous = -1;
            // The last row is the one being written: it may hold part of a line.
            const QStringList shown = console.stringList().mid(0, console.stringList().count() - 1);
            for (const QString& row : shown) {
                bool number = false;
                const int value = row.toInt(&number);
                if (!number) {
                    continue;
                }
                if (previous >= 0 && value != previous + 1) {
                    disorder = QStringLiteral("%1 after %2").arg(value).arg(previous);
                }
                previous = value;
            }
            if (previous < lastShown) {
                disorder = QStringLiteral("%1 shown after %2").arg(previous).arg(lastShown);
            }
            lastShown = qMax(lastShown, previous);
        });

        constexpr int kLines = 116508;   // 9 bytes each: 1 MiB
        constexpr int kBurstLines = 6000;
        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        for (int first = 0; first < kLines; first += kBurstLines) {
            QByteArray burst;
            for (int line = first; line < qMin(kLines, first + kBurstLines); ++line) {
                burst += QByteArray::number(line).rightJustified(8, '0') + '\n';
            }
            _shell->sendOutput(burst, 20);
            sent += (burst.size() + 69) / 70;
            // Lines shown out of order end the flood at once.
            QVERIFY2(QTest::qWaitFor([&]() { return messages >= sent || !disorder.isEmpty(); }, kVntWaitMs),
                     qPrintable(QStringLiteral("%1 of %2 messages arrived").arg(messages).arg(sent)));
            QVERIFY2(disorder.isEmpty(), qPrintable(disorder));
        }
        const qint64 floodMs = clock.elapsed();
        const QString last = QString::number(kLines - 1).rightJustified(8, QLatin1Char('0'));
        QVERIFY(waitForRows(console, 1, [&]() { return rows(console).value(rows(console).count() - 2) == last; }));
        const qint64 totalMs = clock.elapsed();
        qInfo().noquote() << QStringLiteral("%1 messages in %2 ms, %3 model changes in %4 ms")
                                 .arg(messages).arg(floodMs).arg(updates).arg(totalMs);

        QVERIFY2(disorder.isEmpty(), qPrintable(disorder));
        QCOMPARE(lastShown, kLines - 1);
        // One change a frame at most: the frames that fit in the time taken.
        QVERIFY2(updates <= totalMs / MavlinkConsoleController::frameMsecs + 2,
                 qPrintable(QStringLiteral("%1 model changes in %2 ms").arg(updates).arg(totalMs)));
        QVERIFY2(updates * 20 < messages, qPrintable(QStringLiteral("%1 model changes for %2 messages").arg(updates).arg(messages)));
        // The bounds.
        QVERIFY2(mostPending <= MavlinkConsoleController::maxPendingBytes + 70, qPrintable(QString::number(mostPending)));
        const QStringList shown = rows(console);
        QVERIFY(shown.count() <= MavlinkConsoleController::maxRows);
        int held = 0;
        for (const QString& row : shown) {
            held += row.size();
        }
        QVERIFY2(held <= MavlinkConsoleController::maxHeldText + MavlinkConsoleController::maxRowLength, qPrintable(QString::number(held)));
        // The newest 499 lines, then the empty row the shell writes to next.
        QCOMPARE(shown.count(), 500);
        QCOMPARE(shown.first(), QString::number(kLines - 499).rightJustified(8, QLatin1Char('0')));
        QCOMPARE(shown.last(), QString());
    }

    void scrollKeeps500Rows()
    {
        MavlinkConsoleController console;
        QByteArray many;
        for (int i = 0; i < 600; ++i) {
            many += "line " + QByteArray::number(i) + "\n";
        }
        // The home row scrolls out: the last ESC [ H sets a new one instead of
        // moving the cursor back up.
        _shell->setOutput("many", { "\x1b[H", many, "\x1b[Hhere\n" });
        console.sendCommand("many");
        QVERIFY(waitForRows(console, 1, [&]() { return rows(console).contains("here"); }));
        QCOMPARE(rows(console).count(), 500);
        QCOMPARE(rows(console).at(498), QStringLiteral("here"));
        QCOMPARE(rows(console).at(499), QString());
        QCOMPARE(rows(console).at(497), QStringLiteral("line 599"));
    }

    void richText_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("html");
        VntPalette palette;
        const QString orange = palette.colorOrange().name();
        const QString red = palette.colorRed().name();
        QTest::newRow("WARN") << QByteArray("WARN  x") << QStringLiteral("<font color=\"%1\">WARN</font>&nbsp;&nbsp;x").arg(orange);
        QTest::newRow("ERROR") << QByteArray("ERROR: y") << QStringLiteral("<font color=\"%1\">ERROR</font>:&nbsp;y").arg(red);
        QTest::newRow("indented ERROR") << QByteArray("  ERROR") << QStringLiteral("&nbsp;&nbsp;ERROR");
        QTest::newRow("markup as typed") << QByteArray("<b>a & b</b> <img src=x>") << QStringLiteral("&lt;b&gt;a&nbsp;&amp;&nbsp;b&lt;/b&gt;&nbsp;&lt;img&nbsp;src=x&gt;");
        QTest::newRow("tab") << QByteArray("a\tb") << QStringLiteral("a&nbsp;&nbsp;&nbsp;&nbsp;b");
    }

    void richText()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, html);
        MavlinkConsoleController console;
        _shell->setOutput("say", { line + "\n" });
        console.sendCommand("say");
        QVERIFY(waitForRows(console, 1, [&]() { return console.stringList().count() == 3; }));
        QCOMPARE(console.text(), QStringLiteral("say<br>") + html + QStringLiteral("<br>"));
    }

    // Other serial devices are not the shell.
    void otherDeviceIgnored()
    {
        MavlinkConsoleController console;
        mavlink_serial_control_t reply{};
        reply.device = 2;
        reply.count  = 3;
        std::memcpy(reply.data, "gps", 3);
        QVERIFY(_connected->deliver(MAVLINK_MSG_ID_SERIAL_CONTROL, SimulatedVehicle::payloadOf(reply)));
        QCOMPARE(console.stringList(), QStringList());
    }
};

VNT_TEST_APP_MAIN(MavlinkConsoleTest)
#include "MavlinkConsoleTest.moc"
