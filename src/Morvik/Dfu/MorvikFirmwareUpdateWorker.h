#pragma once

#include <QObject>
#include <QString>

#include <memory>

class MorvikDfuTransport;
class QTimer;

// The USB DFU update of the vendor's flight controller. After a start it
// looks for the board once a second, ten times; when the board answers it
// parses the HEX file, erases the sectors the image touches and programs it
// block by block, reporting status (MorvikFirmwareUpdateController::
// FirmwareUpdateStatus), percentage and message lines by signal. The whole
// sequence runs inside one tick. Lives on the updater's worker thread; all
// its slots run there.
class MorvikFirmwareUpdateWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr int detectIntervalMsecs = 1000;
    static constexpr int detectTicks         = 10;
    static constexpr int failureNoticeMsecs  = 3000;

    explicit MorvikFirmwareUpdateWorker(std::unique_ptr<MorvikDfuTransport> transport, QObject* parent = nullptr);
    ~MorvikFirmwareUpdateWorker() override;

    // The detection timer (null before the first start) and its tick count.
    QTimer* detectionTimer() const { return _timer; }
    int     tickCount() const      { return _ticks; }

signals:
    void updateStatusStringChanged(QString msg);
    void updatePercentageChanged(int per);
    void updateStatusChanged(int status);
    // A message dialog and a transient notice for the application to show.
    void appMessageRequested(QString text, QString title);
    void indicatorMessageRequested(QString text, int msecs);

public slots:
    void usbDeviceDectectTimerSlots();
    void firmwareFilePathChangedSlot(QString path);
    void startFirmwareUpdateSlot();
    void stopFirmwareUpdateSlot();

private:
    bool _detectBoard();
    void _runUpdate();
    void _message(const QString& text, bool log = true);
    void _programmingFailed();

    std::unique_ptr<MorvikDfuTransport> _transport;
    int     _ticks = 0;
    QString _filePath;
    QTimer* _timer = nullptr;
};
