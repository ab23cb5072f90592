#pragma once

#include <QByteArray>
#include <QVector>

#include <array>
#include <cstdint>

// A firmware image in Intel HEX for the vendor's flight controller: the data
// records, the flash sectors they touch and the blocks they are written in.
// Pure functions, safe on any thread.
namespace MorvikHexImage
{
    // One data record, at most 16 bytes (longer records are split when read).
    struct Record {
        std::array<uint8_t, 32> data;      // the first count bytes are the record's, the rest 0xFF
        uint8_t                 type    = 0;
        uint32_t                address = 0;
        uint8_t                 sum     = 0;
        uint8_t                 count   = 0;
    };

    // One programming unit: at most 1024 bytes at a flash address.
    struct Block {
        uint32_t   address = 0;
        QByteArray data;                   // the bytes written; empty when a later window cut it away
    };

    constexpr int      maxRecordBytes   = 32;
    constexpr int      recordSplitBytes = 16;
    constexpr qint64   maxFileBytes     = 16 * 1024 * 1024;
    constexpr uint32_t flashStart       = 0x08000000;
    constexpr uint32_t sectorBytes      = 0x20000;
    constexpr int      sectorCount      = 16;
    constexpr int      maxBlockBytes    = 1024;
    constexpr int      flashWordBytes   = 32;

    struct ParseResult {
        bool            ok = false;
        // Set when a record failed its checksum: its 16-bit address field.
        int             checksumAddress = -1;
        QVector<Record> records;
    };

    // The data records of a HEX text, in file order. Records before the first
    // extended linear address, or after an end-of-file record until the next
    // one, are dropped. A byte count above 32 or a wrong checksum fails.
    ParseResult parse(const QByteArray& text);

    // Sector 0..15 of an address, -1 outside the flash.
    int sectorOf(uint32_t address);

    // The records packed into blocks of at most 1024 bytes aligned to 32-byte
    // flash words, in the order they are written.
    QVector<Block> pack(const QVector<Record>& records);
}
