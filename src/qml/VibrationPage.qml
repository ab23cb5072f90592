import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The vibration page: the active vehicle's accelerometer vibration levels on
// three bars (x, y, z) against the usual limits, and the clipping counts of up
// to three accelerometers.
AnalyzePage {
    id:                 root
    pageName:           qsTr("Vibration")
    pageDescription:    qsTr("Vibration levels of the vehicle's accelerometers and how often each one clipped. Levels above 30 m/s/s need attention; above 60 m/s/s the position estimate suffers.")

    readonly property var  _activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property var  _vibration:     _activeVehicle && !_activeVehicle.isOfflineEditingVehicle ? _activeVehicle.vibration : null

    // The bars' full scale and the two limits, in m/s/s.
    readonly property real barMaximum:    90
    readonly property real warningLevel:  30
    readonly property real badLevel:      60

    VntPalette { id: _vntPal }

    function levelColor(value) {
        return value >= badLevel ? "red" : (value >= warningLevel ? "orange" : "green")
    }

    pageComponent: Component {
        Item {
            VntLabel {
                objectName:         "vibrationNotConnected"
                anchors.centerIn:   parent
                visible:            !root._vibration
                text:               qsTr("Not Connected")
                font.pointSize:     ScreenTools.largeFontPointSize
            }

            RowLayout {
                visible:    !!root._vibration
                spacing:    ScreenTools.defaultFontPixelWidth * 4

                Repeater {
                    model: [ { "axis": "X", "fact": "xAxis" }, { "axis": "Y", "fact": "yAxis" }, { "axis": "Z", "fact": "zAxis" } ]

                    ColumnLayout {
                        objectName: "vibrationAxis" + modelData.axis
                        readonly property var  fact:  root._vibration ? root._vibration.getFact(modelData.fact) : null
                        readonly property real value: fact ? Number(fact.rawValue) : 0
                        readonly property color barColor: root.levelColor(value)
                        spacing: ScreenTools.defaultFontPixelHeight / 4

                        Rectangle {
                            id:                     _frame
                            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 4
                            Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 12
                            Layout.alignment:       Qt.AlignHCenter
                            color:                  "transparent"
                            border.color:           _vntPal.text

                            Rectangle {
                                anchors.left:   parent.left
                                anchors.right:  parent.right
                                anchors.bottom: parent.bottom
                                anchors.margins: 1
                                height:         (parent.height - 2) * Math.min(Math.max(parent.parent.value, 0), root.barMaximum) / root.barMaximum
                                color:          parent.parent.barColor
                            }
                            // The two limits.
                            Repeater {
                                model: [ root.warningLevel, root.badLevel ]
                                Rectangle {
                                    width:  _frame.width
                                    height: 1
                                    y:      _frame.height * (1 - modelData / root.barMaximum)
                                    color:  _vntPal.text
                                }
                            }
                        }
                        VntLabel {
                            Layout.alignment:   Qt.AlignHCenter
                            text:               modelData.axis
                            font.bold:          true
                        }
                        VntLabel {
                            objectName:         "vibrationValue" + modelData.axis
                            Layout.alignment:   Qt.AlignHCenter
                            text:               parent.value.toFixed(1)
                        }
                    }
                }

                ColumnLayout {
                    Layout.alignment:   Qt.AlignTop
                    spacing:            ScreenTools.defaultFontPixelHeight / 2

                    VntLabel {
                        text:           qsTr("Clip count")
                        font.bold:      true
                    }
                    Repeater {
                        model: [ "clipCount1", "clipCount2", "clipCount3" ]
                        VntLabel {
                            objectName: "vibrationClip" + (index + 1)
                            readonly property var fact: root._vibration ? root._vibration.getFact(modelData) : null
                            text:       qsTr("Accel %1: %2").arg(index + 1).arg(fact ? fact.rawValue : 0)
                        }
                    }
                }
            }
        }
    }
}
