/*
 * Turns received bytes into checked MAVLink messages and messages into bytes to send, for a fixed
 * set of channels or for parser state the caller holds. Bulk input goes through parseBuffer, which
 * takes a frame lying complete in the data in one pass and otherwise feeds a state machine that
 * keeps its place between calls; both paths end in acceptFrame or dropFrame. For sending, a
 * message is finalized first, which fixes its version, sequence number and checksum, and is then
 * serialised. One thread at a time may parse a channel, while packers on other threads share just
 * its flags and send sequence number with it. The table lookups at the end supply the CRC extra
 * that both directions need.
 */
#include "MavlinkCodec.h"
#include "MavlinkTables.h"

#include <algorithm>
#include <mutex>

namespace {

struct Channel {
    // The frame being assembled byte by byte. A frame that wholeFrame reads straight into the
    // caller's record does not pass through here, so this is not reliably the last message
    // received.
    mavlink_message_t rxmsg;
    mavlink_status_t status;
    // Serialises the writers of status.flags and status.current_tx_seq (the
    // packers on any thread, the parser, mavlink_set_proto_version). Both
    // fields are also written and read with atomic byte operations, so the
    // parser reads them without taking the lock.
    std::mutex lock;
};

// Zero-initialised static storage: every channel starts idle, sending MAVLink 2.
Channel g_channels[MAVLINK_COMM_NUM_BUFFERS];
// Stands in for a channel number out of range in the two getters that hand out pointers, so they
// need not return null. All such callers share it.
Channel g_scratch;

// Null for a number out of range; each caller decides what that means, from ignoring the byte to
// falling back to MAVLink 2.
Channel* channel(uint8_t chan)
{
    return chan < MAVLINK_COMM_NUM_BUFFERS ? &g_channels[chan] : nullptr;
}

// ---- checksum tables for the bulk path (slice-by-8 of the X.25 update)

struct CrcTables {
    // t[k][i] is the checksum, started from 0, of the byte i followed by k zero bytes. That lets a
    // byte's effect be looked up at its distance from the end of an 8-byte block.
    uint16_t t[8][256] {};
    constexpr CrcTables()
    {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t crc = static_cast<uint16_t>(i);
            for (int b = 0; b < 8; ++b) {
                // 0x8408 is 0x1021 with its bits reversed, matching a checksum that takes the low
                // bit first and so shifts right. The byte 1, for example, ends as 0x1189.
                crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
            }
            t[0][i] = crc;
        }
        // A second pass, because each step looks up t[0] at an arbitrary low byte and so needs
        // that whole row filled. Each row extends the one before it by one more zero byte.
        for (unsigned i = 0; i < 256; ++i) {
            for (int k = 1; k < 8; ++k) {
                t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
            }
        }
    }
};

constexpr CrcTables g_crcTables;

// Gives the same result as crc_step over each byte in turn. The result of one piece is the start
// value for the next, so a checksum may be built from header and payload separately or from
// payload pieces arriving in different calls.
uint16_t crcBlock(uint16_t crc, const uint8_t* p, size_t n)
{
    const auto& t = g_crcTables.t;
    while (n >= 8) {
        // The 16-bit running checksum reaches only the first two bytes of a block, so it is mixed
        // into those and the other six are looked up as they are. The first byte has seven bytes
        // after it and uses t[7], the last has none and uses t[0].
        const uint32_t lo = static_cast<uint32_t>(p[0] | (p[1] << 8)) ^ crc;
        crc = static_cast<uint16_t>(t[7][lo & 0xFF] ^ t[6][lo >> 8] ^ t[5][p[2]] ^ t[4][p[3]]
                                    ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
        p += 8;
        n -= 8;
    }
    // The last 0 to 7 bytes, one at a time.
    while (n--) {
        crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF]);
    }
    return crc;
}

// Variable-length copies of at most a payload, in 16-byte blocks with an
// overlapping last block. Left to itself the compiler expands these small
// bounded copies into string instructions, which cost more than the copy.
#if defined(__GNUC__) && !defined(__clang__)
#define VNT_NO_LOOP_PATTERNS __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define VNT_NO_LOOP_PATTERNS
#endif

// Source and destination must not overlap each other. It is the blocks of one copy that may
// overlap: some bytes are then written twice with the same value, and nothing past n is read or
// written.
VNT_NO_LOOP_PATTERNS inline void copyBytes(uint8_t* dst, const uint8_t* src, size_t n)
{
    if (n >= 16) {
        uint8_t* const dend = dst + n;
        const uint8_t* const send = src + n;
        // Stops with 1 to 16 bytes left, which the block aligned to the end covers. For n = 40 the
        // loop copies bytes 0-15 and 16-31, then the last block copies 24-39; for n = 16 the loop
        // is skipped.
        while (n > 16) {
            std::memcpy(dst, src, 16);
            dst += 16;
            src += 16;
            n -= 16;
        }
        std::memcpy(dend - 16, send - 16, 16);
    } else if (n >= 8) {
        // Two 8-byte copies cover 8 to 15 bytes: for n = 11 they are bytes 0-7 and 3-10. The
        // 4-byte case below works the same way.
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i) {
            dst[i] = src[i];
        }
    }
}

