/*
 * Presents a board upgrade to a QML page as one object, with properties to bind to, invokable
 * calls for the operator's actions and signals for the outcome. The page starts a search, the
 * upgrade worker's findings come back through private slots, and a flash call names the firmware
 * by catalogue key or by URL. Finished downloads arrive in slots of their own, apart from the
 * flashing ones. The found board, the bootloader's values and a pending choice are held in
 * members, because these steps arrive as separate calls on the GUI thread.
 */
#pragma once

#include "FirmwareUpgradePort.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class Fact;
class FirmwareImage;
class FirmwareUpgradeSettings;
class LinkManager;
class MultiVehicleManager;
class PX4FirmwareUpgradeThreadController;
class QTemporaryDir;
class VntFileDownload;

// Drives a firmware-upgrade page: looks for a flashable board (a PX4-family
// flight controller, a PX4Flow board or a SiK radio on USB), reports its
// bootloader, picks the firmware for the operator's choice from the catalogues
// (or takes the address or file the page gives), downloads and loads it, and
// has the upgrade thread erase, program and verify the board. Writes a running
// log and a progress value into two items the page hands it.
//
// While it searches and flashes, the link manager accepts no new connections.
// Downloads, the unpacked manifest and the image live in one private
// temporary folder of the controller, removed with it. GUI thread only.
class FirmwareUpgradeController : public QObject
{
    Q_OBJECT

public:
    enum AutoPilotStackType_t {
        AutoPilotStackPX4,
        AutoPilotStackAPM,
        PX4FlowPX4,
        PX4FlowAPM,
        ThreeDRRadio,
        SingleFirmwareMode,
    };
    Q_ENUM(AutoPilotStackType_t)

    enum FirmwareBuildType_t {
        StableFirmware,
        BetaFirmware,
        DeveloperFirmware,
        CustomFirmware,
    };
    Q_ENUM(FirmwareBuildType_t)

    enum FirmwareVehicleType_t {
        CopterFirmware,
        HeliFirmware,
        PlaneFirmware,
        RoverFirmware,
        SubFirmware,
        // Used by flash() and FirmwareSelection when no vehicle type is given. It is a key value
        // of its own, not a wildcard: a lookup with it does not match an entry stored under
        // CopterFirmware or PlaneFirmware.
        DefaultVehicleFirmware,
    };
    Q_ENUM(FirmwareVehicleType_t)

    // One catalogue key.
    struct FirmwareSelection {
        AutoPilotStackType_t  stackType    = AutoPilotStackPX4;
        FirmwareBuildType_t   firmwareType = StableFirmware;
        FirmwareVehicleType_t vehicleType  = DefaultVehicleFirmware;

        // All three fields take part, so stable APM firmware for Copter and for Plane are two
        // different keys. A field added to the key must be added here too, or entries that differ
        // only in it would replace each other in the catalogues.
        bool operator==(const FirmwareSelection& other) const
        {
            return stackType == other.stackType && firmwareType == other.firmwareType && vehicleType == other.vehicleType;
        }
    };

    // One offered ArduPilot firmware of the manifest.
    struct ManifestEntry {
        uint32_t              boardId      = 0;
        FirmwareBuildType_t   firmwareType = StableFirmware;
        FirmwareVehicleType_t vehicleType  = DefaultVehicleFirmware;
        QString               url;
        QString               version;
        QStringList           bootloaderPortNames;
        QString               friendlyName;
        bool                  chibios      = false;
        bool                  fmuv2        = false;
    };

    // What the controller uses of the station; an empty member is taken from
    // the application's toolbox (the QML-created controller passes nothing).
    struct Services {
        LinkManager*              linkManager         = nullptr;
        MultiVehicleManager*      multiVehicleManager = nullptr;
        FirmwareUpgradeSettings*  settings            = nullptr;
        // The upgrade worker replaces an empty lister with FirmwareUpgradePort::systemPorts. A
        // lister given here runs on the worker's thread, once per search pass, so it must not
        // touch GUI objects.
        FirmwareUpgradePortLister portLister;
    };

