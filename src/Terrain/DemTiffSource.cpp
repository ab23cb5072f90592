#include "DemTiffSource.h"

#include <cstring>

bool DemTiffSource::read(qint64 offset, qint64 length, QByteArray& bytes)
{
    if (offset < 0 || length < 0 || length > INT_MAX) {
        bytes.clear();
        return false;
    }
    bytes.resize(int(length));
    if (!readInto(offset, length, bytes.data())) {
        bytes.clear();
        return false;
    }
    return true;
}

bool DemMemorySource::readInto(qint64 offset, qint64 length, char* out)
{
    if (offset < 0 || length < 0 || offset > _bytes.size() - length) {
        return false;
    }
    std::memcpy(out, _bytes.constData() + offset, size_t(length));
    return true;
}

bool DemMemorySource::read(qint64 offset, qint64 length, QByteArray& bytes)
{
    if (offset < 0 || length < 0 || offset > _bytes.size() - length) {
        bytes.clear();
        return false;
    }
    // Valid while the caller's array lives, which outlasts the read.
    bytes = QByteArray::fromRawData(_bytes.constData() + offset, int(length));
    return true;
}

bool DemFileSource::readInto(qint64 offset, qint64 length, char* out)
{
    if (offset < 0 || length < 0 || !_file.seek(offset)) {
        return false;
    }
    // QFile::read may return less than asked only at the end of the file or
    // on an error: both mean the range is not (or no longer) there.
    qint64 done = 0;
    while (done < length) {
        const qint64 got = _file.read(out + done, length - done);
        if (got <= 0) {
            return false;
        }
        done += got;
    }
    return true;
}
