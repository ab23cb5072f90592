import QtQuick 2.15

// The picture of a submarine's thruster layout for its FRAME_CONFIG value;
// no picture for a frame it does not know.
Item {
    id: display

    property int frameConfig: -1

    readonly property var _frames: ({
        0: "qrc:///qmlimages/Frames/BlueROV1.png",
        1: "qrc:///qmlimages/Frames/Vectored.png",
        2: "qrc:///qmlimages/Frames/Vectored6DOF.png",
        4: "qrc:///qmlimages/Frames/SimpleROV-3.png",
        5: "qrc:///qmlimages/Frames/SimpleROV-4.png"
    })
    readonly property string imageSource: _frames[frameConfig] !== undefined ? _frames[frameConfig] : ""

    Component.onCompleted: console.log("Sub motor display for frame", frameConfig, imageSource)

    Image {
        objectName:         "frameImage"
        anchors.fill:       parent
        fillMode:           Image.PreserveAspectFit
        smooth:             true
        sourceSize.width:   width
        source:             display.imageSource
    }
}
