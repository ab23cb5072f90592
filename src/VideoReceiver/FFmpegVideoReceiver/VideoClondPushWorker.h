#pragma once

#include "VideoWorkerStatus.h"

#include <QString>
#include <QThread>

// Sends the compressed packets of slot 0's push queue live to a streaming server.
//
// This form pushes nothing yet: every start reports PushingOff.
//
// Threads: the object lives on its receiver's push host thread (high
// priority), where its slots run; reports leave as signals.
class VideoClondPushWorker : public QThread
{
    Q_OBJECT

public:
    explicit VideoClondPushWorker(int slot);
    ~VideoClondPushWorker() override;

signals:
    void pushingStatusChanged(PushingStatus status);

public slots:
    void Init(AVStream* videoStream, QString videoFileName);

private:
    const int _slot;
};
