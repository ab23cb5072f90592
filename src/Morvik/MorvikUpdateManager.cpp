/*
 * Polls an update service and turns its JSON answers into properties for QML. start runs one check
 * at once and then repeats it on a timer; a check posts the two keys and leaves the answer to
 * networkReplyFinished, which sets the version, the notes and the new-version flag. Both sides
 * share _reply, which points to the latest request until its answer is handled. The two update
 * actions work apart from the polling: they build a link from the same settings and pass it to
 * _openUrl.
 */
#include "MorvikUpdateManager.h"

#include "MorvikServicesSettings.h"
#include "SettingsManager.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QUrlQuery>
#include <QVersionNumber>
#include <QtQml/qqml.h>

VNT_LOGGING_CATEGORY(MorvikUpdateManagerLog, "MorvikUpdateManagerLog")

namespace {

const char* const checkPath   = "/apiv2/app/check";
const char* const androidPath = "/Tarvell";

// a.b.c as numbers; any other text is 0.0.0.
QVersionNumber versionOf(const QString& text)
{
    // Empty parts are kept so that the count stays honest: "4..2" has three parts and gives 4.0.2,
    // while "4.1" has two and gives 0.0.0.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3) {
        return QVersionNumber(0, 0, 0);
    }
    QVector<int> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        // A part that is no number becomes 0 on its own and leaves the others standing: "4.1.x"
        // gives 4.1.0.
        numbers.append(ok ? value : 0);
    }
    return QVersionNumber(numbers);
}

QString stripSlashes(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

}

MorvikUpdateManager::MorvikUpdateManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    // Keeps the QML engine from garbage-collecting an object that C++ code owns.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<MorvikUpdateManager>("Vantora.MorvikUpdateManager", 1, 0, "MorvikUpdateManager", QStringLiteral("Reference only"));
}

void MorvikUpdateManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    if (toolbox && toolbox->settingsManager()) {
        start(toolbox->settingsManager()->morvikServicesSettings());
    }
}

void MorvikUpdateManager::start(MorvikServicesSettings* settings)
{
    // The pointer is kept and read again on every later check, so the settings must outlive the
    // checks. Null is allowed: each check then returns early.
    _settings = settings;
    if (!_network) {
        _network = new QNetworkAccessManager(this);
    }
    // Checked once here because the timer first fires only after a full interval.
    checkForNewVersion();
    _checkTimer.setSingleShot(false);
    _checkTimer.setInterval(checkIntervalMs);
    // The unique connection lets start run again without doubling the checks per tick.
    connect(&_checkTimer, &QTimer::timeout, this, &MorvikUpdateManager::checkForNewVersion, Qt::UniqueConnection);
    _checkTimer.start();
}

bool MorvikUpdateManager::isNewer(const QString& running, const QString& remote)
{
    // Strictly less, so the running version itself is not newer. A remote text that reads as 0.0.0
    // does not beat a running 4.1.0.
    return versionOf(running) < versionOf(remote);
}

void MorvikUpdateManager::setLatestVersion(const QString& value)
{
    if (_latestVersion != value) {
        _latestVersion = value;
        emit latestVersionChanged();
    }
}

void MorvikUpdateManager::setUpdatedescription(const QString& value)
{
    if (_updatedescription != value) {
        _updatedescription = value;
        emit updateDescriptionChanged();
    }
}

void MorvikUpdateManager::setNewVersionAvailable(bool value)
{
    if (_newVersionAvailable != value) {
        _newVersionAvailable = value;
        emit newVersionAvailableChanged();
    }
}

QUrl MorvikUpdateManager::_serviceBase() const
{
    if (!_settings) {
        return QUrl();
    }
    const QUrl base(stripSlashes(_settings->updateServiceUrl()->rawValue().toString()), QUrl::StrictMode);
    // The keys travel in the request: https only.
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty()) {
        return QUrl();
    }
    return base;
}

