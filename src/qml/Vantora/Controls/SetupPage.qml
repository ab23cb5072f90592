import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The frame of every setup page: the heading, the description, an optional
// "Advanced" check box and the page's content. While the vehicle may not be set
// up (armed, or flying unless the page allows it) the frame is disabled and
// covered. The page shown comes from the context as vehicleComponent.
Item {
    id:         setupView
    enabled:    !_disabled

    property alias  pageComponent:      pageLoader.sourceComponent
    property string pageName:           _component ? _component.name : ""
    property string pageDescription:    _component ? _component.description : ""
    property real   availableWidth:     width - pageLoader.x
    property real   availableHeight:    height - pageLoader.y
    property bool   showAdvanced:       false
    property alias  advanced:           advancedCheckBox.checked

    readonly property var _component: typeof vehicleComponent !== "undefined" ? vehicleComponent : null
    readonly property var _activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property bool _vehicleIsRover: _activeVehicle ? !!_activeVehicle.rover : false
    readonly property bool _vehicleArmed:   _activeVehicle ? !!_activeVehicle.armed : false
    readonly property bool _vehicleFlying:  _activeVehicle ? !!_activeVehicle.flying : false
    readonly property bool _disableDueToArmed:  !!_component && _vehicleArmed && !_component.allowSetupWhileArmed
    readonly property bool _disableDueToFlying: !!_component && !_vehicleIsRover && !_component.allowSetupWhileFlying && _vehicleFlying
    readonly property bool _disabled:       _disableDueToArmed || _disableDueToFlying
    readonly property string _disableReason: _disableDueToArmed ? qsTr("armed") : qsTr("flying")
    readonly property real _margins:        ScreenTools.defaultFontPixelHeight * 0.5
    readonly property string _pageTitle:    qsTr("%1 Setup").arg(pageName)
    readonly property string _headingText:  _disabled
        ? _pageTitle + "<font color=\"red\">" + qsTr(" (Disabled while the vehicle is %1)").arg(_disableReason) + "</font>"
        : _pageTitle

    Component.onCompleted: {
        if (pageLoader.item && pageLoader.item.setupPageCompleted) {
            pageLoader.item.setupPageCompleted()
        }
    }

    VntPalette { id: vntPal; colorGroupEnabled: setupView.enabled }

    VntFlickable {
        anchors.fill:   parent
        contentWidth:   Math.max(availableWidth, pageLoader.x + pageLoader.width)
        contentHeight:  Math.max(availableHeight, pageLoader.y + pageLoader.height)

        Item {
            id:             headingRow
            width:          setupView.width
            height:         headingColumn.height
            visible:        !ScreenTools.isShortScreen || showAdvanced

            // Laid out right to left: the check box first, the texts in the room left.
            VntCheckBox {
                id:                     advancedCheckBox
                objectName:             "advancedCheckBox"
                text:                   qsTr("Advanced")
                visible:                showAdvanced
                anchors.right:          parent.right
                anchors.verticalCenter: parent.verticalCenter
            }

            Column {
                id:             headingColumn
                anchors.left:   parent.left
                anchors.right:  advancedCheckBox.visible ? advancedCheckBox.left : parent.right
                spacing:        _margins

                VntLabel {
                    objectName:     "heading"
                    text:           setupView._headingText
                    textFormat:     Text.RichText
                    font.pointSize: ScreenTools.largeFontPointSize
                    visible:        !ScreenTools.isShortScreen
                }

                VntLabel {
                    objectName: "description"
                    width:      parent.width
                    wrapMode:   Text.WordWrap
                    text:       pageDescription
                    visible:    pageDescription !== "" && !ScreenTools.isShortScreen
                }
            }
        }

        Loader {
            id:                 pageLoader
            anchors.topMargin:  _margins
            anchors.top:        headingRow.visible ? headingRow.bottom : parent.top
        }
    }

    // Covers the page while it cannot be used.
    Rectangle {
        anchors.fill:   parent
        color:          "black"
        opacity:        0.5
        visible:        _disabled
    }
}
