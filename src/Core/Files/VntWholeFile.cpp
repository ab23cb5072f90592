#include "VntWholeFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<VntWholeFile::ChunkHook> s_chunkHook{ nullptr };

// A disk without room: ENOSPC (which Qt reports as a resource error) or a
// used-up quota.
bool diskFull(QFileDevice::FileError code, const QString& error)
{
    return code == QFileDevice::ResourceError || error == qt_error_string(ENOSPC) || error == qt_error_string(EDQUOT);
}

} // namespace

void VntWholeFile::setChunkHookForTesting(ChunkHook hook)
{
    s_chunkHook = hook;
}

QString VntWholeFile::_reason(QFileDevice::FileError code, const QString& error, bool existed)
{
    QString text = diskFull(code, error) ? tr("The disk is full (%1)").arg(error) : error;
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    if (existed) {
        text += QLatin1Char(' ') + tr("The earlier file is kept unchanged.");
    }
    return text;
}

bool VntWholeFile::write(const QString& path, const QByteArray& bytes, QString* reason, Options options)
{
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    // The error as the failing step left it: cancelWriting() and commit()
    // put their own words in its place.
    auto fail = [&](QFileDevice::FileError code, const QString& error) {
        if (reason) {
            *reason = _reason(code, error, existed);
        }
        return false;
    };

    // Unbuffered: each chunk reaches the system at once, so a write that
    // fails is seen at that write, with the system's own reason. (Buffered,
    // a small file would reach the system only in commit()'s final flush,
    // whose failure QSaveFile does not count: it would rename the cut file
    // over the target and report success.)
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (options & Text) {
        mode |= QIODevice::Text;
    }
    if (!file.open(mode)) {
        return fail(file.error(), file.errorString());
    }
    // The new file gets the earlier one's mode (a read-only file that root
    // may still write stays read-only: QSaveFile alone would add the write
    // bit for a user who may write it), or the owner's alone; before
    // anything is written, and the rename keeps it.
    const QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions permissions = (options & OwnerOnly)
        ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
        : existed ? QFileInfo(path).permissions() & modeBits : QFileDevice::Permissions();
    if (permissions != QFileDevice::Permissions() && !file.setPermissions(permissions)) {
        const QFileDevice::FileError code = file.error();
        const QString error = file.errorString();
        file.cancelWriting();
        return fail(code, error);
    }

    const qint64 total = bytes.size();
    qint64 written = 0;
    while (written < total) {
        const qint64 n = file.write(bytes.constData() + written, qMin(kChunkBytes, total - written));
        if (n <= 0) {
            const QFileDevice::FileError code = file.error();
            const QString error = file.errorString();
            file.cancelWriting();
            return fail(code, error);
        }
        written += n;
        ChunkHook hook = s_chunkHook.load();
        if (hook && !hook(written, total)) {
            file.cancelWriting();
            return fail(QFileDevice::ResourceError, qt_error_string(ENOSPC));
        }
    }
    // commit() syncs the new file and renames it over the target; it fails
    // (and removes the new file) when a write failed or the rename did.
    if (!file.commit()) {
        return fail(file.error(), file.errorString());
    }
    return true;
}
