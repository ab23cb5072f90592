#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <functional>

// Generated SRTM height files for the terrain tests.
namespace {
namespace HgtFile {

constexpr int kSamples3ArcSeconds = 1201;
constexpr int kSamples1ArcSecond  = 3601;

// A height for every sample that tells its row and column apart from its
// neighbours' (one row off differs by 37 m, one column off by 11 m).
inline qint16 sampleHeight(int row, int column)
{
    return static_cast<qint16>((row * 37 + column * 11) % 9000);
}

// Writes a square grid of samplesPerSide big-endian heights (rows from the
// north) to path; height(row, column) gives each sample. False on failure.
inline bool write(const QString& path, int samplesPerSide,
                  const std::function<qint16(int, int)>& height = sampleHeight)
{
    QByteArray bytes(samplesPerSide * samplesPerSide * 2, '\0');
    char* data = bytes.data();
    for (int row = 0; row < samplesPerSide; row++) {
        for (int column = 0; column < samplesPerSide; column++) {
            qToBigEndian<qint16>(height(row, column), data + 2 * (row * samplesPerSide + column));
        }
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes size bytes of zeros (for files of a wrong size).
inline bool writeBytes(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace HgtFile
} // namespace
