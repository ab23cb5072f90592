// The generated tables behind the codec's lookups (internal to the codec).
#pragma once

#include "MavlinkTypes.h"

#include <cstddef>

namespace vnt_mavlink {

// Parser table, sorted by id.
extern const mavlink_msg_entry_t msgEntries[];
extern const size_t msgEntryCount;
// Per row of msgEntries: the payload bytes the message's getters and decoders
// may read. A shorter payload reads as zeros up to this length.
extern const uint8_t msgEntryReadLength[];

// Direct index into msgEntries for ids below msgEntryLowIndexSize (0xFFFF:
// not in the table); higher ids are found by binary search.
constexpr uint32_t msgEntryLowIndexSize = 512;
extern const uint16_t msgEntryLowIndex[msgEntryLowIndexSize];

// Inspector table, sorted by id.
extern const mavlink_message_info_t messageInfos[];
extern const size_t messageInfoCount;

} // namespace vnt_mavlink
