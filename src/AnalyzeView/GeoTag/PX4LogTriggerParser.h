#pragma once

#include "CameraTriggerRecord.h"

#include <QByteArray>
#include <QList>

// Reads the camera triggers, each with the global position logged after it,
// from a PX4 binary log (the older, pre-ULog form) held whole in memory.
namespace PX4LogTriggerParser {

// Appends the triggers found, in log order. A log that lacks the format record
// of the trigger or of the position message (or declares either too short to
// hold its fields) gives no triggers, resp. no positions. Always true.
bool parseTriggers(const QByteArray& log, QList<CameraTriggerRecord>& triggers);

} // namespace PX4LogTriggerParser
