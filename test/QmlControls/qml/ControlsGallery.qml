import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls 1.4 as Controls1
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Every control of the control module once, for review: the tests load it
// and keep a screenshot of it. Not part of the product.
Rectangle {
    id:     gallery
    width:  1600
    height: 1000
    color:  _vntPal.window

    VntPalette { id: _vntPal }
    Controls1.ExclusiveGroup { id: _group }

    Flow {
        id:                 _flow
        anchors.fill:       parent
        anchors.margins:    10
        spacing:            12

        VntLabel { text: "VntLabel" }
        Rectangle {
            width: 120; height: 30; color: "#4a7a4a"
            VntMapLabel { anchors.centerIn: parent; text: "VntMapLabel" }
        }
        VntColoredImage { width: 24; height: 24; source: "qrc:/res/ArrowRight.svg"; color: "orange" }
        VehicleSummaryRow { width: 200; labelText: "Battery"; valueText: "12.6 V" }
        SectionHeader { width: 160; text: "SectionHeader"; exclusiveGroup: _group }
        VntGroupBox { title: "VntGroupBox"; VntLabel { text: "content" } }
        VntExpander { width: 260; title: "VntExpander"; subTitle: "sub"; headHeight: 30; isOpen: true }
        VntProgressBar { width: 140; value: 0.6; showValue: true }
        VntCircleProcBar { width: 100; height: 100; rangeValue: 66; title1: "Fuel"; title2: "left"; title3: "" }
        VehicleRotationCal { width: 100; height: 80; calValid: true }
        VntButton { text: "VntButton" }
        VntButton { text: "Primary"; primary: true }
        IndicatorButton { text: "IndicatorButton" }
        RoundButton { buttonImage: "qrc:/res/chevron-up.svg" }
        VntToolBarButton { text: "VntToolBarButton" }
        VntTabBar {
            VntTabButton { text: "Tab 1" }
            VntTabButton { text: "Tab 2" }
        }
        FileButton { width: 160; text: "mission.plan" }
        OfflineMapButton { width: 300; text: "Offline set"; size: "12 MB"; tiles: 300; complete: true }
        MorvikButton1 { text: "MorvikButton1"; _bottomLineShow: true }
        MorvikButton2 { width: 140; height: 50; _text: "MorvikButton2"; _showImage: true }
        VntSwitch { text: "VntSwitch"; checked: true }
        MorvikSwitch { checked: true }
        SliderSwitch { confirmText: "Slide to confirm"; width: 260 }
        VntCheckBox { text: "VntCheckBox"; checked: true }
        VntRadioButton { text: "VntRadioButton"; checked: true }
        ExclusiveGroupItem { width: 10; height: 10; exclusiveGroup: _group }
        ClickableColor { color: "tomato" }
        GimbalMoveWidget { width: 120; height: 120 }
        VntTextField { width: 160; text: "12.5"; showUnits: true; unitsLabel: "m" }
        VntComboBox { model: [ "One", "Two", "Three" ] }
        MorvikComboBox { model: [ 0, 1, 2 ]; _numberOffset: "1" }
        VntOptionsComboBox { width: 160; model: [ { text: "Show grid", checked: true }, { text: "Show trail", checked: false } ] }
        VntSlider { width: 160; from: -1; to: 1; value: 0.4; zeroCentered: true; displayValue: true }
        VntButton {
            text: "VntMenu"
            onClicked: _menu.popup()
            VntMenu {
                id: _menu
                VntMenuItem { text: "VntMenuItem" }
                VntMenuSeparator { }
            }
        }
        VntFlickable { width: 120; height: 60; contentHeight: 200; VntLabel { text: "VntFlickable" } }
        VntListView { width: 120; height: 60; model: 10; delegate: VntLabel { text: "Row " + index } }
        Item {
            width: 120; height: 60
            VntMovableItem { width: 50; height: 30; Rectangle { anchors.fill: parent; color: "steelblue" } }
        }
        Item {
            width: 100; height: 30
            VntToolInsets { id: _insets }
            DeadMouseArea { anchors.fill: parent }
            VntDynamicObjectManager { }
            VntLabel { text: "Insets " + _insets.leftEdgeCenterInset }
        }
        VntViewMessage { width: 160; height: 40; message: "VntViewMessage" }
        VntPopupDialog { VntLabel { text: "VntPopupDialog" } }
        VntFileDialog { nameFilters: [ "Plan files (*.plan)" ] }
        AnalyzePage { width: 200; height: 80; pageName: "AnalyzePage"; pageDescription: "A page"; pageComponent: Component { VntLabel { text: "page" } } }
        RallyPointEditorHeader { width: 240 }
        PlanEditToolbar {
            availableWidth: 200
            VntButton { text: "Tool" }
            VntButton { text: "Other" }
        }
        Item { width: 60; height: 40; VntPipState { } }
        Item {
            width: 120; height: 60
            DropButton {
                anchors.centerIn: parent
                buttonImage: "qrc:/res/chevron-down.svg"
                dropDownComponent: Component { VntLabel { text: "Drop-down" } }
            }
        }
        Item {
            width: 120; height: 200
            ToolStripActionList {
                id: _actions
                model: [ ToolStripAction { text: "Takeoff" }, ToolStripAction { text: "Land"; checkable: true } ]
            }
            ToolStrip {
                title: "Tools"
                maxHeight: 200
                model: _actions.model
            }
            DropPanel { }
        }
        JoystickThumbPad { width: 120; height: 120 }
        MultiRotorMotorDisplay { width: 120; height: 120; motorCount: 4; coaxial: false }
        MissionItemIndexLabel { label: "Takeoff"; index: 0; showGimbalYaw: true }
        RCView { width: 240; height: 180; chan_count: 8 }
        Item {
            width: 120; height: 80
            CameraAreaShow { anchors.fill: parent; p1: Qt.point(10, 10); p2: Qt.point(110, 20); p3: Qt.point(100, 70); p4: Qt.point(20, 60) }
        }
    }
}
