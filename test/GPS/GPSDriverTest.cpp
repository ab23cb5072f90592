// The receiver drivers against a scripted receiver on a pseudo-terminal: the
// host side of the callback talks straight to the slave file descriptor.

#include "VntTestWaits.h"
#include "FakeReceiver.h"
#include "GPSDriverAshtech.h"
#include "GPSDriverSBF.h"
#include "GPSDriverUBX.h"
#include "SurveyInAverager.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <cstring>

namespace {

// The driver's host: device access on the slave side and a record of results.
struct Host
{
    // The descriptor belongs to FakeReceiver, so Host uses it without closing it. At -1 poll()
    // ignores the entry, and a read request simply times out.
    int                     fd = -1;
    // The rates the driver asked for, in order, so a test can see both the final choice and the
    // candidates tried on the way.
    QVector<unsigned>       baudrates;
    QVector<QByteArray>     rtcmFrames;
    QVector<SurveyInStatus> surveyIn;

    // Static, so that it can be handed to a driver as a plain function; `user` brings back the
    // Host given to the driver's constructor. Device access returns a byte count, and the reports
    // are recorded and answered with 0.
    static int callback(GPSCallbackType type, void* data, int size, void* user)
    {
        Host* host = static_cast<Host*>(user);
        switch (type) {
        case GPSCallbackType::readDeviceData: {
            // The time-out comes in at the start of the buffer that the received bytes go out in.
            // It has to be copied out before read() overwrites it.
            int32_t timeoutMs = 0;
            memcpy(&timeoutMs, data, sizeof(timeoutMs));
            pollfd pfd { host->fd, POLLIN, 0 };
            // A time-out and a poll() error both count as "no bytes", so the driver sees 0 in
            // either case.
            if (poll(&pfd, 1, timeoutMs) <= 0) {
                return 0;
            }
            // May return fewer bytes than `size`. The driver has to put messages together across
            // calls.
            return int(::read(host->fd, data, size_t(size)));
        }
        case GPSCallbackType::writeDeviceData:
            return int(::write(host->fd, data, size_t(size)));
        case GPSCallbackType::setBaudrate:
            // For this request the rate travels in the `size` argument; `data` is not looked at.
            host->baudrates.append(unsigned(size));
            return 0;
        case GPSCallbackType::gotRTCMMessage:
            // Makes a deep copy, so the recorded frame stays valid when the driver's buffer is
            // used again.
            host->rtcmFrames.append(QByteArray(static_cast<const char*>(data), size));
            return 0;
        case GPSCallbackType::surveyInStatus:
            host->surveyIn.append(*static_cast<const SurveyInStatus*>(data));
            return 0;
        }
        return 0;
    }
};

// Reads until `done` holds or `timeoutMs` passes; returns the receive() results seen.
template<typename Done>
QVector<int> receiveUntil(GPSHelper& driver, Done done, int timeoutMs = 3000)
{
    QVector<int> results;
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before each receive(), so the result is empty if it already holds,
    // and the last entry belongs to the call that fulfilled it. Running out of time is not
    // reported: callers have to check their condition again.
    while (!done() && timer.elapsed() < timeoutMs) {
        results.append(driver.receive(200));
    }
    return results;
}

// Lets the driver's own formatter add the "$", the checksum and the line end, so `body` holds only
// what lies between "$" and "*". checksums() pins that formatter to a known sentence, which is
// what the expected commands elsewhere rest on.
QString nmea(const char* body)
{
    char sentence[200];
    GPSDriverAshtech::formatSentence(sentence, sizeof(sentence), body);
    return QString::fromLatin1(sentence);
}

// Complete "\r\n"-terminated lines taken out of `inbox`.
QStringList takeLines(QByteArray& inbox, char terminator = '\n')
{
    QStringList lines;
    int end;
    // An unfinished last line stays in `inbox` for the next call: "A\r\nB" yields "A" and leaves
    // "B".
    while ((end = inbox.indexOf(terminator)) >= 0) {
        // trimmed() removes the "\r", so lines that end in a bare "\n" come out the same way.
        lines.append(QString::fromLatin1(inbox.left(end)).trimmed());
        inbox.remove(0, end + 1);
    }
    return lines;
}

// Builds a block as sync "$@", CRC, id, length and body, with 2 bytes for each of the first four.
// The order of the steps matters: padding first, then the length that includes it, then the CRC
// over all of that.
QByteArray sbfBlock(uint16_t id, const QByteArray& body)
{
    QByteArray block("$@");
    block.append(QByteArray(6, '\0'));
    block.append(body);
    // Block lengths are multiples of four. A 5-byte body makes 13 bytes with the header and is
    // padded to 16.
    while (block.size() % 4) {
        block.append('\0');
    }
    putLE(block, 4, id, 2);
    putLE(block, 6, uint32_t(block.size()), 2);
    // The CRC starts at the id, byte 4, and leaves out the sync bytes and itself. Id and length
    // must therefore be in place by now.
    const uint16_t crc = GPSDriverSBF::crc16(reinterpret_cast<const uint8_t*>(block.constData()) + 4, block.size() - 4);
    putLE(block, 2, crc, 2);
    return block;
}

// Takes degrees, metres and centimetres, and stores the angles in radians as the block has them.
// Fields not set here stay zero.
QByteArray pvtGeodetic(double latDeg, double lonDeg, double height, uint8_t numSv, uint16_t hAccCm)
{
    QByteArray b(96 - 8, '\0');     // body after the 8-byte header: offsets below are block offsets - 8
    // Copies the bit pattern into an integer and writes that in little-endian order, so the block
    // does not depend on the byte order of the host.
    auto putDouble = [&b](int offset, double value) { uint64_t bits; memcpy(&bits, &value, 8); putLE(b, offset - 8, bits, 8); };
    auto putFloat  = [&b](int offset, float value) { uint32_t bits; memcpy(&bits, &value, 4); putLE(b, offset - 8, bits, 4); };
    b[14 - 8] = 1;     // standalone
    putDouble(16, latDeg * degToRad);
    putDouble(24, lonDeg * degToRad);
    putDouble(32, height);
    // The geoid undulation in metres. The driver subtracts it from the ellipsoidal height: 55.0 m
    // gives 7.0 m above sea level in sbfConfigureAndStream().
    putFloat(40, 48.0f);
    b[74 - 8] = char(numSv);
    putLE(b, 90 - 8, hAccCm, 2);
    return sbfBlock(GPSDriverSBF::blockPvtGeodetic, b);
}

} // namespace

class GPSDriverTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checksums();

    void ubxConfigureSequence_data();
    void ubxConfigureSequence();
    void ubxConfigureFailure_data();
    void ubxConfigureFailure();
    void ubxSurveyInStatus();
    void ubxStreamDecoding();

    void ashtechConfigureAndStream();
    void ashtechRefusal();
    void ashtechSurveyInCompletes();

    void sbfConfigureAndStream();
    void sbfRefusal();

    void surveyInAverager();

private:
    std::unique_ptr<FakeReceiver> _receiver;
    // Drivers keep the address of this member as their `user` pointer, so its contents are
    // replaced in init() only, when no driver of a test is alive.
    Host                          _host;
    GPSPositionMessage            _position;
    GPSSatelliteMessage           _satellites;
};

void GPSDriverTest::init()
{
    // Qt Test calls init() before each test function and again for each data row, so no row sees
    // bytes or a responder left by another.
    _receiver = std::make_unique<FakeReceiver>();
    QVERIFY(_receiver->isOpen());
    // Clears the records of the previous test. The descriptor must be set afterwards, because the
    // assignment puts it back to -1.
    _host = Host();
    _host.fd = _receiver->slaveFd();
    _position = GPSPositionMessage();
    _satellites = GPSSatelliteMessage();
}

void GPSDriverTest::cleanup()
{
    _receiver.reset();
}

void GPSDriverTest::checksums()
{
    // Published check values of the three checksums.
    const QByteArray check("123456789");
    QCOMPARE(RTCM3Parser::crc24q(reinterpret_cast<const uint8_t*>(check.constData()), check.size()), 0xCDE703u);
    QCOMPARE(GPSDriverSBF::crc16(reinterpret_cast<const uint8_t*>(check.constData()), check.size()), uint16_t(0x31C3));
    // ACK-ACK of CFG-PRT as u-blox documents it.
    QCOMPARE(ubxFrame(0x05, 0x01, QByteArray("\x06\x00", 2)).toHex(), QByteArray("b5620501020006000e37"));
    // The checksum is the XOR of the characters between "$" and "*": 0x3D for "PASHR,ACK".
    QCOMPARE(nmea("PASHR,ACK"), QStringLiteral("$PASHR,ACK*3D\r\n"));
}

void GPSDriverTest::ubxConfigureSequence_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("satellites");
    QTest::newRow("survey-in, satellites") << false << true;
    QTest::newRow("fixed position, no satellites") << true << false;
}

