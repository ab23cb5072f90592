/*
 * Keeps both ends of a map line in one vertex path, filled by the constructor and later changed
 * only in place, so the count stays at two.
 */
#include "MorvikMapLine.h"

MorvikMapLine::MorvikMapLine(const QGeoCoordinate& first, const QGeoCoordinate& second, QObject* parent)
    : QObject(parent)
    , _vertices(this)
{
    _vertices.append(first);
    _vertices.append(second);
    emit lineChanged();
}

void MorvikMapLine::setLineColor(const QString& color)
{
    if (color != _lineColor) {
        _lineColor = color;
        emit lineColorChanged();
    }
}

void MorvikMapLine::setSelectedVertexIndex(int index)
{
    if (index != _selectedVertexIndex) {
        _selectedVertexIndex = index;
        emit selectedVertexIndexChanged();
    }
}

void MorvikMapLine::adjustVertex(QGeoCoordinate coordinate, int index)
{
    if (index < 0 || index >= 2) {
        return;
    }
    // Path entry first, then its handle object, so listeners to lineChanged find both updated.
    _vertices.setPathCoordinate(index, coordinate);
    _vertices.updateModelCoordinate(index);
    emit lineChanged();
}
