/*
 * Checks the command frames built for four pod families and the parsers that read replies from two
 * of them, without any link or device. Builders return lists of frames, where an empty list means
 * the pod has no such command; most checks compare a list's single frame with literal bytes. Some
 * builders keep state in the pod object, such as a stop-frame counter or a zoom toggle, so the
 * order of calls within a slot is part of what is checked. Parsers take one byte at a time and
 * expose a frame's contents once feed() returns true. The last slot covers the stick-to-zoom state
 * machine in the same step-by-step way.
 */
#include "VntPodCommands.h"
#include "VntPodFrames.h"
#include "VntRcZoom.h"

#include <QtTest>

using namespace VntPodFrames;

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the literals below only group
// the bytes for the reader.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Any other count gives a text such as "<2 frames>" instead, so a comparison fails with the count
// in view and first() is never called on an empty list.
QByteArray only(const QList<QByteArray>& frames)
{
    return frames.size() == 1 ? frames.first() : QByteArray("<" + QByteArray::number(frames.size()) + " frames>");
}

// A bit-by-bit CRC-16/XMODEM, independent of the table the station uses.
quint16 slowCrc(const QByteArray& bytes)
{
    // Starts from 0 and works from the highest bit down: each byte enters at the top, and whenever
    // a set bit is shifted out the polynomial 0x1021 is folded in.
    quint16 crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<quint16>(static_cast<quint8>(c) << 8);
        for (int i = 0; i < 8; i++) {
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
        }
    }
    return crc;
}

// Builds a reply as EE 01, the marker, the payload and a checksum, which is the low byte of the
// sum of everything before it, header included.
QByteArray inyyoReply(int marker, const QByteArray& payload)
{
    QByteArray frame = QByteArray::fromHex("EE01");
    frame.append(static_cast<char>(marker));
    frame.append(payload);
    quint32 sum = 0;
    for (const char c : frame) {
        sum += static_cast<quint8>(c);
    }
    frame.append(static_cast<char>(sum & 0xFF));
    return frame;
}

} // namespace

// The pods' own frames byte for byte, their checksums, and the readers of
// their replies.
class PodFramesTest : public QObject
{
    Q_OBJECT

private slots:
    void crcTable()
    {
        // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits, so it pins
        // down the variant; the comparison below then runs through all 256 byte values.
        QCOMPARE(crc16(QByteArray("123456789")), quint16(0x31C3));
        QByteArray all;
        for (int i = 0; i < 256; i++) {
            all.append(static_cast<char>(i));
        }
        QCOMPARE(crc16(all), slowCrc(all));
    }

    void siyiFrames()
    {
        VntPodCommands pod(VntPodCommands::Siyi);
        // Each frame is 55 66, a control byte, the data length and a sequence number, both low
        // byte first, then the command, the data and the CRC, also low byte first. In the first
        // row 01 00 is a length of one, 00 00 the sequence, 08 the command and 01 its data.
        // Starting and stopping video give the same bytes, so the frame alone does not tell which
        // was asked for. For zoom only the sign counts: 1 and 3 both send FF.
        const QList<QPair<QByteArray, QByteArray>> rows = {
            { only(pod.gimbalCenter()),  hex("5566010100000008 01 D112") },
            { only(pod.gimbalDown()),    hex("5566010400000 00E0000FFA6 3B11") },
            { only(pod.takePhoto()),     hex("556601010000000C00 34CE") },
            { only(pod.startVideo()),    hex("556601010000000C02 76EE") },
            { only(pod.stopVideo()),     hex("556601010000000C02 76EE") },
            { only(pod.yawMode(0)),      hex("556601010000000C04 B08E") },
            { only(pod.yawMode(1)),      hex("556601010000000C03 57FE") },
            { only(pod.yawMode(2)),      hex("556601010000000C05 919E") },
            { only(pod.videoMode(0)),    hex("556601010000001103 788B") },
            { only(pod.startZoom(-1)),   hex("556601010000000501 8D64") },
            { only(pod.startZoom(1)),    hex("5566010100000005FF 5C6A") },
            { only(pod.startZoom(3)),    hex("5566010100000005FF 5C6A") },
            { only(pod.stopZoom()),      hex("556601010000000500 AC74") },
            { only(pod.reboot()),        hex("55660102000000800101 2BB9") },
            { VntPodCommands::siyiInitRequest(),       hex("5566010000000015 D196") },
            { VntPodCommands::siyiConfigRequest(),     hex("556601000000000A 0F75") },
            { VntPodCommands::siyiHardwareIdRequest(), hex("5566010000000002 07F4") },
            { VntPodCommands::siyiHeartbeat(),         hex("556601010000000000 598B") },
        };
        for (int i = 0; i < rows.size(); i++) {
            // QVERIFY2 is used so that a failure names the row and prints the bytes actually
            // built.
            QVERIFY2(rows[i].first == rows[i].second,
                     qPrintable(QStringLiteral("row %1: %2").arg(i).arg(QString::fromLatin1(rows[i].first.toHex(' ')))));
        }
        // The other video modes carry 07, 00, 02.
        QCOMPARE(only(pod.videoMode(1)).at(8), char(0x07));
        // Index 8 is the first data byte, after two header bytes, control, two of length, two of
        // sequence and the command.
        QCOMPARE(only(pod.videoMode(2)).at(8), char(0x00));
        QCOMPARE(only(pod.videoMode(3)).at(8), char(0x02));
        // Requests this family has no frame for give an empty list, not a frame with a default
        // value.
        QVERIFY(pod.videoMode(4).isEmpty());
        QVERIFY(pod.irColor(0).isEmpty());
        QVERIFY(pod.gimbalUp().isEmpty());
    }

