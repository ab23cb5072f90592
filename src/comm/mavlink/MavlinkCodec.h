// Framing, parsing and the channels of the MAVLink codec. See VntMavlink.h
// for an overview of the whole API.
//
// Threads: each of the MAVLINK_COMM_NUM_BUFFERS channels has its own parser
// buffer, status and lock.
// - Parsing a channel (mavlink_parse_char, mavlink_frame_char,
//   mavlink_parse_buffer) must happen on one thread at a time per channel,
//   usually the thread that owns the link; the parse fields of the status
//   belong to that thread.
// - Packing and finalising (mavlink_msg_*_pack_chan, *_encode_chan,
//   mavlink_finalize_message_chan) may run on any thread at any time: the
//   sequence number and the outgoing version are read and advanced under the
//   channel's lock. Each thread packs into its own mavlink_message_t.
// - Change the outgoing version only through mavlink_set_proto_version, never
//   by writing mavlink_status_t::flags directly.
#pragma once

#include "MavlinkTypes.h"
#include "MavlinkChecksum.h"

#include <cstddef>
#include <cstring>

// ---- Parsing --------------------------------------------------------------

// Feeds one byte to the parser of `chan`. Returns 1 when `r_message` holds a
// complete, checksum-verified message, else 0. A frame that fails its
// checksum, its signature block or carries an unknown incompatibility flag
// counts one parse error in the channel status and yields nothing; when the
// byte that completed the failing frame is a MAVLink 2 start byte, a new frame
// starts with it. `r_mavlink_status` (may be null) receives a copy of the
// channel status.
uint8_t mavlink_parse_char(uint8_t chan, uint8_t c, mavlink_message_t* r_message, mavlink_status_t* r_mavlink_status);

// As mavlink_parse_char, but returns the mavlink_framing_t of the byte, so a
// caller can tell a bad checksum (MAVLINK_FRAMING_BAD_CRC) from an
// incomplete frame.
uint8_t mavlink_frame_char(uint8_t chan, uint8_t c, mavlink_message_t* r_message, mavlink_status_t* r_mavlink_status);

// The same parser on a caller-owned buffer and status instead of a channel
// (log files, tests). `rxmsg` and `status` must start zeroed. Not locked.
uint8_t mavlink_frame_char_buffer(mavlink_message_t* rxmsg, mavlink_status_t* status, uint8_t c,
                                  mavlink_message_t* r_message, mavlink_status_t* r_mavlink_status);

// Bulk form of mavlink_parse_char: consumes bytes of `data` until one message
// completes or the data ends, and stores the number of bytes used in
// `*consumed`. Returns 1 when `r_message` holds a message (call again with the
// rest of the data), 0 when all bytes were used without completing one. Same
// results as feeding the bytes one by one, only faster.
uint8_t mavlink_parse_buffer(uint8_t chan, const uint8_t* data, size_t len, size_t* consumed,
                             mavlink_message_t* r_message, mavlink_status_t* r_mavlink_status);

// mavlink_parse_buffer on a caller-owned buffer and status instead of a
// channel, as mavlink_frame_char_buffer is for mavlink_frame_char. `rxmsg` and
// `status` must start zeroed. Not locked. `r_mavlink_status` (may be null)
// receives a copy of the status.
uint8_t mavlink_parse_buffer_state(mavlink_message_t* rxmsg, mavlink_status_t* status, const uint8_t* data, size_t len,
                                   size_t* consumed, mavlink_message_t* r_message, mavlink_status_t* r_mavlink_status);

// ---- Channels -------------------------------------------------------------

// The live status of a channel (see the thread rules above). A channel number
// outside 0..MAVLINK_COMM_NUM_BUFFERS-1 gets a scratch status that no parser
// or packer uses.
mavlink_status_t* mavlink_get_channel_status(uint8_t chan);

// The channel's receive buffer (the frame being parsed).
mavlink_message_t* mavlink_get_channel_buffer(uint8_t chan);

// Returns the channel's parser to idle, dropping a partly read frame.
void mavlink_reset_channel_status(uint8_t chan);