void GPSDriverTest::ubxConfigureSequence()
{
    QFETCH(bool, fixed);
    QFETCH(bool, satellites);

    _receiver->setResponder(ubxResponder());
    // A null satellite message tells the driver that nobody wants satellite data; NAV-SAT must
    // then be missing from the messages switched on.
    GPSDriverUBX driver(&Host::callback, &_host, &_position, satellites ? &_satellites : nullptr);
    if (fixed) {
        // Degrees, metres, and the accuracy in millimetres.
        driver.setBasePosition(47.123456789, -122.987654321, 123.4567f, 2500.0f);
    } else {
        // The accuracy limit is in 0.1 mm, so 20000 is 2 m; the minimum duration is in seconds.
        driver.setSurveyInSpecs(20000, 180);
    }

    // Zero leaves the rate open. configure() looks for one that the receiver answers at and
    // returns it through the reference.
    unsigned baudrate = 0;
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), 0);
    QCOMPARE(baudrate, 115200u);
    QCOMPARE(_host.baudrates.last(), 115200u);

    // Gives the receiver time to take in bytes still on their way before its record is read.
    QTest::qWait(50);
    const QVector<UbxFrame> frames = allUbxFrames(_receiver->received());
    // Makes first() and last() below valid and two different frames.
    QVERIFY(frames.size() >= 2);

    // The port comes first: UART1 at 115200, UBX in, UBX + RTCM 3 out.
    const UbxFrame& port = frames.first();
    QCOMPARE(port.msgClass, uint8_t(0x06));
    QCOMPARE(port.msgId, uint8_t(0x00));
    QCOMPARE(port.payload.size(), 20);
    QCOMPARE(uint8_t(port.payload[0]), uint8_t(1));
    QCOMPARE(getLE(port.payload, 8, 4), 115200u);
    QCOMPARE(getLE(port.payload, 12, 2), 0x01u);
    // A bit mask of output protocols: 0x01 for UBX plus 0x20 for RTCM 3.
    QCOMPARE(getLE(port.payload, 14, 2), 0x21u);

    // The messages switched on, in order.
    QVector<QPair<int, int>> enabled;
    for (const UbxFrame& frame : frames) {
        // CFG-MSG frames carry the class and id of the message they control, followed by its rate.
        if (frame.msgClass == 0x06 && frame.msgId == 0x01) {
            enabled.append({ uint8_t(frame.payload[0]), uint8_t(frame.payload[1]) });
            // A rate of 0 would switch the message off, so such a frame must not count as enabling
            // it.
            QVERIFY(uint8_t(frame.payload[2]) >= 1);
        }
    }
    // The comparison covers the order too: NAV-PVT first, NAV-SAT only when satellites are wanted,
    // then the survey-in status and the RTCM messages under class 0xF5.
    QVector<QPair<int, int>> expected { { 0x01, 0x07 } };
    if (satellites) {
        expected.append({ 0x01, 0x35 });
    }
    expected += QVector<QPair<int, int>> { { 0x01, 0x3B }, { 0xF5, 0x05 }, { 0xF5, 0x4D }, { 0xF5, 0x57 }, { 0xF5, 0x61 }, { 0xF5, 0x7F }, { 0xF5, 0xE6 } };
    QCOMPARE(enabled, expected);

    // The time mode closes the set-up.
    const UbxFrame& tmode = frames.last();
    QCOMPARE(tmode.msgClass, uint8_t(0x06));
    QCOMPARE(tmode.msgId, uint8_t(0x71));
    QCOMPARE(tmode.payload.size(), 40);
    if (fixed) {
        // The low byte is the mode, 2 for a fixed position; bit 8 says that the position is
        // latitude, longitude and altitude instead of Earth-centred coordinates.
        QCOMPARE(getLE(tmode.payload, 2, 2), 0x102u);
        // The position is split into a part in 1e-7 degrees and a signed remainder in 1e-9.
        // 47.123456789 may be sent as 471234567 and 89 or as 471234568 and -11; the sum accepts
        // both. getLE() returns an unsigned value, so the cast is needed to get western longitudes
        // back as negative.
        const double lat = int32_t(getLE(tmode.payload, 4, 4)) * 1e-7 + int8_t(tmode.payload[16]) * 1e-9;
        const double lon = int32_t(getLE(tmode.payload, 8, 4)) * 1e-7 + int8_t(tmode.payload[17]) * 1e-9;
        const double alt = int32_t(getLE(tmode.payload, 12, 4)) * 1e-2 + int8_t(tmode.payload[18]) * 1e-4;
        QVERIFY(std::fabs(lat - 47.123456789) < 1e-9);
        QVERIFY(std::fabs(lon + 122.987654321) < 1e-9);
        QVERIFY(std::fabs(alt - 123.4567) < 1e-3);
        QCOMPARE(getLE(tmode.payload, 20, 4), 25000u);    // 2500 mm in 0.1 mm
    } else {
        // Mode 1 is survey-in, with no position flag.
        QCOMPARE(getLE(tmode.payload, 2, 2), 0x001u);
        QCOMPARE(getLE(tmode.payload, 24, 4), 180u);
        // Passed on unchanged, since the driver's setting and this field both use 0.1 mm.
        QCOMPARE(getLE(tmode.payload, 28, 4), 20000u);
    }
}

