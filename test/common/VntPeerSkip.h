// A test that needs a peer outside the station (ArduPilot's simulators,
// ffmpeg/ffprobe, GStreamer's RTSP server, Xvfb, openssl for the loopback
// HTTPS server, exiftool, gdalinfo, a speech engine, a port of its own) skips
// when the peer is missing on a developer's machine. CTest counts a skipped
// test as passed, so under CI=true, where tools/install-deps.sh and the
// simulators beside the source tree provide every peer, a missing one fails
// the test instead, with the same reason: a CI run cannot pass without running
// what it claims to test.
//
// Skips that depend on the machine rather than on a peer CI provides (no
// second network address, screenshots only under a real X server, no OpenGL
// driver, a platform without pipes) stay plain QSKIP.
#pragma once

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>
#include <QtTest/qtestcase.h>

namespace VntPeers {

// True when a missing peer is a failure: the environment variable CI is "true".
inline bool required()
{
    return qgetenv("CI") == "true";
}

} // namespace VntPeers

// Ends the current test function: a skip with reason (a const char*, as for
// QSKIP), or under CI=true a failure with it.
#define VNT_SKIP_WITHOUT_PEER(reason)                                                                              \
    do {                                                                                                           \
        if (VntPeers::required()) {                                                                                \
            QFAIL(qPrintable(QStringLiteral("peer missing under CI=true: %1").arg(QString::fromLocal8Bit(reason)))); \
        }                                                                                                          \
        QSKIP(reason);                                                                                             \
    } while (false)
