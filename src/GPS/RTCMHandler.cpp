/*
 * Feeds link bytes one at a time to the parser, which keeps a partial frame between calls, and
 * hands each completed frame to RTCMForwarding with a sequence number. The thread's own loop just
 * sleeps until interruption is requested.
 */
#include "RTCMHandler.h"

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "RTCMForwarding.h"
#include "VntLoggingCategory.h"

namespace {
constexpr int     idleSleepMs   = 100;
constexpr uint8_t sequenceCount = 32;   // the five sequence bits of the flags
}

RTCMHandler::RTCMHandler(VntToolbox* toolbox, QObject* parent)
    : QThread(parent)
    , _toolbox(toolbox)
{
}

RTCMHandler::~RTCMHandler()
{
    // quit alone would not end run, which has no event loop; the interruption request does, within
    // about one idle sleep.
    requestInterruption();
    quit();
    wait();
}

void RTCMHandler::run()
{
    while (!isInterruptionRequested()) {
        msleep(idleSleepMs);
    }
}

void RTCMHandler::RTCMDataUpdate(LinkInterface* link, QByteArray b)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(b.constData());
    for (int i = 0; i < b.size(); ++i) {
        switch (_parser.addByte(bytes[i])) {
        case RTCM3Parser::Result::FrameComplete:
            _forwardFrame(link, QByteArray(reinterpret_cast<const char*>(_parser.frame()), _parser.frameSize()));
            break;
        case RTCM3Parser::Result::FrameCorrupt:
            qCDebug(RTKGPSLog) << "RTCM frame with a bad CRC dropped, size" << _parser.frameSize();
            break;
        case RTCM3Parser::Result::NotFrame:
        case RTCM3Parser::Result::InFrame:
            break;
        }
    }
}

void RTCMHandler::_forwardFrame(LinkInterface* link, const QByteArray& frame)
{
    if (link) {
        if (const SharedLinkConfigurationPtr config = link->configuration()) {
            emit config->RtcmStreamExist();
        }
    }
    RTCMForwarding::forwardFrameToVehicles(_toolbox, frame, _sequenceId);
    // The number advances even when the frame was refused, and wraps from 31 to 0.
    _sequenceId = static_cast<uint8_t>((_sequenceId + 1) % sequenceCount);
}
