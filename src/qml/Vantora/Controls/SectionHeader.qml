import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A clickable section title that opens and closes the section below it.
FocusScope {
    id:             root
    height:         _column.height
    implicitHeight: _column.height
    implicitWidth:  _label.implicitWidth + _arrow.width + ScreenTools.defaultFontPixelWidth

    property bool checked:          true
    property bool showSpacer:       true
    property var  exclusiveGroup:   null
    property alias text:            _label.text
    property alias color:           _label.color
    property alias wrapMode:        _label.wrapMode

    onExclusiveGroupChanged: {
        if (exclusiveGroup) {
            exclusiveGroup.bindCheckable(root)
        }
    }

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    Column {
        id:     _column
        width:  parent.width

        Item {
            width:   1
            height:  ScreenTools.defaultFontPixelWidth / 2
            visible: root.showSpacer
        }

        Row {
            width:   parent.width
            spacing: ScreenTools.defaultFontPixelWidth / 2

            VntColoredImage {
                id:                     _arrow
                width:                  ScreenTools.defaultFontPixelHeight / 2
                height:                 width
                source:                 "/qmlimages/arrow-down.png"
                color:                  _vntPal.text
                rotation:               root.checked ? 0 : -90
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            }

            VntLabel {
                id:         _label
                font.bold:  true
                width:      parent.width - _arrow.width - parent.spacing
            }
        }
    }

    MouseArea {
        anchors.fill:   parent
        onClicked:      root.checked = !root.checked
    }
}
