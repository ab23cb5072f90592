#pragma once

#include <QByteArray>

#include <zlib.h>

// gzip-compresses data in memory with zlib's own deflate (for tests that need
// compressed files); empty on failure.
inline QByteArray vntTestGzip(const QByteArray& data, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream strm = {};
    if (deflateInit2(&strm, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return QByteArray();
    }
    QByteArray out(static_cast<int>(deflateBound(&strm, static_cast<uLong>(data.size()))), '\0');
    strm.next_in   = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    strm.avail_in  = static_cast<uInt>(data.size());
    strm.next_out  = reinterpret_cast<Bytef*>(out.data());
    strm.avail_out = static_cast<uInt>(out.size());
    const int ret = deflate(&strm, Z_FINISH);
    out.resize(static_cast<int>(strm.total_out));
    deflateEnd(&strm);
    return ret == Z_STREAM_END ? out : QByteArray();
}