void GPSDriverTest::ubxConfigureFailure_data()
{
    QTest::addColumn<int>("refusedClass");   // the CFG message refused, or its CFG-MSG target
    QTest::addColumn<int>("refusedId");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expectedResult");
    QTest::addColumn<int>("maxMs");

    // The answers travel through the table as plain int, which needs no meta-type registration,
    // and are cast back in the responder.
    const int nak = int(UbxAnswer::Nak);
    const int silent = int(UbxAnswer::Silent);
    QTest::newRow("NAK on the time mode") << 0x06 << 0x71 << nak << -1 << 500;
    QTest::newRow("NAK on station RTCM 1005") << 0xF5 << 0x05 << nak << -1 << 500;
    // Silence has to run into the driver's time-out, while a NAK is known at once. Hence the
    // longer limit here and the longest for the receiver that is silent at every rate.
    QTest::newRow("no ACK for NAV-PVT") << 0x01 << 0x07 << silent << -1 << 1600;
    // Refusing an optional message must not fail the set-up, so 0 is expected.
    QTest::newRow("NAK on optional NAV-SAT") << 0x01 << 0x35 << nak << 0 << 500;
    QTest::newRow("NAK on optional GLONASS") << 0xF5 << 0x57 << nak << 0 << 500;
    QTest::newRow("silent receiver") << 0x06 << 0x00 << silent << -1 << 3500;
}

void GPSDriverTest::ubxConfigureFailure()
{
    QFETCH(int, refusedClass);
    QFETCH(int, refusedId);
    QFETCH(int, answer);
    QFETCH(int, expectedResult);
    QFETCH(int, maxMs);

    // Captures by value: the responder stays in the receiver until cleanup(), after the fetched
    // locals are gone.
    _receiver->setResponder(ubxResponder([=](const UbxFrame& frame) {
        // All CFG-MSG frames share id 0x01, so they are told apart by the target in their payload.
        // The row 0xF5/0x05 thus refuses one message and leaves the others acknowledged. Other CFG
        // frames are matched by their own id.
        const bool refused = frame.msgId == 0x01
            ? (uint8_t(frame.payload[0]) == refusedClass && uint8_t(frame.payload[1]) == refusedId)
            : (refusedClass == 0x06 && frame.msgId == refusedId);
        return refused ? UbxAnswer(answer) : UbxAnswer::Ack;
    }));

    GPSDriverUBX driver(&Host::callback, &_host, &_position, &_satellites);
    unsigned baudrate = 0;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), expectedResult);
    QVERIFY2(timer.elapsed() < maxMs, qPrintable(QString::number(timer.elapsed())));

    // Only the row that leaves the port set-up unanswered gets here; the other rows find their
    // rate and stop searching.
    if (refusedClass == 0x06 && refusedId == 0x00) {
        // Every candidate rate was tried before giving up.
        QVERIFY(_host.baudrates.contains(38400u));
        QVERIFY(_host.baudrates.contains(9600u));
        QVERIFY(_host.baudrates.contains(460800u));
    }
}

