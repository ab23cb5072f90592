import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The setup view: a column with one button per setup page of the active
// vehicle's setup plugin, and a last one for the parameter editor, beside the
// selected page. A page whose prerequisite page is not set up yet shows which
// one to finish first. PX4-type vehicles (the vendor's flight controller among
// them) open on the vehicle summary, which has its own button above the pages;
// they also get the vendor's "Vehicle setting" and "Advanced setting" pages.
Rectangle {
    id:    setupView
    color: _vntPal.window

    readonly property var activeVehicle:   Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property var autopilotPlugin: activeVehicle && activeVehicle.autopilot ? activeVehicle.autopilot : null
    readonly property var components:      autopilotPlugin && autopilotPlugin.vehicleComponents ? autopilotPlugin.vehicleComponents : []
    // The page picked: an index into components, parametersIndex or
    // summaryIndex. Without a summary the first page stands in for it.
    property int currentIndex: summaryIndex

    readonly property int    summaryIndex:  -1
    readonly property bool   hasSummary:    activeVehicle ? activeVehicle.px4Firmware : false
    readonly property string summarySource: "qrc:/qml/VehicleSummary.qml"
    readonly property int    shownIndex:    currentIndex === summaryIndex && !hasSummary ? 0 : currentIndex
    // The vendor's setting pages, for vehicles served as PX4-type.
    readonly property bool   hasVendorPages:        hasSummary
    readonly property int    vehicleSettingIndex:   -2
    readonly property int    advancedSettingIndex:  -3
    readonly property string vehicleSettingSource:  "qrc:/qml/Vantora/MorvikPlugin/MorvikVehicleSetting.qml"
    readonly property string advancedSettingSource: "qrc:/qml/Vantora/MorvikPlugin/MorvikAdvancedSetting.qml"

    readonly property var    currentComponent: shownIndex >= 0 && shownIndex < components.length ? components[shownIndex] : null
    // The page shown, as its document expects to find it in its context
    // (its heading reads "<name> Setup").
    readonly property var    vehicleComponent: currentComponent
    // The parameter editor follows the setup plugin's pages.
    readonly property int    parametersIndex:  components.length
    readonly property string parametersSource: "qrc:/qml/SetupParameterEditor.qml"
    // The page that must be set up first, named by the setup plugin.
    readonly property string prerequisite:     currentComponent && autopilotPlugin && autopilotPlugin.prerequisiteSetup
                                               ? autopilotPlugin.prerequisiteSetup(currentComponent) : ""

    // Pages take the active vehicle when made: a new vehicle makes them anew.
    onActiveVehicleChanged: {
        currentIndex = summaryIndex
        _pageLoader.active = false
        _pageLoader.active = true
    }

    VntPalette { id: _vntPal }

    VntLabel {
        anchors.centerIn:   parent
        width:              parent.width * 0.8
        horizontalAlignment: Text.AlignHCenter
        wrapMode:           Text.WordWrap
        visible:            !setupView.activeVehicle
        text:               qsTr("Vehicle setup pages are shown once a vehicle is connected.")
    }

    VntFlickable {
        id:                 _buttonColumnFlickable
        anchors.top:        parent.top
        anchors.bottom:     parent.bottom
        anchors.left:       parent.left
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        width:              _buttonColumn.width
        contentHeight:      _buttonColumn.height
        flickableDirection: Flickable.VerticalFlick
        visible:            !!setupView.activeVehicle

        ColumnLayout {
            id:      _buttonColumn
            spacing: ScreenTools.defaultFontPixelHeight / 2

            IndicatorButton {
                objectName:         "summaryButton"
                text:               qsTr("Summary")
                indicatorGreen:     true
                visible:            setupView.hasSummary
                checked:            setupView.shownIndex === setupView.summaryIndex
                Layout.fillWidth:   true
                onClicked:          setupView.currentIndex = setupView.summaryIndex
            }

            VntButton {
                objectName:         "vehicleSettingButton"
                text:               qsTr("Vehicle setting")
                visible:            setupView.hasVendorPages
                checked:            setupView.shownIndex === setupView.vehicleSettingIndex
                Layout.fillWidth:   true
                onClicked:          setupView.currentIndex = setupView.vehicleSettingIndex
            }

            VntButton {
                objectName:         "advancedSettingButton"
                text:               qsTr("Advanced setting")
                visible:            setupView.hasVendorPages
                checked:            setupView.shownIndex === setupView.advancedSettingIndex
                Layout.fillWidth:   true
                onClicked:          setupView.currentIndex = setupView.advancedSettingIndex
            }

            Repeater {
                model: setupView.components
                IndicatorButton {
                    text:               modelData.name
                    indicatorGreen:     modelData.setupComplete
                    checked:            index === setupView.shownIndex
                    Layout.fillWidth:   true
                    onClicked:          setupView.currentIndex = index
                }
            }

            VntButton {
                objectName:         "parametersButton"
                text:               qsTr("Parameters")
                checked:            setupView.shownIndex === setupView.parametersIndex
                Layout.fillWidth:   true
                onClicked:          setupView.currentIndex = setupView.parametersIndex
            }
        }
    }

    VntLabel {
        anchors.centerIn:   _pageLoader
        width:              _pageLoader.width * 0.8
        wrapMode:           Text.WordWrap
        visible:            setupView.prerequisite !== ""
        text:               setupView.currentComponent
                            ? qsTr("%1 setup must be completed prior to %2 setup.").arg(setupView.prerequisite).arg(setupView.currentComponent.name)
                            : ""
    }

    // A page with nothing to set on this vehicle (the frame page of a plane):
    // its purpose and why it is empty, not a blank area.
    VntLabel {
        objectName:         "setupPageNotNeeded"
        anchors.centerIn:   _pageLoader
        width:              _pageLoader.width * 0.8
        wrapMode:           Text.WordWrap
        visible:            !!setupView.activeVehicle && !!setupView.currentComponent && setupView.prerequisite === ""
                            && (!setupView.currentComponent.setupSource || setupView.currentComponent.setupSource.toString() === "")
        text:               setupView.currentComponent
                            ? setupView.currentComponent.description + "\n\n"
                              + qsTr("This vehicle needs no %1 setup.").arg(setupView.currentComponent.name)
                            : ""
    }

    Loader {
        id:                 _pageLoader
        anchors.top:        parent.top
        anchors.bottom:     parent.bottom
        anchors.right:      parent.right
        anchors.left:       _buttonColumnFlickable.right
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        objectName:         "setupPageLoader"
        // No vehicle, no page: the message above stands alone.
        visible:            !!setupView.activeVehicle
        source:             !setupView.activeVehicle ? ""
                            : setupView.shownIndex === setupView.summaryIndex ? setupView.summarySource
                            : setupView.shownIndex === setupView.parametersIndex ? setupView.parametersSource
                            : setupView.shownIndex === setupView.vehicleSettingIndex ? setupView.vehicleSettingSource
                            : setupView.shownIndex === setupView.advancedSettingIndex ? setupView.advancedSettingSource
                            : setupView.currentComponent && setupView.prerequisite === "" && setupView.currentComponent.setupSource
                            ? setupView.currentComponent.setupSource : ""
    }
}
