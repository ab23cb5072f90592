// The operator's files written whole or not at all: a new file replaces the
// earlier one only whole; a write that fails (a file size limit, a full disk
// in a small file system of its own) or a process killed in the middle of
// the write leaves the earlier file byte for byte, and a failure says why.

#include "VntFileSizeLimit.h"
#include "VntWholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Owner, group and others (QFile's "user" bits repeat the owner's).
const QFile::Permissions kModeBits(0x7077);

// A payload of several chunks whose every byte differs from its neighbours'
// chunk (a chunk written twice or left out shows).
QByteArray payload(qint64 size, char seed)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); i++) {
        bytes[i] = char(seed + i % 251 + i / VntWholeFile::kChunkBytes);
    }
    return bytes;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

// The child's side of a pipe to the test: one line of text.
void report(int fd, const QByteArray& text)
{
    const QByteArray line = text + '\n';
    ssize_t ignored = ::write(fd, line.constData(), size_t(line.size()));
    Q_UNUSED(ignored)
}

// Reads what the child wrote until it closes its end (at its exit) or the
// generous time-out passes (a child that hangs).
QByteArray readReport(int fd, int timeoutMs)
{
    QByteArray text;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        pollfd p{ fd, POLLIN, 0 };
        if (poll(&p, 1, 200) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        text.append(buffer, int(n));
    }
    return text.trimmed();
}

// A child stopped in the middle of its write: it tells the test after the
// chunk it is to stop at, then waits to be killed.
int s_stopAfterChunk = 0;
int s_stopPipe = -1;
bool stopAtChunk(qint64 written, qint64 total)
{
    const qint64 chunk = (written + VntWholeFile::kChunkBytes - 1) / VntWholeFile::kChunkBytes;
    const bool last = written == total;
    if (chunk == s_stopAfterChunk || (s_stopAfterChunk < 0 && last)) {
        report(s_stopPipe, "stopped");
        for (;;) {
            pause();
        }
    }
    return true;
}

// Exit codes of the disk-full child.
constexpr int kChildPassed = 0;
constexpr int kChildFailed = 1;
constexpr int kChildCannotMount = 77;

bool writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// In a mount namespace of its own (as root, or as another user in a user
// namespace of its own where the kernel allows one) the child puts a small
// file system of 64 KiB over folder, so that the disk is really full.
bool mountSmallDisk(const QByteArray& folder, QByteArray& why)
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = QByteArray("no mount namespace of its own: ") + QByteArray(strerror(errno));
            return false;
        }
        writeProcFile("/proc/self/setgroups", "deny");
        if (!writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            || !writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")) {
            why = QByteArray("no user mapping in the user namespace: ") + QByteArray(strerror(errno));
            return false;
        }
    }
    // Nothing mounted here reaches the machine's own mounts.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = QByteArray("mounts cannot be made private: ") + QByteArray(strerror(errno));
        return false;
    }
    if (mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
        why = QByteArray("no small tmpfs: ") + QByteArray(strerror(errno));
        return false;
    }
    return true;
}

} // namespace

class WholeFileTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        VntWholeFile::setChunkHookForTesting(nullptr);
    }

    // A new file and a replaced one hold exactly the bytes given, also
    // across several chunks; an empty file is written too (as asked).
    void writesWholeFiles_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("one chunk") << VntWholeFile::kChunkBytes;
        QTest::newRow("three chunks and a bit") << 3 * VntWholeFile::kChunkBytes + 17;
    }

    void writesWholeFiles()
    {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plan.plan"));
        const QByteArray first = payload(size, 'a');
        QString reason = QStringLiteral("untouched");
        QVERIFY(VntWholeFile::write(path, first, &reason));
        QCOMPARE(reason, QStringLiteral("untouched"));
        QCOMPARE(readAll(path), first);

        const QByteArray second = payload(size + 5, 'k');
        QVERIFY(VntWholeFile::write(path, second));
        QCOMPARE(readAll(path), second);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("plan.plan") });
    }

    // Owner-only files are so from their first byte on; without the option
    // a replaced file keeps its mode.
    void accessOfTheFile()
    {
        QTemporaryDir dir;
        const QString secret = dir.filePath(QStringLiteral("credentials"));
        QVERIFY(VntWholeFile::write(secret, "key", nullptr, VntWholeFile::OwnerOnly));
        QCOMPARE(QFile::permissions(secret) & kModeBits, QFile::ReadOwner | QFile::WriteOwner);

        const QString shared = dir.filePath(QStringLiteral("shared.plan"));
        QVERIFY(writePlain(shared, "old"));
        const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(shared, mode));
        QVERIFY(VntWholeFile::write(shared, "new"));
        QCOMPARE(QFile::permissions(shared) & kModeBits, mode);
    }

    // A write that fails keeps the earlier file and leaves nothing beside it;
    // the reason is the system's, and says that the earlier file was kept
    // when there was one.
    void failedWriteKeepsEarlierFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<qint64>("limit");      // 0: none
        QTest::addColumn<qint64>("size");       // of the new content
        QTest::addColumn<QString>("reason");    // what it starts with

        const qint64 large = 5 * VntWholeFile::kChunkBytes;
        QTest::newRow("folder missing") << "gone/plan.plan" << false << qint64(0) << large
                                        << QString::fromLocal8Bit(strerror(ENOENT));
        QTest::newRow("file too large, earlier file") << "plan.plan" << true << 2 * VntWholeFile::kChunkBytes << large
                                                      << QString::fromLocal8Bit(strerror(EFBIG));
        QTest::newRow("file too large in the first chunk") << "plan.plan" << true << qint64(1000) << large
                                                           << QString::fromLocal8Bit(strerror(EFBIG));
        // Small enough for a write buffer, whose failure would only show
        // when it is flushed at the end.
        QTest::newRow("small file too large") << "plan.plan" << true << qint64(1000) << qint64(3000)
                                              << QString::fromLocal8Bit(strerror(EFBIG));
    }

    void failedWriteKeepsEarlierFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, earlier);
        QFETCH(qint64, limit);
        QFETCH(qint64, size);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QByteArray before = payload(700, 'e');
        if (earlier) {
            QVERIFY(writePlain(path, before));
        }
        QString said;
        bool written = true;
        {
            std::unique_ptr<VntFileSizeLimit> fileLimit;
            if (limit > 0) {
                fileLimit = std::make_unique<VntFileSizeLimit>(limit);
                QVERIFY(fileLimit->active());
            }
            written = VntWholeFile::write(path, payload(size, 'n'), &said);
        }
        QVERIFY(!written);
        QVERIFY2(said.startsWith(reason), qPrintable(said));
        QCOMPARE(said.endsWith(QStringLiteral("The earlier file is kept unchanged.")), earlier);
        QVERIFY2(!said.contains(QStringLiteral("canceled")), qPrintable(said));
        if (earlier) {
            QCOMPARE(readAll(path), before);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ name });
        } else {
            QVERIFY(!QFileInfo::exists(path));
        }
    }

    // A disk with no room left (a file system of 64 KiB of its own, in a
    // child process): the write fails at once, says that the disk is full,
    // and the earlier file stays as it was, alone in its folder.
    void fullDiskSaysSo()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray folder = QFile::encodeName(dir.path());
        int fds[2];
        QVERIFY(pipe(fds) == 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(fds[0]);
            QByteArray why;
            if (!mountSmallDisk(folder, why)) {
                report(fds[1], why);
                _exit(kChildCannotMount);
            }
            const QString path = QDir(dir.path()).filePath(QStringLiteral("Vehicle mission.mission"));
            const QByteArray before = payload(8 * 1024, 'e');
            if (!writePlain(path, before)) {
                report(fds[1], "the earlier file could not be written");
                _exit(kChildFailed);
            }
            QString reason;
            if (VntWholeFile::write(path, payload(256 * 1024, 'n'), &reason, VntWholeFile::Text)) {
                report(fds[1], "256 KiB were written to a disk of 64 KiB");
                _exit(kChildFailed);
            }
            const QString expected = QStringLiteral("The disk is full (%1). The earlier file is kept unchanged.")
                                         .arg(QString::fromLocal8Bit(strerror(ENOSPC)));
            if (reason != expected) {
                report(fds[1], "reason: " + reason.toUtf8() + " | expected: " + expected.toUtf8());
                _exit(kChildFailed);
            }
            if (readAll(path) != before) {
                report(fds[1], "the earlier file changed");
                _exit(kChildFailed);
            }
            const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            if (files != QStringList{ QStringLiteral("Vehicle mission.mission") }) {
                report(fds[1], "files left: " + files.join(QStringLiteral(", ")).toUtf8());
                _exit(kChildFailed);
            }
            _exit(kChildPassed);
        }
        ::close(fds[1]);
        const QByteArray said = readReport(fds[0], 60000);
        ::close(fds[0]);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), said.constData());
        if (WEXITSTATUS(status) == kChildCannotMount) {
            QSKIP(qPrintable(QStringLiteral("No small file system can be mounted on this machine to fill: %1")
                                 .arg(QString::fromLocal8Bit(said))));
        }
        QVERIFY2(WEXITSTATUS(status) == kChildPassed, said.constData());
    }

    // A process killed while it writes (after its first chunk, or after its
    // last one, before the new file takes the old one's place) leaves the
    // earlier file byte for byte: never a cut one.
    void killDuringWriteLeavesEarlierFile_data()
    {
        QTest::addColumn<int>("stopAfterChunk");    // -1: the last
        QTest::newRow("after the first chunk") << 1;
        QTest::newRow("after the last chunk") << -1;
    }

    void killDuringWriteLeavesEarlierFile()
    {
        QFETCH(int, stopAfterChunk);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vehicle.params"));
        const QByteArray before = payload(3000, 'e');
        QVERIFY(writePlain(path, before));
        const QByteArray after = payload(4 * VntWholeFile::kChunkBytes + 99, 'n');

        int fds[2];
        QVERIFY(pipe(fds) == 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(fds[0]);
            s_stopAfterChunk = stopAfterChunk;
            s_stopPipe = fds[1];
            VntWholeFile::setChunkHookForTesting(stopAtChunk);
            VntWholeFile::write(path, after);
            report(fds[1], "the write was not stopped");
            _exit(kChildFailed);
        }
        ::close(fds[1]);
        // The child says when it stands in the middle of its write.
        QElapsedTimer timer;
        timer.start();
        QByteArray said;
        while (!said.contains('\n') && timer.elapsed() < 60000) {
            pollfd p{ fds[0], POLLIN, 0 };
            if (poll(&p, 1, 200) > 0) {
                char buffer[128];
                const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
                if (n <= 0) {
                    break;
                }
                said.append(buffer, int(n));
            }
        }
        kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        ::close(fds[0]);
        QCOMPARE(said.trimmed(), QByteArray("stopped"));
        QVERIFY(WIFSIGNALED(status));

        QCOMPARE(readAll(path), before);
        // What the killed write left is beside it, under another name.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(name == QStringLiteral("vehicle.params") || name.startsWith(QStringLiteral("vehicle.params.")),
                     qPrintable(name));
        }
    }
};

QTEST_GUILESS_MAIN(WholeFileTest)
#include "WholeFileTest.moc"
