#pragma once

#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "../common/VntTestWaits.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTest>

// The station's settings groups, made as the settings manager makes them,
// without the rest of the application.
struct CommSettings
{
    CommSettings() : manager(nullptr, nullptr) { manager.setToolbox(nullptr); }

    AppSettings*         app() const         { return manager.appSettings(); }
    AutoConnectSettings* autoConnect() const { return manager.autoConnectSettings(); }

    SettingsManager manager;
};

// A link manager and a protocol handler wired to each other and to the
// settings as the toolbox wires them, without the rest of the application.
template<class Protocol = MAVLinkProtocol, class Manager = LinkManager>
struct CommFixture
{
    CommFixture()
        : linkManager(nullptr, nullptr)
        , protocol(nullptr, nullptr)
    {
        linkManager.setMavlinkProtocol(&protocol);
        linkManager.setSettings(settings.app(), settings.autoConnect());
        protocol.setLinkManager(&linkManager);
        protocol.setAppSettings(settings.app());
    }

    ~CommFixture()
    {
        linkManager.disconnectAll();
        QTest::qWait(0);
    }

    // A registered UDP configuration bound to an ephemeral port.
    SharedLinkConfigurationPtr udpConfiguration(const QString& name, quint16 localPort = 0)
    {
        auto config = new UDPConfiguration(name);
        config->setLocalPort(localPort);
        return linkManager._registerConfiguration(config);
    }

    // Creates, connects and waits for the link of config; null on failure.
    SharedLinkInterfacePtr connectLink(const SharedLinkConfigurationPtr& config)
    {
        if (!linkManager.createConnectedLink(config)) {
            return nullptr;
        }
        LinkInterface* link = config->link();
        if (!link) {
            return nullptr;
        }
        if (!QTest::qWaitFor([link]() { return link->isConnected(); }, kVntWaitMs)) {
            return nullptr;
        }
        return linkManager.sharedLinkInterfacePointerForLink(link, true);
    }

    static quint16 boundPort(const SharedLinkInterfacePtr& link)
    {
        auto udpLink = std::dynamic_pointer_cast<UDPLink>(link);
        return udpLink ? udpLink->boundPort() : 0;
    }

    // Declared first: the manager and the handler read it until they go.
    CommSettings settings;
    Manager      linkManager;
    Protocol     protocol;
};

// Names the settings file and keeps temporary files (telemetry logs) inside
// the test's own home folder.
inline void initCommTestCase(const char* testName)
{
    QCoreApplication::setOrganizationName(QStringLiteral("AerodeskTest"));
    QCoreApplication::setApplicationName(QString::fromLatin1(testName));
    QSettings::setDefaultFormat(QSettings::IniFormat);

    const QByteArray home = qgetenv("VNT_TEST_HOME");
    if (!home.isEmpty()) {
        const QString tempPath = QString::fromLocal8Bit(home) + QStringLiteral("/tmp");
        QDir().mkpath(tempPath);
        qputenv("TMPDIR", tempPath.toLocal8Bit());
    }
}

// Every test case starts from an empty settings file.
inline void clearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}