    // QML creates a registered type through a constructor that needs no arguments; the defaulted
    // parent makes this one fit.
    explicit FirmwareUpgradeController(QObject* parent = nullptr);
    FirmwareUpgradeController(const Services& services, QObject* parent = nullptr);
    // Has to be defined where QTemporaryDir is a complete type. _downloadDir is a unique_ptr to a
    // class that is only forward-declared here, and code that sees only this header could not
    // generate its deletion.
    ~FirmwareUpgradeController() override;

    // Properties share notify signals in groups: five board properties use boardFound, and the
    // names, URLs and best index use apmFirmwareNamesChanged. A binding re-reads its value when
    // the signal comes, so the members behind a whole group must be set before it is emitted. The
    // log and progress items have no notify signal, so a binding does not follow a change of
    // either.
    Q_PROPERTY(bool                  downloadingFirmwareList   READ downloadingFirmwareList   WRITE setDownloadingFirmwareList NOTIFY downloadingFirmwareListChanged)
    Q_PROPERTY(QString               boardPort                 READ boardPort                                                  NOTIFY boardFound)
    Q_PROPERTY(QString               boardDescription          READ boardDescription                                           NOTIFY boardFound)
    Q_PROPERTY(QString               boardType                 READ boardType                 WRITE setBoardType               NOTIFY boardFound)
    Q_PROPERTY(bool                  pixhawkBoard              READ pixhawkBoard                                               NOTIFY boardFound)
    Q_PROPERTY(bool                  px4FlowBoard              READ px4FlowBoard                                               NOTIFY boardFound)
    Q_PROPERTY(FirmwareBuildType_t   selectedFirmwareBuildType READ selectedFirmwareBuildType WRITE setSelectedFirmwareBuildType NOTIFY selectedFirmwareBuildTypeChanged)
    Q_PROPERTY(QStringList           apmFirmwareNames          READ apmFirmwareNames          WRITE setApmFirmwareNames        NOTIFY apmFirmwareNamesChanged)
    Q_PROPERTY(int                   apmFirmwareNamesBestIndex READ apmFirmwareNamesBestIndex WRITE setApmFirmwareNamesBestIndex NOTIFY apmFirmwareNamesChanged)
    Q_PROPERTY(QStringList           apmFirmwareUrls           READ apmFirmwareUrls           WRITE setApmFirmwareUrls         NOTIFY apmFirmwareNamesChanged)
    Q_PROPERTY(QString               px4StableVersion          READ px4StableVersion                                           NOTIFY px4StableVersionChanged)
    Q_PROPERTY(QString               px4BetaVersion            READ px4BetaVersion                                             NOTIFY px4BetaVersionChanged)
    Q_PROPERTY(QQuickItem*           statusLog                 READ statusLog                 WRITE setStatusLog)
    Q_PROPERTY(QQuickItem*           progressBar               READ progressBar               WRITE setProgressBar)

    Q_INVOKABLE void startBoardSearch();
    Q_INVOKABLE void cancel();
    // The defaults let the page pass the stack alone: flash(PX4FlowPX4) means PX4FlowPX4,
    // StableFirmware and DefaultVehicleFirmware, the same key as a FirmwareSelection with only its
    // stackType set.
    Q_INVOKABLE void flash(AutoPilotStackType_t stackType,
                           FirmwareBuildType_t firmwareType = StableFirmware,
                           FirmwareVehicleType_t vehicleType = DefaultVehicleFirmware);
    Q_INVOKABLE void flashFirmwareUrl(QString firmwareUrl);
    Q_INVOKABLE void flashSingleFirmwareMode(FirmwareBuildType_t firmwareType);
    Q_INVOKABLE FirmwareVehicleType_t vehicleTypeFromFirmwareSelectionIndex(int index);
    Q_INVOKABLE QStringList availableBoardsName();

