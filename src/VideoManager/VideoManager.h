#pragma once

#include "SubtitleWriter.h"
#include "VideoReceiver.h"
#include "VntTool.h"

#include <QAtomicInt>
#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

class Vehicle;
class VntVideoStreamInfo;
class VideoSettings;

// Drives the application's two video receivers (main and side) from the
// video settings: which source is selected, which stream address each
// receiver gets, starting, stopping and restarting them after a failed start
// or a loss of decoding. It names recordings and snapshots and reports aspect
// ratio and field of view from the active vehicle's camera streams.
//
// GUI thread only, except _initVideo (see there). The receivers report from
// their own threads; their reports reach the manager through queued
// connections.
class VideoManager : public VntTool
{
    Q_OBJECT

    Q_PROPERTY(bool            hdUsbVideoDecoding   READ hdUsbVideoDecoding   NOTIFY hdUsbVideoDecodingChanged)
    Q_PROPERTY(bool            hasVideo             READ hasVideo             NOTIFY hasVideoChanged)
    Q_PROPERTY(bool            isGStreamer          READ isGStreamer          NOTIFY isGStreamerChanged)
    Q_PROPERTY(bool            isFFmpeg             READ isFFmpeg             NOTIFY isGStreamerChanged)
    Q_PROPERTY(bool            isTaisync            READ isTaisync            WRITE setIsTaisync   NOTIFY isTaisyncChanged)
    Q_PROPERTY(QString         videoSourceID        READ videoSourceID        NOTIFY videoSourceIDChanged)
    Q_PROPERTY(bool            uvcEnabled           READ uvcEnabled           CONSTANT)
    Q_PROPERTY(bool            fullScreen           READ fullScreen           WRITE setFullScreen  NOTIFY fullScreenChanged)
    Q_PROPERTY(VideoReceiver*  videoReceiver        READ videoReceiver        CONSTANT)
    Q_PROPERTY(VideoReceiver*  thermalVideoReceiver READ thermalVideoReceiver CONSTANT)
    Q_PROPERTY(double          aspectRatio          READ aspectRatio          NOTIFY aspectRatioChanged)
    Q_PROPERTY(double          thermalAspectRatio   READ thermalAspectRatio   NOTIFY aspectRatioChanged)
    Q_PROPERTY(double          hfov                 READ hfov                 NOTIFY aspectRatioChanged)
    Q_PROPERTY(double          thermalHfov          READ thermalHfov          NOTIFY aspectRatioChanged)
    Q_PROPERTY(bool            autoStreamConfigured READ autoStreamConfigured NOTIFY autoStreamConfiguredChanged)
    Q_PROPERTY(bool            hasThermal           READ hasThermal           NOTIFY decodingChanged)
    Q_PROPERTY(QString         imageFile            READ imageFile            NOTIFY imageFileChanged)
    Q_PROPERTY(bool            streaming            READ streaming            NOTIFY streamingChanged)
    Q_PROPERTY(bool            decoding             READ decoding             NOTIFY decodingChanged)
    Q_PROPERTY(bool            recording            READ recording            NOTIFY recordingChanged)
    Q_PROPERTY(QSize           videoSize            READ videoSize            NOTIFY videoSizeChanged)
    Q_PROPERTY(bool            hasSideVideo         READ hasSideVideo         NOTIFY hasSideVideoChanged)
    Q_PROPERTY(bool            decodingSideVideo    READ decodingSideVideo    NOTIFY decodingSideVideoChanged)
    // Why a stream cannot be opened, for the operator; empty while every
    // stream asked for opens (or none is).
    Q_PROPERTY(QString         streamError          READ streamError          NOTIFY streamErrorChanged)

public:
    // A failed start is retried after this; a loss of decoding after the other.
    static constexpr int restartAfterFailMsecs         = 1000;
    static constexpr int restartAfterDecodingLostMsecs = 2000;
    static constexpr int snapshotIndicatorMsecs        = 3000;

    VideoManager(VntApplication* app, VntToolbox* toolbox);
    ~VideoManager() override;

    void setToolbox(VntToolbox* toolbox) override;

    virtual bool           hdUsbVideoDecoding() const { return _hdUsbVideoDecoding; }
    virtual bool           hasVideo() const;
    virtual bool           isGStreamer() const { return false; }
    virtual bool           isFFmpeg() const;
    virtual bool           isTaisync() const { return _isTaisync; }
    virtual bool           fullScreen() const { return _fullScreen; }
    virtual QString        videoSourceID() const { return _videoSourceID; }
    virtual double         aspectRatio();
    virtual double         thermalAspectRatio();
    virtual double         hfov();
    virtual double         thermalHfov();
    virtual bool           autoStreamConfigured() const { return false; }
    virtual bool           hasThermal();
    virtual QString        imageFile() const { return _imageFile; }
    virtual VideoReceiver* videoReceiver() const { return _videoReceiver; }
    virtual VideoReceiver* thermalVideoReceiver() const { return _thermalVideoReceiver; }
    virtual bool           uvcEnabled() const;
    virtual void           setFullScreen(bool on);
    virtual void           setIsTaisync(bool on);

    bool    streaming() const         { return _streaming; }
    bool    decoding() const          { return _decoding; }
    bool    recording() const         { return _recording; }
    QSize   videoSize() const         { return QSize(static_cast<int>(_videoSize >> 16), static_cast<int>(_videoSize & 0xFFFF)); }
    bool    hasSideVideo() const;
    bool    decodingSideVideo() const { return _decodingSideVideo; }
    QString streamError() const;

    // The stream addresses the receivers are started with.
    QString mainUri() const { return _mainUri; }
    QString sideUri() const { return _sideUri; }
    // The Skydroid pod's stream: rtsp on port 554, "/stream=0", at the
    // address of the "skydroidVideoIpAddr" setting; empty while that is unset.
    static QString skydroidStreamUrl();

