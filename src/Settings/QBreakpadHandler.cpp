/*
 * Keeps everything the signal handler needs in file-level globals, because code running in signal
 * context may not allocate or take locks. The constructor fills the application text, registers an
 * alternate stack and installs the handlers; setDumpPath then publishes a folder through
 * g_activeDir. When a fatal signal arrives, fatalSignalHandler reads that index, builds the file
 * name and header in stack buffers, writes the dump and raises the signal again with its default
 * action. While the index is -1, no dump is written. Outside Linux only the path is stored.
 */
#include "QBreakpadHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGlobalStatic>

#ifdef Q_OS_LINUX
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#endif

Q_GLOBAL_STATIC(QBreakpadHandler, globalBreakpadHandler)

QBreakpadHandler* QBreakpadHandler::instance()
{
    // Q_GLOBAL_STATIC gives null once the object has been destroyed at process exit, so very late
    // callers must expect that.
    return globalBreakpadHandler();
}

#ifdef Q_OS_LINUX

namespace {

constexpr int    kFatalSignals[] = { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL };
constexpr int    kSignalCount    = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
// Counts the terminating zero: the longest accepted folder is 4095 bytes.
constexpr size_t kPathMax        = 4096;
constexpr size_t kAltStackSize   = 64 * 1024;

// Two folder buffers: setDumpPath fills the one not in use and then switches
// the index, so a handler never reads a half-written path.
char             g_dumpDirs[2][kPathMax];
// Index into g_dumpDirs, or -1 for no folder.
std::atomic<int> g_activeDir { -1 };
char             g_appInfo[256];
// Saved actions, in the order of kFatalSignals.
struct sigaction g_previous[kSignalCount];
bool             g_installed = false;
// Never freed, because the kernel keeps pointing at it after the handlers are restored.
char*            g_altStack  = nullptr;

// --- async-signal-safe helpers: no allocation, no locks, no stdio ---

size_t appendText(char* buf, size_t pos, size_t size, const char* text)
{
    // Needs pos < size and keeps one byte for the zero. With size 8 and pos 5, "abc" stores "ab",
    // puts the zero at 7 and returns 7.
    while (*text && pos + 1 < size) {
        buf[pos++] = *text++;
    }
    buf[pos] = '\0';
    return pos;
}

size_t appendNumber(char* buf, size_t pos, size_t size, long long value)
{
    char digits[24];
    int  count = 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not fit the signed type.
    unsigned long long v = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Digits come out lowest first and are copied backwards below: -120 collects 0, 2, 1 and
    // prints "-120". The loop body runs at least once, so 0 prints "0".
    do {
        digits[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && count < 23);
    if (value < 0 && pos + 1 < size) {
        buf[pos++] = '-';
    }
    while (count > 0 && pos + 1 < size) {
        buf[pos++] = digits[--count];
    }
    buf[pos] = '\0';
    return pos;
}

void writeAll(int fd, const char* text, size_t length)
{
    // write() may take only part of the text, so the loop goes on with the rest; on an error the
    // dump simply stays short.
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0) {
            return;
        }
        text   += written;
        length -= static_cast<size_t>(written);
    }
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS:  return "SIGBUS";
    case SIGFPE:  return "SIGFPE";
    case SIGILL:  return "SIGILL";
    default:      return "signal";
    }
}

