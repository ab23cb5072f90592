/*
 * Plays a main and a side network stream from the addresses in the video settings, and records
 * both and takes snapshots of the main one. A settings change starts, stops or restarts a
 * receiver; the receivers answer later with queued reports, which the handlers turn into signals,
 * error texts and timed retries. _channels keeps for each stream whether it runs, whether a
 * restart waits for the stop report, its error and its timer. setVideoReceivers() must come before
 * _initVideo(), whose queued part connects the reports. The active vehicle's camera supplies
 * picture ratios, and its link decides on full screen.
 */
#include "VideoManager.h"

#include "AppSettings.h"
#include "FlyViewSettings.h"
#include "GLVideoItemStub.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VideoReceiver.h"
#include "VideoSettings.h"
#include "VntApplication.h"
#include "VntCameraControl.h"
#include "VntCameraManager.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"
#include "VntVideoStreamInfo.h"

#include <QCameraInfo>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QtQml/qqml.h>

VNT_LOGGING_CATEGORY(VideoManagerLog, "VideoManagerLog")

namespace {
// Registered by the first video manager only.
bool glVideoItemRegistered = false;

// Channel numbers, used as indexes into _channels and _givenReceivers.
constexpr int kMain = 0;
constexpr int kSide = 1;
// The restart positions of the main and the side stream.
constexpr int kMainPosition = 2;
constexpr int kSidePosition = 3;

const char* const kSkydroidStreamPath = "/stream=0";
constexpr int     kSkydroidStreamPort = 554;
} // namespace

VideoManager::VideoManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    if (!glVideoItemRegistered) {
        // The module name of GStreamer's QML video sink, which the video background imports.
        qmlRegisterType<GLVideoItemStub>("org.freedesktop.gstreamer.GLVideoItem", 1, 0, "GstGLVideoItem");
        glVideoItemRegistered = true;
    }
    VideoReceiver::registerMetaTypes();
    for (Channel& channel : _channels) {
        channel.restartTimer = new QTimer(this);
        // One expiry makes one restart attempt; only another failure report arms the timer again.
        channel.restartTimer->setSingleShot(true);
    }
}

VideoManager::~VideoManager()
{
    _subtitleWriter.stopCapturingTelemetry();
    delete _videoReceiver;
    delete _thermalVideoReceiver;
}

void VideoManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    // Without this the QML engine could garbage collect a manager handed to it by an invokable
    // method.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<VideoManager>("Vantora.VideoManager", 1, 0, "VideoManager", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<VideoReceiver>("Vantora", 1, 0, "VideoReceiver", QStringLiteral("Reference only"));

    // Without settings nothing is connected; the getters that test _videoSettings then fall back
    // to an empty source or a ratio of 1.0.
    if (!toolbox || !toolbox->settingsManager()) {
        return;
    }
    _videoSettings = toolbox->settingsManager()->videoSettings();
    connect(_videoSettings->videoSource(), &Fact::rawValueChanged, this, &VideoManager::_videoSourceChanged);
    connect(_videoSettings->mainUrl(), &Fact::rawValueChanged, this, &VideoManager::_mainUrlChanged);
    connect(_videoSettings->sideUrl(), &Fact::rawValueChanged, this, &VideoManager::_sideUrlChanged);
    connect(_videoSettings->rtspTransportMode(), &Fact::rawValueChanged, this, &VideoManager::_rtspTransportModeChanged);
    // The views draw the pictures at this ratio while no camera reports its own.
    connect(_videoSettings->aspectRatio(), &Fact::rawValueChanged, this, &VideoManager::_aspectRatioChanged);
    if (toolbox->multiVehicleManager()) {
        connect(toolbox->multiVehicleManager(), &MultiVehicleManager::activeVehicleChanged,
                this, &VideoManager::_setActiveVehicle);
    }
    connect(_channels[kMain].restartTimer, &QTimer::timeout, this, &VideoManager::_videoRestartTimerSlot, Qt::QueuedConnection);
    connect(_channels[kSide].restartTimer, &QTimer::timeout, this, &VideoManager::_videoRestartTimerSideVideoSlot,
            Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Receivers

void VideoManager::setVideoReceivers(VideoReceiver* mainReceiver, VideoReceiver* sideReceiver)
{
    // Only stores the pointers. The reports are connected later, in _initVideoOnOwnThread(), which
    // gives up when either receiver is null.
    _givenReceivers[kMain] = mainReceiver;
    _givenReceivers[kSide] = sideReceiver;
    _receiversGiven = true;
}

// The application gives its receivers as its window starts.
VideoReceiver* VideoManager::_receiver(int channel) const
{
    return _givenReceivers[channel];
}

VideoReceiver* VideoManager::mainVideoReceiver() const { return _receiver(kMain); }
VideoReceiver* VideoManager::sideVideoReceiver() const { return _receiver(kSide); }

// ---------------------------------------------------------------------------
// Sources and addresses

QString VideoManager::_selectedSource() const
{
    return _videoSettings ? _videoSettings->videoSource()->rawValue().toString() : QString();
}

bool VideoManager::hasVideo() const
{
    const QString source = _selectedSource();
    return !source.isEmpty() && source != VideoSettings::videoSourceNoVideo && source != VideoSettings::videoDisabled;
}

bool VideoManager::isFFmpeg() const
{
    // Retries, recording and snapshots depend on this test, so with another source a failure
    // report arms no timer.
    return _selectedSource() == VideoSettings::videoSourceCustom;
}

bool VideoManager::hasSideVideo() const
{
    // The side stream has no switch of its own: an empty side address turns it off.
    return isFFmpeg() && !_videoSettings->sideUrl()->rawValue().toString().isEmpty();
}

QString VideoManager::skydroidStreamUrl()
{
    VntApplication* app = vntApp();
    if (!app || !app->toolbox() || !app->toolbox()->settingsManager()) {
        return QString();
    }
    const QString host = app->toolbox()->settingsManager()->appSettings()->skydroidVideoIpAddr()->rawValue().toString().trimmed();
    // A blank host gives an empty result, which callers must read as "no such stream" and not
    // compare with a stream address.
    if (host.isEmpty()) {
        return QString();
    }
    return QStringLiteral("rtsp://%1:%2%3").arg(host).arg(kSkydroidStreamPort).arg(QLatin1String(kSkydroidStreamPath));
}

void VideoManager::_writeSkydroidSetting(bool on)
{
    // Falls back to the application's toolbox while the manager has none of its own; with neither,
    // nothing is written.
    VntToolbox* toolbox = _toolbox ? _toolbox : (vntApp() ? vntApp()->toolbox() : nullptr);
    if (toolbox && toolbox->settingsManager()) {
        toolbox->settingsManager()->flyViewSettings()->showSkydroidCameraControl()->setRawValue(on);
    }
}

void VideoManager::_setUri(int channel, const QString& uri)
{
    QString& stored = _uri(channel);
    if (stored == uri) {
        return;
    }
    // Stored before the comparison below, which looks at the addresses of both streams: the
    // setting stays on while either of them matches. The test for an empty skydroid address keeps
    // an unset stream address from matching it.
    stored = uri;
    const QString skydroid = skydroidStreamUrl();
    _writeSkydroidSetting(!skydroid.isEmpty() && (_mainUri == skydroid || _sideUri == skydroid));
}

void VideoManager::_updateSettingsUris()
{
    // With another source the stored addresses stay as they were, so _videoSourceChanged() still
    // compares the last ones used.
    if (!_videoSettings || !isFFmpeg()) {
        return;
    }
    _setUri(kMain, _videoSettings->mainUrl()->rawValue().toString());
    _setUri(kSide, _videoSettings->sideUrl()->rawValue().toString());
}

// ---------------------------------------------------------------------------
// Start, stop, restart

void VideoManager::_startReceiver(int channel)
{
    // Reads the settings again before each start, so a retry uses the address as it is now. An
    // empty address starts nothing. Decoding does not begin here but in _onStartComplete(), once
    // the receiver reports that the stream is open.
    _updateSettingsUris();
    VideoReceiver* receiver = _receiver(channel);
    if (receiver && !_uri(channel).isEmpty()) {
        receiver->start(_uri(channel), 0, 0);
    }
}

void VideoManager::_stopReceiver(int channel)
{
    _updateSettingsUris();
    // Asks the receiver to stop whether or not it has reported a start; the outcome arrives later
    // in _onStopComplete().
    if (VideoReceiver* receiver = _receiver(channel)) {
        receiver->stop();
    }
}

void VideoManager::_restartStream(int position)
{
    if (position != kMainPosition && position != kSidePosition) {
        return;
    }
    // Position 2 maps to channel 0 and position 3 to channel 1.
    const int channel = position == kMainPosition ? kMain : kSide;
    _updateSettingsUris();
    if (_channels[channel].started) {
        // A running receiver has to finish stopping before it can open the stream again. The flag
        // is set before the stop request, and _onStopComplete() does the start when the report
        // arrives. A stream that is not running has no such report to wait for and is started at
        // once.
        _channels[channel].restartPending = true;
        _stopReceiver(channel);
    } else {
        _startReceiver(channel);
    }
}

void VideoManager::startVideo()
{
    _startReceiver(kMain);
    _startReceiver(kSide);
}

void VideoManager::stopVideo()
{
    _stopReceiver(kSide);
    _stopReceiver(kMain);
}

QString VideoManager::streamError() const
{
    // Joins the errors of both streams, main first, one to a line; the result is empty while
    // neither has failed.
    QStringList texts;
    for (const Channel& channel : _channels) {
        if (!channel.openError.isEmpty()) {
            texts << channel.openError;
        }
    }
    return texts.join(QLatin1Char('\n'));
}

void VideoManager::_setOpenError(int channel, const QString& text)
{
    // A retry that fails in the same way yields the same text, and so no second signal.
    if (_channels[channel].openError == text) {
        return;
    }
    _channels[channel].openError = text;
    emit streamErrorChanged();
}

void VideoManager::_onStartComplete(int channel, VideoReceiver::STATUS status)
{
    if (status != VideoReceiver::STATUS_OK && isFFmpeg()) {
        // The address as the operator typed it, without its password.
        const QString address = VideoSettings::addressForLog(_uri(channel));
        const QString stream  = channel == kMain ? tr("The video stream") : tr("The second video stream");
        _setOpenError(channel, status == VideoReceiver::STATUS_INVALID_URL
                                   ? tr("%1 cannot be opened: %2 is not a network stream address (rtsp://, udp://, tcp://, ...).")
                                         .arg(stream, address)
                                   : tr("%1 cannot be opened from %2. Check the address, the network and that the camera sends. "
                                        "Retrying.").arg(stream, address));
    }
    if (status == VideoReceiver::STATUS_OK) {
        _setOpenError(channel, QString());
        // Set only by a successful start report and cleared by the stop report. _restartStream()
        // relies on it to choose between stopping first and starting directly.
        _channels[channel].started = true;
        if (VideoReceiver* receiver = _receiver(channel)) {
            receiver->startDecoding(nullptr);
        }
    } else if (status == VideoReceiver::STATUS_INVALID_STATE || status == VideoReceiver::STATUS_INVALID_URL) {
        // Not retried: the address or the receiver's state must change first.
    } else if (isFFmpeg()) {
        // Leaves one pending attempt per stream, counted from the latest failure. On expiry the
        // timer slot calls _restartStream(), which starts directly since the stream never opened;
        // another failure leads back here.
        _channels[channel].restartTimer->stop();
        _channels[channel].restartTimer->start(restartAfterFailMsecs);
    }
}

void VideoManager::_onStopComplete(int channel)
{
    // Cleared before the pending restart below, so that a later _restartStream() judges the stream
    // by the new start report.
    _channels[channel].started = false;
    // A stopped receiver decodes no more, though it reports no loss of
    // decoding: without this the view would go on showing a live video.
    bool& decoding = channel == kMain ? _decoding : _decodingSideVideo;
    if (decoding) {
        decoding = false;
        if (channel == kMain) {
            emit decodingChanged();
        } else {
            emit decodingSideVideoChanged();
        }
    }
    if (_channels[channel].restartPending) {
        // Cleared before starting, so that one request makes one restart. Take a new address on a
        // running stream: the flag is set, the receiver stops, this report starts it with the new
        // address, and the next stop leaves it stopped.
        _channels[channel].restartPending = false;
        // The address may have changed again while the receiver was stopping; the latest one
        // counts.
        _updateSettingsUris();
        VideoReceiver* receiver = _receiver(channel);
        if (receiver && !_uri(channel).isEmpty()) {
            receiver->start(_uri(channel), 0, 0);
        }
    }
}

void VideoManager::_onDecodingChanged(int channel, bool active)
{
    if (channel == kMain) {
        _decoding = active;
    } else {
        _decodingSideVideo = active;
    }
    if (active) {
        _setOpenError(channel, QString());
        // A picture has arrived, so a restart armed by an earlier failure is cancelled; otherwise
        // its expiry would interrupt a working stream.
        _channels[channel].restartTimer->stop();
    } else if (isFFmpeg()) {
        // Lost decoding is given some time to return. If it does not, the timer slot calls
        // _restartStream(), which stops a stream still marked as started and opens it again after
        // the stop report.
        _channels[channel].restartTimer->start(restartAfterDecodingLostMsecs);
    }
    if (channel == kMain) {
        emit decodingChanged();
    } else {
        emit decodingSideVideoChanged();
    }
}

void VideoManager::_onRecordingChanged(bool active)
{
    // Repeated reports of the same state end here, so recordingChanged goes out only on a real
    // change.
    if (active == _recording) {
        return;
    }
    _recording = active;
    // A recording can also end without stopRecording() being called, when the receiver reports it;
    // the subtitles must end with it.
    if (!active) {
        _subtitleWriter.stopCapturingTelemetry();
    }
    emit recordingChanged();
}

void VideoManager::_stopRestarts()
{
    // There are two ways to a later start, the flag read by _onStopComplete() and the timer; both
    // are closed for both streams.
    for (Channel& channel : _channels) {
        channel.restartPending = false;
        channel.restartTimer->stop();
    }
    _setOpenError(kMain, QString());
    _setOpenError(kSide, QString());
}

// The timers' expiries arrive queued: one may still come after the source
// was switched off, and must not start a receiver.
void VideoManager::_videoRestartTimerSlot()
{
    if (!videoInitialized() || !isFFmpeg()) {
        return;
    }
    _restartStream(kMainPosition);
    qCDebug(VideoManagerLog) << "_videoRestartTimerSlot2";
}

void VideoManager::_videoRestartTimerSideVideoSlot()
{
    if (!videoInitialized() || !isFFmpeg()) {
        return;
    }
    _restartStream(kSidePosition);
    qCDebug(VideoManagerLog) << "_videoRestartTimerSlot3";
}

// A new address is judged afresh.
void VideoManager::_mainUrlChanged()
{
    _setOpenError(kMain, QString());
    _restartStream(kMainPosition);
}

void VideoManager::_sideUrlChanged()
{
    _setOpenError(kSide, QString());
    // hasSideVideo() depends on this address being empty or not, so views must ask again.
    emit hasSideVideoChanged();
    _restartStream(kSidePosition);
}

// The restart positions below 2 belong to no receiver and are passed over.
void VideoManager::_rtspTransportModeChanged()
{
    // Of positions 0 to 3 only 2 and 3 lead to a receiver, so the loop restarts the main and then
    // the side stream.
    for (int position = 0; position <= kSidePosition; position++) {
        _restartStream(position);
    }
}

// This slot and the next two restart the main stream only; the call with position 0 returns at
// once.
void VideoManager::_udpPortChanged()  { _restartStream(0); _restartStream(kMainPosition); }
void VideoManager::_rtspUrlChanged()  { _restartStream(0); _restartStream(kMainPosition); }
void VideoManager::_tcpUrlChanged()   { _restartStream(0); _restartStream(kMainPosition); }

void VideoManager::_lowLatencyModeChanged()
{
    for (int position = 0; position <= kSidePosition; position++) {
        _restartStream(position);
    }
    qCDebug(VideoManagerLog) << "_lowLatencyModeChanged";
}

void VideoManager::_videoSourceChanged()
{
    // Runs before the signals, so that views reacting to them find the camera ID of the new
    // source.
    _updateUVC();
    emit hasVideoChanged();
    emit hasSideVideoChanged();
    emit isGStreamerChanged();
    emit isAutoStreamChanged();
    if (isFFmpeg()) {
        _startReceiver(kMain);
        _startReceiver(kSide);
    } else {
        // No stream any more: nothing may start a receiver again, neither a
        // stop report nor a restart timer armed by an earlier failure.
        _stopRestarts();
        _stopReceiver(kMain);
        _stopReceiver(kSide);
    }
    const QString source   = _selectedSource();
    const QString skydroid = skydroidStreamUrl();
    // Two source names switch the setting on by themselves. For other sources the stored stream
    // addresses decide, and these survive a change away from the custom source.
    _writeSkydroidSetting(source == QLatin1String("H12") || source == QLatin1String("T10")
                          || (!skydroid.isEmpty() && (_mainUri == skydroid || _sideUri == skydroid)));
}

void VideoManager::_updateUVC()
{
    const QString source = _selectedSource();
    const QList<QCameraInfo> cameras = QCameraInfo::availableCameras();
    for (const QCameraInfo& camera : cameras) {
        // The source setting holds a camera's description, while the ID is its device name. The
        // first camera with that description wins; without a match the former ID stays and no
        // signal goes out.
        if (camera.description() == source) {
            _videoSourceID = camera.deviceName();
            emit videoSourceIDChanged();
            qCDebug(VideoManagerLog) << "Found USB source:" << _videoSourceID << " Name:" << source;
            break;
        }
    }
}

bool VideoManager::uvcEnabled() const
{
    // True as soon as the system lists a camera, whether or not it is the selected source.
    return !QCameraInfo::availableCameras().isEmpty();
}

// ---------------------------------------------------------------------------
// Initialisation

void VideoManager::_initVideo()
{
    // _initialized goes from 0 (idle) to 1 (under way) to 2 (done). The atomic step from 0 to 1
    // lets one caller through, even when several threads call at once; later calls return while
    // the value is 1 or 2.
    if (!_initialized.testAndSetOrdered(0, 1)) {
        return;
    }
    // Queued, so the work runs in the event loop of the manager's own thread, after the caller has
    // returned.
    QMetaObject::invokeMethod(this, &VideoManager::_initVideoOnOwnThread, Qt::QueuedConnection);
}

void VideoManager::_initVideoOnOwnThread()
{
    VideoReceiver* mainReceiver = _receiver(kMain);
    VideoReceiver* sideReceiver = _receiver(kSide);
    // Both receivers are checked before the first connect. A failed attempt therefore leaves no
    // connections behind, and resetting the state to 0 allows another _initVideo() that connects
    // each report once.
    if (!mainReceiver) {
        qCDebug(VideoManagerLog) << "_ffmpegVideoReceiverMain NULL";
        _initialized.storeRelease(0);
        return;
    }
    if (!sideReceiver) {
        qCDebug(VideoManagerLog) << "_ffmpegVideoReceiverSide NULL";
        _initialized.storeRelease(0);
        return;
    }

    // The receivers report from their worker threads: every report is queued.
    connect(mainReceiver, &VideoReceiver::onStartComplete, this,
            [this](VideoReceiver::STATUS status) { _onStartComplete(kMain, status); }, Qt::QueuedConnection);
    connect(sideReceiver, &VideoReceiver::onStartComplete, this,
            [this](VideoReceiver::STATUS status) { _onStartComplete(kSide, status); }, Qt::QueuedConnection);
    connect(mainReceiver, &VideoReceiver::onStopComplete, this,
            [this](VideoReceiver::STATUS) { _onStopComplete(kMain); }, Qt::QueuedConnection);
    connect(sideReceiver, &VideoReceiver::onStopComplete, this,
            [this](VideoReceiver::STATUS) { _onStopComplete(kSide); }, Qt::QueuedConnection);
    connect(mainReceiver, &VideoReceiver::decodingChanged, this,
            [this](bool active) { _onDecodingChanged(kMain, active); }, Qt::QueuedConnection);
    connect(sideReceiver, &VideoReceiver::decodingChanged, this,
            [this](bool active) { _onDecodingChanged(kSide, active); }, Qt::QueuedConnection);
    // The manager's recording flag follows the main receiver's own report.
    connect(mainReceiver, &VideoReceiver::recordingChanged, this, &VideoManager::_onRecordingChanged,
            Qt::QueuedConnection);

    _updateSettingsUris();
    _updateSettingsUris();
    // Starts the streams now, since the source may have been chosen before the reports were
    // connected.
    if (isFFmpeg() && !_decoding) {
        _startReceiver(kMain);
        _startReceiver(kSide);
    }
    _initialized.storeRelease(2);
    qCDebug(VideoManagerLog) << "video initialised";
}

// ---------------------------------------------------------------------------
// Recording and snapshots

namespace {
// The path with the symbolic links of its longest existing beginning followed.
QString linkResolvedPath(const QString& path)
{
    // canonicalFilePath() gives an empty string for a path that does not exist, as a file yet to
    // be written does not. So parts are cut off the end until something exists. With "/v" a link
    // to "/data" and "/v/a/b.mp4" not there, rest becomes "/b.mp4", then "/a/b.mp4", existing
    // becomes "/v", and the result is "/data/a/b.mp4".
    QString existing = path;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        // No existing beginning is left above the root, or the path has no slash, so there is no
        // link to follow.
        if (slash <= 0) {
            return path;
        }
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical + rest;
}
} // namespace

QString VideoManager::pathInFolder(const QString& folder, const QString& name, bool allowPath)
{
    // An empty result means refusal throughout this method, and callers must test for it before
    // using the path.
    if (folder.isEmpty() || name.isEmpty()) {
        return QString();
    }
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) {
            return QString();
        }
    }
    // Both kinds of slash count as separators on every platform. Recordings pass allowPath as
    // false and so take bare names only; snapshots may name a subfolder.
    const bool bare = !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
    if (!bare && !allowPath) {
        return QString();
    }
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    // An absolute name replaces the folder here, and cleanPath() folds "..": in folder "/v" the
    // name "../x.jpg" becomes "/x.jpg". Both are caught by the prefix test below.
    const QString path = QDir::cleanPath(QDir(root).absoluteFilePath(name));
    // The closing slash matters: without it "/video2/x" would pass as lying inside "/video". It
    // also refuses the name ".", which gives the folder itself.
    const QString inside = root + QLatin1Char('/');
    if (!path.startsWith(inside) || path.size() == inside.size()) {
        return QString();
    }
    // A link inside the folder may point out of it.
    const QString realRoot = linkResolvedPath(root);
    // Root and path are resolved alike, so a video folder that is itself a link still contains its
    // files. The result is used for this test only; the unresolved path is returned.
    const QString realPath = linkResolvedPath(path);
    if (!realPath.startsWith(realRoot + QLatin1Char('/'))) {
        return QString();
    }
    return path;
}