    // The path of name within folder: a bare file name is placed in the
    // folder; with allowPath, a path (absolute, or relative to the folder) is
    // taken when it lies within the folder, also after its symbolic links are
    // followed. Empty (refused) for an empty folder, an empty name, ".", "..",
    // control characters, or any path that leaves the folder.
    static QString pathInFolder(const QString& folder, const QString& name, bool allowPath);

    Q_INVOKABLE void startVideo();
    Q_INVOKABLE void stopVideo();
    // The main receiver records to "<Video folder>/<name>.mp4" (the local time
    // "yyyy-MM-dd_hh.mm.ss" without a name), the side receiver to
    // "<same>_side.mp4", and the telemetry goes to "<same>.ass". The name is
    // a file name: one that would leave the Video folder ("../x", "/tmp/x",
    // "a/b") is refused with a warning and nothing is recorded.
    Q_INVOKABLE void startRecording(const QString& videoFile);
    Q_INVOKABLE void startRecording() { startRecording(QString()); }
    Q_INVOKABLE void stopRecording();
    // The main receiver's next frame as "<Photo folder>/yyyy-MM-dd hh-mm-ss-zzz.jpg",
    // or under imageFile when one is given: a file name, or a path inside the
    // Photo folder (the camera objects give whole paths there). A name that
    // would leave the Photo folder is refused with a warning.
    Q_INVOKABLE void grabImage(const QString& imageFile);
    Q_INVOKABLE void grabImage() { grabImage(QString()); }

    // One-time video set-up, run by the render job the application schedules on
    // the main window. May run on the render thread: it only queues work to the
    // manager's own thread.
    void _initVideo();
    bool videoInitialized() const { return _initialized.loadAcquire() == 2; }

    // The receivers driven: the application's unless others are given before
    // _initVideo (tests give scripted ones).
    void setVideoReceivers(VideoReceiver* mainReceiver, VideoReceiver* sideReceiver);
    VideoReceiver* mainVideoReceiver() const;
    VideoReceiver* sideVideoReceiver() const;

    // The subtitle writer of the recordings.
    SubtitleWriter* subtitleWriter() { return &_subtitleWriter; }

signals:
    void hdUsbVideoDecodingChanged();
    void hasSideVideoChanged();
    void hasVideoChanged();
    void isGStreamerChanged();
    void videoSourceIDChanged();
    void fullScreenChanged();
    void isAutoStreamChanged();
    void isTaisyncChanged();
    void aspectRatioChanged();
    void autoStreamConfiguredChanged();
    void imageFileChanged();
    void streamingChanged();
    void decodingChanged();
    void decodingSideVideoChanged();
    void recordingChanged();
    void recordingStarted();
    void videoSizeChanged();
    void streamErrorChanged();

protected slots:
    void _mainUrlChanged();
    void _sideUrlChanged();
    void _rtspTransportModeChanged();
    void _videoSourceChanged();
    void _udpPortChanged();
    void _rtspUrlChanged();
    void _tcpUrlChanged();
    void _lowLatencyModeChanged();
    void _updateUVC();
    void _setActiveVehicle(Vehicle* vehicle);
    void _aspectRatioChanged();
    void _communicationLostChanged(bool communicationLost);
    void _videoRestartTimerSlot();
    void _videoRestartTimerSideVideoSlot();

private slots:
    void _initVideoOnOwnThread();

private:
    // The per-receiver state of the main (0) and side (1) receiver.
    struct Channel {
        bool    restartPending = false;
        bool    started        = false;
        QTimer* restartTimer   = nullptr;
        QString openError;     // the operator's text while the stream cannot be opened
    };

    VideoReceiver* _receiver(int channel) const;
    QString&       _uri(int channel) { return channel == 0 ? _mainUri : _sideUri; }
    void           _updateSettingsUris();
    void           _setUri(int channel, const QString& uri);
    void           _writeSkydroidSetting(bool on);
    void           _startReceiver(int channel);
    void           _stopReceiver(int channel);
    // Restarts the main stream for position 2 and the side stream for 3
    // (a started receiver through its stop report); other positions do nothing.
    void           _restartStream(int position);
    // Drops every pending restart and stops both restart timers.
    void           _stopRestarts();
    void           _setOpenError(int channel, const QString& text);
    void           _onStartComplete(int channel, VideoReceiver::STATUS status);
    void           _onStopComplete(int channel);
    void           _onDecodingChanged(int channel, bool active);
    void           _onRecordingChanged(bool active);
    QString        _selectedSource() const;
    VntVideoStreamInfo* _currentStream() const;
    VntVideoStreamInfo* _thermalStream() const;

    bool              _hdUsbVideoDecoding = false;
    QAtomicInt        _initialized;          // 0 not yet, 1 queued, 2 done
    Channel           _channels[2];
    QString           _videoFile;
    QString           _imageFile;
    SubtitleWriter    _subtitleWriter;
    bool              _isTaisync          = false;
    VideoReceiver*    _videoReceiver        = nullptr;
    VideoReceiver*    _thermalVideoReceiver = nullptr;
    QString           _mainUri;
    QString           _sideUri;
    bool              _streaming          = false;
    bool              _decoding           = false;
    bool              _decodingSideVideo  = false;
    bool              _recording          = false;
    quint32           _videoSize          = 0;
    VideoSettings*    _videoSettings      = nullptr;
    QString           _videoSourceID;
    bool              _fullScreen         = false;
    QPointer<Vehicle> _activeVehicle;
    QMetaObject::Connection _communicationLostConnection;
    QPointer<VideoReceiver> _givenReceivers[2];
    bool              _receiversGiven     = false;
};
