/*
 * Stands in for a video receiver that is built only when it is first needed. The first start or
 * snapshot gets a create function from VideoReceiverModule, builds the receiver and relays its
 * signals as this object's own; later calls are handed straight to it. Until then a stop is
 * answered at once, and decoding and recording calls do nothing. The instances share one list in
 * construction order, so loading one also loads those made before it.
 */
#include "DeferredVideoReceiver.h"

#include "VideoReceiverHost.h"
#include "VideoReceiverModule.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QList>

VNT_LOGGING_CATEGORY(DeferredVideoReceiverLog, "DeferredVideoReceiverLog")

namespace {

// Every deferred receiver alive, in the order they were made.
QList<DeferredVideoReceiver*>& madeInOrder()
{
    // Built on first use, so it exists before the first constructor appends to it. It has no lock:
    // constructing, destroying and loading receivers belong on one thread.
    static QList<DeferredVideoReceiver*> receivers;
    return receivers;
}

} // namespace

DeferredVideoReceiver::DeferredVideoReceiver(QObject* host, FrameProvider* provider, QObject* parent)
    : VideoReceiver(parent)
    , _host(host)
    , _provider(provider)
{
    registerMetaTypes();
    madeInOrder().append(this);
}

DeferredVideoReceiver::~DeferredVideoReceiver()
{
    // Leaves the list first, so that a later _load of another receiver cannot reach a destroyed
    // object.
    madeInOrder().removeAll(this);
    delete _receiver;
}

void DeferredVideoReceiver::_make()
{
    // One attempt per object: a failure sticks, so the operator gets the message once and later
    // starts fail without trying the module again.
    if (_receiver || _failed) {
        return;
    }
    QString error;
    const VideoReceiverModule::CreateFunction create = VideoReceiverModule::factory(&error);
    _receiver = create ? create(_host.data(), _provider) : nullptr;
    if (!_receiver) {
        _failed = true;
        // A null host, or one that is no VideoReceiverHost, gives null here; the message is then
        // skipped, but start still reports STATUS_FAIL.
        if (auto* host = dynamic_cast<VideoReceiverHost*>(_host.data())) {
            host->showVideoAppMessage(QCoreApplication::translate("DeferredVideoReceiver", "Video cannot be shown: %1")
                                          .arg(error.isEmpty() ? QStringLiteral("the video module made no receiver") : error));
        }
        return;
    }
    // Reports pass through unchanged, on the thread the receiver sends them from.
    connect(_receiver, &VideoReceiver::timeout, this, &VideoReceiver::timeout);
    connect(_receiver, &VideoReceiver::streamingChanged, this, &VideoReceiver::streamingChanged);
    connect(_receiver, &VideoReceiver::decodingChanged, this, &VideoReceiver::decodingChanged);
    connect(_receiver, &VideoReceiver::recordingChanged, this, &VideoReceiver::recordingChanged);
    connect(_receiver, &VideoReceiver::recordingStarted, this, &VideoReceiver::recordingStarted);
    connect(_receiver, &VideoReceiver::videoSizeChanged, this, &VideoReceiver::videoSizeChanged);
    connect(_receiver, &VideoReceiver::onStartComplete, this, &VideoReceiver::onStartComplete);
    connect(_receiver, &VideoReceiver::onStopComplete, this, &VideoReceiver::onStopComplete);
    connect(_receiver, &VideoReceiver::onStartDecodingComplete, this, &VideoReceiver::onStartDecodingComplete);
    connect(_receiver, &VideoReceiver::onStopDecodingComplete, this, &VideoReceiver::onStopDecodingComplete);
    connect(_receiver, &VideoReceiver::onStartRecordingComplete, this, &VideoReceiver::onStartRecordingComplete);
    connect(_receiver, &VideoReceiver::onStopRecordingComplete, this, &VideoReceiver::onStopRecordingComplete);
    connect(_receiver, &VideoReceiver::onTakeScreenshotComplete, this, &VideoReceiver::onTakeScreenshotComplete);
    qCDebug(DeferredVideoReceiverLog) << "FFmpeg receiver made";
}

VideoReceiver* DeferredVideoReceiver::_load()
{
    // The earlier receivers first: each FFmpeg receiver takes the next stream slot.
    const QList<DeferredVideoReceiver*> receivers = madeInOrder();
    // With A made before B, starting B first makes A, then B, and stops there; a later start of A
    // finds its receiver ready. If A fails, B is still tried. The loop runs over a copy, so
    // changes to the shared list cannot disturb it.
    for (DeferredVideoReceiver* receiver : receivers) {
        receiver->_make();
        if (receiver == this) {
            break;
        }
    }
    return _receiver;
}

void DeferredVideoReceiver::start(const QString& uri, unsigned timeout, int buffer)
{
    if (VideoReceiver* receiver = _load()) {
        receiver->start(uri, timeout, buffer);
    } else {
        // Emitted before start returns, so a directly connected slot runs inside this call.
        emit onStartComplete(STATUS_FAIL);
    }
}

void DeferredVideoReceiver::stop()
{
    if (_receiver) {
        _receiver->stop();
    } else {
        // Never started: stopped already.
        emit onStopComplete(STATUS_OK);
    }
}

// Decoding and recording need an open stream, which only a start can give.
void DeferredVideoReceiver::startDecoding(void* sink)
{
    // Without a receiver the request is dropped, not kept for later, and no
    // onStartDecodingComplete follows.
    if (_receiver) {
        _receiver->startDecoding(sink);
    }
}

void DeferredVideoReceiver::stopDecoding()
{
    if (_receiver) {
        _receiver->stopDecoding();
    }
}

void DeferredVideoReceiver::startRecording(const QString& videoFile, VideoReceiver::FILE_FORMAT format)
{
    if (_receiver) {
        _receiver->startRecording(videoFile, format);
    }
}

void DeferredVideoReceiver::stopRecording()
{
    if (_receiver) {
        _receiver->stopRecording();
    }
}

// A snapshot asked for before any stream waits for the first picture.
void DeferredVideoReceiver::takeScreenshot(const QString& imageFile)
{
    // If no receiver can be made, the request ends here without an onTakeScreenshotComplete.
    if (VideoReceiver* receiver = _load()) {
        receiver->takeScreenshot(imageFile);
    }
}