void VideoManager::startRecording(const QString& videoFile)
{
    if (!isFFmpeg()) {
        return;
    }
    VntToolbox* toolbox = _toolbox;
    const QString folder = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->appSettings()->videoSavePath()
                                                                 : QString();
    if (folder.isEmpty()) {
        if (VntApplication* app = vntApp()) {
            app->showAppMessage(tr("Unabled to record video. Video save path must be specified in Settings."));
        }
        return;
    }
    const auto format = static_cast<VideoReceiver::FILE_FORMAT>(_videoSettings->recordingFormat()->rawValue().toInt());
    // The name serves as a base without extension. An empty one is replaced by the local time,
    // whose format has no separators and so counts as bare.
    const QString base = pathInFolder(folder,
                                      videoFile.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"))
                                                          : videoFile,
                                      false);
    if (base.isEmpty()) {
        qCWarning(VideoManagerLog) << "Recording name refused, it leaves the video folder:" << videoFile;
        return;
    }
    // One base names all files of a recording: "flight" gives flight.mp4 for the main stream,
    // flight_side.mp4 for the side stream and flight.ass for the subtitles, so they stay together.
    _videoFile = base + QStringLiteral(".mp4");

    if (VideoReceiver* receiver = _receiver(kMain)) {
        receiver->startRecording(_videoFile, format);
    }
    // Two writers on one file would corrupt it: the side stream gets its own.
    if (VideoReceiver* receiver = _receiver(kSide)) {
        receiver->startRecording(base + QStringLiteral("_side.mp4"), format);
    }

    Vehicle* vehicle = _activeVehicle;
    // _activeVehicle is filled by the activeVehicleChanged signal, so a vehicle already active
    // before that connection is looked up here.
    if (!vehicle && toolbox && toolbox->multiVehicleManager()) {
        vehicle = toolbox->multiVehicleManager()->activeVehicle();
    }
    // The vehicle may still be null; telemetryFacts() then returns an empty list.
    _subtitleWriter.startCapturingTelemetry(base + QStringLiteral(".ass"), SubtitleWriter::telemetryFacts(vehicle));
}

