/*
 * Fills the list of selectable frame classes once, at construction, and runs the staged load of a
 * frame parameter file. Control passes from loadParameters() through two download-complete slots
 * to _loadParameterFile(), which turns the parsed file into the pending and refused lists. The
 * load state set by _startLoad() spans all the stages, so each way out of them has to pass through
 * _endLoad(), directly or by _fail(). The lists then wait for applyParameterChanges() or
 * discardParameterChanges().
 */
#include "APMAirframeComponentController.h"

#include "APMFrameClass.h"
#include "APMFrameParamFile.h"
#include "ArduCopterFirmwarePlugin.h"
#include "ArduRoverFirmwarePlugin.h"
#include "Fact.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntFileDownload.h"
#include "VntLoggingCategory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QJsonParseError>
#include <QQmlEngine>

VNT_LOGGING_CATEGORY(APMAirframeComponentControllerLog, "APMAirframeComponentControllerLog")

namespace {

constexpr int frameClassHelicopter = 6;

void showAirframeMessage(const QString& text)
{
    qCWarning(APMAirframeComponentControllerLog) << text;
    // Without an application object the text still reaches the log.
    if (VntApplication* app = vntApp()) {
        app->showAppMessage(text);
    }
}

} // namespace

APMAirframeComponentController::APMAirframeComponentController(QObject* parent)
    : FactPanelController(parent)
{
    _frameClassFact = getParameterFact(-1, QStringLiteral("FRAME_CLASS"), false /* reportMissing */);
    _frameTypeFact  = getParameterFact(-1, QStringLiteral("FRAME_TYPE"), false /* reportMissing */);
    _frameClassModel = new QmlObjectListModel(this);
    // Keeps the QML engine from garbage-collecting the model, which belongs to this controller.
    QQmlEngine::setObjectOwnership(_frameClassModel, QQmlEngine::CppOwnership);
    _fillFrameClassModel();
}

APMAirframeComponentController::~APMAirframeComponentController()
{
    // The override cursor is application-wide, so a controller destroyed in the middle of a load
    // would otherwise leave the wait cursor showing.
    if (_cursorOverridden) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void APMAirframeComponentController::_fillFrameClassModel()
{
    if (!_vehicle || !_frameClassFact) {
        return;
    }
    FirmwarePlugin* firmware = _vehicle->firmwarePlugin();
    bool copter = false;
    if (qobject_cast<ArduCopterFirmwarePlugin*>(firmware)) {
        copter = true;
    } else if (!qobject_cast<ArduRoverFirmwarePlugin*>(firmware)) {
        // Neither copter nor rover firmware: the model stays empty.
        return;
    }
    // The two lists are read in parallel by index, and the loop stops at the shorter one: with 4
    // strings and 3 values, only indexes 1 and 2 become entries.
    const QStringList  strings = _frameClassFact->enumStrings();
    const QVariantList values  = _frameClassFact->enumValues();
    // Index 0 is the "undefined" class.
    for (int i = 1; i < strings.count() && i < values.count(); i++) {
        const int frameClass = values[i].toInt();
        // Only copters skip this class; a rover class with the same number 6 stays in the list.
        if (copter && frameClass == frameClassHelicopter) {
            continue;
        }
        auto* entry = new APMFrameClass(strings[i], copter, frameClass, _frameTypeFact, _frameClassModel);
        QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
        _frameClassModel->append(entry);
    }
}

//-----------------------------------------------------------------------------
// Frame parameter files

void APMAirframeComponentController::_startLoad()
{
    _loadInProgress = true;
    emit loadInProgressChanged();
    // Override cursors need a GUI application, so under a plain QCoreApplication the cast fails
    // and the cursor is left alone. They also stack, and the flag makes sure that one set is
    // matched by exactly one restore.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && !_cursorOverridden) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        _cursorOverridden = true;
    }
}

void APMAirframeComponentController::_endLoad()
{
    // Both halves check their own flag, so a repeated call restores no cursor twice and emits no
    // signal.
    if (_cursorOverridden) {
        QGuiApplication::restoreOverrideCursor();
        _cursorOverridden = false;
    }
    if (_loadInProgress) {
        _loadInProgress = false;
        emit loadInProgressChanged();
    }
}

