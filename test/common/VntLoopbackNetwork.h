#pragma once

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

// Keeps a test process off the network: web requests and TCP connections to
// any host but this computer go to a closed port on loopback (through a proxy
// nobody serves), so they fail at once, with the network plugged or not,
// instead of reaching public services. Loopback servers (test HTTPS servers,
// simulators, scripted vehicles) are reached directly; UDP sockets and
// listening servers are left alone.
class VntLoopbackNetwork : public QNetworkProxyFactory
{
public:
    static constexpr quint16 closedPort = 9;   // discard: nothing listens there

    // Installs the factory for the whole process, once: after the application
    // object (which turns to the system's proxy settings and would replace
    // it); a test's own factory set later stays.
    static void install()
    {
        static bool installed = false;
        if (!installed) {
            QNetworkProxyFactory::setApplicationProxyFactory(new VntLoopbackNetwork);
            installed = true;
        }
    }

    static bool isLoopbackHost(const QString& host)
    {
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        const QHostAddress address(host);
        return !address.isNull() && address.isLoopback();
    }

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QNetworkProxyQuery::QueryType type = query.queryType();
        const QString host = type == QNetworkProxyQuery::UrlRequest ? query.url().host() : query.peerHostName();
        const bool outgoing = type == QNetworkProxyQuery::UrlRequest || type == QNetworkProxyQuery::TcpSocket;
        if (outgoing && !isLoopbackHost(host)) {
            return { QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), closedPort) };
        }
        return { QNetworkProxy(QNetworkProxy::NoProxy) };
    }
};
