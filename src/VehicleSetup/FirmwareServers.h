#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where firmware comes from: the PX4 firmware download server, the ArduPilot
// firmware server (manifest and images) and the code-hosting service's
// release list. The hosts are settings (group "FirmwareUpgrade"); every
// address built here is https on one of them.
//
// The rule for addresses read from a downloaded manifest is a pure function:
// https on one of the firmware hosts is taken, http to them is raised to
// https, anything else is refused.
class FirmwareServers
{
public:
    // Reads the hosts from the settings (defaults for those not set).
    FirmwareServers();

    static constexpr const char* settingsGroup            = "FirmwareUpgrade";
    static constexpr const char* px4FirmwareHostKey       = "px4FirmwareHost";
    static constexpr const char* ardupilotFirmwareHostKey = "ardupilotFirmwareHost";
    static constexpr const char* releaseListHostKey       = "releaseListHost";

    // A host may carry a port ("host:port").
    QString px4FirmwareHost() const       { return _px4FirmwareHost; }
    QString ardupilotFirmwareHost() const { return _ardupilotFirmwareHost; }
    QString releaseListHost() const       { return _releaseListHost; }

    QUrl px4FirmwareUrl(const QString& path) const       { return serverUrl(_px4FirmwareHost, path); }
    QUrl ardupilotFirmwareUrl(const QString& path) const { return serverUrl(_ardupilotFirmwareHost, path); }
    QUrl releaseListUrl(const QString& path) const       { return serverUrl(_releaseListHost, path); }

    // The hosts firmware images may come from.
    QStringList firmwareHosts() const { return { _px4FirmwareHost, _ardupilotFirmwareHost }; }

    // The safe form of a firmware address taken from a manifest, or an empty
    // URL when it is refused: https on one of allowedHosts (an http address
    // on them comes back as https); user info, other schemes and other hosts
    // are refused.
    static QUrl checkedFirmwareUrl(const QString& address, const QStringList& allowedHosts);

    // https://host/path, or http for an origin a test has allowed.
    static QUrl serverUrl(const QString& host, const QString& path);

    // For tests only: lets plain http reach one local origin ("host:port"),
    // since the tests' fixture servers speak no TLS. Production code never
    // calls it; the rule above stays as it is for every other origin.
    static void allowPlainHttpOriginForTesting(const QString& hostAndPort);

private:
    QString _px4FirmwareHost;
    QString _ardupilotFirmwareHost;
    QString _releaseListHost;
};
