/*
 * Turns a firmware file into data that can be programmed: a flat binary file for .bin, .px4 and
 * .apj input, or a list of address blocks for .ihx. loadFile picks the loader by file name, and
 * _binFormat then tells whether _binFilePath or _ihxBlocks holds the result. For JSON firmware,
 * _inflateJsonValue cuts a base64 value out of the raw text and inflateZlib unpacks it under a
 * size limit, first for the optional metadata and then for the image. Problems are reported
 * through statusMessage, and a caller must go by the returned bool before using the image.
 */
#include "FirmwareImage.h"
#include "JsonHelper.h"
#include "VntApplication.h"
#include "VntFileLimits.h"
#include "VntLoggingCategory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <zlib.h>

#include <cctype>

namespace {

// Each compressed value has a partner key with its inflated size. _inflateJsonValue needs both:
// the size sets the buffer and is compared with the real length afterwards.
const char* const jsonBoardIdKey          = "board_id";
const char* const jsonMavAutopilotKey     = "mav_autopilot";
const char* const jsonParamXmlSizeKey     = "parameter_xml_size";
const char* const jsonParamXmlKey         = "parameter_xml";
const char* const jsonAirframeXmlSizeKey  = "airframe_xml_size";
const char* const jsonAirframeXmlKey      = "airframe_xml";
const char* const jsonImageSizeKey        = "image_size";
const char* const jsonImageKey            = "image";

// The board id the bootloader layer reports for a PX4 FMU V2 with the larger
// flash, and the id such a board's images carry.
const uint32_t fmuV3VirtualBoardId = 255;
const uint32_t fmuV2BoardId        = 9;

// No firmware, parameter or airframe file comes near this; a larger stated
// size is a broken or hostile file, not an allocation to attempt.
const int maxDecompressedSize = 128 * 1024 * 1024;

// One handler shared by the whole process. As a function-local static it exists from the first
// call on, whatever the order in which other static objects are set up.
FirmwareImage::ParameterMetaDataHandler& parameterMetaDataHandler()
{
    static FirmwareImage::ParameterMetaDataHandler handler;
    return handler;
}

// Inflates a zlib stream. The output is kept up to expectedSize bytes. The
// returned count is the inflated length, or -1 when the stream is corrupt or
// truncated. Inflating stops as soon as the output passes expectedSize: a
// small file may expand to gigabytes, and the count then only tells that the
// stream is longer than declared.
qint64 inflateZlib(const char* data, qint64 size, int expectedSize, QByteArray& out)
{
    // The full declared size is allocated up front, so the caller must have limited expectedSize
    // before the call, as _inflateJsonValue does.
    out.resize(expectedSize);
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) {
        return -1;
    }
    stream.next_in   = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in  = static_cast<uInt>(size);
    stream.next_out  = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(expectedSize);

    // Scratch space for output beyond the expected size; its content is never read, only total_out
    // counts.
    char overflow[16384];
    int  result = Z_OK;
    while (result == Z_OK) {
        // A stream of exactly the declared size can fill the buffer before its end marker is read.
        // With 100 bytes expected, total_out is then 100, which is not above the limit, so one
        // more call runs and returns Z_STREAM_END with the count still at 100. A longer stream
        // puts bytes into the scratch buffer, and the loop stops once that is full.
        if (stream.avail_out == 0) {
            if (stream.total_out > static_cast<uLong>(expectedSize)) {
                break;
            }
            // At the expected size: inflate one more chunk to see whether the
            // stream goes on, without keeping the bytes.
            stream.next_out  = reinterpret_cast<Bytef*>(overflow);
            stream.avail_out = sizeof(overflow);
        }
        result = inflate(&stream, Z_NO_FLUSH);
        // Without this case being an end, a truncated stream would have nothing left to read. The
        // result stays different from Z_STREAM_END, which is reported as -1 below.
        if (result == Z_BUF_ERROR && stream.avail_in == 0) {
            break;  // the input ended before the stream did
        }
    }
    const qint64 inflated = static_cast<qint64>(stream.total_out);
    inflateEnd(&stream);
    // Tested before the end state, because a stream that is too long was usually left before its
    // end and would otherwise be taken for a corrupt one.
    if (inflated > expectedSize) {
        out.resize(expectedSize);
        return inflated;
    }
    if (result != Z_STREAM_END) {
        out.clear();
        return -1;
    }
    // A stream that ended early shrinks the buffer to what was really written: 60 bytes out of 100
    // expected leave 60, and the caller sees the difference in the returned count.
    out.resize(static_cast<int>(qMin<qint64>(inflated, expectedSize)));
    return inflated;
}

} // namespace

