#pragma once

// Flight logs and pictures built byte by byte for the geotagging tests: a
// ULog with a "camera_capture" topic, a PX4 binary log with trigger and
// position messages, and a JPEG whose EXIF data has the layout the GPS
// writer expects (IFD0, 12 spare bytes, the Exif IFD, then IFD1).

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QtEndian>
#include <initializer_list>

namespace GeoTagFixtures {

template <typename T>
inline void put(QByteArray& b, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    b.append(bytes, sizeof(T));
}

// ---- ULog ----

struct Capture
{
    quint64 timestampUs = 0;
    quint64 utcUs       = 0;
    quint32 seq         = 0;
    double  lat         = 0;
    double  lon         = 0;
    float   alt         = 0;
    float   ground      = 0;
    qint8   result      = 1;
};

inline const char* captureFormat()
{
    return "camera_capture:uint64_t timestamp;uint64_t timestamp_utc;uint32_t seq;double lat;double lon;"
           "float alt;float ground_distance;float[4] q;int8_t result;uint8_t[7] _padding0;";
}

inline QByteArray ulogHeader()
{
    QByteArray b("ULog\x01\x12\x35", 7);
    b.append('\x01');
    put<quint64>(b, 0);
    return b;
}

inline void ulogMessage(QByteArray& log, char type, const QByteArray& payload)
{
    put<quint16>(log, static_cast<quint16>(payload.size()));
    log.append(type);
    log.append(payload);
}

inline QByteArray ulogFormat(const QByteArray& text) { return text; }

inline QByteArray ulogSubscription(quint16 id, const QByteArray& topic)
{
    QByteArray p;
    p.append('\0');
    put<quint16>(p, id);
    p.append(topic);
    return p;
}

// A sample laid out as captureFormat() says (64 bytes of fields + padding).
inline QByteArray ulogCaptureData(quint16 id, const Capture& c)
{
    QByteArray p;
    put<quint16>(p, id);
    put<quint64>(p, c.timestampUs);
    put<quint64>(p, c.utcUs);
    put<quint32>(p, c.seq);
    put<double>(p, c.lat);
    put<double>(p, c.lon);
    put<float>(p, c.alt);
    put<float>(p, c.ground);
    for (int i = 0; i < 4; ++i) {
        put<float>(p, 0.5f);
    }
    p.append(static_cast<char>(c.result));
    p.append(QByteArray(7, '\0'));
    return p;
}

// A whole ULog: a format, an unrelated topic, the subscription and the samples.
inline QByteArray ulog(const QList<Capture>& captures, quint16 id = 3, const QByteArray& topic = "camera_capture")
{
    QByteArray log = ulogHeader();
    ulogMessage(log, 'F', QByteArray("vehicle_gps:uint64_t timestamp;double lat;"));
    ulogMessage(log, 'F', QByteArray(captureFormat()));
    ulogMessage(log, 'A', ulogSubscription(1, "vehicle_gps"));
    ulogMessage(log, 'A', ulogSubscription(id, topic));
    for (const Capture& c : captures) {
        QByteArray other;
        put<quint16>(other, 1);
        put<quint64>(other, c.timestampUs);
        put<double>(other, 99.0);
        ulogMessage(log, 'D', other);
        ulogMessage(log, 'D', ulogCaptureData(id, c));
    }
    return log;
}

// ---- PX4 binary log ----

const int kTriggerLength  = 15;  // header 3, time 8, sequence 4
const int kPositionLength = 27;  // header 3, lat 4, lon 4, alt 4, 12 more bytes

inline void px4Format(QByteArray& log, quint8 type, quint8 length)
{
    log.append("\xA3\x95\x80", 3);
    log.append(static_cast<char>(type));
    log.append(static_cast<char>(length));
    log.append(QByteArray(84, 'x'));  // name, format and labels: not read
}

inline void px4Trigger(QByteArray& log, quint64 timeUs, quint32 seq)
{
    log.append("\xA3\x95\x37", 3);
    put<quint64>(log, timeUs);
    put<quint32>(log, seq);
}

inline void px4Position(QByteArray& log, double lat, double lon, float alt)
{
    log.append("\xA3\x95\x10", 3);
    put<qint32>(log, static_cast<qint32>(qRound64(lat * 1e7)));
    put<qint32>(log, static_cast<qint32>(qRound64(lon * 1e7)));
    put<float>(log, alt);
    log.append(QByteArray(12, '\0'));
}

// Some other message, 10 bytes long.
inline void px4Other(QByteArray& log)
{
    log.append("\xA3\x95\x02", 3);
    log.append(QByteArray(7, '\x11'));
}

inline QByteArray px4LogStart()
{
    QByteArray log;
    px4Format(log, 0x02, 10);
    px4Format(log, 0x37, kTriggerLength);
    px4Format(log, 0x10, kPositionLength);
    return log;
}

// ---- JPEG ----

struct Entry { quint16 tag; quint16 type; quint32 count; QByteArray value; };

inline void putEntry(QByteArray& tiff, const Entry& e)
{
    put<quint16>(tiff, e.tag);
    put<quint16>(tiff, e.type);
    put<quint32>(tiff, e.count);
    tiff.append(e.value.leftJustified(4, '\0').left(4));
}

inline QByteArray le32(quint32 v) { QByteArray b; put<quint32>(b, v); return b; }
inline QByteArray le16(quint16 v) { QByteArray b; put<quint16>(b, v); return b; }

// The TIFF structure: IFD0 (5 entries) at 8, 12 spare bytes, IFD0's values,
// the Exif IFD with the capture time, then IFD1 (inline values only).
inline QByteArray exifTiff(const QByteArray& dateTime)
{
    const quint32 ifd0 = 8, ifd0Entries = 5;
    const quint32 spare   = ifd0 + 2 + 12 * ifd0Entries + 4;  // 74
    const quint32 xRes    = spare + 12;                        // 86
    const quint32 yRes    = xRes + 8;
    const quint32 exifIfd = yRes + 8;                          // 102
    const quint32 exifEntries = 7;
    const quint32 date    = exifIfd + 2 + 12 * exifEntries + 4; // 192
    const quint32 ifd1    = date + 20;                          // 212

    QByteArray t("II*\0", 4);
    put<quint32>(t, ifd0);
    put<quint16>(t, ifd0Entries);
    putEntry(t, { 0x011A, 5, 1, le32(xRes) });
    putEntry(t, { 0x011B, 5, 1, le32(yRes) });
    putEntry(t, { 0x0128, 3, 1, le16(2) });
    putEntry(t, { 0x0213, 3, 1, le16(1) });
    putEntry(t, { 0x8769, 4, 1, le32(exifIfd) });
    put<quint32>(t, ifd1);
    t.append(QByteArray(12, '\0'));
    put<quint32>(t, 72); put<quint32>(t, 1);
    put<quint32>(t, 72); put<quint32>(t, 1);
    put<quint16>(t, exifEntries);
    putEntry(t, { 0x9000, 7, 4, QByteArray("0230") });
    putEntry(t, { 0x9004, 2, 20, le32(date) });
    putEntry(t, { 0x9101, 7, 4, QByteArray("\x01\x02\x03\x00", 4) });
    putEntry(t, { 0xA000, 7, 4, QByteArray("0100") });
    putEntry(t, { 0xA001, 3, 1, le16(1) });
    putEntry(t, { 0xA002, 3, 1, le16(16) });
    putEntry(t, { 0xA003, 3, 1, le16(16) });
    put<quint32>(t, 0);
    t.append(dateTime.leftJustified(19, '\0').left(19));
    t.append('\0');
    put<quint16>(t, 2);
    putEntry(t, { 0x0103, 3, 1, le16(6) });
    putEntry(t, { 0x0128, 3, 1, le16(2) });
    put<quint32>(t, 0);
    return t;
}

// A 16 x 16 JPEG with the EXIF segment right after its start-of-image marker,
// and extra bytes after its end when a larger file is wanted.
inline QByteArray jpeg(const QByteArray& dateTime = "2021:05:06 07:08:09", int padTo = 0, const QByteArray& tiff = QByteArray())
{
    static const QByteArray plain = [] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes;
    }();
    const QByteArray exif = QByteArray("Exif\0\0", 6) + (tiff.isEmpty() ? exifTiff(dateTime) : tiff);
    QByteArray app1("\xFF\xE1", 2);
    app1.append(static_cast<char>((exif.size() + 2) >> 8));
    app1.append(static_cast<char>((exif.size() + 2) & 0xFF));
    app1.append(exif);
    QByteArray picture = plain.left(2) + app1 + plain.mid(2);
    if (picture.size() < padTo) {
        picture.append(QByteArray(padTo - picture.size(), '\0'));
    }
    return picture;
}

} // namespace GeoTagFixtures
