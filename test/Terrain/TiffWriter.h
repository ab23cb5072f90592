/*
 * Builds a complete TIFF in memory from an Image and returns its bytes. write() cuts the samples
 * into tiles or strips with chunkBytes(), passes them through one shared LzwEncoder when lzw is
 * set, and appends them behind an 8-byte header. It then merges its own tags with those in
 * Image::tags, which callers make with the Entry helpers. The directory comes last, so its offset
 * is patched into the header once everything before it is in place.
 */
#pragma once

// A small little-endian TIFF writer for tests: single-band 32-bit float
// elevation models in strips or tiles, uncompressed or LZW, with the GeoTIFF
// tags and GeoKeys a test chooses (nothing is filled in behind its back).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QVector>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace TiffWriter {

enum Type : quint16 { Ascii = 2, Short = 3, Long = 4, Double = 12 };

// One directory entry: its values as little-endian bytes.
struct Entry {
    quint16    type  = Short;
    quint32    count = 0;
    QByteArray data;
};

inline Entry shorts(const QVector<quint16>& values)
{
    Entry e{ Short, quint32(values.count()), QByteArray(values.count() * 2, '\0') };
    for (int i = 0; i < values.count(); ++i) {
        qToLittleEndian<quint16>(values[i], e.data.data() + 2 * i);
    }
    return e;
}

inline Entry longs(const QVector<quint32>& values)
{
    Entry e{ Long, quint32(values.count()), QByteArray(values.count() * 4, '\0') };
    for (int i = 0; i < values.count(); ++i) {
        qToLittleEndian<quint32>(values[i], e.data.data() + 4 * i);
    }
    return e;
}

inline Entry doubles(const QVector<double>& values)
{
    Entry e{ Double, quint32(values.count()), QByteArray(values.count() * 8, '\0') };
    for (int i = 0; i < values.count(); ++i) {
        quint64 bits;
        std::memcpy(&bits, &values[i], 8);
        qToLittleEndian<quint64>(bits, e.data.data() + 8 * i);
    }
    return e;
}

inline Entry ascii(const QByteArray& text)   // text with its NUL, as GDAL writes it
{
    return Entry{ Ascii, quint32(text.size()), text };
}

// TIFF's LZW (MSB first, early change, Clear before the table fills).
// Array-based dictionary with generation stamps, fast enough for 100 MB.
class LzwEncoder
{
public:
    LzwEncoder() : _child(4096 * 256), _stamp(4096 * 256, 0) {}

    // Follows the longest known string w, writes its code and stores w plus the next byte as a new
    // entry. The bytes 65 65 65 give the codes 256, 65, 258, 257: the pair becomes entry 258 and
    // is used at once. These are 36 bits, so 5 bytes with the last one padded. Empty input gives
    // just Clear and the end code.
    QByteArray encode(const char* data, int length)
    {
        _out.clear();
        _bitBuffer = 0;
        _bitCount = 0;
        _reset();
        _emit(256);
        if (length > 0) {
            int w = quint8(data[0]);
            for (int i = 1; i < length; ++i) {
                const int b = quint8(data[i]);
                const int key = w * 256 + b;
                if (_stamp[key] == _generation) {
                    w = _child[key];
                    continue;
                }
                _emitData(w);
                _stamp[key] = _generation;
                _child[key] = _next++;
                if (_next >= 4094) {
                    // Clear goes out before the reset, because the decoder still reads it at the
                    // old width of 12 bits; after the reset it would be written with 9.
                    _emit(256);
                    _reset();
                }
                w = b;
            }
            _emitData(w);
        }
        _emit(257);
        if (_bitCount > 0) {
            _out.append(char(_bitBuffer << (8 - _bitCount)));
        }
        return _out;
    }

private:
    static int _width(int decoderNext)
    {
        // The width grows one entry early: with 511 as the decoder's next entry a code already
        // takes 10 bits, although 511 still fits into 9.
        return decoderNext < 511 ? 9 : decoderNext < 1023 ? 10 : decoderNext < 2047 ? 11 : 12;
    }
    void _reset()
    {
        // Stamps of earlier generations no longer match, which empties the dictionary without
        // touching its 4096 * 256 slots. Stamps start at 0, so the first encode() must pass here
        // before any lookup.
        ++_generation;
        _next = 258;
        _decoderNext = 258;
        _emittedSinceClear = 0;
    }
    // A data code: the decoder adds an entry for every one but the first after Clear.
    void _emitData(int code)
    {
        // Written before the count moves on, so the width follows what the decoder knew before
        // reading this code. Its table stays one entry behind _next.
        _emit(code);
        if (_emittedSinceClear++ > 0) {
            ++_decoderNext;
        }
    }
    void _emit(int code)
    {
        const int width = _width(_decoderNext);
        _bitBuffer = (_bitBuffer << width) | quint32(code);
        _bitCount += width;
        while (_bitCount >= 8) {
            _out.append(char((_bitBuffer >> (_bitCount - 8)) & 0xFF));
            _bitCount -= 8;
        }
        _bitBuffer &= (1u << _bitCount) - 1;
    }

