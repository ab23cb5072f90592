/*
 * Takes one board from search to flashed firmware. startBoardSearch suspends the vehicle links and
 * starts the worker's search; _foundBoard and _foundBoardInfo record what it reports, then either
 * run a choice made earlier or ask the page for one. The chosen address is downloaded, moved into
 * a private folder, loaded as a FirmwareImage for the reported board ID and handed to the worker.
 * Failures on this path end in _cancelWithError, which also lifts the link suspension. Alongside,
 * the constructor requests the PX4 release list and the ArduPilot manifest, which fill the version
 * names and firmware lists.
 */
#include "FirmwareUpgradeController.h"
#include "Fact.h"
#include "FirmwareCatalog.h"
#include "FirmwareImage.h"
#include "FirmwareServers.h"
#include "FirmwareUpgradeSettings.h"
#include "JsonHelper.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "PX4FirmwareUpgradeThread.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntFileDownload.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"
#include "VntZlib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Name given to the inflated manifest inside the private download folder; it exists only while the
// manifest is being read.
const char* const manifestFileName = "ArduPilot.Manifest.json";
const char* const separatorLine    = "------------------------------------------";

} // namespace

FirmwareUpgradeController::FirmwareUpgradeController(QObject* parent)
    : QObject(parent)
{
    // Empty services mean that the managers, the settings and the port lister all come from the
    // fallbacks in _init.
    _init(Services());
}

FirmwareUpgradeController::FirmwareUpgradeController(const Services& services, QObject* parent)
    : QObject(parent)
{
    _init(services);
}

// Shared by both constructors. A service that was passed in wins over the toolbox, and the toolbox
// is used only when there is an application object. The two managers may both end up null, which
// is why later uses test them first.
void FirmwareUpgradeController::_init(const Services& services)
{
    VntApplication* app     = vntApp();
    VntToolbox*     toolbox = app ? app->toolbox() : nullptr;

    _linkManager         = services.linkManager ? services.linkManager : (toolbox ? toolbox->linkManager() : nullptr);
    _multiVehicleManager = services.multiVehicleManager ? services.multiVehicleManager
                                                        : (toolbox ? toolbox->multiVehicleManager() : nullptr);
    FirmwareUpgradeSettings* settings = services.settings;
    if (!settings && toolbox && toolbox->settingsManager()) {
        settings = toolbox->settingsManager()->firmwareUpgradeSettings();
    }
    // Unlike the managers, the settings can't be missing: their facts are connected below and read
    // without a null test in _buildAPMFirmwareNames. The object made here is owned by this
    // controller.
    if (!settings) {
        settings = new FirmwareUpgradeSettings(this);
    }
    _apmChibiOSSetting     = settings->apmChibiOS();
    _apmVehicleTypeSetting = settings->apmVehicleType();

    // Private to this controller: nothing with a fixed name in the shared temporary folder.
    _downloadDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/")
                                                   + QCoreApplication::applicationName() + QStringLiteral("-firmware-XXXXXX"));
    // Construction goes on without the folder. downloadFolder then returns an empty string,
    // _adoptDownload fails because of it, and each finished download is turned away there.
    if (!_downloadDir->isValid()) {
        qCWarning(FirmwareUpgradeLog) << "Unable to create the firmware download folder:" << _downloadDir->errorString();
    }

    // Must be set before the thread controller is created, which receives it. availableBoardsName
    // uses the same lister, so the list of names and the worker's search draw on the same source
    // of ports.
    _portLister = services.portLister ? services.portLister : FirmwareUpgradePortLister(&FirmwareUpgradePort::systemPorts);
    _threadController = new PX4FirmwareUpgradeThreadController(this, _portLister);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::foundBoard,     this, &FirmwareUpgradeController::_foundBoard);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::noBoardFound,   this, &FirmwareUpgradeController::_noBoardFound);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::boardGone,      this, &FirmwareUpgradeController::_boardGone);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::foundBoardInfo, this, &FirmwareUpgradeController::_foundBoardInfo);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::error,          this, &FirmwareUpgradeController::_error);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::updateProgress, this, &FirmwareUpgradeController::_updateProgress);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::status,         this, &FirmwareUpgradeController::_status);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::eraseStarted,   this, &FirmwareUpgradeController::_eraseStarted);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::eraseComplete,  this, &FirmwareUpgradeController::_eraseComplete);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::flashComplete,  this, &FirmwareUpgradeController::_flashComplete);

    _eraseTimer.setInterval(eraseTickMs);
    connect(&_eraseTimer, &QTimer::timeout, this, &FirmwareUpgradeController::_eraseProgressTick);
    // The ArduPilot list is filtered by both settings, so a change to either one rebuilds the
    // offered names from the manifest entries already in memory, with no new download.
    connect(_apmChibiOSSetting,     &Fact::rawValueChanged, this, &FirmwareUpgradeController::_buildAPMFirmwareNames);
    connect(_apmVehicleTypeSetting, &Fact::rawValueChanged, this, &FirmwareUpgradeController::_buildAPMFirmwareNames);

    // The flow sensor and radio catalogues need no network and are ready at once. The two requests
    // after them finish later through their completion slots, in either order, and the rest of the
    // class has to work before they do.
    _buildFixedCatalogues();
    _requestPX4Releases();
    _requestArduPilotManifest();
}

