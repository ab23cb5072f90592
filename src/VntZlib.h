#pragma once

class QString;

// gzip decompression. Synchronous and stateless: any thread may call it.
namespace VntZlib
{
    // Decompresses the gzip file gzipFilename into decompressedFilename (created or
    // truncated). An empty input gives an empty output and success. A stream that
    // is corrupt or ends early is a failure: the partial output is removed.
    // Bytes after the end of the gzip stream are ignored.
    bool inflateGzipFile(const QString& gzipFilename, const QString& decompressedFilename);
}