    void siyiMotion()
    {
        VntPodCommands pod(VntPodCommands::Siyi);
        // Moving frames: control 00, sequence 0, yaw byte then pitch byte,
        // rates clamped to 15 and yaw reversed.
        QByteArray moving = only(pod.gimbalMotion(30, -40, 1.0));
        QCOMPARE(moving.left(10), hex("55660002000000070F0F"));
        QCOMPARE(crc16(moving.left(10)), quint16(quint8(moving.at(10)) | (quint8(moving.at(11)) << 8)));
        // Fractions are cut towards zero: yaw 3.5 reversed is -3.5 and becomes -3, byte FD; pitch
        // -7.9 becomes -7, byte F9.
        moving = only(pod.gimbalMotion(-7.9f, 3.5f, 1.0));
        QCOMPARE(moving.mid(8, 2), hex("FDF9"));   // yaw -3, pitch -7
        // Moving frames leave the counter alone; it advances on stop frames only.
        QCOMPARE(pod.siyiSequence(), quint16(0));

        // Stop frames count up their sequence number.
        for (int i = 1; i <= 3; i++) {
            // The counter goes up before it is written, so the first stop frame already carries 1.
            // The low byte comes first, hence 01 00.
            QCOMPARE(only(pod.gimbalMotion(0, 0, 1.0)).mid(5, 2), QByteArray(1, char(i)) + QByteArray(1, '\0'));
        }
        const QByteArray fourth = only(pod.gimbalMotion(0, 0, 1.0));
        QCOMPARE(fourth.left(10), hex("55660002000400070000"));
        QCOMPARE(fourth.size(), 12);
        QCOMPARE(quint16(quint8(fourth.at(10)) | (quint8(fourth.at(11)) << 8)), slowCrc(fourth.left(10)));

        // Each pod counts its own stop frames.
        VntPodCommands other(VntPodCommands::Siyi);
        QCOMPARE(only(other.gimbalMotion(0, 0, 1.0)).mid(5, 2), hex("0100"));
        QCOMPARE(pod.siyiSequence(), quint16(4));
    }

