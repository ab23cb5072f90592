/*
 * Measures how much delay, loss and CPU time a TcpUdpForward adds on loopback, next to a minimal
 * blocking relay run under the same load. Each test opens the two end sockets, puts one of the
 * relays between them, and starts a receiver thread while the test's own thread sends on a fixed
 * schedule. The /proc helpers are read before and after the load, and their difference is the
 * relay thread's cost. Relay and sockets must still be open at the second reading, since the
 * kernel drops the entries of ended threads and closed sockets. Results are only printed.
 */
#include "TcpUdpForward.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// A monotonic clock shared by the whole process, so a stamp taken in the sending thread can be
// subtracted from a reading in the receiving one, and clock adjustments can't distort a latency.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

// The address must be numeric IPv4 text, as inet_pton resolves no names. Port 0 leaves the choice
// to the kernel at bind.
sockaddr_in endpoint(const char* address, quint16 port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, address, &addr.sin_addr);
    return addr;
}

// Binding to port 0 makes the kernel pick a port, and getsockname reads the choice back into addr.
// The socket is closed again so that the caller can bind the number itself.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = endpoint("127.0.0.1", 0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t length = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A UDP peer socket bound to address:port, shared with the forwarder's side.
int udpPeer(const char* address, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Both reuse options must be set before the bind, because the relay under test binds the same
    // port number while this socket is open.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on));
    // A large buffer keeps a briefly delayed receiver thread from losing datagrams, which would
    // count as the relay's loss. The kernel may cap the size it grants.
    const int buffer = 8 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    sockaddr_in addr = endpoint(address, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    // With a 200 ms limit recv returns even when nothing arrives, which lets the receiver loop
    // notice that sending has ended.
    timeval timeout{ 0, 200000 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return fd;
}

// Datagrams the kernel dropped for want of room in the receive buffers of the
// UDP sockets bound to port (any address), from /proc/net/udp's last column.
qint64 udpDrops(quint16 port)
{
    QFile file(QStringLiteral("/proc/net/udp"));
    if (!file.open(QFile::ReadOnly | QFile::Text)) {
        return -1;
    }
    qint64 drops = 0;
    // The table prints ports as four uppercase hex digits after the address, so port 8080 is
    // looked up as ":1F90". The colon and the padding keep a port from matching the tail of
    // something longer.
    const QString wanted = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    file.readLine();   // the heading
    while (!file.atEnd()) {
        // The columns are padded with runs of spaces. After simplified() field 0 is the row number
        // and field 1 the local address with its port.
        const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
        if (fields.size() > 2 && fields.at(1).endsWith(wanted)) {
            drops += fields.last().toLongLong();
        }
    }
    return drops;
}

// CPU seconds used so far by this process's threads named name (user and
// system time from /proc).
double threadCpuSeconds(const QByteArray& name)
{
    // Threads that have ended no longer appear in the task directory, so both readings of a pair
    // must be taken while the relay lives. Without a matching thread the sum stays 0.
    double seconds = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!comm.open(QFile::ReadOnly) || comm.readAll().trimmed() != name || !stat.open(QFile::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // The list starts at field 3, so utime is at 14 - 3 = 11 and stime at 12. Both are in
        // clock ticks, and dividing by the ticks per second gives seconds.
        if (fields.size() > 12) {
            seconds += (fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
        }
    }
    return seconds;
}

// Time this process's threads named name spent runnable but waiting for a
// CPU, in seconds, and how many times they were put on one (from /proc).
std::pair<double, qint64> threadRunDelay(const QByteArray& name)
{
    std::pair<double, qint64> delay{ 0, 0 };
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!comm.open(QFile::ReadOnly) || comm.readAll().trimmed() != name || !schedstat.open(QFile::ReadOnly)) {
            continue;
        }
        // The three numbers are time on a CPU in ns, time waiting on a run queue in ns, and the
        // count of time slices run. The last two are used here.
        const QList<QByteArray> fields = schedstat.readAll().trimmed().split(' ');
        if (fields.size() == 3) {
            delay.first += fields.at(1).toLongLong() / 1e9;
            delay.second += fields.at(2).toLongLong();
        }
    }
    return delay;
}

// The least a relay can do on this machine at this moment: one thread with
// blocking reads and writes of plain sockets, as a yardstick for the
// forwarder's figures (a loaded machine delays both alike).
class ReferenceRelay
{
public:
    // Linux limits a thread name to 15 characters, and this one has 14. A longer name would be
    // refused by pthread_setname_np, and the /proc lookups by name would then find nothing.
    static constexpr const char* kReferenceThread = "ReferenceRelay";

    // UDP: datagrams arriving at port of any local address go one by one to
    // to, from a port of the system's choosing.
    void startUdp(quint16 port, sockaddr_in to)
    {
        const int in = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(in, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        const int buffer = 524288;
        ::setsockopt(in, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
        sockaddr_in addr = endpoint("0.0.0.0", port);
        ::bind(in, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        // The thread looks at _running only between receives, so this 100 ms limit also bounds how
        // long the destructor waits for an idle relay.
        timeval timeout{ 0, 100000 };
        ::setsockopt(in, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        const int out = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Set before the thread starts, so the destructor can close the sockets later. Call just
        // one start method, once per object: assigning over a running std::thread ends the
        // program.
        _fds = { in, out };
        _thread = std::thread([this, in, out, to]() {
            pthread_setname_np(pthread_self(), kReferenceThread);
            // Larger than the biggest UDP payload, so no datagram is cut short.
            char datagram[65536];
            while (_running) {
                const ssize_t got = ::recv(in, datagram, sizeof(datagram), 0);
                if (got > 0) {
                    ::sendto(out, datagram, got, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                }
            }
        });
    }

    // TCP: connects to both ports of 127.0.0.1 and copies from the first to the second.
    void startTcp(quint16 fromPort, quint16 toPort)
    {
        const int in = ::socket(AF_INET, SOCK_STREAM, 0);
        const int out = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from = endpoint("127.0.0.1", fromPort);
        sockaddr_in to = endpoint("127.0.0.1", toPort);
        ::connect(in, reinterpret_cast<sockaddr*>(&from), sizeof(from));
        ::connect(out, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        // Turns off Nagle's algorithm, which could hold back a small tail of data until earlier
        // bytes are acknowledged and so show up as a pause.
        const int on = 1;
        ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        timeval timeout{ 0, 100000 };
        ::setsockopt(in, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        _fds = { in, out };
        _thread = std::thread([this, in, out]() {
            pthread_setname_np(pthread_self(), kReferenceThread);
            std::vector<char> buffer(1 << 20);
            while (_running) {
                const ssize_t got = ::recv(in, buffer.data(), buffer.size(), 0);
                // send may take only part of the data, so the loop goes on from done until
                // everything received has been passed on. MSG_NOSIGNAL turns a closed peer into an
                // error return instead of a SIGPIPE that would end the process.
                for (ssize_t done = 0; got > 0 && done < got;) {
                    const ssize_t written = ::send(out, buffer.data() + done, got - done, MSG_NOSIGNAL);
                    if (written <= 0) {
                        break;
                    }
                    done += written;
                }
                // 0 means the sender closed its side. A timeout gives -1 instead and goes round
                // again to check _running.
                if (got == 0) {
                    break;
                }
            }
        });
    }

    ~ReferenceRelay()
    {
        // The order matters: stop, join, then close. Closing first would let the thread use a
        // descriptor number that may already belong to another socket.
        _running = false;
        if (_thread.joinable()) {
            _thread.join();
        }
        for (int fd : _fds) {
            ::close(fd);
        }
    }

private:
    std::atomic<bool> _running{ true };
    std::thread _thread;
    std::vector<int> _fds;
};

// Nearest-rank percentile of nanosecond values, returned in milliseconds, with p from 0 to 1. The
// vector is taken by value because it gets sorted. For five values and p 0.5 the index is 0.5 * 4
// + 0.5 = 2.5, cut to 2, the middle one; p 1.0 gives the largest. An empty set gives 0.
double percentile(std::vector<qint64> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index] / 1e6;
}

} // namespace

// Forwarder throughput over loopback: UDP to UDP at 10,000 datagrams of 1,200
// bytes a second for 10 s (loss and added latency), TCP to TCP at 20 MB/s for
// 10 s (the longest pause in the delivered stream). Figures only: no pass mark.
class TcpUdpForwardBenchmark : public QObject
{
    Q_OBJECT

private slots:
    // Each figure for the forwarder and, on the same machine at the same
    // moment, for the plain reference relay.
    void udpToUdp_data() { relays(); }
    void udpToUdp()
    {
        QFETCH(bool, reference);
        const quint16 localPort = freePort();
        const quint16 remotePort = freePort();
        const int local = udpPeer("127.0.0.31", localPort);
        const int remote = udpPeer("127.0.0.41", remotePort);
        // Checked before the receiver thread exists: a failed QVERIFY returns from the function,
        // and destroying a joinable std::thread would end the program.
        QVERIFY(local >= 0 && remote >= 0);
        std::unique_ptr<TcpUdpForward> forward;
        std::unique_ptr<ReferenceRelay> relay;
        if (reference) {
            relay = std::make_unique<ReferenceRelay>();
            relay->startUdp(localPort, endpoint("127.0.0.41", remotePort));
        } else {
            forward = std::make_unique<TcpUdpForward>("UDP", "127.0.0.41", remotePort, "UDP", "127.0.0.31", localPort);
            // Keeps processing events until the remote side is up, so that datagrams sent during
            // set-up don't count as loss.
            QTRY_VERIFY(forward->remoteConnected());
        }

        constexpr int perSecond = 10000;
        constexpr int seconds = 10;
        constexpr int total = perSecond * seconds;
        constexpr int size = 1200;
        std::vector<qint64> latencies;
        latencies.reserve(total);
        // seen and latencies belong to the receiver thread until it is joined, so they need no
        // lock. Only sending is shared while both threads run.
        std::vector<char> seen(total, 0);
        std::atomic<bool> sending{ true };
        std::thread receiver([&]() {
            char buffer[2048];
            qint64 quietSince = 0;
            while (true) {
                const ssize_t got = ::recv(remote, buffer, sizeof(buffer), 0);
                if (got == size) {
                    qint32 sequence;
                    qint64 sentAt;
                    // The sequence number is in bytes 0 to 3 and the send time in bytes 4 to 11.
                    // memcpy is used because an 8-byte value at offset 4 may be misaligned.
                    std::memcpy(&sequence, buffer, sizeof(sequence));
                    std::memcpy(&sentAt, buffer + 4, sizeof(sentAt));
                    // A repeated datagram counts once, so received can't exceed total and the loss
                    // can't turn negative.
                    if (sequence >= 0 && sequence < total && !seen[sequence]) {
                        seen[sequence] = 1;
                        latencies.push_back(nowNs() - sentAt);
                    }
                    quietSince = 0;
                } else if (!sending) {
                    // After sending ends, the loop runs on until more than a second has passed
                    // without a full datagram, so that late ones still in a queue are counted.
                    // Each arrival restarts that second.
                    if (!quietSince) {
                        quietSince = nowNs();
                    } else if (nowNs() - quietSince > 1000000000) {
                        break;
                    }
                }
            }
        });

        const sockaddr_in to = endpoint("127.0.0.1", localPort);
        char datagram[size] = {};
        // Must equal the name the relay's thread carries, since the /proc helpers find it by name.
        const QByteArray relayThread = reference ? ReferenceRelay::kReferenceThread : "TcpUdpForward";
        const double cpuBefore = threadCpuSeconds(relayThread);
        const std::pair<double, qint64> delayBefore = threadRunDelay(relayThread);
        const qint64 start = nowNs();
        for (qint32 sequence = 0; sequence < total; sequence++) {
            // Due times are counted from start, not from the last send, so delays don't add up:
            // number 25,000 is due at 2.5 s, and a late sender catches up at once. The cast avoids
            // 32-bit overflow in the product.
            const qint64 due = start + qint64(sequence) * 1000000000 / perSecond;
            while (nowNs() < due) {
                const qint64 wait = due - nowNs();
                // Sleeping can overrun, so a sleep stops about 100 us short and the rest is spun
                // away. Datagrams are due 100 us apart here, which is short enough to spin.
                if (wait > 200000) {
                    std::this_thread::sleep_for(std::chrono::nanoseconds(wait - 100000));
                }
            }
            // Stamped after the wait, so the latency leaves out the sender's own pacing.
            const qint64 stamp = nowNs();
            std::memcpy(datagram, &sequence, sizeof(sequence));
            std::memcpy(datagram + 4, &stamp, sizeof(stamp));
            ::sendto(local, datagram, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        }
        const double sendSeconds = (nowNs() - start) / 1e9;
        sending = false;
        receiver.join();
        const double relayCpu = threadCpuSeconds(relayThread) - cpuBefore;
        const std::pair<double, qint64> delayAfter = threadRunDelay(relayThread);
        const double relayWaitedSeconds = delayAfter.first - delayBefore.first;
        const qint64 relayRuns = delayAfter.second - delayBefore.second;
        const int received = static_cast<int>(latencies.size());
        // The drop counts are read while the arguments are evaluated, before the sockets close and
        // take their table rows with them.
        qInfo("UDP to UDP (%s): sent %d datagrams of %d bytes in %.2f s, received %d (loss %.3f %%), "
              "latency median %.3f ms, p99 %.3f ms, max %.3f ms; dropped by the kernel: %lld at the relay, %lld at the receiver; "
              "relay thread CPU %.2f s, waited for a CPU %.2f s over %lld runs",
              QTest::currentDataTag(), total, size, sendSeconds, received, 100.0 * (total - received) / total,
              percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0), udpDrops(localPort),
              udpDrops(remotePort), relayCpu, relayWaitedSeconds, relayRuns);
        ::close(local);
        ::close(remote);
    }

    void tcpToTcp_data() { relays(); }
    void tcpToTcp()
    {
        QFETCH(bool, reference);
        const int localServer = ::socket(AF_INET, SOCK_STREAM, 0);
        const int remoteServer = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in localAddr = endpoint("127.0.0.1", 0);
        sockaddr_in remoteAddr = endpoint("127.0.0.1", 0);
        ::bind(localServer, reinterpret_cast<sockaddr*>(&localAddr), sizeof(localAddr));
        ::bind(remoteServer, reinterpret_cast<sockaddr*>(&remoteAddr), sizeof(remoteAddr));
        ::listen(localServer, 1);
        ::listen(remoteServer, 1);
        socklen_t length = sizeof(localAddr);
        ::getsockname(localServer, reinterpret_cast<sockaddr*>(&localAddr), &length);
        // getsockname overwrites length, so it is set again for the second call.
        length = sizeof(remoteAddr);
        ::getsockname(remoteServer, reinterpret_cast<sockaddr*>(&remoteAddr), &length);

        std::unique_ptr<TcpUdpForward> forward;
        std::unique_ptr<ReferenceRelay> relay;
        if (reference) {
            relay = std::make_unique<ReferenceRelay>();
            relay->startTcp(ntohs(localAddr.sin_port), ntohs(remoteAddr.sin_port));
        } else {
            forward = std::make_unique<TcpUdpForward>("TCP", "127.0.0.1", ntohs(remoteAddr.sin_port), "TCP", "127.0.0.1",
                                                      ntohs(localAddr.sin_port));
        }
        // The kernel completes connections into the listen backlog, so startTcp could connect to
        // both servers before these accepts run on the same thread.
        const int local = ::accept(localServer, nullptr, nullptr);
        const int remote = ::accept(remoteServer, nullptr, nullptr);
        QVERIFY(local >= 0 && remote >= 0);

        constexpr qint64 bytesPerSecond = 20 * 1000 * 1000;
        constexpr int seconds = 10;
        constexpr qint64 total = bytesPerSecond * seconds;
        constexpr int chunk = 20000;   // one every millisecond
        // Written only by the receiver thread and read after the join, as is received.
        qint64 longestPauseNs = 0;
        qint64 received = 0;
        std::thread receiver([&]() {
            std::vector<char> buffer(1 << 20);
            // Three seconds of silence end the run, so a stalled relay can't block the join for
            // ever.
            timeval timeout{ 3, 0 };
            ::setsockopt(remote, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            qint64 last = 0;
            while (received < total) {
                const ssize_t got = ::recv(remote, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    break;
                }
                const qint64 now = nowNs();
                // The first arrival only sets the starting point, so connection and start-up time
                // don't count as a pause.
                if (last) {
                    longestPauseNs = std::max(longestPauseNs, now - last);
                }
                last = now;
                received += got;
            }
        });
        std::vector<char> data(chunk, 'x');
        const QByteArray relayThread = reference ? ReferenceRelay::kReferenceThread : "TcpUdpForward";
        const double cpuBefore = threadCpuSeconds(relayThread);
        const std::pair<double, qint64> delayBefore = threadRunDelay(relayThread);
        const qint64 start = nowNs();
        for (qint64 sent = 0, n = 0; sent < total; n++) {
            // One chunk of 20,000 bytes is due each millisecond, which makes 20 MB/s. If send
            // blocks on a stalled relay, later due times are already past and the chunks follow
            // without sleeping.
            const qint64 due = start + n * 1000000;
            const qint64 wait = due - nowNs();
            if (wait > 0) {
                std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            }
            const ssize_t written = ::send(local, data.data(), chunk, 0);
            if (written <= 0) {
                break;
            }
            sent += written;
        }
        const double sendSeconds = (nowNs() - start) / 1e9;
        receiver.join();
        // Read before local is closed: the reference relay's thread ends once it sees the end of
        // the stream, and its /proc counters go with it.
        const double relayCpu = threadCpuSeconds(relayThread) - cpuBefore;
        const std::pair<double, qint64> delayAfter = threadRunDelay(relayThread);
        const double relayWaitedSeconds = delayAfter.first - delayBefore.first;
        const qint64 relayRuns = delayAfter.second - delayBefore.second;
        qInfo("TCP to TCP (%s): %.1f MB sent in %.2f s, %.1f MB received, longest pause %.1f ms, relay thread CPU %.2f s, "
              "waited for a CPU %.2f s over %lld runs",
              QTest::currentDataTag(), total / 1e6, sendSeconds, received / 1e6, longestPauseNs / 1e6, relayCpu,
              relayWaitedSeconds, relayRuns);
        ::close(local);
        ::close(remote);
        ::close(localServer);
        ::close(remoteServer);
    }

private:
    // Each test runs once per row, the forwarder first and then the reference, and QFETCH picks up
    // the column by this name.
    static void relays()
    {
        QTest::addColumn<bool>("reference");
        QTest::newRow("forwarder") << false;
        QTest::newRow("reference") << true;
    }
};

// Supplies a main with a QCoreApplication, which gives QTRY_VERIFY an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TcpUdpForwardBenchmark)

#include "TcpUdpForwardBenchmark.moc"
