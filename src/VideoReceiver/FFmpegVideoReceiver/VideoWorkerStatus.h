#pragma once

#include <QMetaType>

struct AVStream;

// What the recording worker reports to its receiver.
enum RecordingStatus : int {
    RecordingStopped     = 0,  // not started (any start failure) or ended after a stop request
    RecordingStarted     = 1,  // file open, header written
    RecordingRunning     = 2,  // accepted like RecordingStarted; no worker reports it
    RecordingEnded       = 3,  // accepted like RecordingStopped; no worker reports it
    RecordingWriteFailed = 4,  // writing failed, file closed
};

// What the live push worker reports to its receiver.
enum PushingStatus : int {
    PushingOff        = 0,  // not pushing: conditions not met or start failed
    PushingOpened     = 1,  // push output opened
    PushingSending    = 2,  // first packet sent
    PushingFailed     = 4,  // sending failed, output closed
};

Q_DECLARE_METATYPE(RecordingStatus)
Q_DECLARE_METATYPE(PushingStatus)
Q_DECLARE_OPAQUE_POINTER(AVStream*)
Q_DECLARE_METATYPE(AVStream*)