// Outgoing framing of a channel: 1 sets the outgoing-MAVLink-1 flag, 2 (or any
// other value) clears it. New channels send MAVLink 2. Locked.
void mavlink_set_proto_version(uint8_t chan, unsigned int version);
unsigned int mavlink_get_proto_version(uint8_t chan);

// ---- Packing and sending --------------------------------------------------

// Completes a message whose payload is filled in: header, framing version and
// sequence number of `chan`, checksum with `crc_extra`. On a MAVLink 1 channel
// the payload is cut to `min_length` (extension fields are not sent); messages
// with an id above 255 cannot travel in MAVLink 1 frames and are always framed
// as MAVLink 2. On MAVLink 2 the payload is `length` bytes less trailing zeros
// (never below one byte). Returns the length of the wire frame. Thread-safe
// per channel.
uint16_t mavlink_finalize_message_chan(mavlink_message_t* msg, uint8_t system_id, uint8_t component_id,
                                       uint8_t chan, uint8_t min_length, uint8_t length, uint8_t crc_extra);

// mavlink_finalize_message_chan on MAVLINK_COMM_0.
uint16_t mavlink_finalize_message(mavlink_message_t* msg, uint8_t system_id, uint8_t component_id,
                                  uint8_t min_length, uint8_t length, uint8_t crc_extra);

// Writes the wire frame of a finalised or parsed message into `buf`, which
// must hold MAVLINK_MAX_PACKET_LEN bytes; the signature block is written when
// the frame is signed. Returns the frame length.
uint16_t mavlink_msg_to_send_buffer(uint8_t* buf, const mavlink_message_t* msg);

// Length of the wire frame mavlink_msg_to_send_buffer would write.
uint16_t mavlink_msg_get_send_buffer_length(const mavlink_message_t* msg);

// ---- Tables ---------------------------------------------------------------

// The parser's row for `msgid`, or null for an id the codec does not know
// (such ids are checked with CRC extra 0 and get no zero-fill).
const mavlink_msg_entry_t* mavlink_get_msg_entry(uint32_t msgid);

// All rows of the parser's table, sorted by id.
const mavlink_msg_entry_t* mavlink_get_msg_entries(size_t* count);

// Message information for the inspector (published messages only), or null.
const mavlink_message_info_t* mavlink_get_message_info_by_id(uint32_t msgid);
const mavlink_message_info_t* mavlink_get_message_info_by_name(const char* name);
const mavlink_message_info_t* mavlink_get_message_info(const mavlink_message_t* msg);

// All message information records, sorted by id.
const mavlink_message_info_t* mavlink_get_message_infos(size_t* count);

// ---- Payload access -------------------------------------------------------

inline const uint8_t* mavlink_msg_payload(const mavlink_message_t* msg)
{
    return reinterpret_cast<const uint8_t*>(&msg->payload64[0]);
}

inline uint8_t* mavlink_msg_payload(mavlink_message_t* msg)
{
    return reinterpret_cast<uint8_t*>(&msg->payload64[0]);
}

#define _MAV_PAYLOAD(msg) (reinterpret_cast<const char*>(mavlink_msg_payload(msg)))
#define _MAV_PAYLOAD_NON_CONST(msg) (reinterpret_cast<char*>(mavlink_msg_payload(msg)))

// Copies at most `size` bytes of the received payload into a decoded record
// and zero-fills the rest, so fields the sender left out read as zero.
inline void mavlink_msg_decode_payload(const mavlink_message_t* msg, void* record, size_t size)
{
    const size_t n = msg->len < size ? msg->len : size;
    std::memcpy(record, mavlink_msg_payload(msg), n);
    if (n < size) {
        std::memset(static_cast<uint8_t*>(record) + n, 0, size - n);
    }
}

// Reads one value at a payload offset of a message.
template<typename T>
inline T mavlink_msg_get_value(const mavlink_message_t* msg, size_t offset)
{
    T value;
    std::memcpy(&value, mavlink_msg_payload(msg) + offset, sizeof(T));
    return value;
}
