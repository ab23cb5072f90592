import QtQuick 2.15

// The VTOL landing pattern on the map.
LandingPatternMapVisual {
    lineColor: "#1c78be"
}
