import QtQuick 2.15

// The vertical scroll indicator, created by VntFlickable and VntListView.
VntFlickableScrollIndicator {
    vertical: true
}
