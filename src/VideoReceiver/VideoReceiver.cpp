/*
 * Registers the receiver's enums by name for queued signal arguments.
 */
#include "VideoReceiver.h"

#include <QMetaType>

void VideoReceiver::registerMetaTypes()
{
    static const bool registered = []() {
        qRegisterMetaType<VideoReceiver::STATUS>("STATUS");
        // Queued connections look types up by spelling; the signals use this one.
        qRegisterMetaType<VideoReceiver::STATUS>("VideoReceiver::STATUS");
        qRegisterMetaType<VideoReceiver::FILE_FORMAT>("VideoReceiver::FILE_FORMAT");
        return true;
    }();
    Q_UNUSED(registered)
}