    void inyyoFrames()
    {
        VntPodCommands pod(VntPodCommands::Inyyo);
        // Seven bytes each: FF, five bytes of content and the low byte of the sum of those five.
        // For gimbalUp that is 01 + 10 + 01 = 12 in hex. Tracking has one byte per coordinate, so
        // x = 0x1234 goes out as 34. Yaw modes 1 and 2 share one frame.
        const QList<QPair<QByteArray, QByteArray>> rows = {
            { only(pod.gimbalUp()),        hex("FF011001000012") },
            { only(pod.gimbalDown()),      hex("FF011001EEFFFF") },
            { only(pod.gimbalCenter()),    hex("FF011303000017") },
            { only(pod.takePhoto()),       hex("FF011200000013") },
            { only(pod.startVideo()),      hex("FF011201000014") },
            { only(pod.stopVideo()),       hex("FF011202000015") },
            { only(pod.videoMode(0)),      hex("FF011400020017") },
            { only(pod.videoMode(1)),      hex("FF011400030018") },
            { only(pod.videoMode(2)),      hex("FF011400010016") },
            { only(pod.videoMode(3)),      hex("FF011400000015") },
            { only(pod.irColor(2)),        hex("FF011500020018") },
            { only(pod.yawMode(0)),        hex("FF011300000014") },
            { only(pod.yawMode(1)),        hex("FF011301000015") },
            { only(pod.yawMode(2)),        hex("FF011301000015") },
            { only(pod.stopTracking()),    hex("FF011101000013") },
            { only(pod.trackPoint(0x1234, 0x56)), hex("FF0111003456 9C") },
            { only(pod.stopZoom()),        hex("FF010060000061") },
            { only(pod.gimbalMotion(0, 0, 1.0)),    hex("FF010000000001") },
            // Tilt speed = integer part of pitch x 1.8 x speed factor.
            { only(pod.gimbalMotion(0.5f, 0, 1.0)), hex("FF010008000009") },
            { only(pod.gimbalMotion(20, 0, 0.5)),   hex("FF01000800121B") },
            { only(pod.gimbalMotion(-10, 30, 1.0)), hex("FF010010001223") },
            // Pan only when the pitch is exactly 0.
            { only(pod.gimbalMotion(0, -10, 1.0)),  hex("FF010002120015") },
            { only(pod.gimbalMotion(0, 10, 0.5)),   hex("FF010004090 00E") },
        };
        for (int i = 0; i < rows.size(); i++) {
            QVERIFY2(rows[i].first == rows[i].second,
                     qPrintable(QStringLiteral("row %1: %2").arg(i).arg(QString::fromLatin1(rows[i].first.toHex(' ')))));
        }
        QCOMPARE(VntPodCommands::inyyoRequests(), (QList<QByteArray>{ hex("FF011601000018"), hex("FF011A0000001B") }));
    }

    void inyyoZoomToggle()
    {
        VntPodCommands pod(VntPodCommands::Inyyo);
        // Calls alternate between two frames: one that zooms and one that sends the step. With
        // direction -1 the step goes up by one at each step frame, so the second call sends 1 and
        // the fourth sends 2.
        QCOMPARE(only(pod.startZoom(-1)), hex("FF010040040045"));
        QCOMPARE(only(pod.startZoom(-1)), hex("FF011700010019"));
        QCOMPARE(only(pod.startZoom(-1)), hex("FF010040040045"));
        QCOMPARE(only(pod.startZoom(-1)), hex("FF01170002001A"));
        // Another direction sends nothing and leaves the toggle.
        QVERIFY(pod.startZoom(0).isEmpty());
        // The toggle is shared by both directions. Four calls have left it at the zoom frame, so
        // that comes first here, and the step frame after it goes from 2 down to 1.
        QCOMPARE(only(pod.startZoom(1)), hex("FF010020040025"));
        QCOMPARE(only(pod.startZoom(1)), hex("FF011700010019"));
        // The step stays within 0..7.
        for (int i = 0; i < 20; i++) {
            pod.startZoom(-1);
        }
        QCOMPARE(pod.zoomStep(), 7);
        for (int i = 0; i < 20; i++) {
            pod.startZoom(1);
        }
        QCOMPARE(pod.zoomStep(), 0);

        // Two pods interleaved keep their own toggle and step.
        VntPodCommands a(VntPodCommands::Inyyo);
        VntPodCommands b(VntPodCommands::Inyyo);
        // Interleaved on purpose: if the toggle or the step were shared between objects, b's first
        // call would send the step frame instead of the zoom frame.
        QCOMPARE(only(a.startZoom(-1)), hex("FF010040040045"));
        QCOMPARE(only(b.startZoom(-1)), hex("FF010040040045"));
        QCOMPARE(only(a.startZoom(-1)), hex("FF011700010019"));
        QCOMPARE(only(b.startZoom(-1)), hex("FF011700010019"));
    }

