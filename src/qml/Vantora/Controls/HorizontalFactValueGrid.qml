import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Vantora 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0
import Vantora.Templates 1.0 as T

// The value grid's view: label/value columns side by side. Unlocked, it shows
// the lock button, "+"/"-" buttons for columns and rows, and opens a cell's
// editor on a click.
T.HorizontalFactValueGrid {
    id:             root
    implicitWidth:  _layout.width
    implicitHeight: _layout.height

    property bool settingsUnlocked: false

    readonly property real _margin:      ScreenTools.defaultFontPixelWidth / 2
    readonly property real _buttonSize:  ScreenTools.minTouchPixels / 2
    // Value columns shrink at most once per this interval.
    readonly property int  _shrinkMsecs: 30 * 1000

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    Component {
        id: _editDialogComponent
        InstrumentValueEditDialog { }
    }

    // The main window offers the popup dialogs.
    function _openEditor(instrumentValueData) {
        var window = root.Window.window
        if (window && window.showPopupDialogFromComponent) {
            window.showPopupDialogFromComponent(_editDialogComponent, { "instrumentValueData": instrumentValueData })
        }
    }

    ColumnLayout {
        id:         _layout
        spacing:    0

        RowLayout {
            spacing: root._margin

            VntButton {
                objectName:             "lockButton"
                Layout.preferredWidth:  ScreenTools.minTouchPixels
                Layout.fillHeight:      true
                visible:                root.settingsUnlocked
                enabled:                root.settingsUnlocked
                onClicked:              root.settingsUnlocked = false

                VntColoredImage {
                    anchors.centerIn:   parent
                    width:              parent.width * 0.75
                    height:             width
                    source:             "/res/LockOpen.svg"
                    sourceSize.height:  height
                    color:              _vntPal.text
                }
            }

            Item {
                implicitWidth:  _cells.width
                implicitHeight: _cells.height

                Row {
                    id:         _cells
                    objectName: "valueCells"
                    spacing:    ScreenTools.defaultFontPixelWidth * 1.25

                    Repeater {
                        model: root.columns

                        GridLayout {
                            id:             _column
                            rows:           _columnModel ? _columnModel.count : 0
                            columns:        2
                            flow:           GridLayout.TopToBottom
                            rowSpacing:     0
                            columnSpacing:  ScreenTools.defaultFontPixelWidth / 4

                            readonly property var _columnModel: object
                            property real _valueWidth:  0
                            property var  _lastCheck:   0

                            function _valueContentWidthChanged(contentWidth) {
                                if (contentWidth > _valueWidth) {
                                    _valueWidth = contentWidth
                                }
                                var now = Date.now()
                                if (now - _lastCheck > root._shrinkMsecs) {
                                    _lastCheck = now
                                    var widest = 0
                                    for (var i = 0; i < _values.count; i++) {
                                        var item = _values.itemAt(i)
                                        if (item) {
                                            widest = Math.max(widest, item.contentWidth)
                                        }
                                    }
                                    _valueWidth = Math.min(_valueWidth, widest)
                                }
                            }

                            Repeater {
                                model: _column._columnModel

                                InstrumentValueLabel {
                                    Layout.alignment:       Qt.AlignRight | Qt.AlignVCenter
                                    instrumentValueData:    object
                                }
                            }

                            Repeater {
                                id:     _values
                                model:  _column._columnModel

                                InstrumentValueValue {
                                    Layout.alignment:       Qt.AlignLeft | Qt.AlignVCenter
                                    Layout.preferredWidth:  _column._valueWidth
                                    instrumentValueData:    object
                                    settingsUnlocked:       root.settingsUnlocked
                                    onContentWidthChanged:  _column._valueContentWidthChanged(contentWidth)
                                    Component.onCompleted:  _column._valueContentWidthChanged(contentWidth)
                                }
                            }
                        }
                    }
                }

                // While unlocked a click on a cell opens its editor.
                MouseArea {
                    objectName:     "cellEditArea"
                    anchors.fill:   _cells
                    visible:        root.settingsUnlocked
                    enabled:        root.settingsUnlocked

                    onClicked: {
                        var column = _cells.childAt(mouse.x, mouse.y)
                        if (!column) {
                            return
                        }
                        var point = mapToItem(column, mouse.x, mouse.y)
                        var cell = column.childAt(point.x, point.y)
                        if (cell && cell.instrumentValueData) {
                            root._openEditor(cell.instrumentValueData)
                        }
                    }
                }
            }

            Column {
                Layout.alignment:   Qt.AlignTop
                spacing:            1
                visible:            root.settingsUnlocked
                enabled:            root.settingsUnlocked

                VntButton {
                    objectName: "appendColumnButton"
                    width:      root._buttonSize
                    height:     _cells.height / 2
                    text:       qsTr("+")
                    onClicked:  root.appendColumn()
                }
                VntButton {
                    objectName: "deleteColumnButton"
                    width:      root._buttonSize
                    height:     _cells.height / 2
                    text:       qsTr("-")
                    enabled:    root.columns.count > 1
                    onClicked:  root.deleteLastColumn()
                }
            }
        }

        RowLayout {
            Layout.fillWidth:   true
            spacing:            1
            visible:            root.settingsUnlocked
            enabled:            root.settingsUnlocked

            VntButton {
                objectName:             "appendRowButton"
                Layout.fillWidth:       true
                Layout.preferredHeight: root._buttonSize
                text:                   qsTr("+")
                onClicked:              root.appendRow()
            }
            VntButton {
                objectName:             "deleteRowButton"
                Layout.fillWidth:       true
                Layout.preferredHeight: root._buttonSize
                text:                   qsTr("-")
                enabled:                root.rowCount > 1
                onClicked:              root.deleteLastRow()
            }
        }
    }
}
