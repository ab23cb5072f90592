/*
 * Holds one mission's name, address, date, status and items, and ties the name to a file in the
 * missions folder. Names are checked by unsafeNameReason and missionFilePath before they become a
 * path, and setName and _createUniqueMissionFile add a number until the path is free. Writing is
 * left to MorvikMissionController::writeMissionFile, called here for a newly chosen file and after
 * an address lookup succeeds. That lookup is asynchronous, and _pendingReply marks the one request
 * whose answer still counts.
 */
#include "MorvikMission.h"

#include "AppSettings.h"
#include "MissionItem.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "QGeoCodeReplyVnt.h"
#include "QGeoCodingManagerEngineVnt.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMapServices.h"
#include "VntToolbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGeoAddress>
#include <QGeoLocation>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

VNT_LOGGING_CATEGORY(MorvikMissionLog, "MorvikMissionLog")

namespace {

const QString kMissionSuffix = QStringLiteral(".mission");
constexpr int kNoFolderNoticeMsecs = 4000;
// Shared by all missions: the notice comes up once, whichever mission raises it, until
// resetMissionNotSavedNote clears the flag.
bool noFolderNoticeShown = false;

// Names Windows keeps for devices, with or without an extension: a mission
// file of that name could not be created there and must not be here either.
bool isReservedDeviceName(const QString& name)
{
    // The pattern must fit the whole name apart from an extension: "nul" and "nul.txt" match,
    // "console" and "COM10" do not.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9]|CONIN\\$|CONOUT\\$)(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name.trimmed()).hasMatch();
}

// Returns why a name is refused, or an empty string when it passes. The first reason that fits
// wins: "../a" is refused for its separator, before the dots are looked at.
QString unsafeNameReason(const QString& name)
{
    if (name.isEmpty()) {
        return QStringLiteral("the name is empty");
    }
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return QStringLiteral("the name holds a path separator");
    }
    // Two dots are refused anywhere in the name, so "a..b" fails as well.
    if (name.contains(QStringLiteral(".."))) {
        return QStringLiteral("the name holds \"..\"");
    }
    if (name.contains(QLatin1Char(':'))) {
        return QStringLiteral("the name holds a drive or stream separator");
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return QStringLiteral("the name holds a control character");
        }
    }
    if (isReservedDeviceName(name)) {
        return QStringLiteral("the name is a reserved device name");
    }
    return QString();
}

// Two existing files are compared by canonical path, so a link and its target count as the same
// file. If either is missing, the absolute paths are compared instead. An empty path equals
// nothing, not even another empty one, so a mission without a file never matches.
bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.exists() && fb.exists()) {
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    }
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

} // namespace

MorvikMission::MorvikMission(const QString& name, int missionType, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _address(tr("unKnown"))
    , _missionType(missionType)
{
}

MorvikMission::~MorvikMission()
{
    _clearMissionItems();
    // The reply was created without a parent, so it has to be released here. Disconnecting comes
    // first, so that its finished signal cannot reach a mission being destroyed.
    if (_pendingReply) {
        _pendingReply->disconnect(this);
        _pendingReply->deleteLater();
    }
}

QString MorvikMission::missionsFolder()
{
    VntApplication* app = vntApp();
    VntToolbox* toolbox = app ? app->toolbox() : nullptr;
    SettingsManager* settings = toolbox ? toolbox->settingsManager() : nullptr;
    // Absent settings give the same empty result as an unset folder, so callers need only one
    // test.
    if (!settings || !settings->appSettings()) {
        return QString();
    }
    return settings->appSettings()->missionSavePath();
}

// Turns a name into the full path of its file, which need not exist yet: folder /m and name "a"
// give /m/a.mission. On refusal the result is empty and the reason goes into error, which may be
// null; on success error is cleared.
QString MorvikMission::missionFilePath(const QString& name, QString* error)
{
    auto refuse = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return QString();
    };
    const QString reason = unsafeNameReason(name);
    if (!reason.isEmpty()) {
        return refuse(reason);
    }
    const QString folder = missionsFolder();
    if (folder.isEmpty()) {
        return refuse(QStringLiteral("no missions folder is set"));
    }
    const QString path = QDir(folder).filePath(name + kMissionSuffix);
    const QFileInfo info(path);
    // A file that exists (a link, say) must really lie in the missions folder.
    if (info.exists() || info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        // A link whose target is gone has no canonical path and is refused here. The folder is
        // made canonical too, so that a missions folder reached through a link still matches.
        if (canonical.isEmpty() || QFileInfo(canonical).absolutePath() != QDir(folder).canonicalPath()) {
            return refuse(QStringLiteral("the file lies outside the missions folder"));
        }
    } else if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath())) {
        return refuse(QStringLiteral("the file lies outside the missions folder"));
    }
    if (error) {
        error->clear();
    }
    return path;
}