void fatalSignalHandler(int sig, siginfo_t*, void*)
{
    const int dirIndex = g_activeDir.load();
    if (dirIndex >= 0) {
        const long long now = static_cast<long long>(::time(nullptr));
        const long long pid = static_cast<long long>(::getpid());

        // The extra 64 bytes hold the suffix: at most 52 characters ("/crash-", two numbers of up
        // to 20, "-" and ".txt") plus the zero. Folder /tmp/d, time 1700000000 and pid 4321 give
        // /tmp/d/crash-1700000000-4321.txt.
        char path[kPathMax + 64];
        size_t pos = appendText(path, 0, sizeof(path), g_dumpDirs[dirIndex]);
        pos = appendText(path, pos, sizeof(path), "/crash-");
        pos = appendNumber(path, pos, sizeof(path), now);
        pos = appendText(path, pos, sizeof(path), "-");
        pos = appendNumber(path, pos, sizeof(path), pid);
        appendText(path, pos, sizeof(path), ".txt");

        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char header[512];
            size_t h = appendText(header, 0, sizeof(header), g_appInfo);
            h = appendText(header, h, sizeof(header), "\nsignal: ");
            h = appendNumber(header, h, sizeof(header), sig);
            h = appendText(header, h, sizeof(header), " (");
            h = appendText(header, h, sizeof(header), signalName(sig));
            h = appendText(header, h, sizeof(header), ")\ntime: ");
            h = appendNumber(header, h, sizeof(header), now);
            h = appendText(header, h, sizeof(header), " (seconds since 1970-01-01 UTC)\npid: ");
            h = appendNumber(header, h, sizeof(header), pid);
            h = appendText(header, h, sizeof(header), "\nbacktrace:\n");
            writeAll(fd, header, h);

            void* frames[64];
            const int frameCount = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, frameCount, fd);
            ::close(fd);
        }
    }

    // Let the signal do what it would have done without us: the default
    // action (core dump or termination) once this handler returns.
    struct sigaction defaultAction;
    // A signal is blocked while its own handler runs, so the one raised below stays pending until
    // the return and then meets SIG_DFL.
    std::memset(&defaultAction, 0, sizeof(defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(sig, &defaultAction, nullptr);
    ::raise(sig);
}

void installHandlers()
{
    // backtrace() loads its unwinder on first use, which is not safe inside a
    // signal handler: do it now.
    void* warmUp[2];
    ::backtrace(warmUp, 2);

    // A separate stack lets the handler run after a stack overflow (main thread).
    if (!g_altStack) {
        g_altStack = new char[kAltStackSize];
        stack_t altStack;
        altStack.ss_sp    = g_altStack;
        altStack.ss_size  = kAltStackSize;
        altStack.ss_flags = 0;
        ::sigaltstack(&altStack, nullptr);
    }

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = fatalSignalHandler;
    // SA_SIGINFO selects the three-argument handler; SA_ONSTACK makes it run on the alternate
    // stack.
    action.sa_flags     = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; i++) {
        ::sigaction(kFatalSignals[i], &action, &g_previous[i]);
    }
    g_installed = true;
}

void restoreHandlers()
{
    if (!g_installed) {
        return;
    }
    for (int i = 0; i < kSignalCount; i++) {
        ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
    }
    g_installed = false;
}

} // namespace

QBreakpadHandler::QBreakpadHandler()
{
    // Copied once, so the application's name and version must be set before the first instance()
    // call. trimmed() drops the joining space when either is missing.
    const QByteArray info = (QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()).trimmed().toUtf8();
    std::strncpy(g_appInfo, info.isEmpty() ? "crash dump" : info.constData(), sizeof(g_appInfo) - 1);
    g_appInfo[sizeof(g_appInfo) - 1] = '\0';
    installHandlers();
}

QBreakpadHandler::~QBreakpadHandler()
{
    // Dumps go off first, so a signal during the restore writes no file.
    g_activeDir.store(-1);
    restoreHandlers();
}

void QBreakpadHandler::setDumpPath(const QString& path)
{
    _dumpPath = path;
    if (path.isEmpty()) {
        g_activeDir.store(-1);
        return;
    }
    // An absolute path keeps dumps in the same folder if the working directory changes later.
    const QByteArray encoded = QFile::encodeName(QDir(path).absolutePath());
    // A path that is too long turns dumps off rather than being cut to some other folder;
    // dumpPath() still returns it.
    if (static_cast<size_t>(encoded.size()) >= kPathMax) {
        g_activeDir.store(-1);
        return;
    }
    // From -1 or 1 the next buffer is 0, from 0 it is 1. The index is stored only after the copy,
    // which includes the terminating zero.
    const int next = g_activeDir.load() == 0 ? 1 : 0;
    std::memcpy(g_dumpDirs[next], encoded.constData(), static_cast<size_t>(encoded.size()) + 1);
    g_activeDir.store(next);
}

#else // not Linux: no fault handler, the folder is only remembered

QBreakpadHandler::QBreakpadHandler() = default;
QBreakpadHandler::~QBreakpadHandler() = default;

void QBreakpadHandler::setDumpPath(const QString& path)
{
    _dumpPath = path;
}

#endif