void VideoManager::stopRecording()
{
    if (VideoReceiver* receiver = _receiver(kMain)) {
        receiver->stopRecording();
    }
    if (VideoReceiver* receiver = _receiver(kSide)) {
        receiver->stopRecording();
    }
    // The subtitles end at once, while _recording changes only when the main receiver reports the
    // end. The second stop from that report finds the file closed and changes nothing.
    _subtitleWriter.stopCapturingTelemetry();
}

void VideoManager::grabImage(const QString& imageFile)
{
    VideoReceiver* receiver = _receiver(kMain);
    if (!isFFmpeg() || !receiver) {
        return;
    }
    VntToolbox* toolbox = _toolbox;
    const QString folder = toolbox && toolbox->settingsManager()
                               ? toolbox->settingsManager()->appSettings()->photoSavePath() : QString();
    // Milliseconds in the name keep snapshots taken within one second apart. A name given by the
    // caller must bring its own extension, unlike in startRecording().
    const QString name = imageFile.isEmpty()
        ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss-zzz")) + QStringLiteral(".jpg")
        : imageFile;
    const QString path = pathInFolder(folder, name, true);
    // An empty photo folder setting ends here too, not only a refused name.
    if (path.isEmpty()) {
        qCWarning(VideoManagerLog) << "Snapshot name refused, it leaves the photo folder:" << imageFile;
        return;
    }
    _imageFile = path;
    qCDebug(VideoManagerLog) << "_ffmpegVideoReceiver->takeScreenshot(imageFile): " << _imageFile;
    if (VntApplication* app = vntApp()) {
        app->showIndicatorMessage(snapshotIndicatorMsecs, _imageFile);
    }
    receiver->takeScreenshot(_imageFile);
}