// The explicit delete matters because members such as _downloadDir are destroyed before the
// QObject base class deletes any child objects. Left to the base class, the images would go only
// after their folder had gone.
FirmwareUpgradeController::~FirmwareUpgradeController()
{
    // The worker may still be reading an image from the private folder: the
    // thread ends before the folder and the images go.
    delete _threadController;
    _threadController = nullptr;
    // Closing the page in mid-upgrade bypasses _flashComplete and _cancelWithError, so the
    // suspension set by startBoardSearch is lifted here as well.
    _allowConnections();
}

QString FirmwareUpgradeController::downloadFolder() const
{
    return _downloadDir && _downloadDir->isValid() ? _downloadDir->path() : QString();
}

//-----------------------------------------------------------------------------
// Board search and flashing

void FirmwareUpgradeController::startBoardSearch()
{
    // Suspension comes before the disconnect, so that new connections are already disallowed when
    // the existing links are closed.
    _suspendConnections();
    // Links are closed only when no vehicle is active; a missing vehicle manager counts as no
    // active vehicle.
    if (_linkManager && (!_multiVehicleManager || !_multiVehicleManager->activeVehicle())) {
        _linkManager->disconnectAll();
    }

    // A new search forgets the previous board and any waiting request. flashFirmwareUrl therefore
    // has to be called after this method, not before it, if its address is to wait for the board.
    _bootloaderFound               = false;
    _startFlashWhenBootloaderFound = false;
    _flashUrlWhenBootloaderFound   = false;
    _threadController->startFindBoardLoop();
}

void FirmwareUpgradeController::_foundBoard(bool firstAttempt, const FirmwareUpgradePort& portInfo, int boardType,
                                            const QString& boardName)
{
    // The port and the type are kept because _buildAPMFirmwareNames uses them later: the
    // description and board ID go into the choice of names, and the type rules out flow sensors.
    _foundBoardPort     = portInfo;
    _foundBoardType     = boardType;
    _foundBoardTypeName = boardName;
    qCDebug(FirmwareUpgradeLog) << _foundBoardPort.manufacturer << _foundBoardPort.description;

    // An address the page gave before the board showed up is kept for it.
    if (!_flashUrlWhenBootloaderFound) {
        // A choice stored by flash() before this point is dropped. One made between this signal
        // and _foundBoardInfo survives and is run there.
        _startFlashWhenBootloaderFound = false;
    }
    // A radio reported with firstAttempt set gets no automatic choice; unless an address is
    // already waiting, it goes on to the selection dialog like other boards.
    if (boardType == VntSerialPortInfo::BoardTypeSiKRadio && !firstAttempt) {
        // A radio always gets the stable radio firmware, without a choice.
        _flashUrlWhenBootloaderFound   = false;
        _startFlashWhenBootloaderFound = true;
        _startFlashWhenBootloaderFoundFirmwareIdentity = { ThreeDRRadio, StableFirmware, DefaultVehicleFirmware };
    }
    emit boardFound();
}

void FirmwareUpgradeController::_noBoardFound()
{
    emit noBoardFound();
}

void FirmwareUpgradeController::_boardGone()
{
    emit boardGone();
}