FirmwareImage::FirmwareImage(QObject* parent)
    : QObject(parent)
{
}

// Replaces the handler for all FirmwareImage objects. _loadJsonFile calls it with the path of the
// cached parameter file and skips the call when the handler is empty.
void FirmwareImage::setParameterMetaDataHandler(ParameterMetaDataHandler handler)
{
    parameterMetaDataHandler() = std::move(handler);
}

// boardId is the id the connected board reported. It is compared with the file's own id for JSON
// firmware; .bin and .ihx files are loaded without such a comparison. The suffix test is
// case-sensitive, so a name ending in .BIN is unsupported.
bool FirmwareImage::loadFile(const QString& imageFilename, uint32_t boardId)
{
    _imageSize = 0;
    _boardId   = boardId;

    // Boards hold a few megabytes of flash: a far larger file is refused
    // before it is read (a JSON image is parsed and inflated whole).
    {
        QFile file(imageFilename);
        QString sizeError;
        // A file that doesn't exist skips the size test, so that the loader's own open fails and
        // reports the reason.
        if (file.exists() && !VntFileLimits::sizeWithin(file, VntFileLimits::firmwareFileBytes, tr("firmware files"), sizeError)) {
            emit statusMessage(tr("Firmware file %1 not loaded. %2").arg(imageFilename, sizeError));
            return false;
        }
    }

    if (imageFilename.endsWith(QLatin1String(".bin"))) {
        _binFormat = true;
        return _loadBinFile(imageFilename);
    }
    // JSON firmware counts as binary format too, since its image is unpacked into a flat file next
    // to the source.
    if (imageFilename.endsWith(QLatin1String(".px4")) || imageFilename.endsWith(QLatin1String(".apj"))) {
        _binFormat = true;
        return _loadJsonFile(imageFilename);
    }
    if (imageFilename.endsWith(QLatin1String(".ihx"))) {
        _binFormat = false;
        return _ihxLoad(imageFilename);
    }
    emit statusMessage(QStringLiteral("Unsupported file format"));
    return false;
}

// Notes the size and the path without reading any content, so the file must stay in place until it
// has been flashed.
bool FirmwareImage::_loadBinFile(const QString& binFilename)
{
    QFile binFile(binFilename);
    if (!binFile.open(QIODevice::ReadOnly)) {
        emit statusMessage(tr("Unabled to open firmware file %1, %2").arg(binFilename, binFile.errorString()));
        return false;
    }
    _imageSize = static_cast<uint32_t>(binFile.size());
    binFile.close();
    if (_imageSize == 0) {
        // Nothing to flash: erasing the board for it would leave it empty.
        emit statusMessage(tr("Firmware file has 0 length %1").arg(binFilename));
        return false;
    }
    _binFilePath = binFilename;
    return true;
}

