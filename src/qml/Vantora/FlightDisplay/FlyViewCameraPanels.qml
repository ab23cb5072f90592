import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The camera panels of the fly view, shown while the active vehicle has a
// camera or pod: which camera, then its photo-and-video panel and its
// gimbal panel, and the NextVision and methane panels when such a camera is
// present. The header folds the panel away to free the map.
Rectangle {
    id:             root
    color:          Qt.rgba(_vntPal.window.r, _vntPal.window.g, _vntPal.window.b, 0.85)
    radius:         ScreenTools.defaultFontPixelWidth / 2
    border.color:   _vntPal.text
    border.width:   1
    implicitHeight: _column.implicitHeight + 2 * _margin
    visible:        cameraCount > 0

    property var cameraManager: null

    readonly property var  _cameras:      cameraManager ? cameraManager.cameras : null
    readonly property int  cameraCount:   _cameras ? _cameras.count : 0
    // Read again whenever cameras come or go (the manager keeps the index
    // and does not signal a new current camera then).
    readonly property var  camera:        cameraManager && cameraCount > 0 ? cameraManager.currentCameraInstance : null
    readonly property var  methaneCamera: cameraManager ? cameraManager.zuVUCamera : null
    readonly property var  nextVisionCamera: {
        cameraCount
        for (var i = 0; _cameras && i < _cameras.count; i++) {
            var candidate = _cameras.get(i)
            if (candidate && candidate.dectorTypeModel !== undefined) {
                return candidate
            }
        }
        return null
    }

    // Which page shows: "camera", "gimbal", "nextVision" or "methane"; the
    // first one the cameras offer when the chosen one is not offered.
    property string page: "camera"
    readonly property var _pages: {
        var list = []
        if (camera) {
            list.push({ name: "camera", text: qsTr("Photo & video") })
            list.push({ name: "gimbal", text: qsTr("Gimbal") })
        }
        if (nextVisionCamera) {
            list.push({ name: "nextVision", text: qsTr("NextVision") })
        }
        if (methaneCamera) {
            list.push({ name: "methane", text: qsTr("Methane") })
        }
        return list
    }
    readonly property string shownPage: {
        for (var i = 0; i < _pages.length; i++) {
            if (_pages[i].name === page) {
                return page
            }
        }
        return _pages.length > 0 ? _pages[0].name : ""
    }
    property bool folded: false

    readonly property real _margin: ScreenTools.defaultFontPixelWidth / 2

    VntPalette { id: _vntPal }

    ColumnLayout {
        id:                 _column
        anchors.left:       parent.left
        anchors.right:      parent.right
        anchors.top:        parent.top
        anchors.margins:    root._margin
        spacing:            root._margin

        RowLayout {
            id:                 _header
            Layout.fillWidth:   true
            VntComboBox {
                objectName:         "cameraSelector"
                Layout.fillWidth:   true
                model:              root.cameraManager ? root.cameraManager.cameraLabels : []
                currentIndex:       root.cameraManager ? root.cameraManager.currentCamera : 0
                onActivated:        root.cameraManager.currentCamera = index
            }
            VntButton {
                objectName:     "cameraPanelsFoldButton"
                text:           root.folded ? "+" : "-"
                heightFactor:   0.25
                onClicked:      root.folded = !root.folded
            }
        }

        Flow {
            id:                 _pageButtons
            objectName:         "cameraPageButtons"
            visible:            !root.folded && root._pages.length > 1
            Layout.fillWidth:   true
            spacing:            root._margin
            Repeater {
                model: root._pages
                VntButton {
                    objectName:     "cameraPage_" + modelData.name
                    text:           modelData.text
                    heightFactor:   0.25
                    pointSize:      ScreenTools.smallFontPointSize
                    checked:        root.shownPage === modelData.name
                    onClicked:      root.page = modelData.name
                }
            }
        }

        Flickable {
            id:                     _flick
            objectName:             "cameraPanelsFlick"
            visible:                !root.folded
            Layout.fillWidth:       true
            Layout.preferredHeight: Math.min(contentHeight, root._maxContentHeight)
            contentHeight:          _pageLoader.item ? _pageLoader.item.implicitHeight : 0
            contentWidth:           width
            clip:                   true
            boundsBehavior:         Flickable.StopAtBounds
            ScrollBar.vertical:     ScrollBar { policy: _flick.contentHeight > _flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

            Loader {
                id:         _pageLoader
                width:      _flick.width - ScreenTools.defaultFontPixelWidth
                sourceComponent: root.shownPage === "camera" ? _cameraPage
                               : root.shownPage === "gimbal" ? _gimbalPage
                               : root.shownPage === "nextVision" ? _nextVisionPage
                               : root.shownPage === "methane" ? _methanePage : null
            }
        }
    }

    // The room the pages may take before they scroll.
    property real maximumHeight: ScreenTools.defaultFontPixelHeight * 30
    readonly property real _maxContentHeight: Math.max(ScreenTools.defaultFontPixelHeight * 4,
                                                       maximumHeight - 4 * _margin - _header.implicitHeight
                                                       - (_pageButtons.visible ? _pageButtons.implicitHeight + _margin : 0))

    Component {
        id: _cameraPage
        CameraPanel {
            objectName: "cameraPanel"
            camera:     root.camera
        }
    }
    Component {
        id: _gimbalPage
        GimbalPanel {
            objectName:     "gimbalPanel"
            camera:         root.camera
            cameraManager:  root.cameraManager
        }
    }
    Component {
        id: _nextVisionPage
        NextVisionPanel {
            objectName: "nextVisionPanel"
            camera:     root.nextVisionCamera
        }
    }
    Component {
        id: _methanePage
        MethanePanel {
            objectName: "methanePanel"
            camera:     root.methaneCamera
        }
    }
}
