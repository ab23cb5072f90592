#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QJsonObject;

// One run of Intel HEX data at a 16-bit flash address.
struct IhxBlock {
    quint16    address = 0;
    QByteArray bytes;
};

// A firmware file turned into what the serial bootloader sends: a binary file
// on disk (".bin", and the image unpacked from a ".px4" or ".apj") or a list of
// address blocks (".ihx"). Loading checks that the file is meant for the
// connected board; a ".px4"/".apj" may also carry parameter and airframe
// metadata, which are written to the station's metadata cache on the way.
//
// Loaded once on the GUI thread; afterwards the upgrade worker only reads it.
// Every problem, fatal or not, is reported through statusMessage.
class FirmwareImage : public QObject
{
    Q_OBJECT

public:
    explicit FirmwareImage(QObject* parent = nullptr);

    // Loads imageFilename by its (case-sensitive) ending for a board reporting boardId.
    bool loadFile(const QString& imageFilename, uint32_t boardId);

    bool                   isBinFormat() const { return _binFormat; }
    QString                binFilePath() const { return _binFilePath; }
    uint32_t               imageSize() const   { return _imageSize; }
    const QList<IhxBlock>& ihxBlocks() const   { return _ihxBlocks; }

    // Receives the path of a freshly written parameter metadata file so that the
    // parameter metadata cache can take it over. Process-wide; set at start-up.
    using ParameterMetaDataHandler = std::function<void(const QString& metaDataFile)>;
    static void setParameterMetaDataHandler(ParameterMetaDataHandler handler);

    // The file next to a ".px4"/".apj" into which its image is unpacked.
    static constexpr const char* decompressedImageFileName = "PX4FlashUpgrade.bin";

    // The Intel HEX record checksum: the two's complement of the byte sum.
    static quint8 ihxChecksum(const QByteArray& recordBytes);

signals:
    void statusMessage(const QString& warningtext);
    // Declared for the page; the loader reports everything through statusMessage.
    void errorMessage(const QString& errorString);

private:
    bool _loadBinFile(const QString& binFilename);
    bool _loadJsonFile(const QString& jsonFilename);
    bool _ihxLoad(const QString& ihxFilename);

    // Inflates the base64 zlib value of bytesKey, found in the raw file text.
    bool _inflateJsonValue(const QByteArray& rawText, const QJsonObject& jsonObject,
                           const QString& sizeKey, const QString& bytesKey, QByteArray& decompressed);
    // Writes metadata bytes to a cache file; non-fatal, reports its own problems.
    bool _writeMetaDataFile(const QString& fileName, const QByteArray& bytes,
                            const QString& writeFailedText, const QString& openFailedText);

    bool            _binFormat = false;
    uint32_t        _boardId   = 0;
    QString         _binFilePath;
    QList<IhxBlock> _ihxBlocks;
    uint32_t        _imageSize = 0;
};