void APMAirframeComponentController::_fail(const QString& message)
{
    // The load ends first, so the message appears with the normal cursor back and loadInProgress
    // already false.
    _endLoad();
    showAirframeMessage(message);
}

VntFileDownload* APMAirframeComponentController::_newDownload(qint64 maxBytes)
{
    auto* download = new VntFileDownload(this);
    // The addresses are checked before each request: a redirect would bypass that.
    download->setFollowRedirects(false);
    download->setMaxBytes(maxBytes);
    return download;
}

void APMAirframeComponentController::_removeDownload(const QString& localFile)
{
    // Each download has a private folder of its own: it goes with the file.
    if (localFile.isEmpty()) {
        return;
    }
    const QFileInfo info(localFile);
    QFile::remove(localFile);
    // rmdir() removes only an empty folder, so the file has to be gone before this.
    QDir().rmdir(info.absolutePath());
}

void APMAirframeComponentController::loadParameters(const QString& paramFile)
{
    if (_loadInProgress) {
        qCWarning(APMAirframeComponentControllerLog) << "A parameter file is already being loaded; ignored:" << paramFile;
        return;
    }
    // Comes after the busy check, so an ignored call leaves the lists alone, but before the
    // address check, so a refused name still clears the previous file's lists.
    discardParameterChanges();

    QString error;
    // Kept in a member because the next stage checks the file's address against this request.
    _contentsRequest = APMFrameParamFile::contentsUrl(APMFrameParamFile::apiHost(), paramFile, error);
    if (!_contentsRequest.isValid()) {
        showAirframeMessage(tr("Param file github json download failed: %1").arg(error));
        return;
    }

    // The load state begins only once the address is accepted; that is why the exit above shows
    // its message without _fail().
    _startLoad();
    VntFileDownload* download = _newDownload(APMFrameParamFile::maxContentsBytes);
    // Connected before the request starts, so that its completion cannot be missed.
    connect(download, &VntFileDownload::downloadComplete, this, &APMAirframeComponentController::_githubJsonDownloadComplete);
    qCDebug(APMAirframeComponentControllerLog) << "Contents request" << _contentsRequest;
    if (!download->download(_contentsRequest.toString(QUrl::FullyEncoded))) {
        _fail(tr("Param file github json download failed: %1").arg(tr("the request could not be sent")));
    }
}

void APMAirframeComponentController::_githubJsonDownloadComplete(QString remoteFile, QString localFile, QString errorMsg)
{
    if (auto* download = qobject_cast<VntFileDownload*>(sender())) {
        // The download is still emitting its signal here, so it may only be deleted later, from
        // the event loop.
        download->deleteLater();
    }
    if (!errorMsg.isEmpty()) {
        _removeDownload(localFile);
        _fail(tr("Param file github json download failed: %1").arg(errorMsg));
        return;
    }

    QFile jsonFile(localFile);
    if (!jsonFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(APMAirframeComponentControllerLog) << "Unable to open github json file" << localFile << jsonFile.errorString();
        _removeDownload(localFile);
        _endLoad();
        return;
    }
    // The contents are held in memory from here on, which lets the temporary file and its folder
    // go before parsing, whatever the outcome.
    const QByteArray bytes = jsonFile.readAll();
    jsonFile.close();
    _removeDownload(localFile);

    QJsonParseError jsonParseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &jsonParseError);
    if (jsonParseError.error != QJsonParseError::NoError) {
        qCWarning(APMAirframeComponentControllerLog) << "Unable to open json document" << localFile << jsonParseError.errorString();
        _endLoad();
        return;
    }

    QString error;
    // A document that is valid JSON but not an object, such as "[]", gets this far and yields an
    // empty object, so it is left to downloadUrl() to judge it.
    const QUrl fileUrl = APMFrameParamFile::downloadUrl(doc.object(), _contentsRequest, error);
    if (!fileUrl.isValid()) {
        _fail(tr("Param file download failed: %1").arg(error));
        return;
    }

    // The second stage runs under the same load state, so _startLoad() is not called again.
    VntFileDownload* download = _newDownload(APMFrameParamFile::maxParamFileBytes);
    connect(download, &VntFileDownload::downloadComplete, this, &APMAirframeComponentController::_paramFileDownloadComplete);
    qCDebug(APMAirframeComponentControllerLog) << "Parameter file" << fileUrl << "for" << remoteFile;
    if (!download->download(fileUrl.toString(QUrl::FullyEncoded))) {
        _fail(tr("Param file download failed: %1").arg(tr("the request could not be sent")));
    }
}

