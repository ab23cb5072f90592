import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The list of guided actions the vehicle offers now; a chosen action goes to
// the confirmation bar.
Rectangle {
    id:             root
    visible:        false
    color:          _vntPal.window
    opacity:        0.9
    radius:         _margins / 2
    width:          _column.width + _margins * 4
    height:         _column.height + _margins * 4

    property var guidedController
    property var altitudeSlider

    readonly property real _margins:     Math.round(ScreenTools.defaultFontPixelHeight * 0.66)
    readonly property real _actionWidth: ScreenTools.defaultFontPixelWidth * 25
    readonly property real _spacing:     ScreenTools.defaultFontPixelHeight * 2

    function show() {
        visible = true
    }

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    DeadMouseArea { anchors.fill: parent }

    readonly property var _actions: guidedController ? [
        { title: guidedController.startMissionTitle,    message: guidedController.startMissionMessage,
          action: guidedController.actionStartMission,    visible: guidedController.showStartMission },
        { title: guidedController.continueMissionTitle, message: guidedController.continueMissionMessage,
          action: guidedController.actionContinueMission, visible: guidedController.showContinueMission },
    ] : []

    ColumnLayout {
        id:                 _column
        anchors.centerIn:   parent
        spacing:            root._margins

        VntLabel {
            Layout.alignment:   Qt.AlignHCenter
            text:               qsTr("Select Action")
        }

        VntFlickable {
            Layout.preferredWidth:  Math.min(2 * root._actionWidth + root._spacing, _actionRow.width)
            Layout.preferredHeight: _actionRow.height
            contentWidth:           _actionRow.width
            contentHeight:          _actionRow.height
            flickableDirection:     Flickable.HorizontalFlick
            clip:                   true

            Row {
                id:         _actionRow
                spacing:    root._spacing

                Repeater {
                    model: root._actions

                    ColumnLayout {
                        visible: modelData.visible

                        VntLabel {
                            Layout.preferredWidth:  root._actionWidth
                            wrapMode:               Text.WordWrap
                            horizontalAlignment:    Text.AlignHCenter
                            text:                   modelData.message
                        }

                        VntButton {
                            Layout.alignment:   Qt.AlignHCenter
                            text:               modelData.title
                            onClicked: {
                                root.visible = false
                                root.guidedController.confirmAction(modelData.action)
                            }
                        }
                    }
                }
            }
        }
    }

    VntColoredImage {
        anchors.top:        parent.top
        anchors.right:      parent.right
        anchors.margins:    root._margins
        width:              ScreenTools.defaultFontPixelHeight
        height:             width
        source:             "/res/XDelete.svg"
        sourceSize.height:  height
        color:              _vntPal.text

        MouseArea {
            anchors.fill:   parent
            onClicked:      root.visible = false
        }
    }
}
