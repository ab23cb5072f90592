import QtQuick 2.15

// The place of the video behind the fly view. The station's video is decoded
// by its own receiver, not by a QML video sink, so this is a plain item that
// keeps the receiver it is given until a video surface takes its place.
Item {
    property var receiver
}
