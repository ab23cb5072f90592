#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFileDevice>
#include <QFlags>
#include <QString>

// Writes a file of the operator's work (a plan, a mission, a parameter or KML
// file, the credential store) whole or not at all.
//
// The bytes go into a new file beside the target, which takes the target's
// place by a rename only once every byte was written and the new file was
// synced. A full disk, a write error or the end of the process at any moment
// of the write therefore leave the earlier file as it was (or no file where
// there was none): never a cut or empty one. A kill can leave the unfinished
// new file beside the target, under the target's name with a suffix of six
// random characters added (".mission.A1b2C3"), never under the target's name.
//
// A replaced file keeps its mode (read-only stays read-only, also for a user
// who may write it anyway); a new file gets the process's default mode.
//
// Every failure comes back as false with a sentence for the operator: what
// went wrong ("The disk is full (No space left on device)" when there was no
// room, the system's own words otherwise) and, when a file was there before,
// that it was kept.
//
// Stateless and thread-safe (the write chunk hook is meant for tests only).
class VntWholeFile
{
    Q_DECLARE_TR_FUNCTIONS(VntWholeFile)

public:
    enum Option {
        NoOption  = 0x0,
        Text      = 0x1,   // the platform's line ends (as QIODevice::Text)
        OwnerOnly = 0x2,   // readable and writable by the owner alone, from the first byte on
    };
    Q_DECLARE_FLAGS(Options, Option)

    // Writes bytes to path whole. False, with reason set when given, when the
    // file was not replaced; the earlier file is untouched then.
    static bool write(const QString& path, const QByteArray& bytes, QString* reason = nullptr, Options options = NoOption);

    // The bytes are written in chunks of this size.
    static constexpr qint64 kChunkBytes = 64 * 1024;

    // Test seam: called after each chunk was written (bytes written so far,
    // all bytes), on the writing thread, before the file takes the target's
    // place; a test slows or stops the write there, or returns false to have
    // the disk full at that point (the write fails as on ENOSPC). Null (the
    // default) for none. Not for the station's own code.
    using ChunkHook = bool (*)(qint64 written, qint64 total);
    static void setChunkHookForTesting(ChunkHook hook);

private:
    static QString _reason(QFileDevice::FileError code, const QString& error, bool existed);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VntWholeFile::Options)
