/*
 * Builds the addresses firmware and release lists are fetched from, and decides whether an address
 * read from a manifest may be used. The constructor takes the hosts from the settings or from
 * built-in defaults. Both serverUrl and checkedFirmwareUrl consult one process-wide list of plain
 * http origins, guarded by a mutex and empty until allowPlainHttpOriginForTesting adds to it.
 */
#include "FirmwareServers.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

const char* const defaultPX4FirmwareHost       = "px4-travis.s3.amazonaws.com";
const char* const defaultArdupilotFirmwareHost = "firmware.ardupilot.org";
const char* const defaultReleaseListHost       = "api.github.com";

QMutex       plainHttpOriginsMutex;
QStringList& plainHttpOrigins()
{
    static QStringList origins;
    return origins;
}

bool isPlainHttpOriginAllowed(const QString& hostAndPort)
{
    QMutexLocker lock(&plainHttpOriginsMutex);
    return plainHttpOrigins().contains(hostAndPort, Qt::CaseInsensitive);
}

// "host" or "host:port" of a URL, the port only when it is given.
QString authorityOf(const QUrl& url)
{
    // QUrl gives -1 when the address names no port, so "host" stays "host" and port 8080 gives
    // "host:8080", the form in which plain http origins are listed.
    return url.port() == -1 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

} // namespace

FirmwareServers::FirmwareServers()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    _px4FirmwareHost       = settings.value(QLatin1String(px4FirmwareHostKey), QLatin1String(defaultPX4FirmwareHost)).toString();
    _ardupilotFirmwareHost = settings.value(QLatin1String(ardupilotFirmwareHostKey), QLatin1String(defaultArdupilotFirmwareHost)).toString();
    _releaseListHost       = settings.value(QLatin1String(releaseListHostKey), QLatin1String(defaultReleaseListHost)).toString();
}

QUrl FirmwareServers::serverUrl(const QString& host, const QString& path)
{
    QUrl url;
    url.setScheme(isPlainHttpOriginAllowed(host) ? QStringLiteral("http") : QStringLiteral("https"));
    url.setAuthority(host);
    url.setPath(path);
    return url;
}

QUrl FirmwareServers::checkedFirmwareUrl(const QString& address, const QStringList& allowedHosts)
{
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return QUrl();
    }

    const QString scheme = url.scheme().toLower();
    const QString authority = authorityOf(url);
    if (scheme == QLatin1String("http") && isPlainHttpOriginAllowed(authority)) {
        return url;
    }
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        return QUrl();
    }

    for (const QString& allowed : allowedHosts) {
        // The scheme is added only so that QUrl splits an entry such as "host:8443" into host and
        // port.
        const QUrl allowedUrl = QUrl(QStringLiteral("https://") + allowed);
        if (allowedUrl.host().isEmpty() || allowedUrl.host().compare(url.host(), Qt::CaseInsensitive) != 0) {
            continue;
        }
        // An http address keeps the host but not a port chosen for http.
        if (scheme == QLatin1String("http")) {
            url.setPort(-1);
        }
        // A missing port counts as 443, so "host" equals "host:443". An http address whose host is
        // listed with port 8443 is refused, as it compares as 443.
        if (url.port(443) != allowedUrl.port(443)) {
            continue;
        }
        url.setScheme(QStringLiteral("https"));
        return url;
    }
    return QUrl();
}

void FirmwareServers::allowPlainHttpOriginForTesting(const QString& hostAndPort)
{
    QMutexLocker lock(&plainHttpOriginsMutex);
    plainHttpOrigins().append(hostAndPort);
}
