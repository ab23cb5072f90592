// The station's MAVLink codec: everything in one include.
//
// API overview (the usual MAVLink C API, written for this station; all names
// are in the global namespace):
//
//   Records      mavlink_message_t (one frame: header, payload, checksum,
//                signature), mavlink_status_t (per channel), one decoded record
//                per message, e.g. mavlink_heartbeat_t, mavlink_sys_status_t.
//   Ids          MAVLINK_MSG_ID_HEARTBEAT, MAVLINK_MSG_ID_HEARTBEAT_LEN (record
//                length), _MIN_LEN (base fields), _CRC (CRC extra).
//   Enums        MAV_CMD_..., MAV_TYPE_..., MAV_AUTOPILOT_... (MAV_CMD holds
//                the vendor's commands too); each enum also has <ENUM>_ENUM_END.
//   Receive      mavlink_parse_char(chan, byte, &msg, &status) -> 1 when a message
//                is complete; mavlink_parse_buffer() for whole blocks;
//                mavlink_frame_char() to see bad checksums.
//   Decode       mavlink_msg_heartbeat_decode(&msg, &rec): copies at most the
//                record size, zero-fills the rest; getters
//                mavlink_msg_heartbeat_get_custom_mode(&msg).
//   Pack         mavlink_msg_heartbeat_pack_chan(sysid, compid, chan, &msg, fields...)
//                (fields in definition order; array arguments point to the
//                whole array, null packs zeros), mavlink_msg_heartbeat_encode_chan(
//                sysid, compid, chan, &msg, &rec); *_pack/*_encode use channel 0.
//   Send         mavlink_msg_to_send_buffer(buf, &msg) with
//                uint8_t buf[MAVLINK_MAX_PACKET_LEN].
//   Channels     MAVLINK_COMM_NUM_BUFFERS (16) channels, each with parser,
//                status, sequence number and outgoing version:
//                mavlink_get_channel_status(chan), mavlink_set_proto_version(chan, 1|2),
//                mavlink_get_proto_version(chan), mavlink_reset_channel_status(chan).
//   Tables       mavlink_get_msg_entry(id) (parser table: CRC extra, lengths,
//                target offsets), mavlink_get_message_info_by_id(id) and
//                _by_name(name) (inspector: names, fields, types, offsets).
//
// Threads: packing is safe from any thread; a channel is parsed by one thread
// at a time (details in MavlinkCodec.h).
//
// Headers that only pass messages around forward-declare
// `struct mavlink_message_t;`. A .cpp that uses only a few messages can
// include "MavlinkCodec.h", "mavlink_enums.h" and the message headers it needs
// ("mavlink_msg_heartbeat.h", ...) instead of this header.
#pragma once

#include "MavlinkCodec.h"
#include "mavlink_enums.h"
#include "mavlink_messages.h"
