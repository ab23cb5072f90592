import QtQuick 2.15

// The fixed-wing landing pattern on the map.
LandingPatternMapVisual {
}
