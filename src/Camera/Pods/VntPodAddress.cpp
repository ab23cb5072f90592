#include "VntPodAddress.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>

bool VntPodAddress::isValid(const QString& host)
{
    if (host.isEmpty()) {
        return false;
    }
    // Digits and dots only: an IPv4 address of four numbers. QHostAddress
    // also takes the old short forms ("192.168.1" is 192.168.0.1), which
    // here are mistyped addresses, as are numbers above 255; a name lookup
    // must not be tried with them either.
    static const QRegularExpression dottedDigits(QStringLiteral("^[0-9.]+$"));
    if (dottedDigits.match(host).hasMatch()) {
        return host.count(QLatin1Char('.')) == 3 && !QHostAddress(host).isNull();
    }
    if (!QHostAddress(host).isNull()) {
        return true;
    }
    static const QRegularExpression hostName(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return hostName.match(host).hasMatch();
}

QString VntPodAddress::problem(const QString& host, const QString& podName, const QString& settingName)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty()) {
        return QCoreApplication::translate("VntPodAddress",
                                           "No address is set for the %1 pod: enter it as \"%2\" in Settings, General, Video.")
            .arg(podName, settingName);
    }
    if (!isValid(trimmed)) {
        return QCoreApplication::translate("VntPodAddress",
                                           "The %1 pod address \"%2\" is not an IP address or host name: correct \"%3\" in "
                                           "Settings, General, Video.")
            .arg(podName, trimmed, settingName);
    }
    return QString();
}
