import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The image geotagging page: a flight log and a folder of survey pictures
// give tagged copies in the save folder (or "TAGGED" inside the picture folder).
AnalyzePage {
    id:                 root
    pageName:           qsTr("GeoTag Images")
    pageDescription:    qsTr("GeoTag Images is used to tag a set of images from a survey mission with gps coordinates. You must provide the binary log from the flight as well as the directory which contains the images to tag.")

    property var _savePath: Vantora.settingsManager && Vantora.settingsManager.appSettings
                            ? String(Vantora.settingsManager.appSettings.savePath.rawValue) : ""

    GeoTagController { id: geoController }
    VntPalette { id: _vntPal }

    // The controller takes file URLs; the dialogs hand over local paths.
    function _fileUrl(path) {
        return path.startsWith("/") ? "file://" + path : "file:///" + path
    }

    pageComponent: Component {
        ColumnLayout {
            spacing: ScreenTools.defaultFontPixelHeight

            VntLabel {
                objectName:         "geoTagError"
                text:               geoController.errorMessage
                color:              _vntPal.warningText
                visible:            text !== ""
                wrapMode:           Text.WordWrap
                Layout.fillWidth:   true
            }

            VntProgressBar {
                objectName:         "geoTagProgress"
                value:              geoController.progress / 100
                showValue:          true
                Layout.fillWidth:   true
            }

            GridLayout {
                columns:        2
                columnSpacing:  ScreenTools.defaultFontPixelWidth
                rowSpacing:     ScreenTools.defaultFontPixelHeight / 2
                enabled:        !geoController.inProgress

                VntButton {
                    objectName: "selectLogButton"
                    text:       qsTr("Select log file")
                    onClicked:  _logDialog.openForLoad()
                }
                VntLabel { text: geoController.logFile; elide: Text.ElideMiddle; Layout.fillWidth: true }

                VntButton {
                    objectName: "selectImagesButton"
                    text:       qsTr("Select image directory")
                    onClicked:  _imageDialog.openForLoad()
                }
                VntLabel { text: geoController.imageDirectory; elide: Text.ElideMiddle; Layout.fillWidth: true }

                VntButton {
                    objectName: "selectSaveButton"
                    text:       qsTr("(Optional) Select save directory")
                    onClicked:  _saveDialog.openForLoad()
                }
                VntLabel {
                    text:               geoController.saveDirectory === "" ? qsTr("/TAGGED folder in your image folder") : geoController.saveDirectory
                    elide:              Text.ElideMiddle
                    Layout.fillWidth:   true
                }
            }

            VntButton {
                objectName: "startTaggingButton"
                text:       geoController.inProgress ? qsTr("Cancel Tagging") : qsTr("Start Tagging")
                onClicked: {
                    if (geoController.inProgress) {
                        geoController.cancelTagging()
                    } else {
                        geoController.startTagging()
                    }
                }
            }

            Item { Layout.fillHeight: true }

            VntFileDialog {
                id:             _logDialog
                title:          qsTr("Select log file")
                nameFilters:    [qsTr("ULog file (*.ulg)"), qsTr("PX4 log file (*.px4log)"), qsTr("All Files (*)")]
                folder:         root._savePath
                onAcceptedForLoad: {
                    geoController.logFile = root._fileUrl(file)
                    close()
                }
            }
            VntFileDialog {
                id:             _imageDialog
                title:          qsTr("Select image directory")
                selectFolder:   true
                folder:         root._savePath
                onAcceptedForLoad: {
                    geoController.imageDirectory = root._fileUrl(file)
                    close()
                }
            }
            VntFileDialog {
                id:             _saveDialog
                title:          qsTr("Select save directory")
                selectFolder:   true
                folder:         root._savePath
                onAcceptedForLoad: {
                    geoController.saveDirectory = root._fileUrl(file)
                    close()
                }
            }
        }
    }
}