void FirmwareUpgradeController::_foundBoardInfo(int bootloaderVersion, int boardID, int flashSize)
{
    // Has to be set before the stored choice is run below: flash() tests this flag and would
    // otherwise just store the choice again instead of starting the download.
    _bootloaderFound          = true;
    _bootloaderVersion        = static_cast<uint32_t>(bootloaderVersion);
    _bootloaderBoardID        = static_cast<uint32_t>(boardID);
    // Upper limit for the image size in _firmwareDownloadComplete; a value of 0 switches that
    // check off.
    _bootloaderBoardFlashSize = static_cast<uint32_t>(flashSize);

    _appendLogLine(tr("Connected to bootloader:"));
    _appendLogLine(tr("  Version: %1").arg(_bootloaderVersion));
    _appendLogLine(tr("  Board ID: %1").arg(_bootloaderBoardID));
    _appendLogLine(tr("  Flash size: %1").arg(_bootloaderBoardFlashSize));

    if (_startFlashWhenBootloaderFound) {
        // Cleared before acting, so a stored request runs once and a second report from the board
        // doesn't repeat it.
        _startFlashWhenBootloaderFound = false;
        if (_flashUrlWhenBootloaderFound) {
            // The address given while the board was still being identified.
            _flashUrlWhenBootloaderFound = false;
            _startFirmwareDownload();
        } else {
            flash(_startFlashWhenBootloaderFoundFirmwareIdentity.stackType,
                  _startFlashWhenBootloaderFoundFirmwareIdentity.firmwareType,
                  _startFlashWhenBootloaderFoundFirmwareIdentity.vehicleType);
        }
        // The choice was made in advance, so the page isn't asked to show the selection dialog.
        return;
    }

    // The names depend on the board ID, which is known only now. If the manifest hasn't arrived
    // yet, its completion slot does this step instead, so the list is built whichever comes last.
    if (!_rgManifestFirmwareInfo.isEmpty()) {
        _buildAPMFirmwareNames();
    }
    emit showFirmwareSelectDlg();
}

// Starts the download for a catalogue choice, or stores the choice until _foundBoardInfo when no
// bootloader has answered yet. The board ID is needed first, because the catalogue is built for
// it.
void FirmwareUpgradeController::flash(AutoPilotStackType_t stackType, FirmwareBuildType_t firmwareType,
                                      FirmwareVehicleType_t vehicleType)
{
    qCDebug(FirmwareUpgradeLog) << "FirmwareUpgradeController::flash stackType:firmwareType:vehicleType"
                                << QMetaEnum::fromType<AutoPilotStackType_t>().valueToKey(stackType)
                                << QMetaEnum::fromType<FirmwareBuildType_t>().valueToKey(firmwareType)
                                << QMetaEnum::fromType<FirmwareVehicleType_t>().valueToKey(vehicleType);

    const FirmwareSelection selection { stackType, firmwareType, vehicleType };
    if (!_bootloaderFound) {
        _startFlashWhenBootloaderFound = true;
        // The latest request wins: storing a catalogue choice discards an address given earlier
        // through flashFirmwareUrl.
        _flashUrlWhenBootloaderFound   = false;
        _startFlashWhenBootloaderFoundFirmwareIdentity = selection;
        _firmwareFilename.clear();
        return;
    }
    _selectFirmwareFile(selection);
}

// Flashes from an address supplied by the page instead of a catalogue entry. With no bootloader
// yet, the address stays in _firmwareFilename, and the two flags tell _foundBoardInfo to download
// it rather than look up a stored selection.
void FirmwareUpgradeController::flashFirmwareUrl(QString firmwareUrl)
{
    _firmwareFilename = firmwareUrl;
    if (_bootloaderFound) {
        _startFirmwareDownload();
    } else {
        _startFlashWhenBootloaderFound = true;
        _flashUrlWhenBootloaderFound   = true;
    }
}

void FirmwareUpgradeController::flashSingleFirmwareMode(FirmwareBuildType_t firmwareType)
{
    flash(SingleFirmwareMode, firmwareType, DefaultVehicleFirmware);
}

FirmwareUpgradeController::FirmwareVehicleType_t FirmwareUpgradeController::vehicleTypeFromFirmwareSelectionIndex(int index)
{
    // No vehicle-type list is kept for selections: every index is out of range.
    qWarning() << "Invalid index, index:count" << index << 0;
    return CopterFirmware;
}

