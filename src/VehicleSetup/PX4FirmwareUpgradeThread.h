#pragma once

#include "FirmwareUpgradePort.h"

#include <QObject>

class Bootloader;
class FirmwareImage;
class PX4FirmwareUpgradeThreadController;
class QThread;
class QTimer;

// Lives on the upgrade thread: looks for a flashable board on the serial ports
// every 500 ms, notices boards that come and go, opens and identifies the
// bootloader of a board plugged in during the search, and flashes the image
// the thread controller holds. Talks to the GUI thread only by signals.
class PX4FirmwareUpgradeThreadWorker : public QObject
{
    Q_OBJECT

public:
    PX4FirmwareUpgradeThreadWorker(PX4FirmwareUpgradeThreadController* controller, FirmwareUpgradePortLister portLister);

    static constexpr int findBoardRetryMs = 500;

signals:
    void updateProgress(int curr, int total);
    void foundBoard(bool firstAttempt, const FirmwareUpgradePort& portInfo, int type, const QString& boardName);
    void noBoardFound();
    void boardGone();
    void foundBoardInfo(int bootloaderVersion, int boardID, int flashSize);
    void error(const QString& errorString);
    void status(const QString& statusText);
    void eraseStarted();
    void eraseComplete();
    void flashComplete();

public slots:
    void _init();
    void _startFindBoardLoop();
    void _flash();
    void _cancel();

private slots:
    void _findBoardOnce();
    void _updateProgress(int curr, int total) { emit updateProgress(curr, total); }

private:
    bool _findBoardFromPorts(FirmwareUpgradePort& portInfo, VntSerialPortInfo::BoardType_t& type, QString& boardName);
    bool _erase();
    // Reboots the open board, closes its port and lets the bootloader go.
    void _releaseBoard();

    PX4FirmwareUpgradeThreadController* _controller;
    FirmwareUpgradePortLister           _portLister;
    Bootloader*                         _bootloader      = nullptr;
    QTimer*                             _findBoardTimer  = nullptr;
    bool                                _foundBoard      = false;
    bool                                _findBoardFirstAttempt = true;
    FirmwareUpgradePort                 _foundBoardPortInfo;
};

// The GUI-thread side of the upgrade thread: owns the thread and its worker,
// forwards requests to the worker and its results back, all by queued signals.
class PX4FirmwareUpgradeThreadController : public QObject
{
    Q_OBJECT

public:
    // An empty portLister looks at the system's serial ports.
    explicit PX4FirmwareUpgradeThreadController(QObject* parent = nullptr, FirmwareUpgradePortLister portLister = {});
    ~PX4FirmwareUpgradeThreadController() override;

    void startFindBoardLoop();
    void cancel();
    // The image must stay unchanged and alive until the flash ends.
    void startFlash(const FirmwareImage* image);
    const FirmwareImage* currentImage() const { return _image; }

signals:
    void foundBoard(bool firstAttempt, const FirmwareUpgradePort& portInfo, int boardType, const QString& boardName);
    void noBoardFound();
    void boardGone();
    void foundBoardInfo(int bootloaderVersion, int boardID, int flashSize);
    void error(const QString& errorString);
    void status(const QString& status);
    void eraseStarted();
    void eraseComplete();
    void flashComplete();
    void updateProgress(int curr, int total);

    void _initThreadWorker();
    void _startFindBoardLoopOnThread();
    void _flashOnThread();
    void _cancel();

private:
    PX4FirmwareUpgradeThreadWorker* _worker       = nullptr;
    QThread*                        _workerThread = nullptr;
    const FirmwareImage*            _image        = nullptr;
};