void GPSDriverTest::ubxSurveyInStatus()
{
    _receiver->setResponder(ubxResponder());
    GPSDriverUBX driver(&Host::callback, &_host, &_position, &_satellites);
    unsigned baudrate = 0;
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), 0);

    // Sent after configure() has returned, so that the set-up cannot swallow the messages. The
    // arguments after the position are the duration in seconds, the accuracy in 0.1 mm, then valid
    // and active.
    _receiver->send(navSvin(47.3977419, 8.5455938, 488.123, 42, 15000, false, true)
                    + navSvin(-33.8688197, 151.2092955, 58.5, 181, 19990, true, false));
    const QVector<int> results = receiveUntil(driver, [this] { return _host.surveyIn.size() >= 2; });
    QCOMPARE(_host.surveyIn.size(), 2);
    // receive() returns a bit mask, so this tests one bit. The list is not empty here: the second
    // status can only have come from a receive() call.
    QVERIFY(results.last() & GPSHelper::OtherData);

    const SurveyInStatus& first = _host.surveyIn[0];
    // The message resolves 1e-7 degrees, so this tolerance catches an error in the last digit.
    QVERIFY(std::fabs(first.latitude - 47.3977419) < 1e-8);
    QVERIFY(std::fabs(first.longitude - 8.5455938) < 1e-8);
    QVERIFY(std::fabs(first.altitude - 488.123f) < 0.01f);
    QCOMPARE(first.duration, 42u);
    // 15000 in units of 0.1 mm becomes 1500 mm.
    QCOMPARE(first.mean_accuracy, 1500u);
    QCOMPARE(int(first.flags), 2);      // active, not yet valid

    const SurveyInStatus& second = _host.surveyIn[1];
    QVERIFY(std::fabs(second.latitude + 33.8688197) < 1e-8);
    QVERIFY(std::fabs(second.longitude - 151.2092955) < 1e-8);
    QCOMPARE(second.mean_accuracy, 1999u);
    QCOMPARE(int(second.flags), 1);     // valid, survey over
}

void GPSDriverTest::ubxStreamDecoding()
{
    _receiver->setResponder(ubxResponder());
    GPSDriverUBX driver(&Host::callback, &_host, &_position, &_satellites);
    unsigned baudrate = 0;
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), 0);

    const QByteArray small   = rtcmFrame(19);
    // 1023 bytes is the largest payload that the 10-bit length of RTCM 3 can express. The UBX sync
    // bytes inside must not pull the decoder out of the frame.
    const QByteArray largest = rtcmFrame(1023, 0xB5);   // full of UBX sync bytes
    const QByteArray other   = rtcmFrame(200, 0x62);
    QByteArray corrupt = rtcmFrame(50);
    // One flipped payload bit breaks the CRC. The frame has to be dropped without losing the
    // messages behind it.
    corrupt[20] = char(corrupt[20] ^ 0x10);
    // Follows the good NAV-PVT in the stream, so accepting it would overwrite the position and
    // fail the checks at the end.
    QByteArray badUbx = navPvt(1, 2, 3, 4);
    badUbx[30] = char(badUbx[30] ^ 0x01);

    // Noise, frames and messages back to back, delivered in small chunks.
    QByteArray stream;
    // The explicit length is needed because the first byte is NUL. The noise contains 0xD3, the
    // RTCM 3 preamble, so a false frame start comes just before the first real frame.
    stream += QByteArray("\x00\x13\xD3\xFF garbage", 12);
    stream += small + navPvt(473977419, 85455938, 488123, 17) + largest;
    stream += corrupt + badUbx + navSat(12) + other;
    // Chunks of 37 bytes split the frames at arbitrary places; the largest, 1029 bytes with header
    // and CRC, needs at least 28 of them.
    _receiver->send(stream, 37);

    // `other` is last in the stream, so once three frames have arrived the position and satellite
    // messages before it have been handled too.
    receiveUntil(driver, [this] { return _host.rtcmFrames.size() >= 3; }, 5000);
    QCOMPARE(_host.rtcmFrames.size(), 3);
    QCOMPARE(_host.rtcmFrames[0], small);
    QCOMPARE(_host.rtcmFrames[1], largest);
    QCOMPARE(_host.rtcmFrames[2], other);

    // Latitude and longitude are in 1e-7 degrees, the altitude in millimetres.
    QCOMPARE(_position.lat, 473977419);
    QCOMPARE(_position.lon, 85455938);
    QCOMPARE(_position.alt, 488123);
    QCOMPARE(int(_position.fixType), 3);
    QCOMPARE(int(_position.satellitesUsed), 17);
    QCOMPARE(int(_satellites.count), 12);
    QCOMPARE(int(_satellites.svid[11]), 12);
    // Neighbouring entries differ, which shows that each satellite's own flag is read.
    QCOMPARE(int(_satellites.used[1]), 1);
    QCOMPARE(int(_satellites.used[2]), 0);
}