QStringList FirmwareUpgradeController::availableBoardsName()
{
    QStringList names;
    const QList<FirmwareUpgradePort> ports = _portLister();
    for (const FirmwareUpgradePort& port : ports) {
        VntSerialPortInfo::BoardType_t boardType;
        QString name;
        // The name is used only when classify returns true. Ports that are recognised but not
        // flashable are left out, and two boards of the same kind give the same name twice.
        if (port.classify(boardType, name) && FirmwareUpgradePort::isFlashable(boardType)) {
            names.append(name);
        }
    }
    return names;
}

void FirmwareUpgradeController::_selectFirmwareFile(const FirmwareSelection& selection)
{
    const FirmwareServers servers;
    // Rebuilt for each selection, since it depends on the board ID. The fixed flow sensor and
    // radio catalogues are passed in as sources for it.
    _rgFirmwareDynamic = FirmwareCatalog::boardCatalogue(_bootloaderBoardID, _rgPX4FLowFirmware, _rg3DRRadioFirmware, servers);

    if (selection.firmwareType == CustomFirmware) {
        _firmwareFilename.clear();
        _cancelWithError(tr("Custom firmware selected but no filename given."));
        return;
    }
    // Tested apart from the lookup because value() returns an empty string for a missing key too.
    // A choice the board doesn't have and an entry without an address thus get different messages.
    if (!_rgFirmwareDynamic.contains(selection)) {
        _cancelWithError(tr("Unable to find specified firmware for board type"));
        return;
    }
    _firmwareFilename = _rgFirmwareDynamic.value(selection);
    if (_firmwareFilename.isEmpty()) {
        _cancelWithError(tr("No firmware file selected"));
        return;
    }
    _startFirmwareDownload();
}

// Creates one object per download. The completion slot disposes of it through sender(); when
// download() returns false, the caller has to do so itself. In both cases deleteLater is used, so
// the object isn't destroyed while its own signal is being delivered.
VntFileDownload* FirmwareUpgradeController::_newDownload()
{
    // Firmware and release lists come from the address asked for, or not at all.
    auto downloader = new VntFileDownload(this);
    downloader->setFollowRedirects(false);
    return downloader;
}

void FirmwareUpgradeController::_startFirmwareDownload()
{
    _appendLogLine(tr("Downloading firmware..."));
    _appendLogLine(tr(" From: %1").arg(_firmwareFilename));

    VntFileDownload* downloader = _newDownload();
    connect(downloader, &VntFileDownload::downloadProgress, this, &FirmwareUpgradeController::_firmwareDownloadProgress);
    connect(downloader, &VntFileDownload::downloadComplete, this, &FirmwareUpgradeController::_firmwareDownloadComplete);
    if (!downloader->download(_firmwareFilename)) {
        downloader->deleteLater();
        _cancelWithError(tr("Unable to download firmware from %1").arg(_firmwareFilename));
    }
}

void FirmwareUpgradeController::_firmwareDownloadProgress(qint64 curr, qint64 total)
{
    // A total of zero or less gives no usable ratio and would divide by zero or turn negative, so
    // the bar stays as it is. With 250 of 1000 bytes received it is set to 0.25.
    if (total > 0) {
        _setProgress(static_cast<double>(curr) / static_cast<double>(total));
    }
}

// Moves a finished download into the private folder and returns its new path, or an empty string
// when there is no folder, no file or the move fails. The later steps then work on files that
// disappear with this controller.
QString FirmwareUpgradeController::_adoptDownload(const QString& localFile)
{
    const QString folder = downloadFolder();
    if (folder.isEmpty() || localFile.isEmpty()) {
        return QString();
    }
    // The downloader's name is already a base name; keep it, never a path.
    QString baseName = QFileInfo(localFile).fileName();
    if (baseName.isEmpty() || baseName == QLatin1String(".") || baseName == QLatin1String("..")) {
        baseName = QStringLiteral("DownloadedFile");
    }
    const QString target = QDir(folder).filePath(baseName);
    // QFile::rename doesn't overwrite, so a file left from an earlier download with the same name
    // would make the move fail.
    QFile::remove(target);
    if (!QFile::rename(localFile, target)) {
        return QString();
    }
    // The downloader's own folder is empty now.
    QDir().rmdir(QFileInfo(localFile).absolutePath());
    // The result of rmdir above is ignored on purpose: it removes only an empty directory, and the
    // file has already been moved.
    return target;
}

