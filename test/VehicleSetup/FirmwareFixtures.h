#pragma once

#include "../comm/CommTestFixture.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <zlib.h>

// Firmware files written by the tests themselves: binary, ".px4"/".apj" JSON
// and Intel HEX images with chosen contents, sizes and faults.
namespace FirmwareFixtures {

// Firmware-like bytes: pseudo-random, reproducible by seed.
inline QByteArray imageBytes(int size, quint32 seed = 1)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; i++) {
        bytes[i] = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// The base64 text of a zlib stream of bytes, as firmware files carry it.
inline QByteArray zlibBase64(const QByteArray& bytes)
{
    // qCompress puts the 4-byte length in front of the zlib stream.
    return qCompress(bytes, 9).mid(4).toBase64();
}

inline bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

struct JsonFirmware {
    int        boardId = 50;
    QByteArray image;
    int        imageSizeDelta = 0;      // added to the stated "image_size"
    QByteArray parameterXml;            // written with its size when not empty
    QByteArray airframeXml;
    QByteArray separator = ": ";        // between a key and its text
};

// A ".px4"/".apj" document; the order of keys is the one firmware servers use.
inline QByteArray jsonFirmware(const JsonFirmware& firmware)
{
    QByteArray text = "{\n";
    text += "    \"board_id\": " + QByteArray::number(firmware.boardId) + ",\n";
    text += "    \"magic\": \"PX4FWv1\",\n";
    if (!firmware.parameterXml.isEmpty()) {
        text += "    \"parameter_xml_size\": " + QByteArray::number(firmware.parameterXml.size()) + ",\n";
        text += "    \"parameter_xml\"" + firmware.separator + "\"" + zlibBase64(firmware.parameterXml) + "\",\n";
    }
    if (!firmware.airframeXml.isEmpty()) {
        text += "    \"airframe_xml_size\": " + QByteArray::number(firmware.airframeXml.size()) + ",\n";
        text += "    \"airframe_xml\"" + firmware.separator + "\"" + zlibBase64(firmware.airframeXml) + "\",\n";
    }
    text += "    \"image_size\": " + QByteArray::number(firmware.image.size() + firmware.imageSizeDelta) + ",\n";
    text += "    \"image\"" + firmware.separator + "\"" + zlibBase64(firmware.image) + "\"\n";
    text += "}\n";
    return text;
}

// One Intel HEX record; checksumDelta spoils its checksum.
inline QByteArray ihxRecord(quint16 address, quint8 type, const QByteArray& data, int checksumDelta = 0)
{
    QByteArray record;
    record.append(static_cast<char>(data.size()));
    record.append(static_cast<char>(address >> 8));
    record.append(static_cast<char>(address & 0xFF));
    record.append(static_cast<char>(type));
    record.append(data);
    quint8 sum = 0;
    for (const char byte : record) {
        sum = static_cast<quint8>(sum + static_cast<quint8>(byte));
    }
    const quint8 checksum = static_cast<quint8>(0x100 - sum + checksumDelta);
    record.append(static_cast<char>(checksum));
    return ":" + record.toHex().toUpper() + "\r\n";
}

// Data records of up to 16 bytes for each (address, bytes) block, and the end record.
inline QByteArray ihxImage(const QList<QPair<quint16, QByteArray>>& blocks, bool withEof = true)
{
    QByteArray text;
    for (const auto& block : blocks) {
        for (int offset = 0; offset < block.second.size(); offset += 16) {
            text += ihxRecord(static_cast<quint16>(block.first + offset), 0, block.second.mid(offset, 16));
        }
    }
    if (withEof) {
        text += ihxRecord(0, 1, QByteArray());
    }
    return text;
}

// A gzip file of bytes, as the ArduPilot manifest is served.
inline QByteArray gzip(const QByteArray& bytes)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(bytes.size()))) + 32, Qt::Uninitialized);
    stream.next_in   = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in  = static_cast<uInt>(bytes.size());
    stream.next_out  = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Names the settings file inside the test's own home and keeps temporary files there too.
inline void initTestCase(const char* testName)
{
    initCommTestCase(testName);
}

} // namespace FirmwareFixtures
