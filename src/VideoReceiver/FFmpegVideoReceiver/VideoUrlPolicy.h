#pragma once

#include <QString>

// Which stream addresses the video code opens, and how it writes them into logs.
// Only network protocols are allowed: a stream address, or a playlist a server
// returns, must not make FFmpeg read local files, pipes or concatenation lists.
namespace VideoUrlPolicy {

// The protocols FFmpeg may use, also for the streams a playlist or an RTSP
// session opens (FFmpeg's "protocol_whitelist" form).
const char* protocolWhitelist();

// True when uri names one of the network protocols of the white list.
bool isAllowed(const QString& uri);

// True when uri's input arrives as datagrams FFmpeg reads whole (UDP, RTP):
// a read cut short by a time limit then never splits a unit of the stream.
bool readsWholeDatagrams(const QString& uri);

// uri without its password, for the logs.
QString forLog(const QString& uri);

} // namespace VideoUrlPolicy