// The order matters: keys, types and board id are checked before anything is written, so firmware
// for another board can't replace the cached parameter and airframe files. Metadata comes next and
// the image last, and only a failure with the image ends the load.
bool FirmwareImage::_loadJsonFile(const QString& jsonFilename)
{
    // Raw bytes, not a QString: the compressed values are found in the text
    // itself, and a firmware file is megabytes of base64.
    QByteArray rawText;
    {
        QFile jsonFile(jsonFilename);
        if (!jsonFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
            emit statusMessage(tr("Unable to open firmware file %1, error: %2").arg(jsonFilename, jsonFile.errorString()));
            return false;
        }
        rawText = jsonFile.readAll();
    }

    QJsonObject jsonObject;
    {
        const QJsonDocument doc = QJsonDocument::fromJson(rawText);
        if (doc.isNull()) {
            emit statusMessage(tr("Supplied file is not a valid JSON document"));
            return false;
        }
        jsonObject = doc.object();
    }

    QString errorString;
    // The metadata keys are not listed as required, since firmware without them can still be
    // flashed.
    const QStringList requiredKeys = { jsonBoardIdKey, jsonImageKey, jsonImageSizeKey };
    if (!JsonHelper::validateRequiredKeys(jsonObject, requiredKeys, errorString)) {
        emit statusMessage(tr("Firmware file missing required key: %1").arg(errorString));
        return false;
    }

    // The two lists are matched by position: a key added to one needs its type at the same place
    // in the other.
    const QStringList typeKeys = { jsonBoardIdKey, jsonParamXmlSizeKey, jsonParamXmlKey, jsonAirframeXmlSizeKey,
                                   jsonAirframeXmlKey, jsonImageSizeKey, jsonImageKey, jsonMavAutopilotKey };
    const QList<QJsonValue::Type> types = { QJsonValue::Double, QJsonValue::Double, QJsonValue::String, QJsonValue::Double,
                                            QJsonValue::String, QJsonValue::Double, QJsonValue::String, QJsonValue::Double };
    if (!JsonHelper::validateKeyTypes(jsonObject, typeKeys, types, errorString)) {
        emit statusMessage(tr("Firmware file has invalid key: %1").arg(errorString));
        return false;
    }

    const uint32_t firmwareBoardId = static_cast<uint32_t>(jsonObject.value(jsonBoardIdKey).toInt());
    // A board reported as 255 accepts images marked 255 or 9. The reverse does not hold: a board
    // reported as 9 refuses an image marked 255, which is built for the larger flash.
    if (firmwareBoardId != _boardId
            && !(_boardId == fmuV3VirtualBoardId && firmwareBoardId == fmuV2BoardId)) {
        emit statusMessage(tr("Downloaded firmware board id does not match hardware board id: %1 != %2")
                               .arg(firmwareBoardId).arg(_boardId));
        return false;
    }

    // The 12 is the value shown when the key is absent; it has no effect on loading.
    emit statusMessage(QStringLiteral("MAV_AUTOPILOT = %1").arg(jsonObject.value(jsonMavAutopilotKey).toInt(12)));

    // The metadata a firmware carries is a bonus: problems with it are shown and loading goes on.
    QByteArray metaData;
    // The same buffer serves both metadata values, as _inflateJsonValue empties it at the start of
    // each call.
    if (_inflateJsonValue(rawText, jsonObject, jsonParamXmlSizeKey, jsonParamXmlKey, metaData)) {
        const QString parameterFile = VntApplication::cachedParameterMetaDataFile();
        _writeMetaDataFile(parameterFile, metaData,
                           tr("Write failed for parameter meta data file, error: %1"),
                           tr("Unable to open parameter meta data file %1 for writing, error: %2"));
        if (parameterMetaDataHandler()) {
            parameterMetaDataHandler()(parameterFile);
        }
    }
    if (_inflateJsonValue(rawText, jsonObject, jsonAirframeXmlSizeKey, jsonAirframeXmlKey, metaData)) {
        _writeMetaDataFile(VntApplication::cachedAirframeMetaDataFile(), metaData,
                           tr("Write failed for airframe meta data file, error: %1"),
                           tr("Unable to open airframe meta data file %1 for writing, error: %2"));
    }
    metaData.clear();

    // The declared size is kept without the padding added below, so the unpacked file can be up to
    // three bytes longer than _imageSize.
    _imageSize = static_cast<uint32_t>(jsonObject.value(jsonImageSizeKey).toInt());

    QByteArray imageBytes;
    if (!_inflateJsonValue(rawText, jsonObject, jsonImageSizeKey, jsonImageKey, imageBytes)) {
        return false;
    }
    rawText.clear();
    rawText.squeeze();

    // The bootloader programs whole words.
    const int padding = (4 - imageBytes.size() % 4) % 4;
    // For 1001 bytes the remainder is 1 and three bytes are added, giving 1004. For 1000 bytes the
    // inner result is 4, and the outer modulo turns it into 0 instead of adding a needless word.
    imageBytes.append(padding, static_cast<char>(0xFF));

    // The name is fixed, so another load from the same directory overwrites this file. An image
    // object loaded earlier from there would then point at the new content.
    const QString decompressFilename = QFileInfo(jsonFilename).dir().filePath(QLatin1String(decompressedImageFileName));
    QFile decompressFile(decompressFilename);
    if (!decompressFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit statusMessage(tr("Unable to open decompressed file %1 for writing, error: %2")
                               .arg(decompressFilename, decompressFile.errorString()));
        return false;
    }
    const qint64 written = decompressFile.write(imageBytes);
    if (written != imageBytes.size()) {
        emit statusMessage(tr("Write failed for decompressed image file, error: %1").arg(decompressFile.errorString()));
        return false;
    }
    decompressFile.close();

    _binFilePath = decompressFilename;
    return true;
}