    bool        downloadingFirmwareList() const   { return _downloadingFirmwareList; }
    void        setDownloadingFirmwareList(bool downloading);
    QString     boardPort() const                 { return _foundBoardPort.portName; }
    QString     boardDescription() const          { return _foundBoardPort.description; }
    QString     boardType() const                 { return _foundBoardTypeName; }
    void        setBoardType(const QString& boardType);
    // This and px4FlowBoard() test the same field, so at most one of them is true. Both are false
    // for a SiK radio and while the type is still BoardTypeUnknown; a page cannot take false here
    // to mean a PX4Flow board.
    bool        pixhawkBoard() const              { return _foundBoardType == VntSerialPortInfo::BoardTypePixhawk; }
    bool        px4FlowBoard() const              { return _foundBoardType == VntSerialPortInfo::BoardTypePX4Flow; }
    FirmwareBuildType_t selectedFirmwareBuildType() const { return _selectedFirmwareBuildType; }
    void        setSelectedFirmwareBuildType(FirmwareBuildType_t firmwareType);
    QStringList apmFirmwareNames() const          { return _apmFirmwareNames; }
    void        setApmFirmwareNames(const QStringList& names);
    int         apmFirmwareNamesBestIndex() const { return _apmFirmwareNamesBestIndex; }
    void        setApmFirmwareNamesBestIndex(int index);
    QStringList apmFirmwareUrls() const           { return _apmFirmwareUrls; }
    void        setApmFirmwareUrls(const QStringList& urls);
    QString     px4StableVersion() const          { return _px4StableVersion; }
    QString     px4BetaVersion() const            { return _px4BetaVersion; }
    QQuickItem* statusLog() const                 { return _statusLog; }
    void        setStatusLog(QQuickItem* statusLog) { _statusLog = statusLog; }
    QQuickItem* progressBar() const               { return _progressBar; }
    void        setProgressBar(QQuickItem* progressBar) { _progressBar = progressBar; }

    // The manifest entries read so far, in manifest order.
    const QList<ManifestEntry>& manifestEntries() const { return _rgManifestFirmwareInfo; }
    // The private folder of this controller's downloads.
    QString downloadFolder() const;

    // The erase bar runs on time, because the worker's _erase reports just its start and its end.
    // With these values the full scale is 15000 / 500 = 30 ticks, and tick 15 stands for 7500 ms,
    // half of it. The scale is an estimate: an erase may end earlier or run longer.
    static constexpr int eraseTickMs      = 500;
    static constexpr int eraseFullScaleMs = 15000;

signals:
    void boardFound();
    void showFirmwareSelectDlg();
    void noBoardFound();
    void boardGone();
    void flashComplete();
    void error();
    void selectedFirmwareBuildTypeChanged(FirmwareBuildType_t firmwareType);
    void apmFirmwareNamesChanged();
    void px4StableVersionChanged(const QString& px4StableVersion);
    void px4BetaVersionChanged(const QString& px4BetaVersion);
    void downloadingFirmwareListChanged(bool downloadingFirmwareList);

private slots:
    // firstAttempt is true when the board was already plugged in as the search began. The worker
    // has not opened its bootloader in that case, and the board must be unplugged and plugged in
    // again before _foundBoardInfo can follow.
    void _foundBoard(bool firstAttempt, const FirmwareUpgradePort& portInfo, int boardType, const QString& boardName);
    // Comes at most once per search, after a first pass that finds nothing; the worker keeps
    // looking afterwards.
    void _noBoardFound();
    // Follows an earlier _foundBoard of the same search. The search goes on, and the next board to
    // appear has its bootloader opened.
    void _boardGone();
    // The worker casts its uint32_t values to int for the signal. Storing them in the uint32_t
    // members brings back the same number, so 4294967295 travels as -1 and returns unchanged;
    // comparing the raw ints would not give that.
    void _foundBoardInfo(int bootloaderVersion, int boardID, int flashSize);
    void _error(const QString& errorString);
    void _status(const QString& statusString);
    void _updateProgress(int curr, int total);
    void _eraseStarted();
    void _eraseComplete();
    void _eraseProgressTick();
    void _flashComplete();
    void _firmwareDownloadProgress(qint64 curr, qint64 total);
    void _firmwareDownloadComplete(const QString& remoteFile, const QString& localFile, const QString& errorMsg);
    void _px4ReleasesGithubDownloadComplete(const QString& remoteFile, const QString& localFile, const QString& errorMsg);
    void _ardupilotManifestDownloadComplete(const QString& remoteFile, const QString& localFile, const QString& errorMsg);
    void _buildAPMFirmwareNames();

private:
    void _init(const Services& services);
    void _buildFixedCatalogues();
    void _requestPX4Releases();
    void _requestArduPilotManifest();
    void _selectFirmwareFile(const FirmwareSelection& selection);
    void _startFirmwareDownload();
    VntFileDownload* _newDownload();
    // Moves a finished download into the private folder; empty on failure.
    QString _adoptDownload(const QString& localFile);
    void _appendLogLine(const QString& text, bool emphasised = false);
    void _setProgress(double value);
    void _cancelWithError(const QString& errorString);
    void _suspendConnections();
    void _allowConnections();

