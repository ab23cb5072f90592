#include "TcpUdpForward.h"

#include <QCoreApplication>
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
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

sockaddr_in endpoint(const char* address, quint16 port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, address, &addr.sin_addr);
    return addr;
}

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
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on));
    const int buffer = 8 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    sockaddr_in addr = endpoint(address, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    timeval timeout{ 0, 200000 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return fd;
}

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
    void udpToUdp()
    {
        const quint16 localPort = freePort();
        const quint16 remotePort = freePort();
        const int local = udpPeer("127.0.0.31", localPort);
        const int remote = udpPeer("127.0.0.41", remotePort);
        QVERIFY(local >= 0 && remote >= 0);
        TcpUdpForward forward("UDP", "127.0.0.41", remotePort, "UDP", "127.0.0.31", localPort);
        QTRY_VERIFY(forward.remoteConnected());

        constexpr int perSecond = 10000;
        constexpr int seconds = 10;
        constexpr int total = perSecond * seconds;
        constexpr int size = 1200;
        std::vector<qint64> latencies;
        latencies.reserve(total);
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
                    std::memcpy(&sequence, buffer, sizeof(sequence));
                    std::memcpy(&sentAt, buffer + 4, sizeof(sentAt));
                    if (sequence >= 0 && sequence < total && !seen[sequence]) {
                        seen[sequence] = 1;
                        latencies.push_back(nowNs() - sentAt);
                    }
                    quietSince = 0;
                } else if (!sending) {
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
        const qint64 start = nowNs();
        for (qint32 sequence = 0; sequence < total; sequence++) {
            const qint64 due = start + qint64(sequence) * 1000000000 / perSecond;
            while (nowNs() < due) {
                const qint64 wait = due - nowNs();
                if (wait > 200000) {
                    std::this_thread::sleep_for(std::chrono::nanoseconds(wait - 100000));
                }
            }
            const qint64 stamp = nowNs();
            std::memcpy(datagram, &sequence, sizeof(sequence));
            std::memcpy(datagram + 4, &stamp, sizeof(stamp));
            ::sendto(local, datagram, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        }
        const double sendSeconds = (nowNs() - start) / 1e9;
        sending = false;
        receiver.join();
        const int received = static_cast<int>(latencies.size());
        qInfo("UDP to UDP: sent %d datagrams of %d bytes in %.2f s, received %d (loss %.3f %%), "
              "latency median %.3f ms, p99 %.3f ms, max %.3f ms",
              total, size, sendSeconds, received, 100.0 * (total - received) / total, percentile(latencies, 0.5),
              percentile(latencies, 0.99), percentile(latencies, 1.0));
        ::close(local);
        ::close(remote);
    }

    void tcpToTcp()
    {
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
        length = sizeof(remoteAddr);
        ::getsockname(remoteServer, reinterpret_cast<sockaddr*>(&remoteAddr), &length);

        TcpUdpForward forward("TCP", "127.0.0.1", ntohs(remoteAddr.sin_port), "TCP", "127.0.0.1", ntohs(localAddr.sin_port));
        const int local = ::accept(localServer, nullptr, nullptr);
        const int remote = ::accept(remoteServer, nullptr, nullptr);
        QVERIFY(local >= 0 && remote >= 0);

        constexpr qint64 bytesPerSecond = 20 * 1000 * 1000;
        constexpr int seconds = 10;
        constexpr qint64 total = bytesPerSecond * seconds;
        constexpr int chunk = 20000;   // one every millisecond
        qint64 longestPauseNs = 0;
        qint64 received = 0;
        std::thread receiver([&]() {
            std::vector<char> buffer(1 << 20);
            timeval timeout{ 3, 0 };
            ::setsockopt(remote, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            qint64 last = 0;
            while (received < total) {
                const ssize_t got = ::recv(remote, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    break;
                }
                const qint64 now = nowNs();
                if (last) {
                    longestPauseNs = std::max(longestPauseNs, now - last);
                }
                last = now;
                received += got;
            }
        });
        std::vector<char> data(chunk, 'x');
        const qint64 start = nowNs();
        for (qint64 sent = 0, n = 0; sent < total; n++) {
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
        qInfo("TCP to TCP: %.1f MB sent in %.2f s, %.1f MB received, longest pause %.1f ms",
              total / 1e6, sendSeconds, received / 1e6, longestPauseNs / 1e6);
        ::close(local);
        ::close(remote);
        ::close(localServer);
        ::close(remoteServer);
    }
};

QTEST_GUILESS_MAIN(TcpUdpForwardBenchmark)

#include "TcpUdpForwardBenchmark.moc"
