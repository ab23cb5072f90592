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

    MAVLinkInspectorController { id: controller; objectName: "inspectorController" }
    VntPalette { id: _vntPal }

    property var    _activeSystem:  controller.activeSystem
    property var    _messages:      _activeSystem ? _activeSystem.messages : null
    property var    _message:       _messages && _activeSystem.selected >= 0 && _activeSystem.selected < _messages.count
                                        ? _messages.get(_activeSystem.selected) : null
    property int    _componentFilter: 0     // 0: all, else the component id

    // The selected message's count and values change with every packet, tens
    // of times a second: bound directly, each packet would lay the texts out
    // and draw the window again. They are read at most ten times a second.
    readonly property int _displayMsecs: 100
    Timer {
        id:         _displayTimer
        interval:   root._displayMsecs
        repeat:     true
        running:    root._message !== null
    }

    on_ActiveSystemChanged: _componentFilter = 0

    function _activeSystemIndex() {
        for (var i = 0; i < controller.systems.count; i++) {
            if (controller.systems.get(i) === controller.activeSystem) {
                return i
            }
        }
        return -1
    }

    headerComponent: Component {
        RowLayout {
            spacing: ScreenTools.defaultFontPixelWidth
            VntComboBox {
                objectName:     "systemCombo"
                model:          controller.systemNames
                currentIndex:   root._activeSystemIndex()
                onActivated:    controller.setActiveSystem(controller.systems.get(index).id)
            }
            VntComboBox {
                objectName:     "componentCombo"
                model:          root._activeSystem ? root._activeSystem.compIDsStr : []
                currentIndex:   root._componentFilter === 0 || !root._activeSystem ? 0 : root._activeSystem.compIDs.indexOf(root._componentFilter) + 1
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

            // The selected message and its charts. Each chart keeps a height
            // it can be read at; where the page is too short for the fields
            // and both charts, the column scrolls (wheel or drag) to them.
            VntFlickable {
                id:                 _detailScroll
                objectName:         "inspectorDetailScroll"
                Layout.fillWidth:   true
                Layout.fillHeight:  true
                contentWidth:       width
                contentHeight:      _detail.height
                flickableDirection: Flickable.VerticalFlick
                visible:            root._message !== null

                ColumnLayout {
                    id:         _detail
                    width:      _detailScroll.width
                    height:     Math.max(_detailScroll.height, implicitHeight)

                    GridLayout {
                        columns: 2
                        VntLabel { text: qsTr("Message:") }
                        VntLabel { text: root._message ? root._message.name + " (" + root._message.id + ")" : "" }
                        VntLabel { text: qsTr("Component:") }
                        VntLabel { text: root._message ? root._message.cid : "" }
                        VntLabel { text: qsTr("Count:") }
                        VntLabel {
                            id:         _countLabel
                            objectName: "messageCount"
                            function _show() { text = root._message ? root._message.count : "" }
                            Component.onCompleted: _show()
                            Connections { target: root; function on_MessageChanged() { _countLabel._show() } }
                            Connections { target: _displayTimer; function onTriggered() { _countLabel._show() } }
                        }
                    }

                    // The fields take up to a quarter of the page; the charts share the rest.
                    VntFlickable {
                        objectName:             "inspectorFieldScroll"
                        Layout.fillWidth:       true
                        Layout.preferredHeight: Math.min(_fieldGrid.height, root.availableHeight / 4)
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
                                delegate: VntLabel {
                                    id:                     _valueLabel
                                    objectName:             "value_" + object.name
                                    Layout.row:             index + 1
                                    Layout.column:          1
                                    Layout.maximumWidth:    ScreenTools.defaultFontPixelWidth * 30
                                    elide:                  Text.ElideRight
                                    Component.onCompleted:  text = object.value
                                    Connections { target: _displayTimer; function onTriggered() { _valueLabel.text = object.value } }
                                }
                            }
                            Repeater {
                                model: root._message ? root._message.fields : []
                                delegate: VntLabel { Layout.row: index + 1; Layout.column: 2; text: object.type }
                            }
                            Repeater {
                                model: root._message ? root._message.fields : []
                                delegate: VntCheckBox {
                                    Layout.row:     index + 1
                                    objectName:     "plot1_" + object.name
                                    Layout.column:  3
                                    enabled:        object.selectable && (object.series === null || _chart1.plots(object))
                                    checked:        _chart1.plots(object)
                                    onClicked: {
                                        if (_chart1.plots(object)) {
                                            _chart1.delDimension(object)
                                        } else {
                                            _chart1.addDimension(object)
                                        }
                                        // The click toggled the box by hand: follow the chart again.
                                        checked = Qt.binding(function() { return _chart1.plots(object) })
                                    }
                                }
                            }
                            Repeater {
                                model: root._message ? root._message.fields : []
                                delegate: VntCheckBox {
                                    Layout.row:     index + 1
                                    objectName:     "plot2_" + object.name
                                    Layout.column:  4
                                    enabled:        object.selectable && (object.series === null || _chart2.plots(object))
                                    checked:        _chart2.plots(object)
                                    onClicked: {
                                        if (_chart2.plots(object)) {
                                            _chart2.delDimension(object)
                                        } else {
                                            _chart2.addDimension(object)
                                        }
                                        // The click toggled the box by hand: follow the chart again.
                                        checked = Qt.binding(function() { return _chart2.plots(object) })
                                    }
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
                        Layout.minimumHeight:   usableHeight
                        Layout.preferredHeight: usableHeight
                    }
                    MAVLinkChartView {
                        id:                     _chart2
                        objectName:             "chart2"
                        inspectorController:    controller
                        Layout.fillWidth:       true
                        Layout.fillHeight:      true
                        Layout.minimumHeight:   usableHeight
                        Layout.preferredHeight: usableHeight
                    }
                }
            }
        }
    }
}