    void viewlinkFrames()
    {
        VntPodCommands pod(VntPodCommands::Viewlink);
        // After EB 90 comes the count of bytes from 55 up to the first checksum, here hex 14, or
        // 20. The first checksum is the XOR of the bytes after 55 AA DC: 11 ^ 30 ^ 04 = 25. The
        // last byte is the low byte of the sum from 55 through that XOR, hex 245, so 45.
        QCOMPARE(only(pod.gimbalCenter()), hex("EB901455AADC113004" "00000000000000000000000000" "2545"));
        QCOMPARE(only(pod.stopTracking()), hex("EB900955AADC061E000100" "1919"));
        QCOMPARE(VntPodFrames::viewlinkTrackSwitch(), hex("EB900955AADC061E0001001919"));

        // Cuts out the 14 control bytes between the eight leading bytes and the two checksums, so
        // the rows below show only what differs. It fits only the 24-byte control frames.
        auto control = [](const QByteArray& frame) { return frame.mid(8, 14); };
        QCOMPARE(control(only(pod.gimbalDown())),   hex("1200000000000000000000000000"));
        QCOMPARE(control(only(pod.yawMode(0))),     hex("0300000000000000000000000000"));
        QCOMPARE(control(only(pod.yawMode(2))),     hex("0A00000000000000000000000000"));
        QCOMPARE(control(only(pod.takePhoto())),    hex("0F000000000000000004D0000000"));
        QCOMPARE(control(only(pod.startVideo())),   hex("0F00000000000000000510000000"));
        QCOMPARE(control(only(pod.stopVideo())),    hex("0F00000000000000000550000000"));
        QCOMPARE(control(only(pod.stopZoom())),     hex("0F00000000000000000040000000"));
        // Zoom calls alternate between two frames here too, so each direction is called twice to
        // see both.
        QCOMPARE(control(only(pod.startZoom(-1))),  hex("0F00000000000000000278000000"));
        QCOMPARE(control(only(pod.startZoom(-1))),  hex("0F000000000000000060D0000000"));
        QCOMPARE(control(only(pod.startZoom(1))),   hex("0F00000000000000000238000000"));
        QCOMPARE(control(only(pod.startZoom(1))),   hex("0F00000000000000000710000000"));
        QCOMPARE(control(only(pod.gimbalMotion(0, 0, 1.0))), hex("0D000005DC000005DC0000000000"));

        // Moving: the tracking switch first, then yaw = 15 x trunc(-yaw rate),
        // pitch = 15 x trunc(pitch rate), 16-bit two's complement.
        const QList<QByteArray> moving = pod.gimbalMotion(2.7f, 1.5f, 1.0);
        QCOMPARE(moving.size(), 2);
        QCOMPARE(moving[0], VntPodFrames::viewlinkTrackSwitch());
        // Yaw 1.5 is reversed and cut to -1, giving -15 or FFF1; pitch 2.7 is cut to 2, giving 30
        // or 001E. High bytes come first.
        QCOMPARE(control(moving[1]), hex("01FFF1001E" "000000000000000000"));

        QCOMPARE(only(pod.videoMode(2)), viewlink(0x1C, hex("0003")));
        QCOMPARE(only(pod.irColor(0)), viewlink(0x1C, hex("0380")));
        QCOMPARE(only(pod.irColor(1)), viewlink(0x1C, hex("03C0")));
        // Colour 3 has no frame of its own and sends the same as 2.
        QCOMPARE(only(pod.irColor(3)), only(pod.irColor(2)));
        QCOMPARE(only(pod.irColor(2)), viewlink(0x1C, hex("0480")));
        // The point goes out unscaled as two 16-bit numbers, high byte first: 640 is 0280 and 360
        // is 0168.
        QCOMPARE(only(pod.trackPoint(640, 360)), viewlink(0x31, hex("00000000000A02800168")));

        // The initialisation frames, as the pod expects them.
        const QList<QByteArray> init = VntPodCommands::viewlinkInit();
        // The count is checked first, because the indexing below needs all four frames to be
        // present.
        QCOMPARE(init.size(), 4);
        QCOMPARE(init[0], hex("EB901555AADC11300F000000000000000000000000" "05012A5B"));
        QCOMPARE(init[1], viewlinkControl(0x03));
        QCOMPARE(init[2], hex("EB900755AADC051C203955"));
        QCOMPARE(init[3], viewlinkControl(0x14));
    }

