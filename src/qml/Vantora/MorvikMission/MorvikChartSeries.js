.pragma library

// The Qt Charts series type a chart data object asks for: the numbers are
// those of QAbstractSeries::SeriesType, which ChartView.createSeries takes
// (0 line, 1 area, 6 scatter, 7 spline). -1 for a type the mission charts
// do not draw.
function chartSeriesType(type) {
    switch (type) {
    case 0: case 1: case 6: case 7:
        return type
    }
    return -1
}