// Zeroes [from, size) of a payload buffer.
VNT_NO_LOOP_PATTERNS inline void zeroTail(uint8_t* buf, size_t from, size_t size)
{
    static const uint8_t zeros[16] = {};
    // With from = 5 and size = 30, one block clears 5-20, the 8-byte step 21-28 and the last loop
    // byte 29. Nothing is written when from is not below size.
    size_t i = from;
    while (i + 16 <= size) {
        std::memcpy(buf + i, zeros, 16);
        i += 16;
    }
    if (i + 8 <= size) {
        std::memcpy(buf + i, zeros, 8);
        i += 8;
    }
    while (i < size) {
        buf[i++] = 0;
    }
}

// ---- the frame parser

uint8_t crcExtraFor(uint32_t msgid, const mavlink_msg_entry_t** entry)
{
    *entry = mavlink_get_msg_entry(msgid);
    // The 0 for an unknown id is still folded into the checksum as a byte, so an intact frame of
    // an unknown message passes only if its sender's extra was 0 as well.
    return *entry ? (*entry)->crc_extra : 0;
}

// The start byte is not part of the checksum, which begins with the length byte. The flags must be
// cleared here because a MAVLink 1 frame carries none, and acceptFrame would otherwise act on
// those of an earlier frame. Fields not reset here are overwritten as their bytes arrive.
void startFrame(mavlink_message_t* rxmsg, mavlink_status_t* status, uint8_t c)
{
    status->parse_state = MAVLINK_PARSE_STATE_GOT_STX;
    status->packet_idx = 0;
    status->frame_bad = 0;
    rxmsg->magic = c;
    rxmsg->len = 0;
    rxmsg->incompat_flags = 0;
    rxmsg->compat_flags = 0;
    rxmsg->msgid = 0;
    rxmsg->checksum = X25_INIT_CRC;
}

// Relaxed order: the byte itself is read without a data race, but nothing is implied about other
// fields. A read followed by a write is still two steps, which is why changes to shared fields
// also take the channel's lock.
uint8_t loadByte(const uint8_t* p)
{
    return __atomic_load_n(p, __ATOMIC_RELAXED);
}

void storeByte(uint8_t* p, uint8_t v)
{
    __atomic_store_n(p, v, __ATOMIC_RELAXED);
}

// Copies a status for the caller; the two shared fields are read atomically,
// so no lock is needed on the parse path.
void copyStatus(const mavlink_status_t* status, mavlink_status_t* r_status)
{
    if (!r_status) {
        return;
    }
    // Copied field by field because a plain structure copy would read the two shared bytes
    // non-atomically. A field added to the status has to be added here too.
    r_status->msg_received = status->msg_received;
    r_status->buffer_overrun = status->buffer_overrun;
    r_status->parse_error = status->parse_error;
    r_status->parse_state = status->parse_state;
    r_status->packet_idx = status->packet_idx;
    r_status->current_rx_seq = status->current_rx_seq;
    r_status->current_tx_seq = loadByte(&status->current_tx_seq);
    r_status->packet_rx_success_count = status->packet_rx_success_count;
    r_status->packet_rx_drop_count = status->packet_rx_drop_count;
    r_status->flags = loadByte(&status->flags);
    r_status->signature_wait = status->signature_wait;
    r_status->frame_bad = status->frame_bad;
}

// Sets the incoming-frame bits of the flags; the lock is taken only when
// they change (rarely: a peer switching version or signing).
void setIncomingFlags(mavlink_status_t* status, uint8_t set, std::mutex* lock)
{
    const uint8_t mask = MAVLINK_STATUS_FLAG_IN_MAVLINK1 | MAVLINK_STATUS_FLAG_IN_SIGNED | MAVLINK_STATUS_FLAG_IN_BADSIG;
    // Testing without the lock is enough, since mavlink_set_proto_version carries these bits over
    // unchanged and the parser is the one that alters them.
    if ((loadByte(&status->flags) & mask) == set) {
        return;
    }
    if (lock) {
        std::lock_guard<std::mutex> guard(*lock);
        // The flags are read again under the lock: the outgoing-version bit may have changed since
        // the test above, and writing back the older value would undo that change.
        storeByte(&status->flags, static_cast<uint8_t>((loadByte(&status->flags) & ~mask) | set));
    } else {
        // Without a lock the state belongs to the caller, who must keep other threads away from
        // it.
        status->flags = static_cast<uint8_t>((status->flags & ~mask) | set);
    }
}

// A frame failed (checksum or flags): count it, return to idle, and let a
// MAVLink 2 start byte that ended the frame begin the next one.
uint8_t dropFrame(mavlink_message_t* rxmsg, mavlink_status_t* status, uint8_t c, uint8_t result)
{
    status->parse_error++;
    status->packet_rx_drop_count++;
    status->parse_state = MAVLINK_PARSE_STATE_IDLE;
    status->msg_received = MAVLINK_FRAMING_INCOMPLETE;
    // Comes after the return to idle, because startFrame moves the state on and clears frame_bad.
    // A MAVLink 1 start byte is not tried here. Without a restart, frame_bad stays set until the
    // next frame begins.
    if (c == MAVLINK_STX) {
        startFrame(rxmsg, status, c);
    }
    return result;
}

