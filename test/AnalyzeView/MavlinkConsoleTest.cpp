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
#include <memory>

#include <QClipboard>
#include <QGuiApplication>

class MavlinkConsoleTest : public QObject
{
    Q_OBJECT

private:
    // Made in initTestCase: the station it talks to exists only once the
    // test application runs, after this object was constructed.
    std::unique_ptr<ConnectedVehicle>   _connected;
    SimulatedShell*                     _shell = nullptr;

    // The controller's rows once the shell has answered `command`.
    static QStringList rows(MavlinkConsoleController& console) { return console.stringList(); }

private slots:
    void initTestCase()
    {
        _connected = std::make_unique<ConnectedVehicle>();
        QVERIFY(_connected->connect(41));
        _shell = new SimulatedShell(_connected->sim.get());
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
        {
            MavlinkConsoleController marker;
            marker.sendCommand(QStringLiteral("marker"));
            QTRY_VERIFY(rows(marker).contains(QStringLiteral("nsh: marker: command not found")));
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
        QTRY_COMPARE(rows(console), (QStringList{ "top", "load 3", "", "" }));

        // ESC [ 2 followed by another byte: that byte goes with the sequence.
        MavlinkConsoleController plain;
        _shell->setOutput("esc", { "a\x1b[2Xb\n" });
        plain.sendCommand("esc");
        QTRY_VERIFY(rows(plain).contains("ab"));
        // An unknown code stays as text.
        _shell->setOutput("esc", { "c\x1b[7md\n" });
        plain.sendCommand("esc");
        QTRY_VERIFY(rows(plain).contains("c\x1b[7md"));
        // Erase to end of line cuts the row at the cursor: the shorter text
        // does not leave the end of the longer one behind.
        _shell->setOutput("k", { "\x1b[H", "longline\n", "\x1b[Hxy\x1b[K\n" });
        plain.sendCommand("k");
        QTRY_VERIFY(rows(plain).contains("xy"));
        QVERIFY(!rows(plain).contains("xyngline"));
    }

    // An escape sequence that never completes is held back only so far.
    void heldBackIsBounded()
    {
        MavlinkConsoleController console;
        QByteArray output = "start\x1b";
        _shell->setOutput("hold", { output });
        console.sendCommand("hold");
        QTRY_VERIFY(rows(console).contains("hold"));
        QTest::qWait(200);
        QVERIFY(!rows(console).join('|').contains("start"));
        _shell->sendOutput(QByteArray(5000, 'y'));
        QTRY_VERIFY(rows(console).join('|').contains("start"));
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
        QTRY_VERIFY(rows(console).contains("endless"));
        QByteArray endless;
        int number = 0;
        while (endless.size() < 300 * 1024) {
            QByteArray piece;
            while (piece.size() < 7000) {
                piece += QByteArray::number(number++).rightJustified(8, '0');
            }
            _shell->sendOutput(piece);
            endless += piece;
            QTRY_VERIFY(rows(console).join(QString()).endsWith(QString::fromLatin1(piece.right(16))));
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
        QTRY_VERIFY(rows(console).contains("here"));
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
        QTRY_COMPARE(console.stringList().count(), 3);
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