    void skydroidFrames()
    {
        VntPodCommands pod(VntPodCommands::Skydroid3Axis);
        // These frames are plain text ending in two hex digits: the low byte of the sum of the
        // characters before them. For "#TPUG2wPTZ02" the sum is hex 36C, so the frame ends in 6C.
        QCOMPARE(only(pod.gimbalUp()),     QByteArray("#TPUG2wPTZ026C"));
        QCOMPARE(only(pod.gimbalDown()),   QByteArray("#TPUG2wPTZ016B"));
        QCOMPARE(only(pod.gimbalCenter()), QByteArray("#TPUG2wPTZ056F"));
        QCOMPARE(only(pod.takePhoto()),    QByteArray("#TPUD2wCAP013E"));
        QCOMPARE(only(pod.startVideo()),   QByteArray("#TPUD2wREC0144"));
        QCOMPARE(only(pod.stopVideo()),    QByteArray("#TPUD2wREC0043"));
        // Yaw goes first and is reversed. The size of the rate does not matter once it passes 10:
        // 20 and 11 both give a speed of 16, written 10 one way and F0, its two's complement, the
        // other.
        QCOMPARE(pod.gimbalMotion(20, 20, 1.0), (QList<QByteArray>{ "#TPUG2wGSYF075", "#TPUG2wGSP1057" }));
        QCOMPARE(pod.gimbalMotion(-11, -11, 1.0), (QList<QByteArray>{ "#TPUG2wGSY1060", "#TPUG2wGSPF06C" }));
        QVERIFY(pod.gimbalMotion(5, -5, 1.0).isEmpty());
        // Exactly 10 is still inside the dead band, so movement starts only above it. Nothing is
        // sent here, not even a stop.
        QVERIFY(pod.gimbalMotion(10, -10, 1.0).isEmpty());
        QVERIFY(pod.startZoom(1).isEmpty());
    }

    void familyOfModel()
    {
        // Names are matched exactly, case included: "a8mini" is no pod although "A8MINI" is, and
        // "Viewling" is the spelling that selects the Viewlink family.
        QCOMPARE(VntPodCommands::familyOf("SkydroidCameral-3Axis"), VntPodCommands::Skydroid3Axis);
        QCOMPARE(VntPodCommands::familyOf("SkydroidCameral-2Axis"), VntPodCommands::NoPod);
        QCOMPARE(VntPodCommands::familyOf("INYYO"), VntPodCommands::Inyyo);
        QCOMPARE(VntPodCommands::familyOf("Viewling"), VntPodCommands::Viewlink);
        QCOMPARE(VntPodCommands::familyOf("A8MINI"), VntPodCommands::Siyi);
        QCOMPARE(VntPodCommands::familyOf("a8mini"), VntPodCommands::NoPod);
        // An object without a pod can still be called and returns no frames, so a caller needs no
        // check of its own.
        QVERIFY(VntPodCommands(VntPodCommands::NoPod).gimbalCenter().isEmpty());
    }

    void inyyoParser()
    {
        QByteArray payload(25, '\0');
        payload[0] = char(0xD2);
        payload[1] = char(0x04);
        // The marker equals the length of the whole reply: 1D is 29, or 3 + 25 + 1, and 18 is 24,
        // or 3 + 20 + 1.
        const QByteArray longFrame  = inyyoReply(0x1D, payload);
        const QByteArray shortFrame = inyyoReply(0x18, payload.left(20));
        QCOMPARE(longFrame.size(), 29);
        QCOMPARE(shortFrame.size(), 24);

        InyyoParser parser;
        int frames = 0;
        // Noise, a false start, the long frame split, the short frame.
        const QByteArray stream = hex("00EE02EE0177") + longFrame + hex("1234") + shortFrame;
        for (const char c : stream) {
            if (parser.feed(static_cast<quint8>(c))) {
                frames++;
                QCOMPARE(parser.payload().left(2), hex("D204"));
            }
        }
        QCOMPARE(frames, 2);
        // The payload now has the short frame's 20 bytes, with nothing left over from the 25 of
        // the long one.
        QCOMPARE(parser.payload().size(), 20);

        QByteArray broken = longFrame;
        // Byte 28 is the checksum at the end of the 29-byte frame, so only the final comparison
        // can turn this frame down.
        broken[28] = static_cast<char>(broken.at(28) + 1);
        for (const char c : broken + shortFrame) {
            if (parser.feed(static_cast<quint8>(c))) {
                frames++;
            }
        }
        QCOMPARE(frames, 3);   // the broken one dropped, the next read
    }