// The payload bytes a reader of the message may touch: its table row's read
// length, the whole buffer for ids the codec does not know.
size_t readLength(const mavlink_msg_entry_t* entry)
{
    // The row's position in msgEntries is also its index in msgEntryReadLength, so both tables
    // must keep the same order and entry must point into msgEntries.
    return entry ? vnt_mavlink::msgEntryReadLength[entry - vnt_mavlink::msgEntries] : sizeof(mavlink_message_t::payload64);
}

// Bookkeeping of a frame that passed its checksum, read into `msg`.
void acceptFrame(mavlink_message_t* msg, mavlink_status_t* status, std::mutex* lock, const mavlink_msg_entry_t* entry)
{
    // Short payloads read as zero as far as a getter or decoder of the
    // message may read (the message's missing extension fields); bytes past
    // that keep whatever an earlier frame left.
    const size_t length = readLength(entry);
    // Senders cut trailing zeros from MAVLink 2 payloads, and this puts them back: with 12 bytes
    // received and a read length of 20, bytes 12 to 19 are cleared.
    if (msg->len < length) {
        zeroTail(mavlink_msg_payload(msg), msg->len, length);
    }
    // The record may still hold the signature of an earlier message. The header fields must be
    // filled in before this call, as flags, length and magic are all read here.
    if (!(msg->incompat_flags & MAVLINK_IFLAG_SIGNED)) {
        std::memset(msg->signature, 0, sizeof(msg->signature));
    }
    status->parse_state = MAVLINK_PARSE_STATE_IDLE;
    status->msg_received = MAVLINK_FRAMING_OK;
    status->current_rx_seq = msg->seq;
    status->packet_rx_success_count++;
    uint8_t set = 0;
    if (msg->magic == MAVLINK_STX_MAVLINK1) {
        set |= MAVLINK_STATUS_FLAG_IN_MAVLINK1;
    }
    if (msg->incompat_flags & MAVLINK_IFLAG_SIGNED) {
        set |= MAVLINK_STATUS_FLAG_IN_SIGNED;
    }
    // Replaces the incoming bits as a group, so a peer that stops signing or changes version loses
    // its old bits with the next good frame.
    setIncomingFlags(status, set, lock);
}

uint8_t completeFrame(mavlink_message_t* rxmsg, mavlink_status_t* status, uint8_t c,
                      mavlink_message_t* r_message, std::mutex* lock)
{
    // A bad frame leaves r_message as it was.
    if (status->frame_bad) {
        return dropFrame(rxmsg, status, c, MAVLINK_FRAMING_BAD_CRC);
    }
    acceptFrame(rxmsg, status, lock, mavlink_get_msg_entry(rxmsg->msgid));
    // Copied after acceptFrame, so the caller's record has the cleared payload tail and signature
    // too.
    if (r_message) {
        std::memcpy(r_message, rxmsg, sizeof(mavlink_message_t));
    }
    return MAVLINK_FRAMING_OK;
}

// Checks the first checksum byte against the running checksum extended by
// the CRC extra (0 for ids the codec does not know).
void checkCrc1(mavlink_message_t* rxmsg, mavlink_status_t* status, uint8_t c)
{
    const mavlink_msg_entry_t* entry;
    rxmsg->checksum = crc_step(rxmsg->checksum, crcExtraFor(rxmsg->msgid, &entry));
    rxmsg->ck[0] = c;
    // A mismatch does not end the frame yet: the second checksum byte, and a signature if there is
    // one, still have to be read so that the search for the next frame starts at the right byte.
    // frame_bad carries the verdict until then.
    if (c != (rxmsg->checksum & 0xFF)) {
        status->frame_bad = 1;
        status->parse_state = MAVLINK_PARSE_STATE_GOT_BAD_CRC1;
    } else {
        status->parse_state = MAVLINK_PARSE_STATE_GOT_CRC1;
    }
}

