import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Vantora 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The editor of one value-grid cell: its fact, label (icon or text), the
// grid's font size, units, and the range rules with their editor. Every
// change goes straight to the cell, which stores it.
VntPopupDialog {
    id:         root
    title:      qsTr("Value Display")
    buttons:    Dialog.Close

    property var instrumentValueData: null

    readonly property var  _grid:    instrumentValueData ? instrumentValueData.factValueGrid : null
    readonly property real _margins: ScreenTools.defaultDialogControlSpacing
    readonly property string _firstIcon: _grid && _grid.iconNames.length > 0 ? _grid.iconNames[0] : ""

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    // Opens the icon picker; onSelect receives the chosen icon's name.
    function _pickIcon(currentIcon, onSelect) {
        var window = root.Window.window
        if (window && window.showPopupDialogFromComponent) {
            window.showPopupDialogFromComponent(_iconPickerComponent, { "iconNames": _grid ? _grid.iconNames : [],
                                                                        "selectedIcon": currentIcon,
                                                                        "selectCallback": onSelect })
        }
    }

    VntLabel {
        objectName: "noVehicleText"
        visible:    !root.instrumentValueData || !root.instrumentValueData.fact
        text:       qsTr("Valuec requires a connected vehicle for setup.")
    }

    GridLayout {
        objectName:     "editGrid"
        visible:        !!(root.instrumentValueData && root.instrumentValueData.fact)
        columns:        2
        rowSpacing:     root._margins
        columnSpacing:  root._margins

        VntComboBox {
            id:                 _factGroupCombo
            objectName:         "factGroupCombo"
            model:              root.instrumentValueData ? root.instrumentValueData.factGroupNames : []
            sizeToContents:     true
            currentIndex:       root.instrumentValueData ? model.indexOf(root.instrumentValueData.factGroupName) : -1
            onActivated: {
                root.instrumentValueData.setFact(currentText, "")
                root.instrumentValueData.icon = ""
                root.instrumentValueData.text = root.instrumentValueData.fact ? root.instrumentValueData.fact.shortDescription : ""
            }
        }

        VntComboBox {
            id:                 _factCombo
            objectName:         "factCombo"
            model:              root.instrumentValueData ? root.instrumentValueData.factValueNames : []
            sizeToContents:     true
            currentIndex:       root.instrumentValueData ? model.indexOf(root.instrumentValueData.factName) : -1
            onActivated: {
                root.instrumentValueData.setFact(root.instrumentValueData.factGroupName, currentText)
                root.instrumentValueData.icon = ""
                root.instrumentValueData.text = root.instrumentValueData.fact ? root.instrumentValueData.fact.shortDescription : ""
            }
        }

        VntRadioButton {
            id:         _iconRadio
            objectName: "iconRadio"
            text:       qsTr("Icon")
            checked:    root.instrumentValueData ? root.instrumentValueData.icon !== "" : false
            onClicked: {
                root.instrumentValueData.text = ""
                root.instrumentValueData.icon = root._firstIcon
                root._pickIcon(root.instrumentValueData.icon, function(icon) { root.instrumentValueData.icon = icon })
            }
        }

        VntColoredImage {
            id:                     _iconPreview
            Layout.preferredWidth:  ScreenTools.implicitComboBoxHeight
            Layout.preferredHeight: ScreenTools.implicitComboBoxHeight
            readonly property string _name: root.instrumentValueData && root.instrumentValueData.icon !== ""
                                                ? root.instrumentValueData.icon : root._firstIcon
            source:                 _name !== "" ? "/InstrumentValueIcons/" + _name : ""
            sourceSize.height:      height
            fillMode:               Image.PreserveAspectFit
            color:                  _iconRadio.checked ? _vntPal.text : _vntPal.buttonText

            Rectangle {
                anchors.fill:   parent
                color:          _vntPal.text
                visible:        _iconPreview.status === Image.Error
            }

            MouseArea {
                anchors.fill:   parent
                onClicked:      root._pickIcon(root.instrumentValueData.icon,
                                               function(icon) { root.instrumentValueData.icon = icon })
            }
        }

        VntRadioButton {
            id:         _textRadio
            objectName: "textRadio"
            text:       qsTr("Text")
            checked:    root.instrumentValueData ? root.instrumentValueData.icon === "" : true
            onClicked: {
                root.instrumentValueData.icon = ""
                root.instrumentValueData.text = root.instrumentValueData.fact ? root.instrumentValueData.fact.shortDescription
                                                                              : qsTr("Label")
            }
        }

        VntTextField {
            objectName:             "textField"
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 10
            enabled:                _textRadio.checked
            text:                   root.instrumentValueData ? root.instrumentValueData.text : ""
            onEditingFinished:      root.instrumentValueData.text = text
        }

        VntLabel { text: qsTr("Size") }

        VntComboBox {
            objectName:     "fontSizeCombo"
            model:          root._grid ? root._grid.fontSizeNames : []
            currentIndex:   root._grid ? root._grid.fontSize : 0
            sizeToContents: true
            onActivated:    root._grid.fontSize = index
        }

        VntCheckBox {
            objectName:         "showUnitsCheck"
            Layout.columnSpan:  2
            text:               qsTr("Show Units")
            checked:            root.instrumentValueData ? root.instrumentValueData.showUnits : true
            onClicked:          root.instrumentValueData.showUnits = checked
        }

        VntLabel { text: qsTr("Range") }

        VntComboBox {
            objectName:     "rangeTypeCombo"
            model:          root.instrumentValueData ? root.instrumentValueData.rangeTypeNames : []
            currentIndex:   root.instrumentValueData ? root.instrumentValueData.rangeType : 0
            sizeToContents: true
            onActivated:    root.instrumentValueData.rangeType = index
        }

        Loader {
            id:                     _rangeLoader
            objectName:             "rangeLoader"
            Layout.columnSpan:      2
            Layout.preferredWidth:  item ? item.width : 0
            Layout.preferredHeight: item ? item.height : 0

            function _choose() {
                var type = root.instrumentValueData ? root.instrumentValueData.rangeType : InstrumentValueData.NoRangeInfo
                switch (type) {
                case InstrumentValueData.ColorRange:      sourceComponent = _colorRangeEditor;   break
                case InstrumentValueData.OpacityRange:    sourceComponent = _opacityRangeEditor; break
                case InstrumentValueData.IconSelectRange: sourceComponent = _iconRangeEditor;    break
                default:                                  sourceComponent = undefined
                }
            }

            Component.onCompleted: _choose()

            Connections {
                target:                         root.instrumentValueData
                function onRangeTypeChanged()   { _rangeLoader._choose() }
            }
        }
    }

    // The "-" buttons and threshold fields shared by the three range editors.
    Component {
        id: _thresholdColumns

        Row {
            spacing: root._margins

            Column {
                spacing: ScreenTools.defaultFontPixelHeight / 2
                Repeater {
                    model: root.instrumentValueData.rangeValues.length
                    VntButton {
                        width:      ScreenTools.implicitTextFieldHeight
                        height:     width
                        text:       qsTr("-")
                        onClicked:  root.instrumentValueData.removeRangeValue(index)
                    }
                }
            }

            Column {
                spacing: ScreenTools.defaultFontPixelHeight / 2
                Repeater {
                    model: root.instrumentValueData.rangeValues.length
                    VntTextField {
                        width:              ScreenTools.defaultFontPixelWidth * 10
                        height:             ScreenTools.implicitTextFieldHeight
                        text:               root.instrumentValueData.rangeValues[index]
                        onEditingFinished: {
                            var values = root.instrumentValueData.rangeValues
                            values[index] = parseFloat(text)
                            root.instrumentValueData.rangeValues = values
                        }
                    }
                }
            }
        }
    }

    Component {
        id: _colorRangeEditor

        Column {
            spacing: ScreenTools.defaultFontPixelHeight / 2
            width:   Math.max(_colorRows.width, ScreenTools.defaultFontPixelWidth * 40)

            VntLabel {
                width:      parent.width
                wrapMode:   Text.WordWrap
                text:       qsTr("Specify the color you want to apply based on value ranges. The color will be applied to the icon if available, otherwise to the value itself.")
            }

            Row {
                id:         _colorRows
                spacing:    root._margins

                Loader { sourceComponent: _thresholdColumns }

                Column {
                    spacing: ScreenTools.defaultFontPixelHeight / 2
                    Repeater {
                        model: root.instrumentValueData.rangeColors
                        Row {
                            spacing: root._margins
                            height:  ScreenTools.implicitTextFieldHeight

                            VntCheckBox {
                                checked: root.instrumentValueData.isValidColor(modelData)
                                onClicked: {
                                    var colors = root.instrumentValueData.rangeColors
                                    colors[index] = checked ? "green" : root.instrumentValueData.invalidColor()
                                    root.instrumentValueData.rangeColors = colors
                                }
                            }

                            Rectangle {
                                width:          ScreenTools.implicitTextFieldHeight
                                height:         width
                                color:          root.instrumentValueData.isValidColor(modelData) ? modelData : _vntPal.text
                                border.color:   _vntPal.text

                                MouseArea {
                                    anchors.fill:   parent
                                    onClicked: {
                                        _colorDialog.colorIndex = index
                                        _colorDialog.color = root.instrumentValueData.rangeColors.length > 0 ? modelData : "white"
                                        _colorDialog.open()
                                    }
                                }
                            }
                        }
                    }
                }
            }

            VntButton {
                text:       qsTr("Add Row")
                onClicked:  root.instrumentValueData.addRangeValue()
            }

            ColorDialog {
                id:         _colorDialog
                modality:   Qt.ApplicationModal
                property int colorIndex: 0
                onAccepted: {
                    var colors = root.instrumentValueData.rangeColors
                    colors[colorIndex] = _colorDialog.color
                    root.instrumentValueData.rangeColors = colors
                }
            }
        }
    }

    Component {
        id: _opacityRangeEditor

        Column {
            spacing: ScreenTools.defaultFontPixelHeight / 2

            VntLabel { text: qsTr("Specify the icon opacity you want based on value ranges.") }

            Row {
                spacing: root._margins

                Loader { sourceComponent: _thresholdColumns }

                Column {
                    spacing: ScreenTools.defaultFontPixelHeight / 2
                    Repeater {
                        model: root.instrumentValueData.rangeOpacities
                        VntTextField {
                            width:              ScreenTools.defaultFontPixelWidth * 10
                            height:             ScreenTools.implicitTextFieldHeight
                            text:               modelData
                            onEditingFinished: {
                                var opacities = root.instrumentValueData.rangeOpacities
                                opacities[index] = text
                                root.instrumentValueData.rangeOpacities = opacities
                            }
                        }
                    }
                }
            }

            VntButton {
                text:       qsTr("Add Row")
                onClicked:  root.instrumentValueData.addRangeValue()
            }
        }
    }

    Component {
        id: _iconRangeEditor

        Column {
            spacing: ScreenTools.defaultFontPixelHeight / 2

            VntLabel { text: qsTr("Specify the icon you want to display based on value ranges.") }

            Row {
                spacing: root._margins

                Loader { sourceComponent: _thresholdColumns }

                Column {
                    spacing: ScreenTools.defaultFontPixelHeight / 2
                    Repeater {
                        model: root.instrumentValueData.rangeIcons
                        VntColoredImage {
                            width:              ScreenTools.implicitTextFieldHeight
                            height:             width
                            source:             "/InstrumentValueIcons/" + modelData
                            sourceSize.height:  height
                            color:              _vntPal.text

                            MouseArea {
                                anchors.fill:   parent
                                onClicked: {
                                    var entry = index
                                    root._pickIcon(modelData, function(icon) {
                                        var icons = root.instrumentValueData.rangeIcons
                                        icons[entry] = icon
                                        root.instrumentValueData.rangeIcons = icons
                                    })
                                }
                            }
                        }
                    }
                }
            }

            VntButton {
                text:       qsTr("Add Row")
                onClicked:  root.instrumentValueData.addRangeValue()
            }
        }
    }

    Component {
        id: _iconPickerComponent

        VntPopupDialog {
            id:         _picker
            title:      qsTr("Select Icon")
            buttons:    Dialog.Close

            property var    iconNames: []
            property string selectedIcon
            property var    selectCallback

            GridLayout {
                columns:        10
                rowSpacing:     0
                columnSpacing:  0

                Repeater {
                    model: _picker.iconNames

                    Rectangle {
                        readonly property bool _selected: modelData === _picker.selectedIcon
                        Layout.preferredWidth:  ScreenTools.minTouchPixels
                        Layout.preferredHeight: ScreenTools.minTouchPixels
                        color:                  _selected ? _vntPal.text : _vntPal.window

                        VntColoredImage {
                            anchors.centerIn:   parent
                            width:              parent.width * 0.75
                            height:             width
                            source:             "/InstrumentValueIcons/" + modelData
                            sourceSize.height:  height
                            color:              parent._selected ? _vntPal.window : _vntPal.text
                        }

                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                _picker.selectedIcon = modelData
                                if (_picker.selectCallback) {
                                    _picker.selectCallback(modelData)
                                }
                                _picker.hideDialog()
                            }
                        }
                    }
                }
            }
        }
    }
}