void GPSDriverTest::ashtechConfigureAndStream()
{
    QStringList* commands = new QStringList;
    std::unique_ptr<QStringList> owner(commands);
    _receiver->setResponder([commands](QByteArray& inbox) {
        QByteArray reply;
        for (const QString& line : takeLines(inbox)) {
            commands->append(line);
            // The answer names port B. The commands that follow must use that name, which rules
            // out a fixed default.
            reply += (line.startsWith("$PASHQ,PRT") ? nmea("PASHR,PRT,B,115200") : nmea("PASHR,ACK")).toLatin1();
        }
        return reply;
    });

    GPSDriverAshtech driver(&Host::callback, &_host, &_position, &_satellites);
    driver.setBasePosition(47.5, -8.25, 400.5f, 1000.0f);
    // With a rate given there is nothing to search for, so exactly one baud rate request is
    // expected.
    unsigned baudrate = 115200;
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), 0);
    QCOMPARE(_host.baudrates, QVector<unsigned>{ 115200u });

    QTest::qWait(50);
    const QStringList sent = *commands;
    QCOMPARE(sent.size(), 6);
    QCOMPARE(sent[0], nmea("PASHQ,PRT").trimmed());
    QCOMPARE(sent[1], nmea("PASHS,NME,ALL,B,OFF").trimmed());     // the port from the answer
    QCOMPARE(sent[2], nmea("PASHS,NME,GGA,B,ON,1").trimmed());
    QCOMPARE(sent[3], nmea("PASHS,CPD,MOD,BAS").trimmed());
    QCOMPARE(sent[4], nmea("PASHS,BAS,B,RT3").trimmed());
    // Positions are written as degrees and minutes with a hemisphere letter: 47.5 is 47 degrees 30
    // minutes, and -8.25 becomes 00815 with W.
    QCOMPARE(sent[5], nmea("PASHS,POS,4730.0000000,N,00815.0000000,W,+400.5000").trimmed());

    const QByteArray frame = rtcmFrame(120);
    // The frame follows directly on the sentence, so waiting for the frame also guarantees that
    // the sentence has been decoded.
    _receiver->send(nmea("GPGGA,123519.00,4730.0000000,N,00815.0000000,W,1,09,0.9,352.5,M,48.0,M,,").toLatin1() + frame, 16);
    receiveUntil(driver, [this] { return _host.rtcmFrames.size() >= 1; });
    QCOMPARE(_host.rtcmFrames, QVector<QByteArray>{ frame });
    QCOMPARE(_position.lat, 475000000);
    QCOMPARE(_position.lon, -82500000);
    // The altitude above sea level, 352.5 m, without the 48.0 m geoid separation.
    QCOMPARE(_position.alt, 352500);
    QCOMPARE(int(_satellites.count), 9);
    QVERIFY(!_host.surveyIn.isEmpty());
    QCOMPARE(int(_host.surveyIn.last().flags), 1);    // a fixed base is valid at once
    QCOMPARE(_host.surveyIn.last().mean_accuracy, 1000u);
}

void GPSDriverTest::ashtechRefusal()
{
    _receiver->setResponder([](QByteArray& inbox) {
        QByteArray reply;
        for (const QString& line : takeLines(inbox)) {
            if (line.startsWith("$PASHQ,PRT")) {
                reply += nmea("PASHR,PRT,A,115200").toLatin1();
            } else {
                // Only the base mode command is refused. The port query and the command before it
                // succeed, so configure() has to give up in the middle of the sequence.
                reply += nmea(line.contains("CPD,MOD") ? "PASHR,NAK" : "PASHR,ACK").toLatin1();
            }
        }
        return reply;
    });
    GPSDriverAshtech driver(&Host::callback, &_host, &_position, &_satellites);
    unsigned baudrate = 115200;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), -1);
    // A refusal must end the set-up directly and not be treated as a missing answer.
    QVERIFY(timer.elapsed() < 500);

    // A receiver that does not answer at all fails after one time-out.
    _receiver->setResponder(nullptr);
    timer.restart();
    // Uses the same driver again, so a failed configure() must leave it able to start over.
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), -1);
    QVERIFY(timer.elapsed() < 1500);
}

