// The EXIF capture-time reader and GPS block writer, on pictures built by the
// test; exiftool (where installed) reads the written tags back.

#include "ExifParser.h"
#include "GeoTagFixtures.h"
#include "../common/VntPeerSkip.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace GeoTagFixtures;

namespace {

CameraTriggerRecord at(double lat, double lon, float alt)
{
    CameraTriggerRecord r;
    r.latitude  = lat;
    r.longitude = lon;
    r.altitude  = alt;
    return r;
}

// Both read little-endian and leave bounds to the caller, who must pass an offset with 4 or 2
// bytes behind it.
quint32 rd32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 rd16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// The tags of the GPS IFD, read by following IFD0's pointer in a written picture.
struct Gps
{
    QByteArray latRef, lonRef;
    QList<quint32> lat, lon, alt;  // numerator, denominator pairs
    // -1 means the tag was not found, since 0 and 1 are both valid references.
    int altRef = -1;
    QByteArray datum;
};

// Offsets in the block count from the II* mark, hence t in the addresses. An IFD is a 2-byte count
// followed by 12-byte entries: tag, type, count, then at byte 8 the value or, if it is longer than
// 4 bytes, its offset. IFD0 is taken to start 8 bytes after the mark, where the writer demands it.
// Without a GPS pointer the result stays empty.
Gps readGps(const QByteArray& picture)
{
    Gps gps;
    const int t = picture.indexOf("II*");
    const int n = rd16(picture, t + 8);
    int gpsIfd = -1;
    for (int i = 0; i < n; ++i) {
        if (rd16(picture, t + 10 + 12 * i) == 0x8825) {
            gpsIfd = int(rd32(picture, t + 10 + 12 * i + 8));
        }
    }
    if (gpsIfd < 0) {
        return gps;
    }
    auto rationals = [&](quint32 offset, int count) {
        QList<quint32> values;
        // A rational is two 32-bit numbers, so three of them give six values from 24 bytes.
        for (int i = 0; i < 2 * count; ++i) {
            values.append(rd32(picture, t + int(offset) + 4 * i));
        }
        return values;
    };
    const int entries = rd16(picture, t + gpsIfd);
    for (int i = 0; i < entries; ++i) {
        const int e = t + gpsIfd + 2 + 12 * i;
        switch (rd16(picture, e)) {
        // References are short enough to sit in the entry itself; the coordinates, the altitude
        // and the 7-byte datum are reached by offset.
        case 1: gps.latRef = picture.mid(e + 8, 1); break;
        case 2: gps.lat = rationals(rd32(picture, e + 8), 3); break;
        case 3: gps.lonRef = picture.mid(e + 8, 1); break;
        case 4: gps.lon = rationals(rd32(picture, e + 8), 3); break;
        case 5: gps.altRef = quint8(picture.at(e + 8)); break;
        case 6: gps.alt = rationals(rd32(picture, e + 8), 1); break;
        case 18: gps.datum = picture.mid(t + int(rd32(picture, e + 8)), 7); break;
        }
    }
    return gps;
}

} // namespace

class ExifParserTest : public QObject
{
    Q_OBJECT

private slots:
    void coordinates_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<float>("alt");
        QTest::addColumn<QByteArray>("latRef");
        QTest::addColumn<QList<quint32>>("latRationals");
        QTest::addColumn<QByteArray>("lonRef");
        QTest::addColumn<QList<quint32>>("lonRationals");
        QTest::addColumn<int>("altRef");
        QTest::addColumn<QList<quint32>>("altRational");

