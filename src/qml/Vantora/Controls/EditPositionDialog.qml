import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// Types a position in by hand: as latitude/longitude, as UTM or as MGRS, or
// takes the active vehicle's. Each button recomputes the coordinate from its
// form and closes the dialog.
VntViewDialog {
    id: root

    property alias coordinate: controller.coordinate

    readonly property real _margin:          ScreenTools.defaultFontPixelWidth / 2
    readonly property real _fieldWidth:      ScreenTools.defaultFontPixelWidth * 20
    readonly property var  _activeVehicle:   Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null

    EditPositionDialogController {
        id: controller
        Component.onCompleted: initValues()
    }

    component FactField: FactTextField {
        Layout.preferredWidth: root._fieldWidth
    }

    VntFlickable {
        anchors.fill:   parent
        contentHeight:  outerColumn.height

        ColumnLayout {
            id:         outerColumn
            x:          root._margin
            width:      parent.width - root._margin * 2
            spacing:    ScreenTools.defaultFontPixelHeight

            GridLayout {
                columns:        2
                columnSpacing:  root._margin
                rowSpacing:     root._margin

                VntLabel { text: qsTr("Latitude") }
                FactField { objectName: "latitudeField"; fact: controller.latitude }
                VntLabel { text: qsTr("Longitude") }
                FactField { objectName: "longitudeField"; fact: controller.longitude }
                VntButton {
                    Layout.columnSpan:  2
                    Layout.alignment:   Qt.AlignRight
                    text:               qsTr("Set Geographic")
                    onClicked: { controller.setFromGeo(); root.reject() }
                }

                Item { width: 1; height: ScreenTools.defaultFontPixelHeight; Layout.columnSpan: 2 }

                VntLabel { text: qsTr("Zone") }
                FactField { fact: controller.zone }
                VntLabel { text: qsTr("Hemisphere") }
                VntComboBox {
                    Layout.preferredWidth:  root._fieldWidth
                    model:                  controller.hemisphere.enumStrings
                    currentIndex:           controller.hemisphere.enumIndex
                    onActivated:            controller.hemisphere.enumIndex = index
                }
                VntLabel { text: qsTr("Easting") }
                FactField { fact: controller.easting }
                VntLabel { text: qsTr("Northing") }
                FactField { fact: controller.northing }
                VntButton {
                    Layout.columnSpan:  2
                    Layout.alignment:   Qt.AlignRight
                    text:               qsTr("Set UTM")
                    onClicked: { controller.setFromUTM(); root.reject() }
                }

                Item { width: 1; height: ScreenTools.defaultFontPixelHeight; Layout.columnSpan: 2 }

                VntLabel { text: qsTr("MGRS") }
                FactField { objectName: "mgrsField"; fact: controller.mgrs }
                VntButton {
                    Layout.columnSpan:  2
                    Layout.alignment:   Qt.AlignRight
                    text:               qsTr("Set MGRS")
                    onClicked: { controller.setFromMGRS(); root.reject() }
                }

                Item { width: 1; height: ScreenTools.defaultFontPixelHeight; Layout.columnSpan: 2 }

                VntButton {
                    Layout.columnSpan:  2
                    Layout.alignment:   Qt.AlignRight
                    text:               qsTr("Set From Vehicle Position")
                    visible:            !!root._activeVehicle && root._activeVehicle.coordinate.isValid
                    onClicked: { controller.setFromVehicle(); root.reject() }
                }
            }
        }
    }
}
