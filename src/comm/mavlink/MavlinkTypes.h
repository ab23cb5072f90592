// Plain records and constants of the MAVLink codec: the message record, the
// per-channel status, the parser's message entries and the inspector's
// message information. Layouts follow the usual MAVLink C API so that code
// written against it reads naturally. Little-endian hosts only (records are
// copied to and from the wire byte for byte).
#pragma once

#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the MAVLink codec copies records in host order");

#define MAVLINK_STX 253                   // MAVLink 2 start byte
#define MAVLINK_STX_MAVLINK1 0xFE         // MAVLink 1 start byte
#define MAVLINK_MAX_PAYLOAD_LEN 255
#define MAVLINK_CORE_HEADER_LEN 9         // MAVLink 2 header without the start byte
#define MAVLINK_CORE_HEADER_MAVLINK1_LEN 5
#define MAVLINK_NUM_HEADER_BYTES (MAVLINK_CORE_HEADER_LEN + 1)
#define MAVLINK_NUM_CHECKSUM_BYTES 2
#define MAVLINK_NUM_NON_PAYLOAD_BYTES (MAVLINK_NUM_HEADER_BYTES + MAVLINK_NUM_CHECKSUM_BYTES)
#define MAVLINK_SIGNATURE_BLOCK_LEN 13
#define MAVLINK_MAX_PACKET_LEN (MAVLINK_MAX_PAYLOAD_LEN + MAVLINK_NUM_NON_PAYLOAD_BYTES + MAVLINK_SIGNATURE_BLOCK_LEN)
#define MAVLINK_MAX_FIELDS 64
#define MAVLINK_COMM_NUM_BUFFERS 16

// Incompatibility flags of a MAVLink 2 header. A frame carrying any other
// incompatibility flag cannot be understood and is dropped.
#define MAVLINK_IFLAG_SIGNED 0x01
#define MAVLINK_IFLAG_MASK 0x01

// mavlink_status_t::flags
#define MAVLINK_STATUS_FLAG_IN_MAVLINK1 1    // the last frame arrived as MAVLink 1
#define MAVLINK_STATUS_FLAG_OUT_MAVLINK1 2   // the channel sends MAVLink 1
#define MAVLINK_STATUS_FLAG_IN_SIGNED 4      // the last frame carried a signature (not verified)
#define MAVLINK_STATUS_FLAG_IN_BADSIG 8      // kept for API compatibility; never set (no signing keys)

// mavlink_msg_entry_t::flags
#define MAV_MSG_ENTRY_FLAG_HAVE_TARGET_SYSTEM 1
#define MAV_MSG_ENTRY_FLAG_HAVE_TARGET_COMPONENT 2

enum mavlink_channel_t : uint8_t {
    MAVLINK_COMM_0, MAVLINK_COMM_1, MAVLINK_COMM_2, MAVLINK_COMM_3,
    MAVLINK_COMM_4, MAVLINK_COMM_5, MAVLINK_COMM_6, MAVLINK_COMM_7,
    MAVLINK_COMM_8, MAVLINK_COMM_9, MAVLINK_COMM_10, MAVLINK_COMM_11,
    MAVLINK_COMM_12, MAVLINK_COMM_13, MAVLINK_COMM_14, MAVLINK_COMM_15
};

// Result of feeding one byte to a parser.
enum mavlink_framing_t : uint8_t {
    MAVLINK_FRAMING_INCOMPLETE = 0,
    MAVLINK_FRAMING_OK = 1,
    MAVLINK_FRAMING_BAD_CRC = 2,
    MAVLINK_FRAMING_BAD_SIGNATURE = 3
};

enum mavlink_parse_state_t : uint8_t {
    MAVLINK_PARSE_STATE_UNINIT = 0,
    MAVLINK_PARSE_STATE_IDLE,
    MAVLINK_PARSE_STATE_GOT_STX,
    MAVLINK_PARSE_STATE_GOT_LENGTH,
    MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS,
    MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS,
    MAVLINK_PARSE_STATE_GOT_SEQ,
    MAVLINK_PARSE_STATE_GOT_SYSID,
    MAVLINK_PARSE_STATE_GOT_COMPID,
    MAVLINK_PARSE_STATE_GOT_MSGID1,
    MAVLINK_PARSE_STATE_GOT_MSGID2,
    MAVLINK_PARSE_STATE_GOT_MSGID3,
    MAVLINK_PARSE_STATE_GOT_PAYLOAD,
    MAVLINK_PARSE_STATE_GOT_CRC1,
    MAVLINK_PARSE_STATE_GOT_BAD_CRC1,
    MAVLINK_PARSE_STATE_SIGNATURE_WAIT
};

