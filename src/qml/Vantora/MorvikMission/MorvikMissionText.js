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

// Degrees from the text of coordinate fields, the inverse of what the pages
// show. With minutes and seconds the fields are those of the floor-based
// display (the controller's getCoordDeg, getCoordMin, getCoordSec): the
// degrees are floor(value) and the minutes and seconds count upwards from
// them, so -35.366° shows as -36° 38' 2.4000" and the parts add with their
// own signs (-36 + 38/60 + 2.4/3600). Without them (both empty or left out)
// degText holds decimal degrees. NaN for a text that is not a number, whole
// degrees with a fraction, minutes outside 0..59, seconds outside 0..60 (60
// shows when the seconds of the display round up), or a result beyond
// ±limit (90 for a latitude, 180 for a longitude).
function degreesFromText(degText, minText, secText, limit) {
    var deg = String(degText === undefined || degText === null ? "" : degText).trim()
    var min = String(minText === undefined || minText === null ? "" : minText).trim()
    var sec = String(secText === undefined || secText === null ? "" : secText).trim()
    var decimal = /^[+-]?(\d+\.?\d*|\.\d+)$/
    var value
    if (min === "" && sec === "") {
        if (!decimal.test(deg)) {
            return NaN
        }
        value = parseFloat(deg)
    } else {
        if (!/^[+-]?\d+$/.test(deg) || !/^\d+$/.test(min) || !/^(\d+\.?\d*|\.\d+)$/.test(sec)) {
            return NaN
        }
        var d = parseInt(deg, 10)
        var m = parseInt(min, 10)
        var s = parseFloat(sec)
        if (m > 59 || s > 60) {
            return NaN
        }
        value = m / 60 + d + s / 3600
    }
    if (!isFinite(value) || Math.abs(value) > limit) {
        return NaN
    }
    return value
}