void GPSDriverTest::ashtechSurveyInCompletes()
{
    QStringList* commands = new QStringList;
    std::unique_ptr<QStringList> owner(commands);
    _receiver->setResponder([commands](QByteArray& inbox) {
        QByteArray reply;
        for (const QString& line : takeLines(inbox)) {
            commands->append(line);
            reply += (line.startsWith("$PASHQ,PRT") ? nmea("PASHR,PRT,A,115200") : nmea("PASHR,ACK")).toLatin1();
        }
        return reply;
    });

    // No satellite message is given, so the driver must handle GGA sentences without one.
    GPSDriverAshtech driver(&Host::callback, &_host, &_position, nullptr);
    driver.setSurveyInSpecs(20000, 1);     // 2 m, 1 s
    unsigned baudrate = 115200;
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), 0);

    // Solutions a few centimetres apart, 1.1 s between the first and the last.
    _receiver->send(nmea("GPGGA,000000.00,4730.0000000,N,00815.0000000,E,1,09,0.9,352.5,M,48.0,M,,").toLatin1());
    receiveUntil(driver, [this] { return _host.surveyIn.size() >= 1; });
    // One sample cannot satisfy the minimum duration, so the survey is active and not yet valid.
    QCOMPARE(int(_host.surveyIn.last().flags), 2);
    // Longer than the minimum of 1 s. The status reports whole seconds, hence a duration of 1
    // below.
    QTest::qWait(1100);
    _receiver->send(nmea("GPGGA,000001.00,4730.0000200,N,00815.0000000,E,1,09,0.9,352.5,M,48.0,M,,").toLatin1());
    receiveUntil(driver, [this] { return _host.surveyIn.size() >= 2; });
    QCOMPARE(_host.surveyIn.size(), 2);

    const SurveyInStatus& done = _host.surveyIn.last();
    QCOMPARE(int(done.flags), 1);
    QCOMPARE(done.duration, 1u);
    QVERIFY(done.mean_accuracy < 100);      // 3.7 cm apart
    // The survey averages ellipsoidal heights: 352.5 m plus 48.0 m of geoid separation. The
    // latitudes 4730.0000000 and 4730.0000200 average to the 4730.0000100 expected in the command
    // below.
    QVERIFY(std::fabs(done.altitude - 400.5f) < 0.01f);

    // The mean became the receiver's position.
    QTRY_VERIFY_WITH_TIMEOUT(!commands->isEmpty() && commands->last().startsWith("$PASHS,POS,4730.0000100,N,00815.0000000,E,+400.5000*"), kVntWaitMs);
}

void GPSDriverTest::sbfConfigureAndStream()
{
    QStringList* commands = new QStringList;
    std::unique_ptr<QStringList> owner(commands);
    _receiver->setResponder([commands](QByteArray& inbox) {
        QByteArray reply;
        for (const QString& line : takeLines(inbox)) {
            commands->append(line);
            // The escape sequence gets only a prompt, other commands an echo after "$R: " and then
            // the prompt. The driver learns its port name, USB2, from that prompt and has to use
            // it in its commands.
            reply += line.startsWith("SSSS") ? QByteArray("\r\nUSB2>") : ("$R: " + line.toLatin1() + "\r\n  ...\r\nUSB2>");
        }
        return reply;
    });

    GPSDriverSBF driver(&Host::callback, &_host, &_position, &_satellites);
    driver.setSurveyInSpecs(20000, 60);
    unsigned baudrate = 0;
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), 0);
    QCOMPARE(baudrate, 115200u);

    QTest::qWait(50);
    QCOMPARE(*commands, QStringList({ "SSSSSSSSSS",
                                       "setDataInOut, USB2, CMD, SBF+RTCMv3",
                                       "setSBFOutput, Stream1, USB2, PVTGeodetic, sec1",
                                       "setRTCMv3Output, USB2, RTCM1005+MSM7",
                                       "setPVTMode, Rover, all" }));

    const QByteArray frame = rtcmFrame(300);
    QByteArray broken = pvtGeodetic(1, 1, 1, 1, 1);
    // Byte 20 lies inside the latitude, so the block keeps a valid header and length and fails on
    // its CRC alone.
    broken[20] = char(broken[20] ^ 0x40);
    // The broken block comes first: had it been accepted, there would be two survey-in reports at
    // the end.
    _receiver->send(broken + pvtGeodetic(-12.5, 130.25, 55.0, 14, 150) + frame, 23);
    receiveUntil(driver, [this] { return _host.rtcmFrames.size() >= 1; });

    QCOMPARE(_host.rtcmFrames, QVector<QByteArray>{ frame });
    QCOMPARE(_position.lat, -125000000);
    QCOMPARE(_position.lon, 1302500000);
    // The block carries the height above the ellipsoid. The altitude above sea level is that less
    // the undulation: 55 - 48 = 7 m.
    QCOMPARE(_position.altEllipsoid, 55000);
    QCOMPARE(_position.alt, 7000);
    QCOMPARE(int(_satellites.count), 14);
    QCOMPARE(_host.surveyIn.size(), 1);     // the broken block was dropped
    QCOMPARE(int(_host.surveyIn[0].flags), 2);
    // With a single sample there is no spread yet, so the receiver's own 150 cm is reported, in
    // millimetres.
    QCOMPARE(_host.surveyIn[0].mean_accuracy, 1500u);
}

