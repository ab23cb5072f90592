import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The frame of an analyze page: its name and description above the page,
// and an icon that pops the page out into its own window.
Item {
    id: root

    property real availableWidth:  width
    property real availableHeight: height - (_header.visible ? _header.height : 0)
    property bool popped:          false
    property alias pageComponent:   _pageLoader.sourceComponent
    property alias pageName:        _pageName.text
    property alias pageDescription: _pageDescription.text
    property alias headerComponent: _headerLoader.sourceComponent

    signal popout()

    VntPalette { id: _vntPal }

    ColumnLayout {
        id:         _header
        width:      parent.width
        visible:    !ScreenTools.isShortScreen
        spacing:    ScreenTools.defaultFontPixelHeight / 2

        RowLayout {
            Layout.fillWidth: true
            VntLabel {
                id:                 _pageName
                font.pointSize:     ScreenTools.largeFontPointSize
                Layout.fillWidth:   true
            }
            VntColoredImage {
                width:              ScreenTools.defaultFontPixelHeight
                height:             width
                sourceSize.height:  height
                source:             "/qmlimages/FloatingWindow.svg"
                color:              _vntPal.text
                visible:            !root.popped && !ScreenTools.isMobile
                MouseArea {
                    anchors.fill:   parent
                    onClicked:      root.popout()
                }
            }
        }
        VntLabel {
            id:                 _pageDescription
            wrapMode:           Text.WordWrap
            Layout.fillWidth:   true
        }
        Loader { id: _headerLoader; Layout.fillWidth: true }
    }

    Loader {
        id:             _pageLoader
        anchors.top:    _header.visible ? _header.bottom : parent.top
        anchors.topMargin: ScreenTools.defaultFontPixelHeight / 2
        anchors.left:   parent.left
        anchors.right:  parent.right
        anchors.bottom: parent.bottom
    }
}
