#include "PX4LogTriggerParser.h"

#include <QtEndian>
#include <cmath>

namespace {

const QByteArray kHeader          = QByteArrayLiteral("\xA3\x95");
const QByteArray kTrigger         = QByteArrayLiteral("\xA3\x95\x37");
const QByteArray kPosition        = QByteArrayLiteral("\xA3\x95\x10");
const QByteArray kTriggerFormat   = QByteArrayLiteral("\xA3\x95\x80\x37");
const QByteArray kPositionFormat  = QByteArrayLiteral("\xA3\x95\x80\x10");

const int kFieldsEnd          = 15;  // both messages' fields end 15 bytes after the header
const int kSequenceWindow     = 20;  // an accepted sequence number lies at most this far ahead

// The declared length of a message type, or 0 when the log has no format for
// it or declares it shorter than the fields read from it.
int messageLength(const QByteArray& log, const QByteArray& formatPattern)
{
    const int at = log.indexOf(formatPattern);
    if (at < 0 || at + 4 >= log.size()) {
        return 0;
    }
    const int length = static_cast<quint8>(log.at(at + 4));
    return length >= kFieldsEnd ? length : 0;
}

// A pattern at p is a real message start when the next header begins exactly
// one declared length later (so a match inside data is not taken).
bool followedByHeader(const QByteArray& log, int p, int length)
{
    return log.indexOf(kHeader, p + 1) == p + length && p + kFieldsEnd <= log.size();
}

} // namespace

bool PX4LogTriggerParser::parseTriggers(const QByteArray& log, QList<CameraTriggerRecord>& triggers)
{
    const int triggerLength  = messageLength(log, kTriggerFormat);
    const int positionLength = messageLength(log, kPositionFormat);
    if (triggerLength == 0) {
        return true;
    }
    const char* bytes = log.constData();

    qint64 previousSequence = -1;
    int p = 1;
    while (p < log.size() - 1) {
        p = log.indexOf(kTrigger, p + 1);
        if (p < 0) {
            break;
        }
        if (!followedByHeader(log, p, triggerLength)) {
            continue;
        }
        const quint64 time     = qFromLittleEndian<quint64>(bytes + p + 3);
        const quint32 sequence = qFromLittleEndian<quint32>(bytes + p + 11);
        if (!(previousSequence < sequence && sequence <= previousSequence + kSequenceWindow)) {
            continue;
        }

        CameraTriggerRecord record;
        record.timestamp     = time / 1.0e6;
        record.imageSequence = sequence;
        previousSequence     = sequence;

        // The first well-formed position message after the trigger.
        while (positionLength > 0) {
            const int at = log.indexOf(kPosition, p + 1);
            if (at < 0) {
                break;
            }
            p = at;
            if (followedByHeader(log, p, positionLength)) {
                record.latitude  = qFromLittleEndian<qint32>(bytes + p + 3) / 1.0e7;
                record.longitude = std::fmod(qFromLittleEndian<qint32>(bytes + p + 7) / 1.0e7 + 180.0, 360.0) - 180.0;
                record.altitude  = qFromLittleEndian<float>(bytes + p + 11);
                break;
            }
        }
        triggers.append(record);
    }
    return true;
}