inline __attribute__((always_inline)) uint8_t frameByte(mavlink_message_t* rxmsg, mavlink_status_t* status, uint8_t c,
                  mavlink_message_t* r_message, std::mutex* lock)
{
    // Reset with each byte, so a completed or bad frame shows in msg_received only until the next
    // byte is parsed.
    status->msg_received = MAVLINK_FRAMING_INCOMPLETE;
    // Most bytes are payload bytes: their case comes first, out of the switch.
    if (status->parse_state == MAVLINK_PARSE_STATE_GOT_MSGID3) {
        // packet_idx is below len here, because this state is entered only with a non-zero length
        // and left as soon as the two are equal.
        mavlink_msg_payload(rxmsg)[status->packet_idx++] = c;
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        if (status->packet_idx == rxmsg->len) {
            status->parse_state = MAVLINK_PARSE_STATE_GOT_PAYLOAD;
        }
        return MAVLINK_FRAMING_INCOMPLETE;
    }
    const bool v1 = rxmsg->magic == MAVLINK_STX_MAVLINK1;
    switch (status->parse_state) {
    case MAVLINK_PARSE_STATE_UNINIT:
    case MAVLINK_PARSE_STATE_IDLE:
        if (c == MAVLINK_STX || c == MAVLINK_STX_MAVLINK1) {
            startFrame(rxmsg, status, c);
        }
        break;
    case MAVLINK_PARSE_STATE_GOT_STX:
        rxmsg->len = c;
        status->packet_idx = 0;
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        // MAVLink 1 has no flag bytes, so its frames skip to the state in which the next byte is
        // the sequence number.
        status->parse_state = v1 ? MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS : MAVLINK_PARSE_STATE_GOT_LENGTH;
        break;
    case MAVLINK_PARSE_STATE_GOT_LENGTH:
        // The frame counts as an error and a drop, yet the caller is told only that no message is
        // complete. The rest of its bytes are then searched for a start byte like any others.
        if (c & ~MAVLINK_IFLAG_MASK) {
            // A flag this codec does not know changes the frame's meaning.
            return dropFrame(rxmsg, status, c, MAVLINK_FRAMING_INCOMPLETE);
        }
        rxmsg->incompat_flags = c;
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        status->parse_state = MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS;
        break;
    case MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS:
        rxmsg->compat_flags = c;
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        status->parse_state = MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS;
        break;
    case MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS:
        rxmsg->seq = c;
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        status->parse_state = MAVLINK_PARSE_STATE_GOT_SEQ;
        break;
    case MAVLINK_PARSE_STATE_GOT_SEQ:
        rxmsg->sysid = c;
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        status->parse_state = MAVLINK_PARSE_STATE_GOT_SYSID;
        break;
    case MAVLINK_PARSE_STATE_GOT_SYSID:
        rxmsg->compid = c;
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        status->parse_state = MAVLINK_PARSE_STATE_GOT_COMPID;
        break;
    case MAVLINK_PARSE_STATE_GOT_COMPID:
        rxmsg->msgid = c;
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        if (v1) {
            // An empty payload must skip the payload state: that state stores a byte first and
            // compares afterwards, so the index would already be 1 and miss a length of 0.
            status->parse_state = rxmsg->len ? MAVLINK_PARSE_STATE_GOT_MSGID3 : MAVLINK_PARSE_STATE_GOT_PAYLOAD;
        } else {
            status->parse_state = MAVLINK_PARSE_STATE_GOT_MSGID1;
        }
        break;
    case MAVLINK_PARSE_STATE_GOT_MSGID1:
        // The id arrives low byte first: 0x2C, 0x01, 0x00 gives 300.
        rxmsg->msgid = rxmsg->msgid | (static_cast<uint32_t>(c) << 8);
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        status->parse_state = MAVLINK_PARSE_STATE_GOT_MSGID2;
        break;
    case MAVLINK_PARSE_STATE_GOT_MSGID2:
        rxmsg->msgid = rxmsg->msgid | (static_cast<uint32_t>(c) << 16);
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        status->parse_state = rxmsg->len ? MAVLINK_PARSE_STATE_GOT_MSGID3 : MAVLINK_PARSE_STATE_GOT_PAYLOAD;
        break;
    case MAVLINK_PARSE_STATE_GOT_MSGID3:
        mavlink_msg_payload(rxmsg)[status->packet_idx++] = c;
        rxmsg->checksum = crc_step(rxmsg->checksum, c);
        if (status->packet_idx == rxmsg->len) {
            status->parse_state = MAVLINK_PARSE_STATE_GOT_PAYLOAD;
        }
        break;
    case MAVLINK_PARSE_STATE_GOT_PAYLOAD:
        checkCrc1(rxmsg, status, c);
        break;
    // Both states go on alike, since frame_bad already records a wrong first byte and a matching
    // second byte does not clear it.
    case MAVLINK_PARSE_STATE_GOT_CRC1:
    case MAVLINK_PARSE_STATE_GOT_BAD_CRC1:
        rxmsg->ck[1] = c;
        if (c != (rxmsg->checksum >> 8)) {
            status->frame_bad = 1;
        }
        if (!v1 && (rxmsg->incompat_flags & MAVLINK_IFLAG_SIGNED)) {
            // Signature bytes are read so the frame ends where the sender
            // meant; no channel has a key, so they are not verified.
            status->signature_wait = MAVLINK_SIGNATURE_BLOCK_LEN;
            status->parse_state = MAVLINK_PARSE_STATE_SIGNATURE_WAIT;
            break;
        }
        status->msg_received = completeFrame(rxmsg, status, c, r_message, lock);
        return status->msg_received;
    case MAVLINK_PARSE_STATE_SIGNATURE_WAIT:
        // signature_wait counts down while the index counts up: for a 13-byte block the first byte
        // goes to index 0 with 13 to wait for, the last to index 12 with 1.
        rxmsg->signature[MAVLINK_SIGNATURE_BLOCK_LEN - status->signature_wait] = c;
        if (--status->signature_wait == 0) {
            // The verdict waits until here for signed frames, so the byte that dropFrame may take
            // as a new start byte is the last one of the signature.
            status->msg_received = completeFrame(rxmsg, status, c, r_message, lock);
            return status->msg_received;
        }
        break;
    }
    return MAVLINK_FRAMING_INCOMPLETE;
}