void FirmwareUpgradeController::_firmwareDownloadComplete(const QString& remoteFile, const QString& localFile,
                                                          const QString& errorMsg)
{
    Q_UNUSED(remoteFile)
    if (auto downloader = qobject_cast<VntFileDownload*>(sender())) {
        downloader->deleteLater();
    }
    if (!errorMsg.isEmpty()) {
        _cancelWithError(errorMsg);
        return;
    }

    _appendLogLine(tr("Download complete"));

    const QString firmwareFile = _adoptDownload(localFile);
    if (firmwareFile.isEmpty()) {
        _cancelWithError(tr("Could not move the downloaded firmware into %1").arg(downloadFolder()));
        return;
    }

    auto image = new FirmwareImage(this);
    connect(image, &FirmwareImage::statusMessage, this, &FirmwareUpgradeController::_status);
    connect(image, &FirmwareImage::errorMessage,  this, &FirmwareUpgradeController::_error);

    // Runs to the end in this slot before the worker gets the image, so nothing else reads it
    // during loading. The board ID lets the loader turn away a file meant for another board.
    if (!image->loadFile(firmwareFile, _bootloaderBoardID)) {
        _cancelWithError(tr("Image load failed"));
        return;
    }
    // startBoardSearch may have been called while the download was running. It clears this flag,
    // and the image then no longer belongs to a board that has been identified.
    if (!_bootloaderFound) {
        _cancelWithError(tr("Bootloader not found"));
        return;
    }
    // An image exactly as large as the flash is accepted: with 1048576 bytes of flash, 1048576
    // passes and 1048577 is refused.
    if (_bootloaderBoardFlashSize != 0 && image->imageSize() > _bootloaderBoardFlashSize) {
        _cancelWithError(tr("Image size of %1 is too large for board flash size %2")
                             .arg(image->imageSize()).arg(_bootloaderBoardFlashSize));
        return;
    }
    // The image remains a child of this controller while the worker reads it; the destructor
    // deletes the thread controller before the children go.
    _threadController->startFlash(image);
}

void FirmwareUpgradeController::_status(const QString& statusString)
{
    _appendLogLine(statusString);
}

void FirmwareUpgradeController::_error(const QString& errorString)
{
    // An error reported by the worker or the image ends the whole upgrade, unlike _status, which
    // only adds a line to the log.
    _cancelWithError(QStringLiteral("Error: %1").arg(errorString));
}

void FirmwareUpgradeController::_updateProgress(int curr, int total)
{
    if (total > 0) {
        _setProgress(static_cast<double>(curr) / static_cast<double>(total));
    }
}

void FirmwareUpgradeController::_eraseStarted()
{
    // Without the reset, a second erase in the same session would start its progress where the
    // first one stopped.
    _eraseTickCount = 0;
    _eraseTimer.start();
}

void FirmwareUpgradeController::_eraseComplete()
{
    _eraseTimer.stop();
}

void FirmwareUpgradeController::_eraseProgressTick()
{
    _eraseTickCount++;
    // This is elapsed time set against an expected duration, not a measure of what has been
    // erased. After three ticks, for instance, the bar shows three times eraseTickMs divided by
    // eraseFullScaleMs. The ticks end with _eraseComplete or cancel.
    _setProgress(static_cast<double>(_eraseTickCount * eraseTickMs) / static_cast<double>(eraseFullScaleMs));
}

void FirmwareUpgradeController::_flashComplete()
{
    _appendLogLine(tr("Upgrade complete"), true);
    _appendLogLine(QLatin1String(separatorLine));
    emit flashComplete();
    _allowConnections();
}

// Common exit for failures. The reason is logged before error() is emitted, so the page finds it
// in the log when it reacts. The worker is cancelled next, and links are allowed again only after
// that. It doesn't stop the calling method, so callers must return right after it.
void FirmwareUpgradeController::_cancelWithError(const QString& errorString)
{
    _appendLogLine(errorString);
    _appendLogLine(tr("Upgrade cancelled"), true);
    _appendLogLine(QLatin1String(separatorLine));
    emit error();
    cancel();
    _allowConnections();
}

void FirmwareUpgradeController::cancel()
{
    // An upgrade can fail in the middle of an erase, when no _eraseComplete may follow; the timer
    // would then go on moving the progress bar.
    _eraseTimer.stop();
    _threadController->cancel();
}