        // 45.5 degrees becomes 45/1, 30/1 and 0/1000: whole degrees, whole minutes, then
        // thousandths of a second. The sign moves to the reference. Altitude is in hundredths,
        // 50.25 as 5025/100.
        QTest::newRow("south, east") << -45.5 << 8.25 << 50.25f << QByteArray("S") << QList<quint32>{ 45, 1, 30, 1, 0, 1000 }
                                     << QByteArray("E") << QList<quint32>{ 8, 1, 15, 1, 0, 1000 } << 0 << QList<quint32>{ 5025, 100 };
        // 33.8675 is 33 degrees 52 minutes 3 seconds, but the remainder in binary falls just short
        // of 3, so truncation gives 2999. 0.2093 degrees is 12 minutes 33.48 seconds, hence 33480.
        QTest::newRow("seconds truncated") << -33.8675 << 151.2093 << 0.f << QByteArray("S") << QList<quint32>{ 33, 1, 52, 1, 2999, 1000 }
                                           << QByteArray("E") << QList<quint32>{ 151, 1, 12, 1, 33480, 1000 } << 0 << QList<quint32>{ 0, 100 };
        // North and east need a value above zero.
        QTest::newRow("zero is south and west") << 0.0 << 0.0 << 1.f << QByteArray("S") << QList<quint32>{ 0, 1, 0, 1, 0, 1000 }
                                                << QByteArray("W") << QList<quint32>{ 0, 1, 0, 1, 0, 1000 } << 0 << QList<quint32>{ 100, 100 };
        QTest::newRow("north, west") << 47.25 << -122.5 << 12.34f << QByteArray("N") << QList<quint32>{ 47, 1, 15, 1, 0, 1000 }
                                     << QByteArray("W") << QList<quint32>{ 122, 1, 30, 1, 0, 1000 } << 0 << QList<quint32>{ 1234, 100 };
        // Below sea level: the reference says so, the rational holds the magnitude.
        QTest::newRow("below sea level") << 1.5 << 2.5 << -12.5f << QByteArray("N") << QList<quint32>{ 1, 1, 30, 1, 0, 1000 }
                                         << QByteArray("E") << QList<quint32>{ 2, 1, 30, 1, 0, 1000 } << 1 << QList<quint32>{ 1250, 100 };
    }

    void coordinates()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(float, alt);

        const QByteArray original = jpeg();
        QByteArray picture = original;
        QVERIFY(ExifParser::writeGpsTags(picture, at(lat, lon, alt)));

        const Gps gps = readGps(picture);
        QTEST(gps.latRef, "latRef");
        QTEST(gps.lat, "latRationals");
        QTEST(gps.lonRef, "lonRef");
        QTEST(gps.lon, "lonRationals");
        QTEST(gps.altRef, "altRef");
        QTEST(gps.alt, "altRational");
        // The length is given so that the closing NUL, part of the tag, is compared too.
        QCOMPARE(gps.datum, QByteArray("WGS-84\0", 7));

        // The segment, IFD0 and the file each grew as the block demands.
        const int a = original.indexOf("\xFF\xE1");
        const int t = original.indexOf("II*");
        QCOMPARE(picture.size(), original.size() + 165);
        // JPEG segment lengths are big-endian, unlike the little-endian block inside the segment.
        QCOMPARE(qFromBigEndian<quint16>(picture.constData() + a + 2), quint16(qFromBigEndian<quint16>(original.constData() + a + 2) + 165));
        QCOMPARE(rd16(picture, t + 8), quint16(rd16(original, t + 8) + 1));
        // IFD1 moved 165 bytes on, and the next-IFD offset follows it.
        const int p = t + 10 + 12 * 6;
        QCOMPARE(rd32(picture, p), rd32(original, p - 12 + 0) + 165);
        // Following both offsets must lead to the same 30 bytes, which shows that the offset and
        // the data moved together.
        QCOMPARE(picture.mid(t + int(rd32(picture, p)), 30), original.mid(t + int(rd32(original, p - 12)), 30));
        // The capture time still reads.
        QCOMPARE(ExifParser::readTime(picture), ExifParser::readTime(original));
    }

    void captureTime_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("warning");

        // Built as local time, the way the parser is expected to read the zoneless EXIF text, so
        // the row does not depend on the machine's time zone.
        const double expected = QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9)).toMSecsSinceEpoch() / 1000.0;
        QTest::newRow("date and time") << jpeg("2021:05:06 07:08:09") << expected << QString();
        QTest::newRow("date only") << jpeg("2021:05:06") << -1.0 << QStringLiteral("Could not decode creation time and date: ");
        QTest::newRow("date with dashes") << jpeg("2021-05-06 07:08:09") << -1.0 << QStringLiteral("Could not decode creation date: ");
        QTest::newRow("time with dots") << jpeg("2021:05:06 07.08.09") << -1.0 << QStringLiteral("Could not decode creation time: ");
        // Joins the first two bytes of the picture to what follows from the APP0 marker on,
        // leaving out what lies between. Such a picture gives -1 without an expected warning.
        QTest::newRow("no EXIF") << jpeg().mid(0, 2) + jpeg().mid(jpeg().indexOf("\xFF\xE0")) << -1.0 << QString();
        QByteArray farOffset = jpeg();
        const int entry = farOffset.indexOf("\x04\x90\x02");
        // Bytes 04 90 02 are tag 0x9004 and the start of its type, so 8 bytes on is the offset of
        // the time text; it is set far past the end of the picture.
        qToLittleEndian<quint32>(0x7FFFFFF0, farOffset.data() + entry + 8);
        QTest::newRow("time outside the picture") << farOffset << -1.0 << QString();
    }

    void captureTime()
    {
        QFETCH(QByteArray, picture);
        QFETCH(double, seconds);
        QFETCH(QString, warning);
        if (!warning.isEmpty()) {
            // Matches the start alone, as the message may go on after it; escaped, since the text
            // is not meant as a pattern. Must come before readTime, and the case fails if the
            // warning does not appear.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
        }
        QCOMPARE(ExifParser::readTime(picture), seconds);
    }

    // Pictures outside the layout the splice needs are refused and left as they were.
    void refusedLayouts_data()
    {
        QTest::addColumn<QByteArray>("picture");

        const QByteArray good = jpeg();
        const int t = good.indexOf("II*");
        // Position of the next-IFD offset: 2 bytes of count and five 12-byte entries after the
        // IFD0 start at t + 8.
        const int p = t + 10 + 12 * 5;

        QByteArray noApp1 = good;
        noApp1[noApp1.indexOf("\xFF\xE1") + 1] = char(0xE2);
        QTest::newRow("no APP1") << noApp1;

        QByteArray bigEndian = good;
        bigEndian.replace(t, 4, QByteArray("MM\0*", 4));
        QTest::newRow("MM byte order") << bigEndian;

        QByteArray ifd0Elsewhere = good;
        qToLittleEndian<quint32>(10, ifd0Elsewhere.data() + t + 4);
        QTest::newRow("IFD0 not at 8") << ifd0Elsewhere;

        QByteArray farNext = good;
        qToLittleEndian<quint32>(70000, farNext.data() + p);
        QTest::newRow("next IFD above 65535") << farNext;

        QByteArray noNext = good;
        // 0 is the TIFF value for no further IFD.
        qToLittleEndian<quint32>(0, noNext.data() + p);
        QTest::newRow("no following IFD") << noNext;

        QByteArray usedSpare = good;
        // The offset takes p to p + 3, so this is the third byte after it, in the spare room the
        // splice needs.
        usedSpare[p + 6] = 'x';
        QTest::newRow("no spare bytes") << usedSpare;

        QByteArray valueInSpare = good;
        // Points the first entry's value at p + 4, the first spare byte, given relative to t. The
        // spare bytes themselves are unchanged but now in use.
        qToLittleEndian<quint32>(quint32(p + 4 - t), valueInSpare.data() + t + 10 + 8);  // XResolution's value
        QTest::newRow("an IFD0 value in the spare bytes") << valueInSpare;

        QByteArray longEntries = good;
        // 5000 entries would take 60000 bytes.
        qToLittleEndian<quint16>(5000, longEntries.data() + t + 8);
        QTest::newRow("IFD0 past the segment") << longEntries;

        QTest::newRow("empty") << QByteArray();
        // Ends right after the marker, so not even the 2-byte segment length can be read.
        QTest::newRow("APP1 at the end") << QByteArray("\xFF\xD8\xFF\xE1", 4);
    }

    void refusedLayouts()
    {
        QFETCH(QByteArray, picture);
        // Accepts whatever warning comes but requires one, since an expected message that never
        // arrives fails the case.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        QByteArray copy = picture;
        QVERIFY(!ExifParser::writeGpsTags(copy, at(1, 2, 3)));
        QCOMPARE(copy, picture);
    }

    // exiftool, a reader we did not write, sees the tags we meant, finds no
    // error and no warning the untagged picture did not already have (the
    // test picture's IFD1 lacks tags a camera would write).
    void exiftoolReadsTags()
    {
        const QString exiftool = QStandardPaths::findExecutable("exiftool");
        if (exiftool.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("exiftool is not installed (Debian package libimage-exiftool-perl)");
        }
        QTemporaryDir dir;
        auto run = [&](const QByteArray& picture, const QString& name) {
            const QString path = dir.filePath(name);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(picture);
            file.close();
            QProcess process;
            // -n gives plain numbers, so latitude compares as 45.5; -a keeps repeated tags and -s
            // prints the tag names that the lookup below searches for.
            process.start(exiftool, { "-a", "-n", "-s", "-validate", "-warning", "-error", "-GPSLatitudeRef", "-GPSLatitude",
                                      "-GPSLongitudeRef", "-GPSLongitude", "-GPSAltitude", "-GPSAltitudeRef", "-GPSMapDatum",
                                      "-CreateDate", path });
            process.waitForFinished(60000);
            return QString::fromUtf8(process.readAllStandardOutput());
        };
        auto tags = [](const QString& out, const QString& name) {
            QStringList values;
            // After the name only spaces and a colon may follow, so GPSLatitude does not pick up
            // GPSLatitudeRef.
            QRegularExpressionMatchIterator it = QRegularExpression("^" + name + "\\s*: (.*)$", QRegularExpression::MultilineOption).globalMatch(out);
            while (it.hasNext()) {
                values << it.next().captured(1).trimmed();
            }
            return values;
        };
        const QByteArray original = jpeg();
        QByteArray picture = original;
        QVERIFY(ExifParser::writeGpsTags(picture, at(-45.5, 8.25, 50.25f)));
        const QString before = run(original, "original.jpg");
        const QString out = run(picture, "tagged.jpg");
        auto tag = [&](const QString& name) { return tags(out, name).value(0); };

        QCOMPARE(tag("GPSLatitudeRef"), QStringLiteral("S"));
        QCOMPARE(tag("GPSLatitude").toDouble(), 45.5);  // the GPS tag; its composite is signed
        QCOMPARE(tag("GPSLongitudeRef"), QStringLiteral("E"));
        QCOMPARE(tag("GPSLongitude").toDouble(), 8.25);
        QCOMPARE(tag("GPSAltitude").toDouble(), 50.25);
        QCOMPARE(tag("GPSAltitudeRef"), QStringLiteral("0"));
        QCOMPARE(tag("GPSMapDatum"), QStringLiteral("WGS-84"));
        QCOMPARE(tag("CreateDate"), QStringLiteral("2021:05:06 07:08:09"));
        // Validate: errors, warnings, minor warnings.
        const QStringList counts = tag("Validate").split(' ');
        // Only the error count must be 0 here; warnings are compared with the untagged picture
        // below.
        QVERIFY2(counts.value(0) == "0" || tag("Validate") == "OK", qPrintable(out));
        QVERIFY2(tags(out, "Error").isEmpty(), qPrintable(out));
        QCOMPARE(tags(out, "Warning"), tags(before, "Warning"));
        QCOMPARE(tags(before, "Validate"), tags(out, "Validate"));
    }
};

QTEST_GUILESS_MAIN(ExifParserTest)
#include "ExifParserTest.moc"