void APMAirframeComponentController::_paramFileDownloadComplete(QString remoteFile, QString localFile, QString errorMsg)
{
    Q_UNUSED(remoteFile)
    if (auto* download = qobject_cast<VntFileDownload*>(sender())) {
        download->deleteLater();
    }
    if (!errorMsg.isEmpty()) {
        _removeDownload(localFile);
        _fail(tr("Param file download failed: %1").arg(errorMsg));
        return;
    }
    // From here the load finishes within this call, without another wait for the network.
    _loadParameterFile(localFile);
}

void APMAirframeComponentController::_loadParameterFile(const QString& localFile)
{
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(APMAirframeComponentControllerLog) << "Unable to open downloaded parameter file" << localFile << file.errorString();
        _removeDownload(localFile);
        _endLoad();
        return;
    }
    const QByteArray text = file.readAll();
    file.close();
    _removeDownload(localFile);

    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    const APMFrameParamFile::Result result = APMFrameParamFile::parse(text, parameters);
    // Appending relies on loadParameters() having emptied both lists; the busy check keeps a
    // second load from mixing its entries in.
    for (const APMFrameParamFile::Change& change : result.changes) {
        _pendingChanges.append(QVariantMap{
            { QStringLiteral("name"),     change.name },
            { QStringLiteral("oldValue"), change.oldValue },
            { QStringLiteral("newValue"), change.newValue },
        });
    }
    for (const APMFrameParamFile::Refusal& refusal : result.refusals) {
        qCWarning(APMAirframeComponentControllerLog) << "Refused" << refusal.name << refusal.value << refusal.reason;
        _refusedChanges.append(QVariantMap{
            { QStringLiteral("name"),   refusal.name },
            { QStringLiteral("value"),  refusal.value },
            { QStringLiteral("reason"), refusal.reason },
        });
    }
    // Ends the load before announcing the lists, so whoever reacts to the signal already sees
    // loadInProgress as false.
    _endLoad();
    emit parameterChangesChanged();
    // A file with refusals alone gets no message, since its refused list is there to be shown.
    if (_pendingChanges.isEmpty() && _refusedChanges.isEmpty()) {
        showAirframeMessage(tr("The parameter file changes nothing on this vehicle."));
    }
}

void APMAirframeComponentController::applyParameterChanges()
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters || _pendingChanges.isEmpty()) {
        // With nothing to write, this still clears refusals left over from a file whose lines were
        // all refused.
        discardParameterChanges();
        return;
    }
    for (const QVariant& entry : qAsConst(_pendingChanges)) {
        const QVariantMap change = entry.toMap();
        const QString name = change.value(QStringLiteral("name")).toString();
        if (!parameters->parameterExists(-1, name)) {
            // An entry that no longer fits is skipped by itself, and the remaining ones are still
            // written.
            continue;
        }
        Fact* fact = parameters->getParameter(-1, name);
        QVariant typedValue;
        QString  error;
        // Checked again: the metadata may have changed since the list was made.
        if (!fact->metaData() || !fact->metaData()->convertAndValidateRaw(change.value(QStringLiteral("newValue")), false, typedValue, error)) {
            qCWarning(APMAirframeComponentControllerLog) << "Not written" << name << error;
            continue;
        }
        // Writes the value as converted by the check, not the one stored in the list.
        fact->setRawValue(typedValue);
    }
    // Skipped entries are dropped along with the written ones, so calling this again writes
    // nothing until another file is loaded.
    _pendingChanges.clear();
    _refusedChanges.clear();
    emit parameterChangesChanged();
    parameters->refreshAllParameters(0);
}

void APMAirframeComponentController::discardParameterChanges()
{
    // Callers need not check first: with both lists empty, no change is signalled.
    if (_pendingChanges.isEmpty() && _refusedChanges.isEmpty()) {
        return;
    }
    _pendingChanges.clear();
    _refusedChanges.clear();
    emit parameterChangesChanged();
}