    // Flashing side.
    bool                 _bootloaderFound         = false;
    uint32_t             _bootloaderVersion       = 0;
    uint32_t             _bootloaderBoardID       = 0;
    uint32_t             _bootloaderBoardFlashSize = 0;
    bool                 _startFlashWhenBootloaderFound = false;
    // Kept as a complete catalogue key, so that it can be looked up in the hashes below without
    // conversion.
    FirmwareSelection    _startFlashWhenBootloaderFoundFirmwareIdentity;
    bool                 _flashUrlWhenBootloaderFound = false;
    QString              _firmwareFilename;
    // Its destructor waits for the worker's current step to end, so deleting it in the middle of a
    // flash blocks the GUI thread until that flash returns.
    PX4FirmwareUpgradeThreadController* _threadController = nullptr;
    FirmwareUpgradePortLister _portLister;
    int                  _eraseTickCount          = 0;
    // Ticks on the GUI thread, which stays free while the worker's thread is blocked inside the
    // erase call.
    QTimer               _eraseTimer;
    // These items belong to the page, not to the controller. QPointer turns null when the page
    // deletes them, so test it before each use, as log lines and progress can arrive after the
    // page is gone.
    QPointer<QQuickItem> _statusLog;
    QPointer<QQuickItem> _progressBar;
    // A copy of the values the worker sent, not an open port. isNull() holds until a port with a
    // name is stored.
    FirmwareUpgradePort  _foundBoardPort;
    int                  _foundBoardType          = VntSerialPortInfo::BoardTypeUnknown;
    QString              _foundBoardTypeName;
    FirmwareBuildType_t  _selectedFirmwareBuildType = StableFirmware;
    Fact*                _apmChibiOSSetting       = nullptr;
    Fact*                _apmVehicleTypeSetting   = nullptr;
    LinkManager*         _linkManager             = nullptr;
    MultiVehicleManager* _multiVehicleManager     = nullptr;
    std::unique_ptr<QTemporaryDir> _downloadDir;

    // Catalogue side.
    QHash<FirmwareSelection, QString> _rgPX4FLowFirmware;
    QHash<FirmwareSelection, QString> _rg3DRRadioFirmware;
    // All three catalogues map a selection to a string. QHash::value() gives an empty string for a
    // key that has no entry, while the non-const operator[] would insert one, so a lookup should
    // use the former or contains().
    QHash<FirmwareSelection, QString> _rgFirmwareDynamic;
    bool                 _downloadingFirmwareList = false;
    QString              _px4StableVersion;
    QString              _px4BetaVersion;
    QList<ManifestEntry> _rgManifestFirmwareInfo;
    QStringList          _apmFirmwareNames;
    QStringList          _apmFirmwareUrls;
    int                  _apmFirmwareNamesBestIndex = 0;

    // Opens every private member to FirmwareCatalog, so a change to the fields or helpers above
    // can break that class as well.
    friend class FirmwareCatalog;
};

// QHash finds this overload by argument lookup. It must be computed from no more than the fields
// operator== compares: two equal selections with different hashes would land in different buckets,
// and a stored entry would not be found.
uint qHash(const FirmwareUpgradeController::FirmwareSelection& selection, uint seed = 0);
