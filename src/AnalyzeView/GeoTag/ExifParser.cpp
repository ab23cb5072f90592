/*
 * Finds a picture's capture time and splices a GPS block into its EXIF data, working on the raw
 * bytes in memory. Reading searches for byte patterns and decodes the text they lead to. Writing
 * goes in two stages: findLayout checks the structure and notes its positions in a Layout, then
 * writeGpsTags rebuilds the picture from those positions and corrects the three fields the edit
 * changes. Offsets stored in the EXIF data count from the TIFF header, while positions in Layout
 * count from the start of the picture, except nextIfd, so the two must not be mixed.
 */
#include "ExifParser.h"

#include "VntLoggingCategory.h"

#include <QDateTime>
#include <QStringList>
#include <QtEndian>
#include <cmath>

VNT_LOGGING_CATEGORY(ExifParserLog, "ExifParserLog")

namespace {

const QByteArray kApp1          = QByteArrayLiteral("\xFF\xE1");
const QByteArray kTiffHeader    = QByteArrayLiteral("\x49\x49\x2A");
const QByteArray kCreationTime  = QByteArrayLiteral("\x04\x90\x02");

const int kEntrySize      = 12;
const int kSpareBytes     = 12;
// A 2-byte count, 8 entries of 12 bytes and a 4-byte next-IFD offset make 102 bytes; the values
// add 24 + 24 + 8 + 7 = 63, which gives 165. A new entry or value changes both this size and
// kGpsValueArea.
const int kGpsBlockSize   = 165;
const int kGpsValueArea   = 102;  // offset of the block's values from its start

// Neither reader checks bounds: the caller must know that the 2 or 4 bytes at this position exist.
quint16 le16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 le32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }

void putLe16(QByteArray& b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
void appendLe16(QByteArray& b, quint16 v) { char c[2]; qToLittleEndian<quint16>(v, c); b.append(c, 2); }
void appendLe32(QByteArray& b, quint32 v) { char c[4]; qToLittleEndian<quint32>(v, c); b.append(c, 4); }

// The last four bytes hold either the value itself, padded with zeros, or the offset of a longer
// value. "N" with count 2 relies on the padding for its closing 0 byte.
void appendEntry(QByteArray& b, quint16 tag, quint16 type, quint32 count, const QByteArray& value4)
{
    appendLe16(b, tag);
    appendLe16(b, type);
    appendLe32(b, count);
    b.append(value4.left(4).leftJustified(4, '\0'));
}

QByteArray le32Bytes(quint32 v) { QByteArray b; appendLe32(b, v); return b; }

void appendRational(QByteArray& b, quint32 numerator, quint32 denominator)
{
    appendLe32(b, numerator);
    appendLe32(b, denominator);
}

// Takes 24 bytes, three rationals of 8; the value offsets in gpsBlock depend on this.
void appendAngle(QByteArray& b, double value)
{
    const ExifParser::Angle angle = ExifParser::encodeAngle(value);
    appendRational(b, angle.degrees, 1);
    appendRational(b, angle.minutes, 1);
    appendRational(b, angle.milliseconds, 1000);
}

// The 165-byte GPS IFD for TIFF offset n (its values follow its entries).
QByteArray gpsBlock(quint32 n, const CameraTriggerRecord& record)
{
    // Values must be appended below in the order these offsets assume: latitude at x, longitude at
    // x + 24, altitude at x + 48, datum at x + 56.
    const quint32 x = n + kGpsValueArea;
    const ExifParser::Altitude altitude = ExifParser::encodeAltitude(record.altitude);
    QByteArray b;
    appendLe16(b, 8);
    appendEntry(b, 0, 1, 4, QByteArray("\x02\x00\x00\x00", 4));                      // GPSVersionID
    // Angles are written without a sign, so the reference letter alone carries the hemisphere.
    appendEntry(b, 1, 2, 2, QByteArray(record.latitude > 0 ? "N" : "S"));            // GPSLatitudeRef
    appendEntry(b, 2, 5, 3, le32Bytes(x));                                           // GPSLatitude
    appendEntry(b, 3, 2, 2, QByteArray(record.longitude > 0 ? "E" : "W"));           // GPSLongitudeRef
    appendEntry(b, 4, 5, 3, le32Bytes(x + 24));                                      // GPSLongitude
    appendEntry(b, 5, 1, 1, QByteArray(1, static_cast<char>(altitude.reference)));   // GPSAltitudeRef
    appendEntry(b, 6, 5, 1, le32Bytes(x + 48));                                      // GPSAltitude
    appendEntry(b, 18, 2, 7, le32Bytes(x + 56));                                     // GPSMapDatum
    appendLe32(b, 0);
    appendAngle(b, record.latitude);
    appendAngle(b, record.longitude);
    appendRational(b, altitude.centimetres, 100);
    b.append("WGS-84", 7);  // with its 0 byte
    return b;
}

// Bytes per element of a TIFF field type. An unlisted type counts as 0, so findLayout takes its
// value as held in the entry.
int typeSize(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// Positions of the structure the writer edits, once checked against the
// expected layout.
struct Layout
{
    int     app1;          // A: the APP1 start code
    quint16 app1Length;    // L
    int     tiff;          // T
    quint16 entries;       // n
    int     nextOffsetAt;  // P
    quint32 nextIfd;       // N
};

// Each check makes the reads after it possible, so their order matters. On false the layout may be
// only partly filled and must not be used.
bool findLayout(const QByteArray& picture, Layout& layout)
{
    const int size = picture.size();
    layout.app1 = picture.indexOf(kApp1);
    if (layout.app1 < 0 || layout.app1 + 4 > size) {
        qCWarning(ExifParserLog) << "No APP1 segment";
        return false;
    }
    layout.app1Length = qFromBigEndian<quint16>(picture.constData() + layout.app1 + 2);
    // The length counts its own two bytes but not the start code: a segment at 2 with length 1000
    // ends at 1004. The end is capped at the picture's size for a cut-off file.
    const int segmentEnd = qMin(size, layout.app1 + 2 + layout.app1Length);
    // The length field has 16 bits, so 65370 is the longest segment that can still grow by 165.
    if (layout.app1Length + kGpsBlockSize > 0xFFFF) {
        qCWarning(ExifParserLog) << "APP1 segment too long for the GPS block";
        return false;
    }

    // "MM" (big-endian) pictures have no "II*" inside their APP1 segment.
    layout.tiff = picture.indexOf(kTiffHeader, layout.app1 + 4);
    // The 10 bytes are the 8-byte header and the entry count read below.
    if (layout.tiff < 0 || layout.tiff + 10 > segmentEnd) {
        qCWarning(ExifParserLog) << "No little-endian TIFF header in the APP1 segment";
        return false;
    }
    if (le32(picture, layout.tiff + 4) != 8) {
        qCWarning(ExifParserLog) << "IFD0 does not follow the TIFF header";
        return false;
    }
    layout.entries      = le16(picture, layout.tiff + 8);
    // With the header at 12 and 10 entries, the next-IFD offset is at 12 + 10 + 120 = 142 and the
    // spare bytes run from 146 up to 158.
    layout.nextOffsetAt = layout.tiff + 10 + kEntrySize * layout.entries;
    const int spareEnd  = layout.nextOffsetAt + 4 + kSpareBytes;
    if (spareEnd > segmentEnd) {
        qCWarning(ExifParserLog) << "IFD0 runs past the APP1 segment";
        return false;
    }
    layout.nextIfd = le32(picture, layout.nextOffsetAt);
    // Zero means no IFD follows, which leaves no place for the block. The upper limit keeps the
    // moved offset within 16 bits, the half that writeGpsTags rewrites.
    if (layout.nextIfd == 0 || layout.nextIfd + kGpsBlockSize > 0xFFFF) {
        qCWarning(ExifParserLog) << "IFD0's next-IFD offset" << layout.nextIfd << "is unusable";
        return false;
    }
    // Turned into an offset from the TIFF header, to compare with the offsets stored in the
    // entries: 146 in the picture becomes 134 with the header at 12.
    const quint32 spareStart = static_cast<quint32>(layout.nextOffsetAt + 4 - layout.tiff);
    if (layout.nextIfd < spareStart + kSpareBytes || layout.tiff + static_cast<qint64>(layout.nextIfd) > segmentEnd) {
        qCWarning(ExifParserLog) << "The IFD after IFD0 is not where the GPS block can go";
        return false;
    }
    for (int i = 0; i < kSpareBytes; ++i) {
        if (picture.at(layout.nextOffsetAt + 4 + i) != 0) {
            qCWarning(ExifParserLog) << "No spare bytes after IFD0";
            return false;
        }
    }
    // No IFD0 value may live in the spare bytes (they are removed) or at or
    // after the next IFD (which moves by the block's size).
    for (int i = 0; i < layout.entries; ++i) {
        const int entry = layout.tiff + 10 + kEntrySize * i;
        const quint16 tag   = le16(picture, entry);
        const qint64  bytes = static_cast<qint64>(typeSize(le16(picture, entry + 2))) * le32(picture, entry + 4);
        const bool pointer  = tag == 0x8769 || tag == 0x8825 || tag == 0xA005;
        // A value of up to 4 bytes sits in the entry itself and moves with it, so there is no
        // offset to check.
        if (!pointer && bytes <= 4) {
            continue;
        }
        const quint32 valueOffset = le32(picture, entry + 8);
        // What a pointer leads to has no size here, so it counts as one byte. With spare bytes at
        // 134 to 145, an 8-byte value at 130 overlaps and is refused, while one at 126 ends just
        // before them and passes.
        if ((valueOffset + (pointer ? 1 : bytes) > spareStart && valueOffset < spareStart + kSpareBytes)
            || valueOffset >= layout.nextIfd) {
            qCWarning(ExifParserLog) << "IFD0 entry" << Qt::hex << tag << "points where the writer edits";
            return false;
        }
    }
    return true;
}

} // namespace

// Cuts each part off rather than rounding. 47.5625 gives 47 degrees, 33 minutes (0.5625 * 60 =
// 33.75) and 45000 thousandths of a second (0.75 * 60000). The sign is dropped.
ExifParser::Angle ExifParser::encodeAngle(double value)
{
    const double v = std::fabs(value);
    Angle angle;
    angle.degrees      = static_cast<quint32>(std::trunc(v));
    angle.minutes      = static_cast<quint32>((v - std::floor(v)) * 60.0);
    angle.milliseconds = static_cast<quint32>((v * 60.0 - std::floor(v * 60.0)) * 60000.0);
    return angle;
}

// Fractions of a centimetre are cut off; -12.5 gives reference 1 and 1250 centimetres.
ExifParser::Altitude ExifParser::encodeAltitude(float metres)
{
    // The rational is unsigned: below sea level is said by the reference.
    Altitude altitude;
    altitude.reference   = metres < 0 ? 1 : 0;
    altitude.centimetres = static_cast<quint32>(std::fabs(static_cast<double>(metres)) * 100.0);
    return altitude;
}

// Searches for the entry's leading bytes instead of walking the IFDs, so it also works on just the
// head of a file if the time lies within it.
double ExifParser::readTime(const QByteArray& picture)
{
    const int tiff  = picture.indexOf(kTiffHeader);
    const int entry = picture.indexOf(kCreationTime);
    if (tiff < 0 || entry < 0 || entry + kEntrySize > picture.size()) {
        qCWarning(ExifParserLog) << "Could not find the creation time";
        return -1;
    }
    const quint32 count  = le32(picture, entry + 4);
    const quint32 offset = le32(picture, entry + 8);
    // A count of 0 must be refused first, as count - 1 would wrap. The sum is done in 64 bits so
    // that a huge offset cannot wrap back into the picture.
    if (count < 1 || static_cast<qint64>(tiff) + offset + count - 1 > picture.size()) {
        qCWarning(ExifParserLog) << "Creation time lies outside the picture";
        return -1;
    }
    // The count includes the closing 0 byte, which is left out of the text.
    const QString text = QString::fromLatin1(picture.constData() + tiff + offset, static_cast<int>(count - 1));

    const QStringList dateTime = text.split(QLatin1Char(' '));
    if (dateTime.count() < 2) {
        qCWarning(ExifParserLog) << "Could not decode creation time and date: " << dateTime;
        return -1;
    }
    const QStringList date = dateTime.at(0).split(QLatin1Char(':'));
    if (date.count() < 3) {
        qCWarning(ExifParserLog) << "Could not decode creation date: " << date;
        return -1;
    }
    const QStringList time = dateTime.at(1).split(QLatin1Char(':'));
    if (time.count() < 3) {
        qCWarning(ExifParserLog) << "Could not decode creation time: " << time;
        return -1;
    }
    // Text that is no number converts to 0, so an unset "0000:00:00 00:00:00" yields an invalid
    // date and -1.
    const QDateTime local(QDate(date[0].toInt(), date[1].toInt(), date[2].toInt()),
                          QTime(time[0].toInt(), time[1].toInt(), time[2].toInt()));
    if (!local.isValid()) {
        qCWarning(ExifParserLog) << "Could not decode creation time and date: " << dateTime;
        return -1;
    }
    return local.toMSecsSinceEpoch() / 1000.0;
}

// The caller's bytes change only after findLayout has accepted them.
bool ExifParser::writeGpsTags(QByteArray& picture, const CameraTriggerRecord& record)
{
    Layout layout;
    if (!findLayout(picture, layout)) {
        return false;
    }
    const int p = layout.nextOffsetAt;

    // The 12-byte GPS pointer entry takes the place of the 12 spare bytes
    // after IFD0 (the layout check guarantees they are there, before the next
    // IFD), and the GPS block goes in front of the next IFD. The picture is
    // rebuilt in one pass: inserting into a picture of several megabytes
    // moved its whole tail once per edit.
    QByteArray pointer = QByteArrayLiteral("\x25\x88\x04\x00\x01\x00\x00\x00");
    // The old next-IFD offset is where the block begins: 12 bytes go out and 12 come in before it,
    // so that position does not shift.
    appendLe32(pointer, layout.nextIfd);
    const int blockAt = layout.tiff + static_cast<int>(layout.nextIfd);
    QByteArray tagged;
    tagged.reserve(picture.size() + kGpsBlockSize);
    tagged.append(picture.constData(), p);                  // up to IFD0's next-IFD offset
    tagged.append(pointer);                                 // the new entry
    tagged.append(picture.constData() + p, 4);              // the next-IFD offset
    const int afterSpare = p + 4 + kSpareBytes;
    // Values between the spare bytes and the next IFD keep their positions, so the IFD0 entries
    // pointing to them stay right.
    tagged.append(picture.constData() + afterSpare, blockAt - afterSpare);
    tagged.append(gpsBlock(layout.nextIfd, record));
    tagged.append(picture.constData() + blockAt, picture.size() - blockAt);
    picture = std::move(tagged);

    // The start code and TIFF header lie before the first edit, so their positions still hold in
    // the rebuilt picture.
    qToBigEndian<quint16>(static_cast<quint16>(layout.app1Length + kGpsBlockSize), picture.data() + layout.app1 + 2);
    // The new entry pushed this field 12 bytes on. Writing the low half is enough, as the layout
    // check ensures the high half is zero; an offset of 400 becomes 565.
    putLe16(picture, p + 12, static_cast<quint16>(layout.nextIfd + kGpsBlockSize));
    putLe16(picture, layout.tiff + 8, static_cast<quint16>(layout.entries + 1));
    return true;
}
