/*
 * Turns one LZW chunk into bytes, bounded by the caller's output limit. LZW_Decode pulls codes
 * through the bit reader, writes each code's string from the table, and adds one entry made of the
 * previous string and the first byte of the current one. The table's next free index sets the
 * width of the next code, so reader and table must advance in step: one entry too many or too few
 * and the following codes are cut at the wrong bits. Running out of input is a normal end, while a
 * code that breaks the rules is refused.
 */
#include "DemLzw.h"

#include "VntLoggingCategory.h"

#include <QVector>

VNT_LOGGING_CATEGORY(DemLzwLog, "DemLzwLog")

namespace {

constexpr int kLzwClear      = 256;
constexpr int kLzwEnd        = 257;
constexpr int kLzwFirstFree  = 258;
constexpr int kLzwTableSize  = 4096;

// Reads codes most significant bit first from a byte buffer.
class LzwBitReader
{
public:
    // The bit count is 64-bit because length * 8 overflows an int from 256 MB on.
    LzwBitReader(const unsigned char* bytes, int length) : _bytes(bytes), _length(length), _bitCount(qint64(length) * 8) {}

    bool canRead(int width) const { return _position + width <= _bitCount; }
    qint64 position() const { return _position; }

    // width <= 12: the code lies within the three bytes from its first one.
    int read(int width)
    {
        const qint64 byte = _position >> 3;
        quint32 window = quint32(_bytes[byte]) << 16;
        // Missing bytes at the end count as zero bits. The caller has to ask canRead() first,
        // which guarantees that the code's own bits are present.
        if (byte + 1 < _length) {
            window |= quint32(_bytes[byte + 1]) << 8;
        }
        if (byte + 2 < _length) {
            window |= quint32(_bytes[byte + 2]);
        }
        // At position 9 with width 9 the window starts at byte 1 and one bit is already used, so
        // the shift is 24 - 1 - 9 = 14.
        const int shift = 24 - int(_position & 7) - width;
        _position += width;
        return int((window >> shift) & ((1u << width) - 1));
    }

private:
    const unsigned char* _bytes;
    qint64               _length;
    qint64               _bitCount;
    qint64               _position = 0;
};

// TIFF's early change: the width grows one entry before the table needs it.
int lzwCodeWidth(int nextFree)
{
    // With 511 as the next free index the highest entry is 510, which still fits 9 bits, yet the
    // next code is read with 10.
    if (nextFree < 511) {
        return 9;
    }
    if (nextFree < 1023) {
        return 10;
    }
    if (nextFree < 2047) {
        return 11;
    }
    return 12;
}

struct LzwEntry
{
    qint16  prefix = -1;   // code of the entry without its last byte, -1 for none
    quint8  last   = 0;
    quint8  first  = 0;
    quint16 length = 0;    // 0: the entry is empty
};

class LzwTable
{
public:
    LzwTable() : _entries(kLzwTableSize)
    {
        for (int i = 0; i < 256; ++i) {
            _entries[i] = { -1, quint8(i), quint8(i), 1 };
        }
        clear();
    }

    void clear()
    {
        // Codes 256 and 257 stay empty for good, because add() starts at 258. The 256 single-byte
        // entries are never reset.
        for (int i = kLzwClear; i < kLzwTableSize; ++i) {
            _entries[i] = LzwEntry();
        }
        _nextFree = kLzwFirstFree;
    }

    int  nextFree() const            { return _nextFree; }
    bool isEmpty(int code) const     { return _entries[code].length == 0; }
    const LzwEntry& entry(int code) const { return _entries[code]; }

    // Stores entry prefix followed by byte; false when the table is full.
    bool add(int prefix, quint8 byte)
    {
        if (_nextFree >= kLzwTableSize) {
            return false;
        }
        const LzwEntry& p = _entries[prefix];
        LzwEntry& e = _entries[_nextFree++];
        e.length = quint16(p.length + 1);
        // An empty prefix yields a one-byte entry without a link, which ends the backward walk in
        // write().
        e.prefix = p.length ? qint16(prefix) : qint16(-1);
        e.last   = byte;
        e.first  = p.length ? p.first : byte;
        return true;
    }