uint8_t channelFrameChar(uint8_t chan, uint8_t c, mavlink_message_t* r_message, mavlink_status_t* r_status)
{
    Channel* ch = channel(chan);
    // The byte is ignored and r_status is left untouched.
    if (!ch) {
        return MAVLINK_FRAMING_INCOMPLETE;
    }
    const uint8_t result = frameByte(&ch->rxmsg, &ch->status, c, r_message, &ch->lock);
    copyStatus(&ch->status, r_status);
    return result;
}

// Whole-frame path of the bulk parser: when the parser is idle and a complete
// frame lies in the buffer, it is checked in one pass and read straight into
// the caller's record. Returns the bytes used (0 when the frame is not
// complete in the buffer or cannot take this path).
size_t wholeFrame(mavlink_message_t* rxmsg, mavlink_status_t* status, const uint8_t* p, size_t n,
                  mavlink_message_t* r_message, std::mutex* lock, uint8_t* result)
{
    // Needs at least one byte, and p[0] must be a start byte; parseBuffer makes sure of both.
    const bool v1 = p[0] == MAVLINK_STX_MAVLINK1;
    // Counts the start byte, so p + header is the first payload byte: 6 for MAVLink 1, 10 for
    // MAVLink 2. Checking n against it first keeps the header reads below inside the buffer.
    const size_t header = v1 ? 1 + MAVLINK_CORE_HEADER_MAVLINK1_LEN : MAVLINK_NUM_HEADER_BYTES;
    if (n < header) {
        return 0;
    }
    const uint8_t len = p[1];
    const uint8_t incompat = v1 ? 0 : p[2];
    if (incompat & ~MAVLINK_IFLAG_MASK) {
        return 0;   // the byte-wise path drops it
    }
    const bool sig = incompat & MAVLINK_IFLAG_SIGNED;
    const size_t total = header + len + MAVLINK_NUM_CHECKSUM_BYTES + (sig ? MAVLINK_SIGNATURE_BLOCK_LEN : 0);
    // Nothing has been changed up to here, so the byte-wise path can begin with the same start
    // byte and continue when more data arrives. An unsigned MAVLink 2 frame with 9 payload bytes
    // needs 10 + 9 + 2 = 21.
    if (n < total) {
        return 0;
    }
    const uint32_t msgid = v1 ? p[5]
                              : static_cast<uint32_t>(p[7]) | (static_cast<uint32_t>(p[8]) << 8) | (static_cast<uint32_t>(p[9]) << 16);
    // From the length byte to the end of the payload; the start byte is left out.
    uint16_t crc = crcBlock(X25_INIT_CRC, p + 1, header - 1 + len);
    const mavlink_msg_entry_t* entry;
    crc_accumulate(crcExtraFor(msgid, &entry), &crc);
    const uint8_t* ck = p + header + len;
    if (ck[0] != (crc & 0xFF) || ck[1] != (crc >> 8)) {
        // As the byte-wise path leaves it: the frame read, then dropped.
        startFrame(rxmsg, status, p[0]);
        *result = dropFrame(rxmsg, status, p[total - 1], MAVLINK_FRAMING_BAD_CRC);
        // dropFrame has set this to incomplete, so the bad-checksum result is put back. All bytes
        // of the frame count as used, and parsing goes on after it.
        status->msg_received = *result;
        return total;
    }

    // Reading into the caller's record saves a copy, and rxmsg is then not updated. The record may
    // hold an earlier message, so each header field is set, including those a MAVLink 1 frame
    // lacks.
    mavlink_message_t* msg = r_message ? r_message : rxmsg;
    msg->checksum = crc;
    msg->magic = p[0];
    msg->len = len;
    msg->incompat_flags = incompat;
    if (v1) {
        msg->compat_flags = 0;
        msg->seq = p[2];
        msg->sysid = p[3];
        msg->compid = p[4];
    } else {
        msg->compat_flags = p[3];
        msg->seq = p[4];
        msg->sysid = p[5];
        msg->compid = p[6];
    }
    msg->msgid = msgid;
    copyBytes(mavlink_msg_payload(msg), p + header, len);
    msg->ck[0] = ck[0];
    msg->ck[1] = ck[1];
    if (sig) {
        std::memcpy(msg->signature, ck + 2, MAVLINK_SIGNATURE_BLOCK_LEN);
    }
    status->packet_idx = len;
    status->signature_wait = 0;
    // May still be set from a dropped frame, as this path did not go through startFrame.
    status->frame_bad = 0;
    acceptFrame(msg, status, lock, entry);
    *result = MAVLINK_FRAMING_OK;
    return total;
}

