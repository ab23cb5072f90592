#include "TerrainProtocolHandler.h"

#include "MavlinkTypes.h"

namespace {
constexpr uint32_t terrainRequestId = 133;   // TERRAIN_REQUEST
constexpr uint32_t terrainReportId  = 136;   // TERRAIN_REPORT
}

bool TerrainProtocolHandler::mavlinkMessageReceived(const mavlink_message_t& message)
{
    // Answering requests and following reports needs the terrain tiles; until
    // then both messages end here.
    return message.msgid != terrainRequestId && message.msgid != terrainReportId;
}