void MorvikMission::noteMissionNotSaved()
{
    if (noFolderNoticeShown) {
        return;
    }
    noFolderNoticeShown = true;
    MorvikMessages::showIndicator(kNoFolderNoticeMsecs, tr("No save folder is set: missions are not saved"));
}

void MorvikMission::resetMissionNotSavedNote()
{
    noFolderNoticeShown = false;
}

void MorvikMission::setName(const QString& name)
{
    if (name == _name) {
        return; // its own file does not count as taken: nothing to do
    }
    const QString reason = unsafeNameReason(name);
    if (!reason.isEmpty()) {
        qCWarning(MorvikMissionLog) << "Mission name refused:" << reason;
        emit nameChanged(); // editors bound to the name show the kept one again
        return;
    }

    // Without a folder there is no file to rename or to clash with, so the name is taken as it
    // stands.
    const QString folder = missionsFolder();
    if (folder.isEmpty()) {
        _name = name;
        emit nameChanged();
        return;
    }

    QString error;
    QString path = missionFilePath(name, &error);
    if (path.isEmpty()) {
        qCWarning(MorvikMissionLog) << "Mission name refused:" << error;
        emit nameChanged();
        return;
    }
    _name = name;
    int n = 0;
    // The mission's own file counts as free. If it holds a_1.mission and is renamed to "a" while
    // another file has a.mission, the search stops at a_1 and no rename follows.
    while (QFileInfo::exists(path) && !sameFile(path, _missionFilePath)) {
        n++;
        // Built from the requested name each time, so the second try is a_2 and not a_1_2.
        _name = QStringLiteral("%1_%2").arg(name).arg(n);
        path = missionFilePath(_name);
        emit nameChanged();
        if (path.isEmpty()) {
            return; // cannot happen for a safe name; never loop for ever
        }
    }
    if (!_missionFilePath.isEmpty() && !sameFile(path, _missionFilePath)) {
        if (QFile::rename(_missionFilePath, path)) {
            _missionFilePath = path;
        } else {
            qCDebug(MorvikMissionLog) << "Mission file not renamed:" << _missionFilePath << "to" << path;
        }
    }
    emit nameChanged();
}

void MorvikMission::setDateUpdate(const QString& date)
{
    if (date != _dateUpdate) {
        _dateUpdate = date;
        emit dateChanged();
    }
}

void MorvikMission::setAddress(const QString& address)
{
    if (address != _address) {
        _address = address;
        emit addressChanged();
    }
}

void MorvikMission::setMissionType(int missionType)
{
    if (missionType != _missionType) {
        _missionType = missionType;
        emit missionTypeChanged();
    }
}

void MorvikMission::setMissionStatus(int missionStatus)
{
    if (missionStatus != _missionStatus) {
        _missionStatus = missionStatus;
        emit missionStatusChanged();
    }
}

void MorvikMission::setReadyToFly(bool readyToFly)
{
    if (readyToFly != _readyToFly) {
        _readyToFly = readyToFly;
        emit readyToFlyChanged();
    }
}

void MorvikMission::setMissionDistance(double missionDistance)
{
    if (missionDistance != _missionDistance) {
        _missionDistance = missionDistance;
        emit missionDistanceChanged();
    }
}

void MorvikMission::updateDate()
{
    _dateUpdate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    emit dateChanged();
}

// Unlike setAddress, this signals even when the text is unchanged.
void MorvikMission::restoreAddress(const QString& text)
{
    _address = text;
    emit addressChanged();
}

void MorvikMission::restoreDate(const QString& text)
{
    _dateUpdate = text;
    emit dateChanged();
}

// Takes over the name, date and address only; type, status, items and file path stay as they are.
// The name bypasses setName, so no file is renamed.
void MorvikMission::copyFrom(MorvikMission* other)
{
    if (!other) {
        return;
    }
    _name = other->_name;
    _dateUpdate = other->_dateUpdate;
    _address = other->_address;
    emit nameChanged();
    emit dateChanged();
    emit addressChanged();
}

