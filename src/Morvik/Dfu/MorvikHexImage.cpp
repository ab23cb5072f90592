/*
 * Turns HEX text into data records and packs those into blocks for programming. parse() walks the
 * text one character at a time and keeps the records in file order; pack() relies on that order,
 * on the limit of 16 bytes per record and on the 0xFF after the used bytes. The packer gathers
 * consecutive records into one run and closes it at a gap or at 1024 bytes, while records that
 * cannot start or join a run go out as single 32-byte windows. sectorOf() tells which sector an
 * address needs erased.
 */
#include "MorvikHexImage.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace MorvikHexImage
{

namespace {

// Shifts one hexadecimal digit into value. Any other character counts as a
// digit with all bits set that also sets every more significant bit of the
// value being built, so such a record fails its checksum.
void shiftInDigit(uint32_t& value, char c)
{
    if (c >= '0' && c <= '9') {
        value = (value << 4) | uint32_t(c - '0');
    } else if (c >= 'A' && c <= 'F') {
        value = (value << 4) | uint32_t(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
        value = (value << 4) | uint32_t(c - 'a' + 10);
    } else {
        value = 0xFFFFFFFFu;
    }
}

enum class Field { Count, Address, Type, Data, Checksum };

int digitsOf(Field field)
{
    return field == Field::Address ? 4 : 2;
}

// Appends a passed data record, split into records of at most 16 bytes: the
// packer and the final check take 16 bytes per record.
void appendSplit(QVector<Record>& records, const Record& record)
{
    if (record.count <= recordSplitBytes) {
        records.append(record);
        return;
    }
    // A 20-byte record at 0x08000000 becomes 16 bytes there and 4 bytes at 0x08000010, with 0xFF
    // after the used bytes. Both keep the sum of the whole record, which has been checked by now.
    Record first = record;
    first.count = uint8_t(recordSplitBytes);
    std::fill(first.data.begin() + recordSplitBytes, first.data.end(), uint8_t(0xFF));
    Record second = record;
    second.count   = uint8_t(record.count - recordSplitBytes);
    second.address = record.address + uint32_t(recordSplitBytes);
    second.data.fill(0xFF);
    std::copy(record.data.begin() + recordSplitBytes, record.data.begin() + record.count, second.data.begin());
    records.append(first);
    records.append(second);
}

} // namespace

ParseResult parse(const QByteArray& text)
{
    ParseResult result;
    uint32_t upper        = 0;
    bool     inRecord     = false;
    Field    field        = Field::Count;
    int      digits       = 0;
    uint32_t value        = 0;
    int      dataRead     = 0;
    uint16_t addressField = 0;
    Record   record;

    for (const char c : text) {
        if (!inRecord) {
            if (c == ':') {
                inRecord = true;
                field    = Field::Count;
                digits   = 0;
                value    = 0;
                dataRead = 0;
                record   = Record();
                record.data.fill(0xFF);
            }
            continue;
        }
        shiftInDigit(value, c);
        if (++digits < digitsOf(field)) {
            continue;
        }
        const uint32_t fieldValue = value;
        digits = 0;
        value  = 0;

        switch (field) {
        case Field::Count:
            // This limit keeps dataRead inside the 32-byte data array in the Data step.
            // checksumAddress stays -1 on this way out.
            if ((fieldValue & 0xFF) > uint32_t(maxRecordBytes)) {
                return result;   // fails without a message of its own
            }
            record.count = uint8_t(fieldValue);
            record.sum   = record.count;
            field        = Field::Address;
            break;
        case Field::Address:
            addressField = uint16_t(fieldValue);
            record.sum   = uint8_t(record.sum + (addressField >> 8) + (addressField & 0xFF));
            field        = Field::Type;
            break;
        case Field::Type:
            record.type = uint8_t(fieldValue);
            record.sum  = uint8_t(record.sum + record.type);
            // A record without data, such as the end of file :00000001FF, must skip the Data step,
            // which would store a byte and then never meet a count of 0.
            field       = record.count > 0 ? Field::Data : Field::Checksum;
            break;
        case Field::Data:
            record.data[size_t(dataRead)] = uint8_t(fieldValue);
            record.sum = uint8_t(record.sum + uint8_t(fieldValue));
            if (++dataRead == record.count) {
                field = Field::Checksum;
                if (record.type == 4 && record.count >= 2) {
                    // The extended linear address takes effect before its checksum is tested.
                    upper = (uint32_t(record.data[0]) << 24) | (uint32_t(record.data[1]) << 16);
                }
            }
            break;
        case Field::Checksum:
            // The bytes of a record and its checksum add up to 0 modulo 256. In :020000040800F2
            // the sum 02 + 04 + 08 + F2 is 0x100, so it passes, and its data 08 00 has made upper
            // 0x08000000.
            if (uint8_t(record.sum + uint8_t(fieldValue)) != 0) {
                result.checksumAddress = addressField;
                return result;
            }
            inRecord = false;
            if (upper == 0) {
                break;   // before any extended linear address, or after an end of file
            }
            record.address = upper | addressField;
            // Type 4 has already acted in the Data step, and types other than 0 and 1 pass without
            // effect here. Reading goes on after type 1, so a new type 4 lets data in again.
            if (record.type == 0) {
                appendSplit(result.records, record);
            } else if (record.type == 1) {
                upper = 0;
            }
            break;
        }
    }
    result.ok = true;
    return result;
}

int sectorOf(uint32_t address)
{
    // The end, 0x08200000, is excluded: 0x08020000 is in sector 1 and 0x081FFFFF in sector 15.
    // Testing the range first keeps the unsigned subtraction from wrapping.
    if (address < flashStart || address >= flashStart + uint32_t(sectorCount) * sectorBytes) {
        return -1;
    }
    return int((address - flashStart) / sectorBytes);
}

namespace {

class Packer
{
public:
    explicit Packer(const QVector<Record>& records)
        : _records(records)
        , _buffer(2048, char(0xFF))
    {
    }

    QVector<Block> run()
    {
        if (_records.isEmpty()) {
            return _blocks;
        }
        _hasExpected = true;
        _expected    = _records.first().address;
        for (int i = 0; i < _records.size(); ++i) {
            _add(i);
            // Indexed after _add(), so the window search finds earlier records only.
            _lastIndexAt.insert(_records[i].address, i);
        }
        if (_length > 0) {
            _flush();
        }
        return _blocks;
    }

private:
    void _startBlock(const Record& record)
    {
        _start = record.address;
        std::memcpy(_buffer.data(), record.data.data(), 16);
        _length      = 16;
        _expected    = record.address + 16;
        _hasExpected = true;
    }

    void _add(int index)
    {
        const Record&  record  = _records[index];
        const uint32_t address = record.address;
        // A run goes on while each record starts where the last 16 bytes ended, as with
        // 0x08000000, 0x08000010 and 0x08000020. After a flush _hasExpected is false, and a record
        // at any multiple of 16 comes in here with _length 0 to start a new run or an upper half.
        if ((!_hasExpected || address == _expected) && address % 16 == 0) {
            if (_length > 0) {
                std::memcpy(_buffer.data() + _length, record.data.data(), 16);
                _length   += 16;
                _expected += 16;
                // _length grows in steps of 16, so the 64th record hits 1024 exactly and the run
                // cannot outgrow the buffer.
                if (_length == maxBlockBytes) {
                    _flush();
                }
            } else if (address % 32 == 0) {
                _startBlock(record);
            } else {
                _upperHalfWindow(record);
            }
            return;
        }
        if (_length > 0) {
            _flush();
        }
        if (address % 32 == 0) {
            _startBlock(record);
        } else if (address % 32 == 16) {
            _upperHalfWindow(record);
        } else {
            _misalignedWindow(index);
        }
    }

    // A record at 16 past a flash word starts no run: it is written as the
    // upper half of a word of its own.
    void _upperHalfWindow(const Record& record)
    {
        QByteArray window(flashWordBytes, char(0xFF));
        std::memcpy(window.data() + 16, record.data.data(), record.count);
        _window(record.address - 16, window);
        _expected    = record.address + 16;
        _hasExpected = true;
    }

    // A record inside a flash word: the word is written again with every byte
    // the records since the nearest one holding its start put there.
    void _misalignedWindow(int index)
    {
        const Record&  record = _records[index];
        const uint32_t word   = record.address & ~uint32_t(flashWordBytes - 1);
        int nearest = -1;
        // Records hold at most 16 bytes, so only one that starts 0 to 15 bytes before the word can
        // cover its first byte. The latest of these is taken; the lower bound stops at 0 instead
        // of wrapping.
        for (uint32_t a = (word >= 15 ? word - 15 : 0); a <= word; ++a) {
            const auto it = _lastIndexAt.constFind(a);
            if (it != _lastIndexAt.constEnd()) {
                nearest = std::max(nearest, it.value());
            }
        }
        QByteArray window(flashWordBytes, char(0xFF));
        const int from = nearest >= 0 ? nearest : index;
        // Replayed in file order, so later bytes win. With 8 bytes at 0x08000000 and then 16 at
        // 0x08000008, the window takes bytes 0 to 7 from the first record and 8 to 23 from the
        // second; 24 to 31 stay 0xFF.
        for (int k = from; k <= index; ++k) {
            const Record& source = _records[k];
            for (int b = 0; b < source.count; ++b) {
                const uint32_t at = source.address + uint32_t(b);
                if (at >= word && at < word + uint32_t(flashWordBytes)) {
                    window[int(at - word)] = char(source.data[size_t(b)]);
                }
            }
        }
        _window(word, window);
    }

    void _window(uint32_t address, const QByteArray& window)
    {
        // A window that starts inside the last block cuts that block at the window's start, so the
        // word is not sent twice. With records of 8 bytes at 0x08000000 and 16 at 0x08000008, the
        // block flushed for the first is cut to nothing and the worker skips it.
        if (!_blocks.isEmpty()) {
            Block& last = _blocks.last();
            if (last.address <= address && last.address + uint32_t(last.data.size()) > address) {
                last.data.truncate(int(address - last.address));
            }
        }
        _blocks.append({ address, window });
    }

    void _flush()
    {
        // Rounds up to whole flash words: 48 bytes become 64, the extra ones being the buffer's
        // 0xFF fill. The buffer is refilled below, or the next short run would be padded with old
        // data.
        const int length = (_length + flashWordBytes - 1) / flashWordBytes * flashWordBytes;
        _blocks.append({ _start, _buffer.left(length) });
        _length      = 0;
        _hasExpected = false;
        _buffer.fill(char(0xFF));
    }

    const QVector<Record>& _records;
    QVector<Block>         _blocks;
    QByteArray             _buffer;
    int                    _length      = 0;
    uint32_t               _start       = 0;
    uint32_t               _expected    = 0;
    bool                   _hasExpected = false;
    // Latest record index at each record address, for the window search.
    QHash<uint32_t, int>   _lastIndexAt;
};

} // namespace

QVector<Block> pack(const QVector<Record>& records)
{
    return Packer(records).run();
}

} // namespace MorvikHexImage
