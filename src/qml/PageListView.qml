import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A column of page buttons beside the page that is selected: the settings and
// analyze views. Each page entry has a title and the url of its QML document.
Rectangle {
    id:    pageListView
    color: _vntPal.window

    property var pages: []
    property int currentIndex: 0

    readonly property var    currentPage: pages && currentIndex < pages.length ? pages[currentIndex] : null
    readonly property string currentPageTitle: currentPage ? currentPage.title : ""
    readonly property var    pageItem: _pageLoader.item

    VntPalette { id: _vntPal }

    VntFlickable {
        id:                 _buttonColumnFlickable
        anchors.top:        parent.top
        anchors.bottom:     parent.bottom
        anchors.left:       parent.left
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        width:              _buttonColumn.width
        contentHeight:      _buttonColumn.height
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id:      _buttonColumn
            spacing: ScreenTools.defaultFontPixelHeight / 2

            Repeater {
                model: pageListView.pages
                VntButton {
                    objectName:         "pageButton_" + modelData.title
                    text:               modelData.title
                    checked:            index === pageListView.currentIndex
                    Layout.fillWidth:   true
                    onClicked:          pageListView.currentIndex = index
                }
            }
        }
    }

    Loader {
        id:                 _pageLoader
        anchors.top:        parent.top
        anchors.bottom:     parent.bottom
        anchors.right:      parent.right
        anchors.left:       _buttonColumnFlickable.right
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        source:             pageListView.currentPage ? pageListView.currentPage.url : ""
    }
}