// The bulk parser on one parser state: consumes bytes until one message
// completes or the data ends. Returns the framing result of the last byte.
uint8_t parseBuffer(mavlink_message_t* rxmsg, mavlink_status_t* status, std::mutex* lock, const uint8_t* data, size_t len,
                    size_t* consumed, mavlink_message_t* r_message)
{
    size_t i = 0;
    uint8_t result = MAVLINK_FRAMING_INCOMPLETE;
    // Only a good message ends the loop early; after a bad frame the search goes on within the
    // same call, so that result may be replaced by a later one.
    while (i < len && result != MAVLINK_FRAMING_OK) {
        const mavlink_parse_state_t state = status->parse_state;
        if (state == MAVLINK_PARSE_STATE_IDLE || state == MAVLINK_PARSE_STATE_UNINIT) {
            // Skip to the next start byte.
            while (i < len && data[i] != MAVLINK_STX && data[i] != MAVLINK_STX_MAVLINK1) {
                ++i;
            }
            if (i == len) {
                break;
            }
            const size_t used = wholeFrame(rxmsg, status, data + i, len - i, r_message, lock, &result);
            // With 0 the state is still idle, and the start byte goes to frameByte below, which
            // opens the frame.
            if (used) {
                i += used;
                continue;
            }
        } else if (state == MAVLINK_PARSE_STATE_GOT_MSGID3) {
            // Payload bytes in one block.
            const size_t n = std::min<size_t>(rxmsg->len - status->packet_idx, len - i);
            // Takes no more than the frame still lacks: with length 50, 20 bytes stored and 64
            // available, it takes 30 and leaves 34 for the checksum and what follows.
            std::memcpy(mavlink_msg_payload(rxmsg) + status->packet_idx, data + i, n);
            rxmsg->checksum = crcBlock(rxmsg->checksum, data + i, n);
            status->packet_idx = static_cast<uint8_t>(status->packet_idx + n);
            if (status->packet_idx == rxmsg->len) {
                status->parse_state = MAVLINK_PARSE_STATE_GOT_PAYLOAD;
            }
            i += n;
            continue;
        }
        result = frameByte(rxmsg, status, data[i], r_message, lock);
        ++i;
    }
    *consumed = i;
    return result;
}

} // namespace

// ---- parsing

uint8_t mavlink_frame_char_buffer(mavlink_message_t* rxmsg, mavlink_status_t* status, uint8_t c,
                                  mavlink_message_t* r_message, mavlink_status_t* r_mavlink_status)
{
    // No lock is passed, as the state is the caller's own. Unlike mavlink_parse_char, the result
    // tells a bad checksum from an unfinished frame.
    const uint8_t result = frameByte(rxmsg, status, c, r_message, nullptr);
    if (r_mavlink_status) {
        *r_mavlink_status = *status;
    }
    return result;
}

uint8_t mavlink_frame_char(uint8_t chan, uint8_t c, mavlink_message_t* r_message, mavlink_status_t* r_mavlink_status)
{
    return channelFrameChar(chan, c, r_message, r_mavlink_status);
}

uint8_t mavlink_parse_char(uint8_t chan, uint8_t c, mavlink_message_t* r_message, mavlink_status_t* r_mavlink_status)
{
    // A bad checksum also gives 0; r_mavlink_status shows it in msg_received.
    return channelFrameChar(chan, c, r_message, r_mavlink_status) == MAVLINK_FRAMING_OK ? 1 : 0;
}

uint8_t mavlink_parse_buffer(uint8_t chan, const uint8_t* data, size_t len, size_t* consumed,
                             mavlink_message_t* r_message, mavlink_status_t* r_mavlink_status)
{
    Channel* ch = channel(chan);
    // All the data is reported as consumed, so a caller that loops until its data is used up still
    // comes to an end.
    if (!ch) {
        *consumed = len;
        return 0;
    }
    // At most one message comes out per call. The caller goes on from data + *consumed until
    // nothing is left; an unfinished frame stays in the channel for the next call.
    const uint8_t result = parseBuffer(&ch->rxmsg, &ch->status, &ch->lock, data, len, consumed, r_message);
    copyStatus(&ch->status, r_mavlink_status);
    return result == MAVLINK_FRAMING_OK ? 1 : 0;
}

uint8_t mavlink_parse_buffer_state(mavlink_message_t* rxmsg, mavlink_status_t* status, const uint8_t* data, size_t len,
                                   size_t* consumed, mavlink_message_t* r_message, mavlink_status_t* r_mavlink_status)
{
    const uint8_t result = parseBuffer(rxmsg, status, nullptr, data, len, consumed, r_message);
    if (r_mavlink_status) {
        *r_mavlink_status = *status;
    }
    return result == MAVLINK_FRAMING_OK ? 1 : 0;
}

// ---- channels

mavlink_status_t* mavlink_get_channel_status(uint8_t chan)
{
    Channel* ch = channel(chan);
    // A pointer to the live status, not a copy: reading through it takes neither the lock nor the
    // atomic access used elsewhere for the shared fields.
    return ch ? &ch->status : &g_scratch.status;
}

mavlink_message_t* mavlink_get_channel_buffer(uint8_t chan)
{
    Channel* ch = channel(chan);
    return ch ? &ch->rxmsg : &g_scratch.rxmsg;
}

void mavlink_reset_channel_status(uint8_t chan)
{
    if (Channel* ch = channel(chan)) {
        // Abandons a half-read frame without counting it as dropped. Counters, sequence numbers
        // and version flags stay. These fields are written without the lock, so it must not run
        // while another thread parses the channel.
        ch->status.parse_state = MAVLINK_PARSE_STATE_IDLE;
        ch->status.packet_idx = 0;
        ch->status.signature_wait = 0;
        ch->status.frame_bad = 0;
    }
}

