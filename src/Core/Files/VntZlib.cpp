/*
 * Unpacks a gzip file to disk through two small stack buffers, so memory use does not grow with
 * the file. inflateGzipFile owns both files and the zlib state, while inflateStream moves the data
 * and only reports success or failure. Once the output is open, a failure at any step ends with
 * the outer function deleting it.
 */
#include "VntZlib.h"

#include <QDebug>
#include <QFile>
#include <QString>

#include <zlib.h>

namespace {

constexpr int kBufferSize     = 5120;
// 15 bits is deflate's largest window (32 KiB), so no valid gzip stream needs more.
constexpr int kGzipWindowBits = 15 + 16;   // gzip wrapper only

bool inflateStream(QFile& inputFile, QFile& outputFile, z_stream& strm, qint64 maxOutputSize)
{
    unsigned char inputBuffer[kBufferSize];
    unsigned char outputBuffer[kBufferSize];
    bool          anyInput = false;

    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        const qint64 bytesRead = inputFile.read(reinterpret_cast<char*>(inputBuffer), kBufferSize);
        if (bytesRead < 0) {
            qWarning() << "VntZlib::inflateGzipFile: read input file failed:" << inputFile.fileName() << inputFile.errorString();
            return false;
        }
        if (bytesRead == 0) {
            if (!anyInput) {
                // An empty file holds no stream at all: nothing to decompress.
                return true;
            }
            qWarning() << "VntZlib::inflateGzipFile: input ended before the end of the gzip stream:" << inputFile.fileName();
            return false;
        }
        anyInput = true;

        strm.avail_in = static_cast<uInt>(bytesRead);
        strm.next_in  = inputBuffer;
        // One input block can expand to many output blocks, so inflate runs again as long as it
        // fills the buffer completely. A block that expands to 12000 bytes comes out as 5120, 5120
        // and 1760; the last leaves room in the buffer, which shows that the input is used up.
        do {
            strm.avail_out = kBufferSize;
            strm.next_out  = outputBuffer;

            ret = inflate(&strm, Z_NO_FLUSH);
            if (ret == Z_BUF_ERROR) {
                // No progress possible: the output buffer was filled exactly by the
                // previous call and this block is used up. Not an error; read on.
                ret = Z_OK;
                break;
            }
            if (ret != Z_OK && ret != Z_STREAM_END) {
                qWarning() << "VntZlib::inflateGzipFile: inflate failed:" << ret;
                return false;
            }

            const qint64 produced = kBufferSize - strm.avail_out;
            // Tested before the write, so the file never passes the limit: with 10000 allowed and
            // 5120 written, another full buffer would make 10240 and is refused.
            if (maxOutputSize >= 0 && outputFile.pos() + produced > maxOutputSize) {
                qWarning() << "VntZlib::inflateGzipFile: output larger than" << maxOutputSize << "bytes:" << inputFile.fileName();
                return false;
            }
            if (outputFile.write(reinterpret_cast<const char*>(outputBuffer), produced) != produced) {
                qWarning() << "VntZlib::inflateGzipFile: output file write failed:" << outputFile.fileName() << outputFile.errorString();
                return false;
            }
        } while (strm.avail_out == 0 && ret != Z_STREAM_END);
    }
    return true;
}

} // namespace

bool VntZlib::inflateGzipFile(const QString& gzipFilename, const QString& decompressedFilename, qint64 maxOutputSize)
{
    QFile inputFile(gzipFilename);
    if (!inputFile.open(QIODevice::ReadOnly)) {
        qWarning() << "VntZlib::inflateGzipFile: open input file failed" << gzipFilename << inputFile.errorString();
        return false;
    }

    QFile outputFile(decompressedFilename);
    // From here on an earlier file of this name is lost, even if decompression fails; an input
    // that cannot be opened has returned above and leaves it alone.
    if (!outputFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "VntZlib::inflateGzipFile: open output file failed" << decompressedFilename << outputFile.errorString();
        return false;
    }

    // The zeroed fields select zlib's default allocator and an empty input, both of which
    // inflateInit2 reads.
    z_stream strm = {};
    const int initResult = inflateInit2(&strm, kGzipWindowBits);
    if (initResult != Z_OK) {
        qWarning() << "VntZlib::inflateGzipFile: inflateInit2 failed:" << initResult;
        outputFile.close();
        outputFile.remove();
        return false;
    }

    bool success = inflateStream(inputFile, outputFile, strm, maxOutputSize);
    inflateEnd(&strm);
    inputFile.close();

    // QFile buffers writes, so a full disk may show only at this flush; close() returns no result
    // to test.
    if (success && !outputFile.flush()) {
        qWarning() << "VntZlib::inflateGzipFile: output file write failed:" << outputFile.fileName() << outputFile.errorString();
        success = false;
    }
    outputFile.close();
    // A partial result must not pass for the file the caller expected.
    if (!success) {
        outputFile.remove();
    }
    return success;
}
