import QtQuick 2.15

// The horizontal scroll indicator, created by VntFlickable and VntListView.
VntFlickableScrollIndicator {
    vertical: false
}
