/*
 * Walks a ULog file message by message and turns its camera_capture samples into
 * CameraTriggerRecord entries. A format message teaches it where the fields lie, a subscription
 * message gives the topic's numeric id, and data messages with that id are then decoded through
 * the learnt offsets. All of this happens in one forward pass, so the format and the subscription
 * have to come before the samples they describe. A message that runs past the end of the log stops
 * the walk, and the records found up to there are kept.
 */
#include "ULogParser.h"

#include "VntLoggingCategory.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

VNT_LOGGING_CATEGORY(ULogParserLog, "ULogParserLog")

namespace {

// A plain array without a closing 0 byte, so sizeof gives exactly the seven bytes to search for.
const char  kULogMagic[]      = { 'U', 'L', 'o', 'g', 0x01, 0x12, 0x35 };
const int   kULogHeaderSize   = 16;
const int   kMessageHeader    = 3;     // payload size (2), type (1)
const int   kMaxFormatText    = 2096;  // the log format's own limits
const int   kMaxTopicName     = 255;
const char  kCaptureTopic[]   = "camera_capture";

// Text of at most maxLength bytes, ended by the end of the data or a 0 byte.
QString boundedText(const char* data, int size, int maxLength)
{
    // Both limits apply before the search for the 0 byte, so text that lacks one is cut at the
    // limit and not read further. Seven bytes "abc", 0, "xyz" give "abc".
    const int length = qMin(size, maxLength);
    const void* zero = std::memchr(data, 0, static_cast<size_t>(length));
    return QString::fromLatin1(data, zero ? static_cast<int>(static_cast<const char*>(zero) - data) : length);
}

} // namespace

// Takes the bare type name. parseCaptureFormat strips an array suffix first, because "float[4]"
// matches nothing here and would count as 0 bytes.
int ULogParser::sizeOfType(const QString& typeName)
{
    if (typeName == QLatin1String("int8_t") || typeName == QLatin1String("uint8_t")
        || typeName == QLatin1String("char") || typeName == QLatin1String("bool")) {
        return 1;
    }
    if (typeName == QLatin1String("int16_t") || typeName == QLatin1String("uint16_t")) {
        return 2;
    }
    if (typeName == QLatin1String("int32_t") || typeName == QLatin1String("uint32_t") || typeName == QLatin1String("float")) {
        return 4;
    }
    if (typeName == QLatin1String("int64_t") || typeName == QLatin1String("uint64_t") || typeName == QLatin1String("double")) {
        return 8;
    }
    qCWarning(ULogParserLog) << "Unknown type in ULog : " << typeName;
    return 0;
}

// Keeps a running sum of the field sizes, so the order of the fields decides their offsets. For
// "uint64_t timestamp;float[4] q;uint8_t result;" timestamp lies at 0, q at 8 and result at 8 + 4
// * 4 = 24.
void ULogParser::parseCaptureFormat(const QString& fields)
{
    int offset = 0;
    int start  = 0;
    while (true) {
        const int end = fields.indexOf(QLatin1Char(';'), start);
        if (end < 0) {
            break;  // text after the last ';' is no field
        }
        const QString item  = fields.mid(start, end - start);
        // Moved on before the padding check below, whose continue would otherwise find the same
        // item again without end.
        start = end + 1;
        const int blank = item.indexOf(QLatin1Char(' '));
        const QString type = blank < 0 ? item : item.left(blank);
        const QString name = blank < 0 ? QString() : item.mid(blank + 1).trimmed();
        if (name.contains(QLatin1String("_padding"))) {
            continue;
        }
        // Stored before the field's own size is added, as the sum so far is where the field
        // begins.
        _fieldOffsets.insert(name, offset);

        int count = 1;
        QString baseType = type;
        const int open  = type.indexOf(QLatin1Char('['));
        const int close = type.indexOf(QLatin1Char(']'));
        // For "float[4]" the brackets are at 5 and 7, which gives the count 4 and the base type
        // "float".
        if (open >= 0 && close > open) {
            count    = type.mid(open + 1, close - open - 1).toInt();
            baseType = type.left(open);
        }
        offset += count * sizeOfType(baseType);
    }
}

