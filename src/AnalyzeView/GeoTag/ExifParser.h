#pragma once

#include "CameraTriggerRecord.h"

#include <QByteArray>

// Reads a JPEG picture's EXIF capture time and splices a GPS block into its
// EXIF data. The writer does not rebuild the EXIF structure: it expects a
// little-endian TIFF structure with IFD0 at offset 8, followed by 12 spare
// bytes and a further IFD, and refuses (returns false, the bytes untouched)
// any picture laid out otherwise rather than writing a corrupt copy.
namespace ExifParser {

// Capture time (DateTimeDigitized, as local time) in seconds since the epoch,
// or -1 when the picture holds no decodable time.
double readTime(const QByteArray& picture);

// Inserts the GPS block built from the record's latitude, longitude and
// altitude (165 bytes) and IFD0's pointer to it. True when written.
bool writeGpsTags(QByteArray& picture, const CameraTriggerRecord& record);

// The encodings written, exposed for checking: the degrees, minutes and
// thousandths of seconds of an angle, and the altitude in centimetres with its
// reference (0 above sea level, 1 below).
struct Angle { quint32 degrees; quint32 minutes; quint32 milliseconds; };
Angle encodeAngle(double degrees);
struct Altitude { quint32 centimetres; quint8 reference; };
Altitude encodeAltitude(float metres);

} // namespace ExifParser