// The two texts take different arguments: openFailedText needs the file name and the error,
// writeFailedText just the error.
bool FirmwareImage::_writeMetaDataFile(const QString& fileName, const QByteArray& bytes,
                                       const QString& writeFailedText, const QString& openFailedText)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit statusMessage(openFailedText.arg(fileName, file.errorString()));
        return false;
    }
    // A partly written file is removed, because cut-off XML in the cache could later be taken for
    // complete metadata.
    if (file.write(bytes) != bytes.size()) {
        emit statusMessage(writeFailedText.arg(file.errorString()));
        file.close();
        file.remove();
        return false;
    }
    return true;
}

// Returns true only if the inflated length equals the declared one; on failure decompressed is
// left empty. Each failure emits its own message, so callers need not add one.
bool FirmwareImage::_inflateJsonValue(const QByteArray& rawText, const QJsonObject& jsonObject,
                                      const QString& sizeKey, const QString& bytesKey, QByteArray& decompressed)
{
    decompressed.clear();

    if (!jsonObject.contains(sizeKey)) {
        emit statusMessage(QStringLiteral("Firmware file missing %1 key").arg(sizeKey));
        return false;
    }
    // toInt() gives 0 for a value that is not a whole number in int range, and the test below
    // refuses that together with negative sizes.
    const int decompressedSize = jsonObject.value(sizeKey).toInt();
    if (decompressedSize <= 0 || decompressedSize > maxDecompressedSize) {
        emit statusMessage(tr("Firmware file has invalid decompressed size for %1").arg(sizeKey));
        return false;
    }

    // The value is taken from the raw text, after the last occurrence of
    // "key": " (one blank exactly), up to the next double quote.
    const QByteArray separator = "\"" + bytesKey.toUtf8() + "\": \"";
    // The quotes around the key keep "image" from matching inside "image_size". A file written
    // without the blank after the colon parses as JSON but fails here.
    const int start = rawText.lastIndexOf(separator);
    if (start < 0) {
        emit statusMessage(tr("Could not find compressed bytes for %1 in Firmware file").arg(bytesKey));
        return false;
    }
    const int valueStart = start + separator.size();
    // The base64 alphabet has neither quotes nor backslashes, so the next quote is the end of the
    // value and no escapes need handling.
    const int valueEnd   = rawText.indexOf('"', valueStart);
    if (valueEnd < 0) {
        emit statusMessage(tr("Incorrectly formed compressed bytes section for %1 in Firmware file").arg(bytesKey));
        return false;
    }

    // fromRawData wraps the text without copying megabytes, and the view is used up within this
    // statement while rawText is alive. fromBase64 skips characters outside its alphabet by
    // default, so damage there shows up in the inflate step or the size comparison.
    const QByteArray compressed = QByteArray::fromBase64(
        QByteArray::fromRawData(rawText.constData() + valueStart, valueEnd - valueStart));
    const qint64 actualSize = inflateZlib(compressed.constData(), compressed.size(), decompressedSize, decompressed);

    // Covers the -1 of a corrupt or truncated stream as well as a true length of 0, so the message
    // is the same for both.
    if (actualSize <= 0) {
        decompressed.clear();
        emit statusMessage(tr("Firmware file has 0 length %1").arg(bytesKey));
        return false;
    }
    // For an overlong stream the actual size shown is where inflating stopped, not the full
    // length: with 1000 declared and a stream of many megabytes it reads 17384, the 1000 kept
    // bytes plus one scratch buffer of 16384.
    if (actualSize != decompressedSize) {
        decompressed.clear();
        // Key, expected and actual size: the text names all three.
        emit statusMessage(tr("Size for decompressed %1 does not match stored size: Expected(%2) Actual(%3)")
                               .arg(bytesKey).arg(decompressedSize).arg(actualSize));
        return false;
    }

    emit statusMessage(tr("Successfully decompressed %1").arg(bytesKey));
    return true;
}