    void siyiParser()
    {
        SiyiParser parser;
        // Command and data are copied as soon as feed() reports a frame, before later bytes can
        // replace them in the parser.
        auto feedAll = [&parser](const QByteArray& bytes) {
            QList<QPair<quint8, QByteArray>> frames;
            for (const char c : bytes) {
                if (parser.feed(static_cast<quint8>(c))) {
                    frames.append({ parser.command(), parser.data() });
                }
            }
            return frames;
        };
        const QByteArray config = siyi(0x02, 0, 0x0A, hex("00000001000000"));
        const QByteArray hwid   = siyi(0x02, 7, 0x02, QByteArray("73AB0123456789"));
        // The repeated 55 must still count as a possible start, and the false header 55 66 01 must
        // not take in the first bytes of the config frame behind it.
        auto frames = feedAll(hex("0055556601") + config + hwid);
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0].first, quint8(0x0A));
        QCOMPARE(frames[0].second, hex("00000001000000"));
        QCOMPARE(frames[1].first, quint8(0x02));

        // 56 data bytes fit, 57 are dropped and the next frame is read.
        QCOMPARE(feedAll(siyi(0x02, 0, 0x0B, QByteArray(56, '\x01'))).size(), 1);
        // The filling holds no 55, so the skipped data cannot look like a new header to the
        // parser.
        QByteArray tooLong = siyi(0x02, 0, 0x0B, QByteArray(57, '\x01'));
        frames = feedAll(tooLong + config);
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.last().first, quint8(0x0A));
        // Exactly one frame: the config came through and the long one was not reported in part.
        QCOMPARE(frames.size(), 1);

        // A broken CRC drops the frame.
        QByteArray bad = config;
        // One flipped bit in the stored CRC is enough for a mismatch, as the data and so the
        // computed value stay the same.
        bad[bad.size() - 1] = static_cast<char>(bad.at(bad.size() - 1) ^ 0x40);
        QCOMPARE(feedAll(bad).size(), 0);
        // The parser has to be back at its starting state after the bad frame, or this good one
        // would be lost.
        QCOMPARE(feedAll(config).size(), 1);
    }

    void rcZoom()
    {
        // Stick up: start zoom +1 on every update; down: first stops until
        // the hold counter runs out, then starts the other way.
        VntRcZoom zoom;
        VntRcZoom::Step step = zoom.update(80, 1);
        QCOMPARE(step.start, 1);
        QVERIFY(!step.stop);
        QCOMPARE(zoom.update(80, 1).start, 1);
        // The counter is at 4 after two updates, so holding the stick longer does not lengthen the
        // stop phase that follows.
        QCOMPARE(zoom.hold, 4);
        // Four updates take the counter from 4 to 0, each asking for a stop. The last one also
        // changes the state, and only the fifth update starts the other way.
        for (int i = 0; i < 4; i++) {
            step = zoom.update(10, 1);
            QVERIFY(step.stop);
            QCOMPARE(step.start, 0);
        }
        QCOMPARE(zoom.state, VntRcZoom::ZoomingDown);
        QCOMPARE(zoom.update(10, 1).start, -1);
        // Back to the centre: stop while the counter runs, then nothing.
        int stops = 0;
        for (int i = 0; i < 10; i++) {
            stops += zoom.update(50, 1).stop ? 1 : 0;
        }
        // The start downwards filled the counter again, so four of the ten centred updates ask for
        // a stop and the other six ask for nothing.
        QCOMPARE(stops, 4);
        QCOMPARE(zoom.state, VntRcZoom::Stopped);
        // A reversed mapping swaps the directions.
        VntRcZoom reversed;
        // A fresh object starts at once, with no stop phase before it, since nothing was zooming.
        QCOMPARE(reversed.update(80, -1).start, -1);
    }
};

// The guiless main creates only a core application, which is enough here as the tests work on
// bytes and numbers.
QTEST_GUILESS_MAIN(PodFramesTest)
#include "PodFramesTest.moc"