void FirmwareUpgradeController::_appendLogLine(const QString& text, bool emphasised)
{
    // The log is rich text: what servers, files and boards say is shown as
    // text, never as markup. Only the controller's own emphasis is markup.
    QString line = text.toHtmlEscaped();
    if (emphasised) {
        // Added after the escaping, since the font tag would otherwise be escaped too and show up
        // as text.
        line = QStringLiteral("<font color=\"yellow\">%1</font>").arg(line);
    }
    // Without a log item from the page, the unescaped text goes to the debug log, so messages sent
    // before the page is ready aren't lost.
    if (!_statusLog) {
        qCDebug(FirmwareUpgradeLog) << "status log:" << text;
        return;
    }
    QVariant returnedValue;
    // Functions defined in QML take and return QVariant when invoked from C++, so both the
    // argument and the result must be of that type for the call to be matched.
    QMetaObject::invokeMethod(_statusLog, "append", Q_RETURN_ARG(QVariant, returnedValue), Q_ARG(QVariant, line));
}

// Takes a fraction in which 1.0 stands for complete. Download, erase and flashing share the one
// bar, and each phase overwrites what the previous one left.
void FirmwareUpgradeController::_setProgress(double value)
{
    if (!_progressBar) {
        qCDebug(FirmwareUpgradeVerboseLog) << "progress:" << value;
        return;
    }
    _progressBar->setProperty("value", value);
}

void FirmwareUpgradeController::_suspendConnections()
{
    if (_linkManager) {
        _linkManager->setConnectionsSuspended(tr("Connect not allowed during Firmware Upgrade."));
    }
}

void FirmwareUpgradeController::_allowConnections()
{
    if (_linkManager) {
        _linkManager->setConnectionsAllowed();
    }
}

//-----------------------------------------------------------------------------
// Properties

void FirmwareUpgradeController::setDownloadingFirmwareList(bool downloading)
{
    // The signal is sent only on a real change, so clearing a flag that is already clear doesn't
    // notify the page again.
    if (downloading != _downloadingFirmwareList) {
        _downloadingFirmwareList = downloading;
        emit downloadingFirmwareListChanged(downloading);
    }
}

void FirmwareUpgradeController::setBoardType(const QString& boardType)
{
    if (boardType != _foundBoardTypeName) {
        _foundBoardTypeName = boardType;
        // The board name has no signal of its own here; the page hears of a change through
        // boardFound, the same signal a real find emits.
        emit boardFound();
    }
}

void FirmwareUpgradeController::setSelectedFirmwareBuildType(FirmwareBuildType_t firmwareType)
{
    _selectedFirmwareBuildType = firmwareType;
    emit selectedFirmwareBuildTypeChanged(firmwareType);
    // The build type is one of the filters for the ArduPilot names, so the offered list has to
    // follow it.
    _buildAPMFirmwareNames();
}

void FirmwareUpgradeController::setApmFirmwareNames(const QStringList& names)
{
    if (names != _apmFirmwareNames) {
        _apmFirmwareNames = names;
        // Names, addresses and best index share this one signal. Changing them through the three
        // setters notifies after each step, while the lists are still out of step with one
        // another.
        emit apmFirmwareNamesChanged();
    }
}

void FirmwareUpgradeController::setApmFirmwareNamesBestIndex(int index)
{
    if (index != _apmFirmwareNamesBestIndex) {
        _apmFirmwareNamesBestIndex = index;
        emit apmFirmwareNamesChanged();
    }
}

void FirmwareUpgradeController::setApmFirmwareUrls(const QStringList& urls)
{
    if (urls != _apmFirmwareUrls) {
        _apmFirmwareUrls = urls;
        emit apmFirmwareNamesChanged();
    }
}

//-----------------------------------------------------------------------------
// Catalogues

void FirmwareUpgradeController::_buildFixedCatalogues()
{
    // The hosts are read from the settings when this object is constructed. These catalogues keep
    // the hosts found now, whereas _selectFirmwareFile reads them afresh for each choice.
    const FirmwareServers servers;
    _rgPX4FLowFirmware  = FirmwareCatalog::px4FlowCatalogue(servers);
    _rg3DRRadioFirmware = FirmwareCatalog::sikRadioCatalogue(servers);
}

