import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0
import Vantora 1.0
import Vantora.Templates 1.0 as T

// The label of one value-grid cell: its icon (tinted and faded by the range
// rules) or its text.
ColumnLayout {
    id: root

    property var instrumentValueData: null

    readonly property var  _grid:        instrumentValueData ? instrumentValueData.factValueGrid : null
    readonly property int  _fontSize:    _grid ? _grid.fontSize : T.FactValueGrid.DefaultFontSize
    readonly property var  _ratios:      [ 1, ScreenTools.smallFontPointRatio, ScreenTools.mediumFontPointRatio, ScreenTools.largeFontPointRatio ]
    readonly property real _tightDefaultHeight: ScreenTools.defaultFontPixelHeight - 2 * ScreenTools.defaultFontDescent
    readonly property real _tightHeight: _tightDefaultHeight * _ratios[_fontSize] + 2
    readonly property bool _iconShown:   instrumentValueData && (instrumentValueData.rangeType === InstrumentValueData.IconSelectRange || instrumentValueData.icon !== "")
    property string        iconSource:   ""

    function _updateIconSource() {
        if (!instrumentValueData) {
            iconSource = ""
        } else if (instrumentValueData.rangeType === InstrumentValueData.IconSelectRange) {
            iconSource = instrumentValueData.currentIcon !== "" ? "/InstrumentValueIcons/" + instrumentValueData.currentIcon : ""
        } else if (instrumentValueData.icon !== "") {
            iconSource = "/InstrumentValueIcons/" + instrumentValueData.icon
        } else {
            iconSource = ""
        }
    }

    Component.onCompleted:          _updateIconSource()
    onInstrumentValueDataChanged:   _updateIconSource()

    Connections {
        target:                         root.instrumentValueData
        function onRangeTypeChanged()   { root._updateIconSource() }
        function onCurrentIconChanged() { root._updateIconSource() }
        function onIconChanged()        { root._updateIconSource() }
    }

    VntPalette { id: _vntPal }

    VntColoredImage {
        id:                     _icon
        objectName:             "cellIcon"
        Layout.alignment:       Qt.AlignHCenter
        Layout.preferredHeight: root._tightHeight * 0.75
        Layout.preferredWidth:  Layout.preferredHeight
        visible:                root._iconShown
        source:                 root.iconSource
        sourceSize.height:      Layout.preferredHeight
        fillMode:               Image.PreserveAspectFit
        color:                  root.instrumentValueData && root.instrumentValueData.isValidColor(root.instrumentValueData.currentColor)
                                    ? root.instrumentValueData.currentColor : _vntPal.text
        opacity:                root.instrumentValueData ? root.instrumentValueData.currentOpacity : 1.0

        Rectangle {
            objectName:     "cellIconMissing"
            anchors.fill:   parent
            color:          _vntPal.text
            visible:        _icon.status === Image.Error
        }
    }

    VntLabel {
        objectName:             "cellText"
        Layout.alignment:       Qt.AlignHCenter
        Layout.preferredHeight: root._tightHeight
        visible:                !root._iconShown
        text:                   root.instrumentValueData ? root.instrumentValueData.text : ""
        font.pointSize:         ScreenTools.smallFontPointSize
        verticalAlignment:      Text.AlignVCenter
    }
}
