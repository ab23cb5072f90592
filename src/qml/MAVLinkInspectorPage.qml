import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The MAVLink inspector page: every message heard, per system and
// component, with its rate; the selected message's fields, any of which can
// be plotted on one of two charts.
AnalyzePage {
    id:                 root
    pageName:           qsTr("MAVLink Inspector")
    pageDescription:    qsTr("Inspect real time MAVLink messages.")

    MAVLinkInspectorController { id: controller }
    VntPalette { id: _vntPal }

    property var    _activeSystem:  controller.activeSystem
    property var    _messages:      _activeSystem ? _activeSystem.messages : null
    property var    _message:       _messages && _activeSystem.selected >= 0 && _activeSystem.selected < _messages.count
                                        ? _messages.get(_activeSystem.selected) : null
    property int    _componentFilter: 0     // 0: all, else the component id

    headerComponent: Component {
        RowLayout {
            spacing: ScreenTools.defaultFontPixelWidth
            VntComboBox {
                objectName:     "systemCombo"
                model:          controller.systemNames
                onActivated:    controller.setActiveSystem(controller.systems.get(index).id)
            }
            VntComboBox {
                objectName:     "componentCombo"
                model:          root._activeSystem ? root._activeSystem.compIDsStr : []
                onActivated:    root._componentFilter = index === 0 ? 0 : root._activeSystem.compIDs[index - 1]
            }
        }
    }

    pageComponent: Component {
        RowLayout {
            spacing: ScreenTools.defaultFontPixelWidth

            VntFlickable {
                Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 36
                Layout.fillHeight:      true
                contentHeight:          _buttons.height
                clip:                   true

                ColumnLayout {
                    id:     _buttons
                    width:  parent.width
                    Repeater {
                        model: root._messages
                        VntButton {
                            objectName:         "messageButton"
                            Layout.fillWidth:   true
                            visible:            root._componentFilter === 0 || object.cid === root._componentFilter
                            checkable:          true
                            checked:            object.selected
                            text:               object.name + " (" + object.cid + ") " + object.messageHz.toFixed(1) + qsTr("Hz")
                            onClicked:          root._activeSystem.selected = index
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth:   true
                Layout.fillHeight:  true
                visible:            root._message !== null

                GridLayout {
                    columns: 2
                    VntLabel { text: qsTr("Message:") }
                    VntLabel { text: root._message ? root._message.name + " (" + root._message.id + ")" : "" }
                    VntLabel { text: qsTr("Component:") }
                    VntLabel { text: root._message ? root._message.cid : "" }
                    VntLabel { text: qsTr("Count:") }
                    VntLabel { text: root._message ? root._message.count : "" }
                }

                VntFlickable {
                    Layout.fillWidth:       true
                    Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 12
                    contentHeight:          _fieldGrid.height
                    clip:                   true

                    GridLayout {
                        id:         _fieldGrid
                        columns:    5
                        VntLabel { text: qsTr("Name") }
                        VntLabel { text: qsTr("Value") }
                        VntLabel { text: qsTr("Type") }
                        VntLabel { text: qsTr("Plot 1") }
                        VntLabel { text: qsTr("Plot 2") }
                        Repeater {
                            model: root._message ? root._message.fields : []
                            delegate: VntLabel { Layout.row: index + 1; Layout.column: 0; text: object.name }
                        }
                        Repeater {
                            model: root._message ? root._message.fields : []
                            delegate: VntLabel { Layout.row: index + 1; Layout.column: 1; text: object.value; Layout.maximumWidth: ScreenTools.defaultFontPixelWidth * 30; elide: Text.ElideRight }
                        }
                        Repeater {
                            model: root._message ? root._message.fields : []
                            delegate: VntLabel { Layout.row: index + 1; Layout.column: 2; text: object.type }
                        }
                        Repeater {
                            model: root._message ? root._message.fields : []
                            delegate: VntCheckBox {
                                Layout.row:     index + 1
                                Layout.column:  3
                                enabled:        object.selectable && (object.series === null || object.chartIndex === _chart1.chartIndexOf())
                                checked:        object.series !== null && _chart1.chartController !== null && object.chartIndex === _chart1.chartController.chartIndex
                                onClicked:      checked ? _chart1.addDimension(object) : _chart1.delDimension(object)
                            }
                        }
                        Repeater {
                            model: root._message ? root._message.fields : []
                            delegate: VntCheckBox {
                                Layout.row:     index + 1
                                Layout.column:  4
                                enabled:        object.selectable && (object.series === null || object.chartIndex === _chart2.chartIndexOf())
                                checked:        object.series !== null && _chart2.chartController !== null && object.chartIndex === _chart2.chartController.chartIndex
                                onClicked:      checked ? _chart2.addDimension(object) : _chart2.delDimension(object)
                            }
                        }
                    }
                }

                MAVLinkChartView {
                    id:                     _chart1
                    objectName:             "chart1"
                    inspectorController:    controller
                    Layout.fillWidth:       true
                    Layout.fillHeight:      true
                    function chartIndexOf() { return chartController ? chartController.chartIndex : -1 }
                }
                MAVLinkChartView {
                    id:                     _chart2
                    objectName:             "chart2"
                    inspectorController:    controller
                    Layout.fillWidth:       true
                    Layout.fillHeight:      true
                    function chartIndexOf() { return chartController ? chartController.chartIndex : -1 }
                }
            }
        }
    }
}