void FirmwareUpgradeController::_requestPX4Releases()
{
    const FirmwareServers servers;
    VntFileDownload* downloader = _newDownload();
    connect(downloader, &VntFileDownload::downloadComplete, this, &FirmwareUpgradeController::_px4ReleasesGithubDownloadComplete);
    if (!downloader->download(servers.releaseListUrl(QStringLiteral("/repos/PX4/Firmware/releases")).toString())) {
        // A request that can't start is dropped without an error to the page; the version names
        // stay as they are and board search is unaffected.
        downloader->deleteLater();
    }
}

void FirmwareUpgradeController::_px4ReleasesGithubDownloadComplete(const QString& remoteFile, const QString& localFile,
                                                                   const QString& errorMsg)
{
    Q_UNUSED(remoteFile)
    if (auto downloader = qobject_cast<VntFileDownload*>(sender())) {
        downloader->deleteLater();
    }
    if (!errorMsg.isEmpty()) {
        qCWarning(FirmwareUpgradeLog) << "PX4 releases github download failed" << errorMsg;
        return;
    }

    const QString releasesFile = _adoptDownload(localFile);
    QFile jsonFile(releasesFile);
    // The empty path is tested first, so a failed move never leads to an attempt to open a file
    // without a name.
    if (releasesFile.isEmpty() || !jsonFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(FirmwareUpgradeLog) << "Unable to open github px4 releases json file" << localFile << jsonFile.errorString();
        return;
    }
    // The whole text is in memory from here on, so the file can be deleted before parsing and
    // doesn't stay behind on the error returns below.
    const QByteArray bytes = jsonFile.readAll();
    jsonFile.close();
    jsonFile.remove();

    QJsonParseError jsonParseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &jsonParseError);
    if (jsonParseError.error != QJsonParseError::NoError) {
        qCWarning(FirmwareUpgradeLog) << "Unable to open px4 releases json document" << localFile << jsonParseError.errorString();
        return;
    }
    if (!doc.isArray()) {
        qCWarning(FirmwareUpgradeLog) << "px4 releases json document is not an array" << localFile;
        return;
    }

    // Remembered before the call because px4ReleaseNames writes to both strings. Comparing before
    // and after limits each signal to the moment its version goes from empty to known.
    const bool hadStable = !_px4StableVersion.isEmpty();
    const bool hadBeta   = !_px4BetaVersion.isEmpty();
    FirmwareCatalog::px4ReleaseNames(doc.array(), _px4StableVersion, _px4BetaVersion);
    if (!hadStable && !_px4StableVersion.isEmpty()) {
        qCDebug(FirmwareUpgradeLog) << "Found px4 stable version" << _px4StableVersion;
        emit px4StableVersionChanged(_px4StableVersion);
    }
    if (!hadBeta && !_px4BetaVersion.isEmpty()) {
        qCDebug(FirmwareUpgradeLog) << "Found px4 beta version" << _px4BetaVersion;
        emit px4BetaVersionChanged(_px4BetaVersion);
    }
    if (_px4StableVersion.isEmpty()) {
        qCDebug(FirmwareUpgradeLog) << "Unable to find px4 stable version" << localFile;
    }
    if (_px4BetaVersion.isEmpty()) {
        qCDebug(FirmwareUpgradeLog) << "Unable to find px4 beta version" << localFile;
    }
}

void FirmwareUpgradeController::_requestArduPilotManifest()
{
    setDownloadingFirmwareList(true);

    const FirmwareServers servers;
    VntFileDownload* downloader = _newDownload();
    connect(downloader, &VntFileDownload::downloadComplete, this, &FirmwareUpgradeController::_ardupilotManifestDownloadComplete);
    if (!downloader->download(servers.ardupilotFirmwareUrl(QStringLiteral("/manifest.json.gz")).toString())) {
        downloader->deleteLater();
        // The completion slot normally clears the flag; when the download can't even start, that
        // has to happen here, or the page would go on showing a fetch in progress.
        setDownloadingFirmwareList(false);
    }
}