// ---------------------------------------------------------------------------
// Vehicle, full screen, aspect ratio

void VideoManager::_setActiveVehicle(Vehicle* vehicle)
{
    if (_activeVehicle) {
        // Without this a link loss of the former vehicle would still end full screen for the new
        // one.
        disconnect(_communicationLostConnection);
        if (VntCameraManager* cameras = _activeVehicle->cameraManager()) {
            if (VntCameraControl* camera = cameras->currentCameraInstance()) {
                camera->stopStream();
            }
        }
    }
    // Replaced only after the former camera's stream was stopped, and before the signal, so that
    // listeners see the new vehicle.
    _activeVehicle = vehicle;
    if (vehicle) {
        if (vehicle->vehicleLinkManager()) {
            _communicationLostConnection = connect(vehicle->vehicleLinkManager(), &VehicleLinkManager::communicationLostChanged,
                                                   this, &VideoManager::_communicationLostChanged);
        }
        if (VntCameraManager* cameras = vehicle->cameraManager()) {
            if (VntCameraControl* camera = cameras->currentCameraInstance()) {
                camera->resumeStream();
            }
        }
    } else {
        // Full screen needs a linked vehicle, so it ends when none is active.
        setFullScreen(false);
    }
    emit autoStreamConfiguredChanged();
}