void MorvikMission::requestAddress(const QGeoCoordinate& coordinate)
{
    // The mission's position leaves the station only to the configured
    // service, and only with the user's own key.
    const QUrl url = QGeoCodingManagerEngineVnt::reverseGeocodeUrl(coordinate);
    if (url.isEmpty()) {
        qCDebug(MorvikMissionLog) << "No address lookup: no reverse geocoding service or key is configured";
        return;
    }
    if (!_networkManager) {
        _networkManager = new QNetworkAccessManager(this);
    }
    QNetworkRequest request(url);
    VntMapServices::keepOnOrigin(request);
    QNetworkReply* networkReply = _networkManager->get(request);
    networkReply->setParent(nullptr); // the geocode reply owns it

    // Only the latest request counts. The earlier reply is disconnected before its release, so a
    // late answer for an old position cannot replace the newer one.
    if (_pendingReply) {
        _pendingReply->disconnect(this);
        _pendingReply->deleteLater();
    }
    // Created without a parent, so the mission must release it: when a newer request replaces it,
    // when it finishes, or in the destructor.
    auto* reply = new QGeoCodeReplyVnt(networkReply, QGeoCodeReplyVnt::Answer::AMapRegeo, nullptr);
    _pendingReply = reply;
    connect(reply, &QGeoCodeReply::finished, this, &MorvikMission::networkReplyFinished);
}

void MorvikMission::networkReplyFinished()
{
    auto* reply = qobject_cast<QGeoCodeReply*>(sender());
    // A reply that is no longer the pending one is released and its answer ignored.
    if (!reply || reply != _pendingReply) {
        if (reply) {
            reply->deleteLater();
        }
        return;
    }
    // Cleared at once, so that a later request or the destructor does not handle this reply again.
    // It can still be read below, because deleteLater deletes it only once control is back in the
    // event loop.
    _pendingReply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    // A network error, a status other than "1" (logged by the reply, without
    // the key) or an answer without an address component leaves the address.
    if (reply->error() != QGeoCodeReply::NoError || reply->locations().isEmpty()) {
        return;
    }
    const QGeoAddress address = reply->locations().first().address();
    // Set before the write, since writeMissionFile receives nothing but the mission itself.
    _address = address.city() + address.street();
    MorvikMissionController::writeMissionFile(this);
    emit addressChanged();
}

// Finds a free name, changing _name if needed, and has the first file written. Unlike in setName,
// every existing file counts as taken, even the mission's own. Returns false when there is no
// folder or the name yields no path.
bool MorvikMission::_createUniqueMissionFile()
{
    if (missionsFolder().isEmpty()) {
        noteMissionNotSaved();
        return false;
    }
    QString error;
    QString path = missionFilePath(_name, &error);
    if (path.isEmpty()) {
        qCWarning(MorvikMissionLog) << "No file for mission" << _name << ":" << error;
        return false;
    }
    const QString base = _name;
    int n = 0;
    while (QFileInfo::exists(path)) {
        n++;
        _name = QStringLiteral("%1_%2").arg(base).arg(n);
        path = missionFilePath(_name);
        emit nameChanged();
        if (path.isEmpty()) {
            return false;
        }
    }
    // Creates the folder with any missing parents; one that already exists is no error.
    QDir().mkpath(QFileInfo(path).absolutePath());
    _missionFilePath = path;
    // Path and document are set before the write, and the document is emptied so that nothing held
    // from an earlier file stays in it.
    _fileDocument = QJsonObject();
    MorvikMissionController::writeMissionFile(this);
    return true;
}

void MorvikMission::_setNotSaved()
{
    _missionStatus = EdittingNotSaved;
    emit missionStatusChanged();
}

// Replaces the items and becomes parent of those that have none. The old items are deleted first,
// so the new list must not contain any of them.
void MorvikMission::_setMissionItems(const QList<MissionItem*>& items)
{
    _clearMissionItems();
    _missionItems = items;
    for (MissionItem* item : items) {
        if (item && !item->parent()) {
            item->setParent(this);
        }
    }
}

void MorvikMission::_clearMissionItems()
{
    // The member list is emptied before the deletes, so code that runs while an item is destroyed
    // finds no dangling pointers there. Items with another parent are deleted too, and a null
    // entry does no harm.
    const QList<MissionItem*> items = _missionItems;
    _missionItems.clear();
    for (MissionItem* item : items) {
        delete item;
    }
}
