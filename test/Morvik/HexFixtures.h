#pragma once

// Intel HEX images for the firmware updater's tests, made here rather than
// stored: a generator for data records and hand-made single lines.
#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

namespace HexFixtures
{

struct Data {
    uint32_t   address;
    QByteArray bytes;
};

// One record line with a correct checksum.
inline QByteArray line(uint8_t type, uint16_t address, const QByteArray& data)
{
    QByteArray record;
    record.append(char(data.size()));
    record.append(char(address >> 8));
    record.append(char(address & 0xFF));
    record.append(char(type));
    record.append(data);
    uint8_t sum = 0;
    for (const char c : record) {
        sum = uint8_t(sum + uint8_t(c));
    }
    record.append(char(uint8_t(0x100 - sum)));
    return ":" + record.toHex().toUpper() + "\n";
}

inline QByteArray upperAddress(uint32_t address)
{
    QByteArray data;
    data.append(char(address >> 24));
    data.append(char((address >> 16) & 0xFF));
    return line(4, 0, data);
}

// Records in the given order, with an extended linear address record whenever
// the upper 16 bits change, and an end-of-file record.
inline QByteArray image(const QVector<Data>& records, bool endOfFile = true)
{
    QByteArray text;
    int upper = -1;
    for (const Data& record : records) {
        if (int(record.address >> 16) != upper) {
            upper = int(record.address >> 16);
            text += upperAddress(record.address);
        }
        text += line(0, uint16_t(record.address & 0xFFFF), record.bytes);
    }
    if (endOfFile) {
        text += line(1, 0, QByteArray());
    }
    return text;
}

// Deterministic content for a record at an address.
inline QByteArray pattern(uint32_t address, int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i) {
        const uint32_t at = address + uint32_t(i);
        bytes[i] = char((at * 7 + (at >> 8) * 13) & 0xFF);
        if (uint8_t(bytes[i]) == 0xFF) {
            bytes[i] = 0x5A;   // 0xFF is what erased flash holds: keep it apart
        }
    }
    return bytes;
}

// count gap-free 16-byte records from start.
inline QVector<Data> run(uint32_t start, int count, int recordBytes = 16)
{
    QVector<Data> records;
    for (int i = 0; i < count; ++i) {
        const uint32_t address = start + uint32_t(i * recordBytes);
        records.append({ address, pattern(address, recordBytes) });
    }
    return records;
}

// What flash from flashStart should hold after the image is written (0xFF elsewhere).
inline QByteArray expectedFlash(const QVector<Data>& records, uint32_t flashStart, int flashBytes)
{
    QByteArray flash(flashBytes, char(0xFF));
    for (const Data& record : records) {
        flash.replace(int(record.address - flashStart), record.bytes.size(), record.bytes);
    }
    return flash;
}

} // namespace HexFixtures