void MorvikUpdateManager::checkForNewVersion()
{
    const QUrl base = _serviceBase();
    const QString apiKey = _settings ? _settings->updateApiKey()->rawValue().toString() : QString();
    const QString appKey = _settings ? _settings->updateAppKey()->rawValue().toString() : QString();
    if (base.isEmpty() || apiKey.isEmpty() || appKey.isEmpty() || !_network) {
        return;
    }

    QUrl url = base;
    url.setPath(url.path() + QLatin1String(checkPath));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // Percent-encoding keeps the form intact: a key "a&b" travels as "a%26b" instead of ending the
    // field at the ampersand.
    const QByteArray body = "_api_key=" + QUrl::toPercentEncoding(apiKey) + "&appKey=" + QUrl::toPercentEncoding(appKey);

    if (_reply) {
        // One request at a time: the unanswered one is dropped unhandled.
        QNetworkReply* old = _reply;
        _reply = nullptr;
        // Must come before abort, which emits finished: still connected, the slot would run for a
        // request that has been given up.
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    _reply = _network->post(request, body);
    _reply->setParent(this);
    connect(_reply, &QNetworkReply::finished, this, &MorvikUpdateManager::networkReplyFinished);
}

void MorvikUpdateManager::networkReplyFinished()
{
    // A failed check is silent and leaves everything as it was.
    if (!_reply || _reply->error() != QNetworkReply::NoError) {
        // The failed reply stays in _reply; the next check that sends a request disconnects and
        // deletes it.
        return;
    }
    // Text that is not a JSON object yields an empty one, so no property changes and the reply is
    // still released below.
    const QJsonObject root = QJsonDocument::fromJson(_reply->readAll()).object();
    if (root.contains(QLatin1String("data"))) {
        const QJsonObject data = root.value(QLatin1String("data")).toObject();
        if (data.contains(QLatin1String("buildVersion"))) {
            _latestVersion = data.value(QLatin1String("buildVersion")).toString();
            emit latestVersionChanged();
            // Announced once: the pop-up opens when the flag turns true, not on every reply.
            if (!_newVersionAvailable && isNewer(QCoreApplication::applicationVersion(), _latestVersion)) {
                // Replies only ever raise the flag. Once setNewVersionAvailable(false) has cleared
                // it, the next reply with a newer version raises and announces it again.
                _newVersionAvailable = true;
                emit newVersionAvailableChanged();
            }
        }
        if (data.contains(QLatin1String("buildUpdateDescription"))) {
            _updatedescription = data.value(QLatin1String("buildUpdateDescription")).toString();
            emit updateDescriptionChanged();
        }
        // "downloadURL" is not used: the station never downloads or runs an installer.
    }
    // deleteLater, since this slot runs inside the reply's own finished signal. Clearing the
    // pointer keeps the next check from touching a deleted reply.
    _reply->deleteLater();
    _reply = nullptr;
}

void MorvikUpdateManager::androidUpdate()
{
    QUrl url = _serviceBase();
    if (url.isEmpty()) {
        qCWarning(MorvikUpdateManagerLog) << "No https distribution service address is set";
        return;
    }
    url.setPath(url.path() + QLatin1String(androidPath));
    _openUrl(url);
}

void MorvikUpdateManager::windowsUpdate()
{
    if (!_settings) {
        return;
    }
    QUrl url(stripSlashes(_settings->cloudDriveUrl()->rawValue().toString()), QUrl::StrictMode);
    const QString share = _settings->cloudDriveShare()->rawValue().toString().trimmed();
    const QString code = _settings->cloudDriveCode()->rawValue().toString().trimmed();
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("https") || share.isEmpty()) {
        qCWarning(MorvikUpdateManagerLog) << "No cloud-drive download link is set";
        return;
    }
    // Share "abc" with code "1234" gives the path /s/abc and the query pwd=1234. setQuery replaces
    // any query in the configured address. The code may be empty, the share may not.
    url.setPath(url.path() + QLatin1String("/s/") + share);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("pwd"), code);
    url.setQuery(query);
    _openUrl(url);
}
