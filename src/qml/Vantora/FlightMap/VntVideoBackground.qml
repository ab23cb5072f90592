import QtQuick 2.15

import org.freedesktop.gstreamer.GLVideoItem 1.0

// The video behind the fly view.
GstGLVideoItem {
}