void VideoManager::_communicationLostChanged(bool communicationLost)
{
    // Only the loss is acted on: when the link returns, full screen stays off until it is
    // requested again.
    if (communicationLost) {
        setFullScreen(false);
    }
}

void VideoManager::setFullScreen(bool on)
{
    if (on) {
        // A request to turn it on is granted only with an active vehicle whose link is up; turning
        // it off always works.
        const bool linked = _activeVehicle && _activeVehicle->vehicleLinkManager()
                            && !_activeVehicle->vehicleLinkManager()->communicationLost();
        on = linked;
    }
    _fullScreen = on;
    // Sent even when the value stays the same, so that a view whose request was refused reads the
    // real state again.
    emit fullScreenChanged();
}

void VideoManager::setIsTaisync(bool on)
{
    _isTaisync = on;
    emit isTaisyncChanged();
}

void VideoManager::_aspectRatioChanged()
{
    emit aspectRatioChanged();
}

VntVideoStreamInfo* VideoManager::_currentStream() const
{
    if (_activeVehicle && _activeVehicle->cameraManager()) {
        return _activeVehicle->cameraManager()->currentStreamInstance();
    }
    return nullptr;
}

VntVideoStreamInfo* VideoManager::_thermalStream() const
{
    if (_activeVehicle && _activeVehicle->cameraManager()) {
        return _activeVehicle->cameraManager()->thermalStreamInstance();
    }
    return nullptr;
}

