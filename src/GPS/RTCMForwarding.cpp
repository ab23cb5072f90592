/*
 * Splits RTCM frames into GPS_RTCM_DATA payloads and sends them to each registered vehicle that
 * has a primary link. forwardFrameToVehicles drives the work: fragmentsForFrame cuts and flags the
 * pieces, then packMessage builds a message per fragment and vehicle, as the MAVLink channel
 * belongs to the link. The caller owns the sequence number and must advance it between frames.
 * piecesForStream serves raw bytes that are not cut into frames.
 */
#include "RTCMForwarding.h"

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_gps_rtcm_data.h"

#include <atomic>
#include <cstring>

namespace {
constexpr int droppedWarningInterval = 60;
}

QVector<RTCMForwarding::Fragment> RTCMForwarding::fragmentsForFrame(const QByteArray& frame, uint8_t sequenceId)
{
    QVector<Fragment> fragments;
    const int length = frame.size();
    // Four fragments are the limit because their number has two bits; a number of 4 would spill
    // into the sequence bits.
    if (length == 0 || length > maxFrameSize) {
        return fragments;
    }

    const uint8_t sequenceBits = static_cast<uint8_t>((sequenceId & 0x1F) << 3);
    if (length < maxFragmentSize) {
        fragments.append({ sequenceBits, frame });
        return fragments;
    }

    // 400 bytes with sequenceId 5 give pieces of 180, 180 and 40 bytes with flags 0x29, 0x2B and
    // 0x2D.
    for (int offset = 0, number = 0; offset < length; offset += maxFragmentSize, ++number) {
        const uint8_t flags = static_cast<uint8_t>(0x01 | (number << 1) | sequenceBits);
        fragments.append({ flags, frame.mid(offset, maxFragmentSize) });
    }
    return fragments;
}

QVector<QByteArray> RTCMForwarding::piecesForStream(const QByteArray& chunk)
{
    QVector<QByteArray> pieces;
    for (int offset = 0; offset < chunk.size(); offset += maxFragmentSize) {
        pieces.append(chunk.mid(offset, maxFragmentSize));
    }
    return pieces;
}

void RTCMForwarding::packMessage(mavlink_message_t& message, uint8_t systemId, uint8_t componentId, uint8_t channel,
                                 uint8_t flags, const QByteArray& data)
{
    // The unused tail must be zeros, as the full array is packed; the length field tells how many
    // bytes count.
    uint8_t buffer[MAVLINK_MSG_GPS_RTCM_DATA_FIELD_DATA_LEN] = {};
    const int length = qMin(data.size(), int(sizeof(buffer)));
    std::memcpy(buffer, data.constData(), size_t(length));
    mavlink_msg_gps_rtcm_data_pack_chan(systemId, componentId, channel, &message, flags, static_cast<uint8_t>(length), buffer);
}

bool RTCMForwarding::forwardFrameToVehicles(VntToolbox* toolbox, const QByteArray& frame, uint8_t sequenceId)
{
    const QVector<Fragment> fragments = fragmentsForFrame(frame, sequenceId);
    if (fragments.isEmpty()) {
        if (!frame.isEmpty()) {
            // A receiver configured for long messages sends one every epoch:
            // say so, but not every second.
            static std::atomic<int> droppedFrames{0};
            const int dropped = droppedFrames++;
            // The counter's old value is tested, so the 1st, 61st and 121st drops are logged. All
            // callers share the counter.
            if (dropped % droppedWarningInterval == 0) {
                qCWarning(RTKGPSLog) << "RTCM frame of" << frame.size() << "bytes needs more than" << maxFragments
                                     << "GPS_RTCM_DATA fragments: dropped (" << dropped + 1 << "so far)";
            }
        }
        return false;
    }

    MultiVehicleManager* vehicleManager = toolbox ? toolbox->multiVehicleManager() : nullptr;
    MAVLinkProtocol*     protocol       = toolbox ? toolbox->mavlinkProtocol() : nullptr;
    // True means the frame could be fragmented, not that a vehicle got it.
    if (!vehicleManager || !protocol) {
        return true;
    }
    const uint8_t systemId    = static_cast<uint8_t>(protocol->getSystemId());
    const uint8_t componentId = static_cast<uint8_t>(protocol->getComponentId());

    // The outer loop runs over fragments, so each vehicle gets them in order, interleaved with the
    // other vehicles' messages.
    for (const Fragment& fragment : fragments) {
        // The list is read afresh for every vehicle: sending never changes it
        // today, but a vehicle going away must not leave a stale index behind.
        QmlObjectListModel* vehicles = vehicleManager->vehicles();
        for (int i = 0; i < vehicles->count(); ++i) {
            Vehicle* vehicle = vehicles->value<Vehicle*>(i);
            VehicleLinkManager* links = vehicle ? vehicle->vehicleLinkManager() : nullptr;
            // The locked pointer keeps the link alive until the send returns.
            const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
            if (!link) {
                continue;
            }
            mavlink_message_t message;
            packMessage(message, systemId, componentId, link->mavlinkChannel(), fragment.flags, fragment.data);
            vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
        }
    }
    return true;
}