// Field types of the message information table.
enum mavlink_message_type_t : uint8_t {
    MAVLINK_TYPE_CHAR = 0,
    MAVLINK_TYPE_UINT8_T = 1,
    MAVLINK_TYPE_INT8_T = 2,
    MAVLINK_TYPE_UINT16_T = 3,
    MAVLINK_TYPE_INT16_T = 4,
    MAVLINK_TYPE_UINT32_T = 5,
    MAVLINK_TYPE_INT32_T = 6,
    MAVLINK_TYPE_UINT64_T = 7,
    MAVLINK_TYPE_INT64_T = 8,
    MAVLINK_TYPE_FLOAT = 9,
    MAVLINK_TYPE_DOUBLE = 10
};

#pragma pack(push, 1)

// One MAVLink message, as parsed or as packed. The payload holds `len` bytes
// on the wire; in a parsed message the bytes after them read as zero as far as
// the message's getters and decoders read (msgEntryReadLength), the rest of
// the buffer is left as it was.
struct mavlink_message_t {
    uint16_t checksum;        // X.25 checksum as sent (low byte first on the wire)
    uint8_t magic;            // MAVLINK_STX or MAVLINK_STX_MAVLINK1
    uint8_t len;              // payload length
    uint8_t incompat_flags;
    uint8_t compat_flags;
    uint8_t seq;
    uint8_t sysid;            // sender system id
    uint8_t compid;           // sender component id
    uint32_t msgid : 24;
    uint64_t payload64[(MAVLINK_MAX_PAYLOAD_LEN + MAVLINK_NUM_CHECKSUM_BYTES + 7) / 8];
    uint8_t ck[2];
    uint8_t signature[MAVLINK_SIGNATURE_BLOCK_LEN];
};

#pragma pack(pop)

// Status of one channel (or of a caller-owned parser). The parse fields belong
// to the thread that parses the channel; `flags` and `current_tx_seq` are
// shared with the packers and written only under the channel's lock (see
// MavlinkCodec.h).
struct mavlink_status_t {
    uint8_t msg_received;             // mavlink_framing_t of the last byte
    uint8_t buffer_overrun;
    uint8_t parse_error;              // frames dropped for checksum, signature or flags (wraps)
    mavlink_parse_state_t parse_state;
    uint8_t packet_idx;               // payload bytes read of the current frame
    uint8_t current_rx_seq;           // sequence number of the last frame received
    uint8_t current_tx_seq;           // sequence number of the next frame sent
    uint16_t packet_rx_success_count;
    uint16_t packet_rx_drop_count;
    uint8_t flags;                    // MAVLINK_STATUS_FLAG_*
    uint8_t signature_wait;           // signature bytes still to read
    uint8_t frame_bad;                // parser internal: the frame being read failed its checksum
};

// One row of the parser's table, sorted by msgid.
struct mavlink_msg_entry_t {
    uint32_t msgid;
    uint8_t crc_extra;
    uint8_t min_msg_len;              // length of the base fields
    uint8_t max_msg_len;              // longest payload the message's fields fill
    uint8_t flags;                    // MAV_MSG_ENTRY_FLAG_*
    uint8_t target_system_ofs;
    uint8_t target_component_ofs;
};

// Field and message descriptions for the inspector.
struct mavlink_field_info_t {
    const char* name;
    const char* print_format;         // null unless the definitions give one
    mavlink_message_type_t type;
    unsigned int array_length;        // 0 for a scalar
    unsigned int wire_offset;         // offset in the payload
    unsigned int structure_offset;    // offset in the decoded record
};

struct mavlink_message_info_t {
    uint32_t msgid;
    const char* name;
    unsigned num_fields;                  // at most MAVLINK_MAX_FIELDS
    const mavlink_field_info_t* fields;   // num_fields entries, in wire order
};

static_assert(sizeof(mavlink_message_t) == 291, "mavlink_message_t layout");
