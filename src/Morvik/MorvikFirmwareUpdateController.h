#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class MorvikDfuTransport;
class MorvikFirmwareUpdateWorker;
class QThread;

// Updates the vendor's flight controller over USB DFU: the QML side of the
// updater. The operator picks a HEX file, starts, and plugs the board in
// within ten seconds; a worker on a thread of its own finds the board, erases
// and programs it (MorvikFirmwareUpdateWorker) and reports back here by
// queued signals. Owned by the vehicle-setting controller, never by QML.
class MorvikFirmwareUpdateController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int     updateStatus     READ updateStatus     WRITE setUpdateStatus     NOTIFY updateStatusChanged)
    Q_PROPERTY(int     updatePercentage READ updatePercentage WRITE setUpdatePercentage NOTIFY updatePercentagChanged)
    Q_PROPERTY(QString updateMsg        READ updateMsg        WRITE setUpdateMsg        NOTIFY updateMsgChanged)
    Q_PROPERTY(QString filePath         READ filePath         WRITE setFilePath         NOTIFY firmwareFilePathChanged)

public:
    enum FirmwareUpdateStatus {
        UpdateIdle       = 0,
        UpdateBegin      = 1,
        UpdateParsing    = 2,
        UpdateEreasing   = 3,
        UpdatePrograming = 4,
        UpdateSuccess    = 5,
        UpdateFail       = 6,
    };
    Q_ENUM(FirmwareUpdateStatus)

    // Talks to a real board through libusb.
    explicit MorvikFirmwareUpdateController(QObject* parent = nullptr);
    // Talks through transport (moved with the worker onto its thread).
    MorvikFirmwareUpdateController(std::unique_ptr<MorvikDfuTransport> transport, QObject* parent = nullptr);
    // Waits for a running update to end (each USB request gives up after 5 s).
    ~MorvikFirmwareUpdateController() override;

    int     updateStatus() const     { return _updateStatus; }
    int     updatePercentage() const { return _updatePercentage; }
    QString updateMsg() const        { return _updateMsg; }
    QString filePath() const         { return _filePath; }
    void setUpdateStatus(int status);
    void setUpdatePercentage(int percentage);
    void setUpdateMsg(const QString& msg);
    void setFilePath(const QString& path);

    Q_INVOKABLE void loadFirmwareFile(QString filename);
    Q_INVOKABLE void startUploading();
    Q_INVOKABLE void stopUploading();

    // The worker, for those who watch it; it lives on workerThread().
    MorvikFirmwareUpdateWorker* worker() const;
    QThread*                    workerThread() const { return _thread; }

signals:
    void updateStatusChanged();
    void updatePercentagChanged();
    void updateMsgChanged();
    void firmwareFilePathChanged(QString path);
    void startFirmwareUpdate();
    void stopFirmwareUpdate();

public slots:
    void updateStatusStringSlot(QString msg);
    void updatePercentageSlot(int per);
    void updateStatusSlot(int status);

private:
    void _showAppMessage(const QString& text, const QString& title);
    void _showIndicatorMessage(const QString& text, int msecs);

    QString _updateMsg;
    int     _updatePercentage = 0;
    int     _updateStatus     = UpdateIdle;
    QString _filePath;
    QPointer<MorvikFirmwareUpdateWorker> _worker;
    QThread*                    _thread = nullptr;
};
