import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Frame: one tile per frame class the firmware offers, with its picture and a
// check box on the current class; a class with frame types has a frame type
// selector. Picking a tile writes FRAME_CLASS and, when the current frame type
// does not fit the new class, the class's default frame type.
SetupPage {
    id:             airframePage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         frameSetup
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            APMAirframeComponentController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            readonly property var  _frameClass: controller.getParameterFact(-1, "FRAME_CLASS")
            readonly property var  _frameType:  controller.getParameterFact(-1, "FRAME_TYPE", false)
            readonly property int  _currentFrameClass: _frameClass ? _frameClass.rawValue : 0
            readonly property real _tileWidth:  ScreenTools.defaultFontPixelWidth * 24
            readonly property real _tileSpacing: ScreenTools.defaultFontPixelWidth

            // The model's entry of the current frame class, or null.
            readonly property var _currentClassEntry: {
                var model = controller.frameClassModel
                for (var i = 0; i < model.count; i++) {
                    var entry = model.get(i)
                    if (entry.frameClass === _currentFrameClass) {
                        return entry
                    }
                }
                return null
            }
            readonly property bool _frameTypeInvalid: !!_currentClassEntry && !!_frameType && _currentClassEntry.frameTypeSupported
                                                      && _currentClassEntry.frameTypeEnumValues.indexOf(_frameType.rawValue) === -1

            function _helpText() {
                var text
                if (!_frameClass || _currentFrameClass === 0) {
                    text = qsTr("Airframe is currently not set.")
                } else {
                    text = qsTr("Currently set to frame class '%1'").arg(_frameClass.enumStringValue)
                    if (_frameType && _currentClassEntry && _currentClassEntry.frameTypeSupported) {
                        text += qsTr(" and frame type '%2'").arg(_frameType.enumStringValue)
                    }
                    text += "."
                }
                return text + qsTr(" To change this configuration, select the desired frame class below and frame type.")
            }

            function _selectFrameClass(entry) {
                if (!_frameClass) {
                    return
                }
                _frameClass.rawValue = entry.frameClass
                if (_frameType && entry.frameTypeSupported && entry.frameTypeEnumValues.indexOf(_frameType.rawValue) === -1) {
                    _frameType.rawValue = entry.defaultFrameType
                }
            }

            VntLabel {
                objectName: "frameHelpText"
                width:      parent.width
                wrapMode:   Text.WordWrap
                text:       frameSetup._helpText()
            }

            VntButton {
                objectName: "resetFrameType"
                visible:    frameSetup._frameTypeInvalid
                text:       qsTr("Invalid setting for FRAME_TYPE. Click to Reset.")
                onClicked:  frameSetup._frameType.rawValue = frameSetup._currentClassEntry.defaultFrameType
            }

            Flow {
                id:         tileFlow
                objectName: "frameClassTiles"
                width:      parent.width
                spacing:    frameSetup._tileSpacing

                Repeater {
                    model: controller.frameClassModel

                    Rectangle {
                        id:             tile
                        objectName:     "frameClassTile" + object.frameClass
                        width:          frameSetup._tileWidth
                        height:         tileColumn.height + ScreenTools.defaultFontPixelHeight
                        color:          selected ? vntPal.buttonHighlight : vntPal.windowShade
                        radius:         ScreenTools.defaultFontPixelWidth / 2

                        readonly property bool selected: object.frameClass === frameSetup._currentFrameClass

                        MouseArea {
                            anchors.fill:   parent
                            onClicked:      frameSetup._selectFrameClass(object)
                        }

                        Column {
                            id:                 tileColumn
                            anchors.top:        parent.top
                            anchors.topMargin:  ScreenTools.defaultFontPixelHeight / 2
                            anchors.left:       parent.left
                            anchors.right:      parent.right
                            anchors.margins:    ScreenTools.defaultFontPixelWidth
                            spacing:            ScreenTools.defaultFontPixelHeight / 2

                            VntCheckBox {
                                text:       object.name
                                checked:    tile.selected
                                textColor:  tile.selected ? vntPal.buttonHighlightText : vntPal.text
                                onClicked:  frameSetup._selectFrameClass(object)
                            }
                            Image {
                                width:              parent.width
                                height:             width * 0.75
                                fillMode:           Image.PreserveAspectFit
                                smooth:             true
                                mipmap:             true
                                sourceSize.width:   width
                                // Rover classes have no default picture of their own.
                                source:             "qrc:" + (tile.selected || object.imageResourceDefault === ""
                                                              ? object.imageResource : object.imageResourceDefault)
                            }
                            VntLabel {
                                visible:    tile.selected && object.frameTypeSupported
                                text:       qsTr("Frame Type")
                                color:      vntPal.buttonHighlightText
                            }
                            VntComboBox {
                                objectName: "frameTypeCombo" + object.frameClass
                                visible:    tile.selected && object.frameTypeSupported && !!frameSetup._frameType
                                width:      parent.width
                                model:      object.frameTypeEnumStrings
                                currentIndex: object.frameTypeEnumValues.indexOf(object.frameType)
                                onActivated: {
                                    if (frameSetup._frameType) {
                                        frameSetup._frameType.rawValue = object.frameTypeEnumValues[index]
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