    // Appends the entry's bytes to out (not beyond limit).
    void write(int code, QByteArray& out, int limit) const
    {
        const LzwEntry& e = _entries[code];
        const int start = out.size();
        const int length = e.length;
        const int kept = qMin(length, limit - start);
        if (kept <= 0) {
            return;
        }
        out.resize(start + kept);
        char* base = out.data() + start;
        int position = length - 1;
        // The chain runs from the last byte to the first, so positions past the limit are walked
        // but not stored. With length 5 and kept 3, positions 4 and 3 are skipped and 2 to 0 are
        // filled.
        for (int c = code; c >= 0 && position >= 0; c = _entries[c].prefix, --position) {
            if (position < kept) {
                base[position] = char(_entries[c].last);
            }
        }
    }

private:
    QVector<LzwEntry> _entries;
    int               _nextFree = kLzwFirstFree;
};

} // namespace

DemLzwResult LZW_Decode(const char* bytes, int length, int maxOutput)
{
    DemLzwResult result;
    if (!bytes || length <= 0 || maxOutput <= 0) {
        return result;
    }
    LzwBitReader reader(reinterpret_cast<const unsigned char*>(bytes), length);
    if (!reader.canRead(9)) {
        return result;
    }
    result.bytes.reserve(maxOutput);

    auto refuse = [&result](const QString& error) {
        result.ok = false;
        result.error = error;
        return result;
    };

    LzwTable table;
    int code = reader.read(9);
    // Clear names an empty entry, so a stream that starts without Clear still decodes: its first
    // code adds a one-byte entry.
    int previous = kLzwClear;
    if (code != kLzwClear) {
        qCDebug(DemLzwLog) << "First Code!=256: " << code;
    }
    if (code == kLzwEnd) {
        return result;
    }

    QByteArray& out = result.bytes;
    while (out.size() < maxOutput) {
        if (code == kLzwClear) {
            table.clear();
            if (!reader.canRead(9)) {
                break;
            }
            code = reader.read(9);
            if (code == kLzwEnd) {
                break;
            }
            // No string precedes this code, so it must be a single byte and adds no entry. A
            // second Clear in a row is refused here too.
            if (code > 255) {
                return refuse(QStringLiteral("LZW code %1 after Clear!!!").arg(code));
            }
            table.write(code, out, maxOutput);
            previous = code;
        } else {
            if (code > table.nextFree()) {
                return refuse(QStringLiteral("LZW code %1 beyond table size %2!!!").arg(code).arg(table.nextFree()));
            }
            bool stored;
            if (!table.isEmpty(code)) {
                table.write(code, out, maxOutput);
                stored = table.add(previous, table.entry(code).first);
            } else {
                if (table.isEmpty(previous)) {
                    return refuse(QStringLiteral("LZW code %1 without a previous string!!!").arg(code));
                }
                // The code names the entry about to be made, so its string is the previous one
                // plus that string's own first byte: after "ab" it is "aba". It has to be added
                // before it can be written.
                stored = table.add(previous, table.entry(previous).first);
                if (stored) {
                    table.write(table.nextFree() - 1, out, maxOutput);
                }
            }
            if (!stored) {
                return refuse(QStringLiteral("LZW table past %1 entries!!!").arg(kLzwTableSize));
            }
            previous = code;
        }

        // The width is taken after the add; right after Clear the next free index is 258, which
        // gives 9 bits.
        const int width = lzwCodeWidth(table.nextFree());
        if (!reader.canRead(width)) {
            break;
        }
        code = reader.read(width);
        if (code == kLzwEnd) {
            break;
        }
    }

    const qint64 consumed = reader.position() / 8;
    // Leftover input is only logged, and the decoded bytes are still returned as good.
    if (qAbs(consumed - length) > 2 && out.size() < maxOutput) {
        if (consumed > length) {
            qCDebug(DemLzwLog) << "current>bitsCount!!!!!!!!!!";
        } else {
            qCDebug(DemLzwLog) << "Lenght: " << length << "current Lenght: " << consumed << "DicIndex: " << table.nextFree();
        }
    }
    return result;
}