double VideoManager::aspectRatio()
{
    // The camera's own ratio takes precedence over the setting, which counts only while no current
    // stream is known.
    if (VntVideoStreamInfo* stream = _currentStream()) {
        const double ar = stream->aspectRatio();
        qCDebug(VideoManagerLog) << "Primary AR: " << ar;
        return ar;
    }
    return _videoSettings ? _videoSettings->aspectRatio()->rawValue().toDouble() : 1.0;
}

double VideoManager::thermalAspectRatio()
{
    if (VntVideoStreamInfo* stream = _thermalStream()) {
        const double ar = stream->aspectRatio();
        qCDebug(VideoManagerLog) << "Thermal AR: " << ar;
        return ar;
    }
    // Unlike aspectRatio(), this does not fall back to the setting.
    return 1.0;
}

double VideoManager::hfov()
{
    if (VntVideoStreamInfo* stream = _currentStream()) {
        return stream->hfov();
    }
    return 1.0;
}

double VideoManager::thermalHfov()
{
    // The thermal stream's aspect ratio stands for its field of view, as the
    // views that read it expect.
    if (VntVideoStreamInfo* stream = _thermalStream()) {
        return stream->aspectRatio();
    }
    return _videoSettings ? _videoSettings->aspectRatio()->rawValue().toDouble() : 1.0;
}

bool VideoManager::hasThermal()
{
    // Tells whether the active vehicle's camera manager has a thermal stream, not whether one is
    // being received.
    return _thermalStream() != nullptr;
}