void GPSDriverTest::sbfRefusal()
{
    _receiver->setResponder([](QByteArray& inbox) {
        QByteArray reply;
        for (const QString& line : takeLines(inbox)) {
            if (line.startsWith("SSSS")) {
                reply += "COM1>";
            } else if (line.startsWith("setStaticPosGeodetic")) {
                // "$R?" marks a refused command where "$R:" marks an accepted one. The prompt
                // still follows, so the driver must look at the marker and not just wait for the
                // prompt.
                reply += "$R? setStaticPosGeodetic: Argument 'Latitude' is invalid!\r\nCOM1>";
            } else {
                reply += "$R: " + line.toLatin1() + "\r\nCOM1>";
            }
        }
        return reply;
    });
    GPSDriverSBF driver(&Host::callback, &_host, &_position, &_satellites);
    // A fixed position makes the driver send setStaticPosGeodetic, which the script refuses
    // whatever its arguments are.
    driver.setBasePosition(91.0, 0.0, 0.0f, 10.0f);
    unsigned baudrate = 0;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), -1);
    QVERIFY(timer.elapsed() < 500);

    // Without a responder there is not even a prompt, so the driver has only its time-out to go
    // by.
    _receiver->setResponder(nullptr);
    timer.restart();
    QCOMPARE(driver.configure(baudrate, GPSHelper::OutputMode::RTCM), -1);
    QVERIFY(timer.elapsed() < 1500);
}

void GPSDriverTest::surveyInAverager()
{
    SurveyInAverager survey;
    survey.start(10, 20000);    // 10 s, 2 m

    QCOMPARE(int(survey.status().flags), 2);
    // Latitude, longitude, altitude in metres, accuracy in millimetres and time in milliseconds.
    survey.addSample(10.0, 20.0, 100.0, 3000, 0);
    QCOMPARE(survey.status().mean_accuracy, 3000u);    // the receiver's word until there is a spread

    // Two points 2 m apart north-south: spread 1 m, within the limit, but too early.
    const double twoMetres = 2.0 / 6371000.0 / degToRad;
    survey.addSample(10.0 + twoMetres, 20.0, 102.0, 3000, 9999);
    // Both points lie 1 m from their mean. The altitudes differ by 2 m as well and do not add to
    // the figure, so the spread is horizontal only.
    QCOMPARE(survey.status().mean_accuracy, 1000u);
    QCOMPARE(int(survey.status().flags), 2);
    QVERIFY(!survey.finished());

    // Far apart: long enough but spread too big.
    survey.addSample(10.0 + 10 * twoMetres, 20.0, 101.0, 3000, 10000);
    // The points lie at 0, 2 and 20 m, with a mean of about 7.3 m and a root mean square distance
    // of about 9 m from it.
    QVERIFY(survey.status().mean_accuracy > 2000);
    QCOMPARE(int(survey.status().flags), 2);

    // Close to the mean again until the spread falls under 2 m.
    uint64_t now = 10000;
    // The outlier at 20 m loses weight slowly: a root mean square spread needs 82 samples in all
    // to fall below 2 m. The cap of 100 keeps a survey that never finishes from hanging the test.
    while (!survey.finished() && survey.samples() < 100) {
        survey.addSample(10.0 + twoMetres, 20.0, 101.0, 3000, now += 1000);
    }
    QVERIFY(survey.finished());
    const SurveyInStatus done = survey.status();
    QCOMPARE(int(done.flags), 1);
    QVERIFY(done.mean_accuracy <= 2000);
    QVERIFY(done.duration >= 10);

    // A finished survey keeps its result.
    survey.addSample(50.0, 50.0, 0.0, 0, now + 1000);
    // The late sample at 50 degrees would pull the mean far away if it were still counted.
    QCOMPARE(survey.status().latitude, done.latitude);
}

// Needs an event loop for the waits but no GUI, so it runs without a display.
QTEST_GUILESS_MAIN(GPSDriverTest)
#include "GPSDriverTest.moc"