// Decodes one data message through the learnt offsets. The payload must hold at least the two id
// bytes, which extractTriggers checks before the call.
void ULogParser::_appendRecord(const char* payload, int payloadSize, QList<CameraTriggerRecord>& records) const
{
    const char* data     = payload + 2;  // after the message id
    const int   dataSize = payloadSize - 2;
    // A field that would reach past the sample stays zero.
    auto field = [&](const char* name, int size) -> const char* {
        const int offset = _fieldOffsets.value(QLatin1String(name), 0);
        // For a short sample dataSize - size is negative, and the signed comparison then refuses
        // the field. With 20 data bytes an 8-byte field fits at offset 12 but not at 13.
        return (offset >= 0 && offset <= dataSize - size) ? data + offset : nullptr;
    };

    CameraTriggerRecord record;
    if (const char* p = field("timestamp", 8)) {
        // The log counts in microseconds and the record in seconds: 2500000 becomes 2.5.
        record.timestamp = qFromLittleEndian<quint64>(p) / 1.0e6;
    }
    if (const char* p = field("timestamp_utc", 8)) {
        record.timestampUTC = qFromLittleEndian<quint64>(p) / 1.0e6;
    }
    if (const char* p = field("seq", 4)) {
        record.imageSequence = qFromLittleEndian<quint32>(p);
    }
    if (const char* p = field("lat", 8)) {
        record.latitude = qFromLittleEndian<double>(p);
    }
    if (const char* p = field("lon", 8)) {
        // The remainder keeps the dividend's sign: 190 becomes -170, -190 stays.
        record.longitude = std::fmod(qFromLittleEndian<double>(p) + 180.0, 360.0) - 180.0;
    }
    if (const char* p = field("alt", 4)) {
        record.altitude = qFromLittleEndian<float>(p);
    }
    if (const char* p = field("ground_distance", 4)) {
        record.groundDistance = qFromLittleEndian<float>(p);
    }
    if (const char* p = field("result", 1)) {
        record.captureResult = static_cast<uint8_t>(*p);
    }
    records.append(record);
}

bool ULogParser::extractTriggers(const QByteArray& log, QList<CameraTriggerRecord>& records, QString& errorMessage)
{
    return extractTriggers(log.constData(), log.size(), records, errorMessage);
}

bool ULogParser::extractTriggers(const char* bytes, qint64 size, QList<CameraTriggerRecord>& records, QString& errorMessage)
{
    errorMessage.clear();
    if (size < qint64(sizeof(kULogMagic))
        || !memmem(bytes, static_cast<size_t>(size), kULogMagic, sizeof(kULogMagic))) {
        errorMessage = tr("Could not detect ULog file header magic");
        return false;
    }

    // Until this call has met a subscription, _captureMessageId is still 0 or left from an earlier
    // call, and a data message could match it by chance.
    bool found = false;
    if (size > kULogHeaderSize + 1) {
        qint64 offset = kULogHeaderSize;
        while (offset < size - 1) {
            // Size and type take three bytes, which must all be there before they are read.
            if (offset > size - kMessageHeader) {
                break;
            }
            const int payloadSize = qFromLittleEndian<quint16>(bytes + offset);
            const char type       = bytes[offset + 2];
            const char* payload   = bytes + offset + kMessageHeader;
            // Checked before the payload is touched. In a log of 100 bytes, a message at offset 90
            // can carry at most 7.
            if (payloadSize > size - offset - kMessageHeader) {
                qCWarning(ULogParserLog) << "ULog message runs past the end of the log at" << offset;
                break;
            }

            switch (type) {
            case 'F': {
                const QString text  = boundedText(payload, payloadSize, kMaxFormatText);
                const int     colon = text.indexOf(QLatin1Char(':'));
                // The format's name must match in full, while the subscription below only has to
                // contain the topic name.
                if (colon >= 0 && text.left(colon) == QLatin1String(kCaptureTopic)) {
                    parseCaptureFormat(text.mid(colon + 1));
                }
                break;
            }
            case 'A':
                // The message id sits in bytes 1 and 2 and the topic name starts at byte 3, so a
                // shorter payload cannot be read.
                if (payloadSize >= 3) {
                    const QString topic = boundedText(payload + 3, payloadSize - 3, kMaxTopicName);
                    if (topic.contains(QLatin1String(kCaptureTopic))) {
                        _captureMessageId = qFromLittleEndian<quint16>(payload + 1);
                        found = true;
                    }
                }
                break;
            case 'D':
                if (found && payloadSize >= 2 && qFromLittleEndian<quint16>(payload) == _captureMessageId) {
                    _appendRecord(payload, payloadSize, records);
                }
                break;
            default:
                break;
            }
            // Even an empty payload moves the offset on by three bytes, so the loop comes to an
            // end.
            offset += payloadSize + kMessageHeader;
        }
    }

    if (records.isEmpty()) {
        errorMessage = tr("Could not detect camera_capture packets in ULog");
        return false;
    }
    return true;
}
