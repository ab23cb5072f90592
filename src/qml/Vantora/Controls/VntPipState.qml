import QtQuick 2.15

// Where its parent (the video or the map, say) is shown: in one of the two
// picture-in-picture overlays, full size, or in a window of its own. The
// overlays set the state.
Item {
    id: pipState

    property var  pipOverlay
    property var  pipOverlay2
    property bool isDark: true

    readonly property string initState:           "init"
    readonly property string pipState:            "pip"
    readonly property string pipState2:           "pip2"
    readonly property string fullState:           "full"
    readonly property string windowState:         "window"
    readonly property string windowState2:        "window2"
    readonly property string windowClosingState:  "windowClosing"
    readonly property string windowClosingState2: "windowClosing2"

    signal windowAboutToOpen()
    signal windowAboutToClose()

    state: initState

    readonly property var _client: parent

    states: [
        State {
            name: pipState.pipState
            AnchorChanges {
                target:         pipState._client
                anchors.top:    pipState.pipOverlay ? pipState.pipOverlay.top : undefined
                anchors.bottom: pipState.pipOverlay ? pipState.pipOverlay.bottom : undefined
                anchors.left:   pipState.pipOverlay ? pipState.pipOverlay.left : undefined
                anchors.right:  pipState.pipOverlay ? pipState.pipOverlay.right : undefined
            }
            PropertyChanges {
                target: pipState._client
                z:      pipState.pipOverlay ? pipState.pipOverlay.pipZOrder : 0
            }
        },
        State {
            name: pipState.pipState2
            AnchorChanges {
                target:         pipState._client
                anchors.top:    pipState.pipOverlay2 ? pipState.pipOverlay2.top : undefined
                anchors.bottom: pipState.pipOverlay2 ? pipState.pipOverlay2.bottom : undefined
                anchors.left:   pipState.pipOverlay2 ? pipState.pipOverlay2.left : undefined
                anchors.right:  pipState.pipOverlay2 ? pipState.pipOverlay2.right : undefined
            }
            PropertyChanges {
                target: pipState._client
                z:      pipState.pipOverlay2 ? pipState.pipOverlay2.pipZOrder : 0
            }
        },
        State {
            name: pipState.fullState
            AnchorChanges {
                target:         pipState._client
                anchors.top:    pipState.pipOverlay ? pipState.pipOverlay.parent.top : undefined
                anchors.bottom: pipState.pipOverlay ? pipState.pipOverlay.parent.bottom : undefined
                anchors.left:   pipState.pipOverlay ? pipState.pipOverlay.parent.left : undefined
                anchors.right:  pipState.pipOverlay ? pipState.pipOverlay.parent.right : undefined
            }
            PropertyChanges {
                target: pipState._client
                z:      pipState.pipOverlay ? pipState.pipOverlay.fullZOrder : 0
            }
        },
        State {
            name: pipState.windowState
            ParentChange {
                target: pipState._client
                parent: pipState.pipOverlay ? pipState.pipOverlay.windowContentItem : pipState._client.parent
            }
            StateChangeScript {
                script: {
                    pipState._client.anchors.fill = pipState._client.parent
                    pipState.windowAboutToOpen()
                    pipState.pipOverlay.showWindow()
                }
            }
        },
        State {
            name: pipState.windowState2
            ParentChange {
                target: pipState._client
                parent: pipState.pipOverlay2 ? pipState.pipOverlay2.windowContentItem : pipState._client.parent
            }
            StateChangeScript {
                script: {
                    pipState._client.anchors.fill = pipState._client.parent
                    pipState.windowAboutToOpen()
                    pipState.pipOverlay2.showWindow()
                }
            }
        },
        State {
            name: pipState.windowClosingState
            ParentChange {
                target: pipState._client
                parent: pipState.pipOverlay ? pipState.pipOverlay.parent : pipState._client.parent
            }
        },
        State {
            name: pipState.windowClosingState2
            ParentChange {
                target: pipState._client
                parent: pipState.pipOverlay2 ? pipState.pipOverlay2.parent : pipState._client.parent
            }
        }
    ]
}
