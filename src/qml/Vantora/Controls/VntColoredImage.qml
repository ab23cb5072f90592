import QtQuick 2.15

import Vantora.Controls 1.0

// An image tinted with one colour (icons drawn in white are recoloured).
// The hidden image reads the source for its status and sizes; the tinted
// image draws it with QPainter, so it shows under the software scene graph
// as under OpenGL.
Item {
    id: root

    property color  color:      "white"
    property alias  source:     _image.source
    property alias  sourceSize: _image.sourceSize
    property alias  fillMode:   _image.fillMode
    property alias  mirror:     _image.mirror
    property alias  smooth:     _image.smooth
    property alias  mipmap:     _image.mipmap
    property alias  cache:      _image.cache
    property alias  asynchronous: _image.asynchronous
    property alias  horizontalAlignment: _image.horizontalAlignment
    property alias  verticalAlignment:   _image.verticalAlignment
    property alias  status:     _image.status
    property alias  progress:   _image.progress
    property alias  paintedWidth:  _image.paintedWidth
    property alias  paintedHeight: _image.paintedHeight

    implicitWidth:  _image.implicitWidth
    implicitHeight: _image.implicitHeight

    Image {
        id:             _image
        anchors.fill:   parent
        fillMode:       Image.PreserveAspectFit
        visible:        false
        smooth:         true
    }

    VntTintedImage {
        objectName:     "tintedImage"
        anchors.fill:   parent
        source:         _image.status === Image.Ready ? _image.source : ""
        color:          root.color
        preserveAspect: _image.fillMode !== Image.Stretch
        mirror:         _image.mirror
        visible:        _image.status === Image.Ready
    }
}
