#pragma once

#include "VntTool.h"

#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class MorvikServicesSettings;
class QNetworkAccessManager;
class QNetworkReply;

// Asks the vendor's application-distribution service every ten seconds for
// the newest published build of the station and offers its version, its
// release notes and whether it is newer than the running one to QML. It
// stores nothing, installs nothing and never downloads: the update actions
// only open the download pages in the system's browser.
//
// The service must be reached over https (TLS errors fail the check) and its
// two keys are secrets of the credential store, never logged. Nothing is
// sent while the address or a key is empty. GUI thread only.
class MorvikUpdateManager : public VntTool
{
    Q_OBJECT

public:
    Q_PROPERTY(QString currentVersion      READ currentVersion      CONSTANT)
    Q_PROPERTY(QString latestVersion       READ latestVersion       WRITE setLatestVersion       NOTIFY latestVersionChanged)
    Q_PROPERTY(QString updatedescription   READ updatedescription   WRITE setUpdatedescription   NOTIFY updateDescriptionChanged)
    Q_PROPERTY(bool    newVersionAvailable READ newVersionAvailable WRITE setNewVersionAvailable NOTIFY newVersionAvailableChanged)

    static constexpr int checkIntervalMs = 10000;

    MorvikUpdateManager(VntApplication* app, VntToolbox* toolbox);

    // Starts the checks with the toolbox's service settings.
    void setToolbox(VntToolbox* toolbox) override;
    // Starts the checks with the given settings (the toolbox's, or a test's).
    void start(MorvikServicesSettings* settings);

    // True when remote names a later build than running. Each text must be
    // three dot-separated numbers; anything else counts as 0.0.0. Compared
    // number by number, so 4.0.12 is older than 4.1.1.
    static bool isNewer(const QString& running, const QString& remote);

    QString currentVersion() const      { return QString(); }
    QString latestVersion() const       { return _latestVersion; }
    QString updatedescription() const   { return _updatedescription; }
    bool    newVersionAvailable() const { return _newVersionAvailable; }

    void setLatestVersion(const QString& value);
    void setUpdatedescription(const QString& value);
    void setNewVersionAvailable(bool value);

    // Opens the distribution service's page of the application.
    Q_INVOKABLE void androidUpdate();
    // Opens the cloud-drive download link.
    Q_INVOKABLE void windowsUpdate();

    // How pages are opened (tests replace the system browser).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { _openUrl = std::move(opener); }

public slots:
    void checkForNewVersion();
    void networkReplyFinished();

signals:
    void latestVersionChanged();
    void updateDescriptionChanged();
    void newVersionAvailableChanged();

private:
    QUrl _serviceBase() const;

    bool                     _newVersionAvailable = false;
    QString                  _latestVersion       = QStringLiteral("unKnown");
    QString                  _updatedescription;
    QTimer                   _checkTimer;
    QNetworkAccessManager*   _network       = nullptr;
    QNetworkReply*           _reply         = nullptr;
    MorvikServicesSettings*  _settings      = nullptr;
    std::function<bool(const QUrl&)> _openUrl;
};