void FirmwareUpgradeController::_ardupilotManifestDownloadComplete(const QString& remoteFile, const QString& localFile,
                                                                   const QString& errorMsg)
{
    if (auto downloader = qobject_cast<VntFileDownload*>(sender())) {
        downloader->deleteLater();
    }
    // Whatever the outcome, the list is no longer being fetched.
    struct ClearFlag {
        FirmwareUpgradeController* controller;
        // Runs on each return from the slot, after its other work. On success the page therefore
        // sees the flag drop only once the manifest entries are stored and any names have been
        // built.
        ~ClearFlag() { controller->setDownloadingFirmwareList(false); }
    } clearFlag { this };

    if (!errorMsg.isEmpty()) {
        qCWarning(FirmwareUpgradeLog) << "ArduPilot Manifest download failed" << errorMsg;
        return;
    }
    qCDebug(FirmwareUpgradeLog) << "_ardupilotManifestDownloadFinished" << remoteFile << localFile;

    const QString compressedFile = _adoptDownload(localFile);
    const QString jsonFileName   = QDir(downloadFolder()).filePath(QLatin1String(manifestFileName));
    // Inflating is skipped when the move failed, because the empty path is tested first. The
    // compressed file is removed on both outcomes.
    if (compressedFile.isEmpty() || !VntZlib::inflateGzipFile(compressedFile, jsonFileName)) {
        qCWarning(FirmwareUpgradeLog) << "Inflate of compressed manifest failed" << localFile;
        QFile::remove(compressedFile);
        return;
    }
    QFile::remove(compressedFile);

    QString errorString;
    QJsonDocument doc;
    const bool read = JsonHelper::isJsonFileAtPath(jsonFileName, doc, errorString);
    // The parsed document holds the data by now, so the inflated file is removed before the result
    // is examined, which covers the failure return as well.
    QFile::remove(jsonFileName);
    if (!read) {
        qCWarning(FirmwareUpgradeLog) << "Json file read failed" << errorString;
        return;
    }

    const FirmwareServers servers;
    int refused = 0;
    // Only the firmware servers' hosts are passed as acceptable sources. Refused entries are
    // counted for the log and don't stop the others from being offered.
    _rgManifestFirmwareInfo.append(FirmwareCatalog::parseManifest(doc.object(), servers.firmwareHosts(), &refused));
    if (refused > 0) {
        qCWarning(FirmwareUpgradeLog) << "Manifest entries with an address outside the firmware servers left out:" << refused;
    }

    // Before a bootloader has answered there is no board ID to filter by; _foundBoardInfo builds
    // the names later from the entries stored here.
    if (_bootloaderFound) {
        _buildAPMFirmwareNames();
    }
}

// Recomputes the ArduPilot choices for the current board from the manifest entries, the two
// settings and the selected build type. It is called whenever one of these inputs changes while
// the others are already in place, so it must be able to run repeatedly.
void FirmwareUpgradeController::_buildAPMFirmwareNames()
{
    // A stored value of 0 selects ChibiOS; other values turn the ChibiOS filter off.
    const bool chibios = _apmChibiOSSetting->rawValue().toInt() == 0;
    const auto vehicleType = static_cast<FirmwareVehicleType_t>(_apmVehicleTypeSetting->rawValue().toInt());
    const QString& portDescription = _foundBoardPort.description;

    // Flow sensors have their own fixed catalogue, so the ArduPilot lists are left untouched and
    // no change is signalled.
    if (_foundBoardType == VntSerialPortInfo::BoardTypePX4Flow) {
        return;
    }

    // Each ID is logged in decimal and in hexadecimal, so 9900 appears as 9900/0x26ac.
    qCDebug(FirmwareUpgradeLog) << QStringLiteral("_buildAPMFirmwareNames description(%1) vid(%2/0x%3) pid(%4/0x%5)")
                                       .arg(portDescription)
                                       .arg(_foundBoardPort.vendorIdentifier).arg(_foundBoardPort.vendorIdentifier, 1, 16)
                                       .arg(_foundBoardPort.productIdentifier).arg(_foundBoardPort.productIdentifier, 1, 16);

    const FirmwareCatalog::OfferedNames offered = FirmwareCatalog::offeredNames(
        _rgManifestFirmwareInfo, _selectedFirmwareBuildType, chibios, vehicleType, _bootloaderBoardID, portDescription);
    // The fields are assigned directly instead of through the setters, so that one signal goes out
    // after all three match. The index refers to a position in the names, and names and addresses
    // come from the same result.
    _apmFirmwareNames          = offered.names;
    _apmFirmwareUrls           = offered.urls;
    _apmFirmwareNamesBestIndex = offered.bestIndex;
    emit apmFirmwareNamesChanged();
}