// Intel HEX checksum: the two's complement of the byte sum modulo 256. The bytes 02 01 00 00 AA BB
// add up to 0x168, of which 0x68 is kept, and the result is 0x98. A sum of 0 gives 0x100, which
// the cast brings back to 0.
quint8 FirmwareImage::ihxChecksum(const QByteArray& recordBytes)
{
    quint8 sum = 0;
    for (const char byte : recordBytes) {
        sum = static_cast<quint8>(sum + static_cast<quint8>(byte));
    }
    return static_cast<quint8>(0x100 - sum);
}

// Reads the records one by one, checks each checksum and joins neighbouring data into blocks.
// Results are gathered in local variables and copied to the members at the end-of-file record, the
// single way to succeed.
bool FirmwareImage::_ihxLoad(const QString& ihxFilename)
{
    _imageSize = 0;
    _ihxBlocks.clear();

    QFile ihxFile(ihxFilename);
    if (!ihxFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emit statusMessage(QStringLiteral("Unable to open firmware file %1, error: %2").arg(ihxFilename, ihxFile.errorString()));
        return false;
    }
    const QByteArray text = ihxFile.readAll();
    ihxFile.close();

    // The blocks are only kept when the whole file is sound: a corrupt file
    // must leave nothing that could be flashed.
    QList<IhxBlock> blocks;
    uint32_t        imageSize = 0;
    int             pos       = 0;
    int             line      = 0;

    // Reads a field of fixed width at pos and moves pos behind it. It returns false when the text
    // is too short or holds anything but hexadecimal digits.
    auto readHex = [&text, &pos](int digits, uint32_t& value) {
        if (pos + digits > text.size()) {
            return false;
        }
        bool ok = false;
        value = text.mid(pos, digits).toUInt(&ok, 16);
        // toUInt accepts a sign or blanks; a field is hexadecimal digits only.
        for (int i = 0; i < digits; i++) {
            // The cast is needed because isxdigit is undefined for negative values, which a plain
            // char above 0x7F can be.
            if (!isxdigit(static_cast<unsigned char>(text.at(pos + i)))) {
                ok = false;
            }
        }
        pos += digits;
        return ok;
    };

    while (true) {
        line++;
        // Also catches a file without an end-of-file record: after the last line pos reaches the
        // end of the text and the load fails. A blank line between records is refused in the same
        // way.
        if (pos >= text.size() || text.at(pos) != ':') {
            emit statusMessage(QStringLiteral("Incorrectly formatted .ihx file, line does not begin with :"));
            return false;
        }
        pos++;

        uint32_t byteCount = 0, address = 0, recordType = 0, checksum = 0;
        QByteArray data;
        // The && chain stops at the first bad field, so later fields are not read from a wrong
        // position. Two digits limit byteCount to 255 and four digits limit address to 0xFFFF.
        bool ok = readHex(2, byteCount) && readHex(4, address) && readHex(2, recordType);
        for (uint32_t i = 0; ok && i < byteCount; i++) {
            uint32_t byte = 0;
            ok = readHex(2, byte);
            data.append(static_cast<char>(byte));
        }
        ok = ok && readHex(2, checksum);
        if (!ok) {
            emit statusMessage(tr("Incorrectly formatted line in .ihx file, line too short"));
            return false;
        }

        // The checksum covers count, address with the high byte first, type and data, so the
        // record is rebuilt in that order from the parsed values.
        QByteArray record;
        record.append(static_cast<char>(byteCount));
        record.append(static_cast<char>(address >> 8));
        record.append(static_cast<char>(address & 0xFF));
        record.append(static_cast<char>(recordType));
        record.append(data);
        if (ihxChecksum(record) != checksum) {
            emit statusMessage(tr("Checksum mismatch in .ihx file at line %1: expected 0x%2, found 0x%3")
                                   .arg(line)
                                   .arg(ihxChecksum(record), 2, 16, QLatin1Char('0'))
                                   .arg(checksum, 2, 16, QLatin1Char('0')));
            return false;
        }

        if (recordType == 0 && byteCount == 0) {
            // Carries nothing to flash.
            const int lineEnd = text.indexOf('\n', pos);
            pos = lineEnd < 0 ? text.size() : lineEnd + 1;
        } else if (recordType == 0) {
            // A record that starts where the last block ends is joined to it: a block at 0x0000
            // with 16 bytes takes a record for 0x0010, while one for 0x0400 opens a new block. The
            // sum is 32 bits wide, so a block ending at 0x10000 does not wrap round and match
            // address 0. Blocks keep the order of the file.
            if (!blocks.isEmpty() && blocks.last().address + static_cast<uint32_t>(blocks.last().bytes.size()) == address) {
                blocks.last().bytes.append(data);
            } else {
                IhxBlock block;
                block.address = static_cast<quint16>(address);
                block.bytes   = data;
                blocks.append(block);
                qCDebug(FirmwareUpgradeVerboseLog) << QStringLiteral("_ihxLoad - new block - address:%1 size:%2 block:%3")
                                                          .arg(address).arg(byteCount).arg(blocks.count());
            }
            // Counts data bytes alone; gaps between blocks are not part of the image size.
            imageSize += byteCount;

            // Whatever follows the checksum on this line is skipped, and a last line without a
            // newline moves pos to the end of the text.
            const int lineEnd = text.indexOf('\n', pos);
            pos = lineEnd < 0 ? text.size() : lineEnd + 1;
        } else if (recordType == 1) {
            qCDebug(FirmwareUpgradeLog) << "_ihxLoad - EOF";
            if (imageSize == 0) {
                // Flashing it would erase the board and write nothing.
                emit statusMessage(tr("Firmware file %1 holds no data to flash").arg(ihxFilename));
                return false;
            }
            // Anything after the end-of-file record is left unread.
            _ihxBlocks = blocks;
            _imageSize = imageSize;
            return true;
        } else {
            // Intel HEX uses other record types for, among other things, upper address bits.
            // Skipping such a record would place the data after it at a wrong 16-bit address, so
            // the whole file is refused.
            emit statusMessage(tr("Unsupported record type in file: %1").arg(recordType));
            return false;
        }
    }
}
