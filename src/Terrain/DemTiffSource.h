#pragma once

#include <QByteArray>
#include <QFile>

// The bytes of a GeoTIFF file as the elevation reader asks for them: a range
// at a time, copied out by ordinary reads. A file another program cuts short
// while it is decoded gives a failed read, never a fault.
class DemTiffSource
{
public:
    virtual ~DemTiffSource() = default;

    // The size when the read began; ranges are checked against it.
    virtual qint64 size() const = 0;
    // Exactly `length` bytes from `offset` into `out`; false when the source
    // no longer holds them all.
    virtual bool readInto(qint64 offset, qint64 length, char* out) = 0;
    // The same into `bytes`, resized to `length` (emptied on failure).
    virtual bool read(qint64 offset, qint64 length, QByteArray& bytes);
};

// A whole file already in memory: ranges are handed out without a copy.
class DemMemorySource : public DemTiffSource
{
public:
    explicit DemMemorySource(const QByteArray& bytes) : _bytes(bytes) {}

    qint64 size() const override { return _bytes.size(); }
    bool readInto(qint64 offset, qint64 length, char* out) override;
    bool read(qint64 offset, qint64 length, QByteArray& bytes) override;

private:
    const QByteArray& _bytes;
};

// An open file, read range by range.
class DemFileSource : public DemTiffSource
{
public:
    // `file` stays open and owned by the caller while the source is used.
    explicit DemFileSource(QFile& file) : _file(file), _size(file.size()) {}

    qint64 size() const override { return _size; }
    bool readInto(qint64 offset, qint64 length, char* out) override;

private:
    QFile& _file;
    const qint64 _size;
};
