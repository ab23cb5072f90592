.pragma library

// Texts shared by the mission pages.

// A distance in metres as " m" below a kilometre, else " km".
function distanceText(meters) {
    if (meters === undefined || meters === null || isNaN(meters)) {
        return "-"
    }
    if (Math.abs(meters) < 1000) {
        return meters.toFixed(1) + " m"
    }
    return (meters / 1000).toFixed(2) + " km"
}

// An area in square metres as " m²" below a hectare, then " ha", and
// " km²" from a square kilometre.
function areaText(squareMeters) {
    if (squareMeters === undefined || squareMeters === null || isNaN(squareMeters)) {
        return "-"
    }
    if (squareMeters < 10000) {
        return squareMeters.toFixed(1) + " m²"
    }
    if (squareMeters < 1000000) {
        return (squareMeters / 10000).toFixed(2) + " ha"
    }
    return (squareMeters / 1000000).toFixed(3) + " km²"
}

// An area in mu (1 mu = 666.67 m²).
function areaMuText(squareMeters) {
    if (squareMeters === undefined || squareMeters === null || isNaN(squareMeters)) {
        return "-"
    }
    return (squareMeters / (10000 / 15)).toFixed(1) + " mu"
}

// A number for an edit field: NaN shows empty.
function numberText(value, decimals) {
    if (value === undefined || value === null || isNaN(value)) {
        return ""
    }
    return Number(value).toFixed(decimals)
}

// The icon of a mission type in the list.
function missionIcon(type) {
    switch (type) {
    case 0: case 1: case 2:
        return "qrc:/src/FlightDisplay/images/mappingWhite.svg"
    case 10:
        return "qrc:/src/FlightDisplay/images/wayPointWhite.svg"
    case 11:
        return "qrc:/src/FlightDisplay/images/fenceWhite.svg"
    case 13:
        return "qrc:/src/FlightDisplay/images/circleFlightWhite.svg"
    default:
        return "qrc:/src/FlightDisplay/images/questionWhite.svg"
    }
}

// What a route's altitude flown in a MAVLink frame is measured from: above
// sea level (frame 0) or above terrain (10) for a route kept as the vehicle
// held it (or one that follows the terrain), above home (3) where the page's
// own routes fly. A route whose heights are all above home names none
// (empty); nameHome names home too, in a route with other references.
function altitudeReference(frame, nameHome) {
    switch (frame) {
    case 0: return qsTr("Altitude above sea level")
    case 10: return qsTr("Altitude above terrain")
    case 3: return nameHome ? qsTr("Altitude above home") : ""
    default: return ""
    }
}