    std::vector<int>      _child;
    std::vector<quint32>  _stamp;
    quint32               _generation = 0;
    int                   _next = 258;
    int                   _decoderNext = 258;
    int                   _emittedSinceClear = 0;
    QByteArray            _out;
    quint32               _bitBuffer = 0;
    int                   _bitCount = 0;
};

struct Image {
    quint32        width  = 0;
    quint32        height = 0;
    // Must hold at least width * height values, as chunkBytes() indexes by the image size alone.
    QVector<float> samples;                 // row-major, row 0 north
    quint32        tileWidth  = 0;          // tiles when both are set
    quint32        tileHeight = 0;
    quint32        rowsPerStrip = 1;        // 0: no RowsPerStrip tag
    bool           lzw = false;
    QMap<quint16, Entry> tags;              // further tags (GeoTIFF, predictor, overrides)
};

// The GeoKey directory of keys (id, value), all single SHORTs in the directory.
inline Entry geoKeys(const QList<QPair<quint16, quint16>>& keys)
{
    // One key (1024, 2) gives 1, 1, 0, 1, 1024, 0, 1, 2. Keys stay in the order given.
    QVector<quint16> values{ 1, 1, 0, quint16(keys.count()) };
    for (const auto& key : keys) {
        values << key.first << 0 << 1 << key.second;
    }
    return shorts(values);
}

inline Entry raw(const QByteArray& bytes, quint16 type, quint32 count) { return Entry{ type, count, bytes }; }

// The bytes of one chunk of samples, zero-padded past the image's edges.
inline QByteArray chunkBytes(const Image& image, quint32 x0, quint32 y0, quint32 w, quint32 h)
{
    QByteArray bytes(int(w * h * 4), '\0');
    for (quint32 r = 0; r < h; ++r) {
        for (quint32 c = 0; c < w; ++c) {
            // A tile 256 wide at x0 = 256 of an image 300 wide takes columns 0 to 43 from the
            // samples and leaves 44 to 255 zero.
            if (y0 + r < image.height && x0 + c < image.width) {
                const float v = image.samples[int((y0 + r) * image.width + x0 + c)];
                std::memcpy(bytes.data() + 4 * (r * w + c), &v, 4);
            }
        }
    }
    return bytes;
}

