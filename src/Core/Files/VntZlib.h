#pragma once

#include <QtGlobal>

class QString;

// gzip decompression. Synchronous and stateless: any thread may call it.
namespace VntZlib
{
    // Decompresses the gzip file gzipFilename into decompressedFilename (created or
    // truncated). An empty input gives an empty output and success. A stream that
    // is corrupt or ends early is a failure: the partial output is removed.
    // Bytes after the end of the gzip stream are ignored. With maxOutputSize of 0
    // or more, output beyond that many bytes is a failure too (a small archive
    // from outside must not fill the disk).
    bool inflateGzipFile(const QString& gzipFilename, const QString& decompressedFilename, qint64 maxOutputSize = -1);
}