void mavlink_set_proto_version(uint8_t chan, unsigned int version)
{
    if (Channel* ch = channel(chan)) {
        // The parser changes other bits of the same byte, so reading and writing it back must be
        // one step under the lock.
        std::lock_guard<std::mutex> guard(ch->lock);
        const uint8_t flags = loadByte(&ch->status.flags);
        // Any version other than 1 selects MAVLink 2.
        if (version == 1) {
            storeByte(&ch->status.flags, flags | MAVLINK_STATUS_FLAG_OUT_MAVLINK1);
        } else {
            storeByte(&ch->status.flags, flags & static_cast<uint8_t>(~MAVLINK_STATUS_FLAG_OUT_MAVLINK1));
        }
    }
}

unsigned int mavlink_get_proto_version(uint8_t chan)
{
    if (Channel* ch = channel(chan)) {
        return (loadByte(&ch->status.flags) & MAVLINK_STATUS_FLAG_OUT_MAVLINK1) ? 1 : 2;
    }
    return 2;
}

// ---- packing and sending

uint16_t mavlink_finalize_message_chan(mavlink_message_t* msg, uint8_t system_id, uint8_t component_id,
                                       uint8_t chan, uint8_t min_length, uint8_t length, uint8_t crc_extra)
{
    bool mavlink1 = false;
    uint8_t seq = 0;
    if (Channel* ch = channel(chan)) {
        // Version and sequence number are taken under one lock, so two threads packing for the
        // same channel get different numbers. After 255 the number wraps to 0. A channel out of
        // range sends MAVLink 2 with sequence number 0.
        std::lock_guard<std::mutex> guard(ch->lock);
        mavlink1 = loadByte(&ch->status.flags) & MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
        seq = loadByte(&ch->status.current_tx_seq);
        storeByte(&ch->status.current_tx_seq, static_cast<uint8_t>(seq + 1));
    }
    // A MAVLink 1 frame has one byte for the id.
    if (msg->msgid > 255) {
        // A message with id 300 therefore goes out as MAVLink 2 even on a channel set to version
        // 1.
        mavlink1 = false;
    }
    const uint8_t* payload = mavlink_msg_payload(msg);
    uint8_t len;
    if (mavlink1) {
        // MAVLink 1 sends a fixed length: payload bytes from min_length on are left out, and zeros
        // are not trimmed.
        len = min_length;
    } else {
        len = length;
        // A 9-byte payload ending in three zeros is sent as 6 bytes. One byte stays even if all
        // are zero, and a length of 0 stays 0 without the payload being looked at.
        while (len > 1 && payload[len - 1] == 0) {
            --len;
        }
    }
    msg->magic = mavlink1 ? MAVLINK_STX_MAVLINK1 : MAVLINK_STX;
    msg->len = len;
    msg->incompat_flags = 0;
    msg->compat_flags = 0;
    msg->seq = seq;
    msg->sysid = system_id;
    msg->compid = component_id;

    // The header as it goes on the wire, without the start byte. Its order must match
    // mavlink_msg_to_send_buffer, or receivers will reject the checksum.
    uint8_t header[MAVLINK_CORE_HEADER_LEN];
    size_t headerLen;
    if (mavlink1) {
        header[0] = len;
        header[1] = seq;
        header[2] = system_id;
        header[3] = component_id;
        header[4] = static_cast<uint8_t>(msg->msgid);
        headerLen = MAVLINK_CORE_HEADER_MAVLINK1_LEN;
    } else {
        const uint32_t id = msg->msgid;
        header[0] = len;
        header[1] = 0;
        header[2] = 0;
        header[3] = seq;
        header[4] = system_id;
        header[5] = component_id;
        header[6] = static_cast<uint8_t>(id);
        header[7] = static_cast<uint8_t>(id >> 8);
        header[8] = static_cast<uint8_t>(id >> 16);
        headerLen = MAVLINK_CORE_HEADER_LEN;
    }
    uint16_t crc = crcBlock(X25_INIT_CRC, header, headerLen);
    crc = crcBlock(crc, payload, len);
    // The extra byte goes into the checksum but is not sent; the receiver adds its own from its
    // table, so differing message definitions show up as a bad checksum.
    crc_accumulate(crc_extra, &crc);
    msg->checksum = crc;
    msg->ck[0] = static_cast<uint8_t>(crc & 0xFF);
    msg->ck[1] = static_cast<uint8_t>(crc >> 8);
    // The leading 1 is the start byte: a MAVLink 2 message trimmed to 6 payload bytes takes 1 + 9
    // + 6 + 2 = 18.
    return static_cast<uint16_t>(1 + headerLen + len + MAVLINK_NUM_CHECKSUM_BYTES);
}

uint16_t mavlink_finalize_message(mavlink_message_t* msg, uint8_t system_id, uint8_t component_id,
                                  uint8_t min_length, uint8_t length, uint8_t crc_extra)
{
    // Takes its version and sequence number from channel 0, whichever link the message is then
    // sent on.
    return mavlink_finalize_message_chan(msg, system_id, component_id, MAVLINK_COMM_0, min_length, length, crc_extra);
}