// The whole file: header, chunks, tag data, then the directory.
inline QByteArray write(const Image& image)
{
    // The explicit length keeps the NUL bytes, which would otherwise end the string. The last four
    // are the directory offset, filled in below.
    QByteArray file("II\x2A\0\0\0\0\0", 8);
    LzwEncoder encoder;
    QVector<quint32> offsets;
    QVector<quint32> counts;
    auto addChunk = [&](const QByteArray& plain) {
        // Each encode() starts with Clear, so every chunk can be decoded by itself although the
        // encoder is shared.
        const QByteArray stored = image.lzw ? encoder.encode(plain.constData(), plain.size()) : plain;
        offsets << quint32(file.size());
        counts << quint32(stored.size());
        file.append(stored);
    };
    const bool tiled = image.tileWidth && image.tileHeight;
    if (tiled) {
        for (quint32 y = 0; y < image.height; y += image.tileHeight) {
            for (quint32 x = 0; x < image.width; x += image.tileWidth) {
                addChunk(chunkBytes(image, x, y, image.tileWidth, image.tileHeight));
            }
        }
    } else {
        // Without rowsPerStrip the image is one strip. Strips are cut at the bottom edge, not
        // padded as tiles are: 5 rows in strips of 2 give 2, 2 and 1.
        const quint32 rows = image.rowsPerStrip ? image.rowsPerStrip : image.height;
        for (quint32 y = 0; y < image.height; y += rows) {
            addChunk(chunkBytes(image, 0, y, image.width, qMin(rows, image.height - y)));
        }
    }

    // QMap iterates by ascending key, the order TIFF demands of directory entries.
    QMap<quint16, Entry> tags;
    tags[256] = longs({ image.width });
    tags[257] = longs({ image.height });
    tags[258] = shorts({ 32 });
    tags[259] = shorts({ quint16(image.lzw ? 5 : 1) });
    tags[277] = shorts({ 1 });
    tags[284] = shorts({ 1 });
    tags[339] = shorts({ 3 });
    if (tiled) {
        tags[322] = longs({ image.tileWidth });
        tags[323] = longs({ image.tileHeight });
        tags[324] = longs(offsets);
        tags[325] = longs(counts);
    } else {
        tags[273] = longs(offsets);
        tags[279] = longs(counts);
        if (image.rowsPerStrip) {
            tags[278] = longs({ image.rowsPerStrip });
        }
    }
    // Comes last so that a caller's entry replaces the whole computed one. The chunks are already
    // stored, so an override changes the directory alone.
    for (auto it = image.tags.cbegin(); it != image.tags.cend(); ++it) {
        tags[it.key()] = it.value();
    }

    // Values longer than four bytes go before the directory.
    QMap<quint16, quint32> valueFields;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        const QByteArray& data = it.value().data;
        if (data.size() > 4) {
            if (file.size() % 2) {
                file.append('\0');
            }
            valueFields[it.key()] = quint32(file.size());
            file.append(data);
        } else {
            // Short values sit in the directory entry itself, from its first byte on. shorts({ 32
            // }) becomes the bytes 20 00 00 00 hex, read as 32 here and written back as the same
            // bytes below.
            QByteArray field = data.leftJustified(4, '\0');
            valueFields[it.key()] = qFromLittleEndian<quint32>(field.constData());
        }
    }
    if (file.size() % 2) {
        file.append('\0');
    }
    // Must precede the append of the directory, while the file's size is still the directory's
    // offset.
    qToLittleEndian<quint32>(quint32(file.size()), file.data() + 4);
    // Two bytes of count, 12 per entry and four zero bytes for no further directory: 10 tags take
    // 126 bytes.
    QByteArray directory(2 + tags.count() * 12 + 4, '\0');
    qToLittleEndian<quint16>(quint16(tags.count()), directory.data());
    int at = 2;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it, at += 12) {
        qToLittleEndian<quint16>(it.key(), directory.data() + at);
        qToLittleEndian<quint16>(it.value().type, directory.data() + at + 2);
        qToLittleEndian<quint32>(it.value().count, directory.data() + at + 4);
        qToLittleEndian<quint32>(valueFields[it.key()], directory.data() + at + 8);
    }
    file.append(directory);
    return file;
}

} // namespace TiffWriter