// buf must have room for mavlink_msg_get_send_buffer_length bytes; no size is checked. The stored
// checksum is written as it is, so a field changed after finalizing makes the frame invalid, while
// a received message can be passed on with its own sequence number and signature.
uint16_t mavlink_msg_to_send_buffer(uint8_t* buf, const mavlink_message_t* msg)
{
    const uint8_t* payload = mavlink_msg_payload(msg);
    size_t n = 0;
    if (msg->magic == MAVLINK_STX_MAVLINK1) {
        buf[n++] = MAVLINK_STX_MAVLINK1;
        buf[n++] = msg->len;
        buf[n++] = msg->seq;
        buf[n++] = msg->sysid;
        buf[n++] = msg->compid;
        buf[n++] = static_cast<uint8_t>(msg->msgid);
    } else {
        const uint32_t id = msg->msgid;
        buf[n++] = MAVLINK_STX;
        buf[n++] = msg->len;
        buf[n++] = msg->incompat_flags;
        buf[n++] = msg->compat_flags;
        buf[n++] = msg->seq;
        buf[n++] = msg->sysid;
        buf[n++] = msg->compid;
        buf[n++] = static_cast<uint8_t>(id);
        buf[n++] = static_cast<uint8_t>(id >> 8);
        buf[n++] = static_cast<uint8_t>(id >> 16);
    }
    std::memcpy(buf + n, payload, msg->len);
    n += msg->len;
    buf[n++] = msg->ck[0];
    buf[n++] = msg->ck[1];
    if (msg->magic != MAVLINK_STX_MAVLINK1 && (msg->incompat_flags & MAVLINK_IFLAG_SIGNED)) {
        std::memcpy(buf + n, msg->signature, MAVLINK_SIGNATURE_BLOCK_LEN);
        n += MAVLINK_SIGNATURE_BLOCK_LEN;
    }
    return static_cast<uint16_t>(n);
}

// Must agree with the count mavlink_msg_to_send_buffer returns, so a change to the layout there
// belongs here as well.
uint16_t mavlink_msg_get_send_buffer_length(const mavlink_message_t* msg)
{
    if (msg->magic == MAVLINK_STX_MAVLINK1) {
        return static_cast<uint16_t>(1 + MAVLINK_CORE_HEADER_MAVLINK1_LEN + msg->len + MAVLINK_NUM_CHECKSUM_BYTES);
    }
    const bool sig = msg->incompat_flags & MAVLINK_IFLAG_SIGNED;
    return static_cast<uint16_t>(MAVLINK_NUM_NON_PAYLOAD_BYTES + msg->len + (sig ? MAVLINK_SIGNATURE_BLOCK_LEN : 0));
}

// ---- tables

const mavlink_msg_entry_t* mavlink_get_msg_entry(uint32_t msgid)
{
    using namespace vnt_mavlink;
    // Low ids are looked up directly, with 0xFFFF marking an id that has no row. Higher ids use a
    // binary search, which needs msgEntries sorted by ascending id.
    if (msgid < msgEntryLowIndexSize) {
        const uint16_t i = msgEntryLowIndex[msgid];
        return i == 0xFFFF ? nullptr : &msgEntries[i];
    }
    const mavlink_msg_entry_t* end = msgEntries + msgEntryCount;
    const mavlink_msg_entry_t* it = std::lower_bound(msgEntries, end, msgid,
        [](const mavlink_msg_entry_t& e, uint32_t id) { return e.msgid < id; });
    // The search gives the first row not below the id, so it must be compared: with rows 300 and
    // 310, asking for 305 lands on 310 and returns null.
    return (it != end && it->msgid == msgid) ? it : nullptr;
}

const mavlink_msg_entry_t* mavlink_get_msg_entries(size_t* count)
{
    *count = vnt_mavlink::msgEntryCount;
    return vnt_mavlink::msgEntries;
}

const mavlink_message_info_t* mavlink_get_message_info_by_id(uint32_t msgid)
{
    using namespace vnt_mavlink;
    const mavlink_message_info_t* end = messageInfos + messageInfoCount;
    // Needs messageInfos sorted by ascending id.
    const mavlink_message_info_t* it = std::lower_bound(messageInfos, end, msgid,
        [](const mavlink_message_info_t& m, uint32_t id) { return m.msgid < id; });
    return (it != end && it->msgid == msgid) ? it : nullptr;
}

const mavlink_message_info_t* mavlink_get_message_info_by_name(const char* name)
{
    using namespace vnt_mavlink;
    if (!name) {
        return nullptr;
    }
    // The table is ordered by id, not by name, so it is searched from the start. The match is
    // exact, including case.
    for (size_t i = 0; i < messageInfoCount; ++i) {
        if (std::strcmp(messageInfos[i].name, name) == 0) {
            return &messageInfos[i];
        }
    }
    return nullptr;
}

const mavlink_message_info_t* mavlink_get_message_info(const mavlink_message_t* msg)
{
    return mavlink_get_message_info_by_id(msg->msgid);
}

const mavlink_message_info_t* mavlink_get_message_infos(size_t* count)
{
    *count = vnt_mavlink::messageInfoCount;
    return vnt_mavlink::messageInfos;
}
