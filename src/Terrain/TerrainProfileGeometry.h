#pragma once

#include <QColor>
#include <QList>

class QQuickWindow;
class QSGGeometryNode;
class QSGNode;

// What the two terrain profile items share: their line nodes, the vertical
// range rule and the mapping of (route distance, height) to item coordinates.
namespace TerrainProfileGeometry {

// A root node with one child per colour: each child owns a 2-D float geometry
// (16-bit index type, no indices) with the drawing mode and line width given
// and a flat-colour material.
// Under the software scene graph (window's), which leaves geometry nodes
// undrawn, a last child paints the lines of the others with QPainter.
QSGNode* createRoot(const QList<QColor>& colours, const QList<unsigned int>& drawingModes, float lineWidth,
                    QQuickWindow* window);
QSGGeometryNode* child(QSGNode* root, int index);
// Reallocates a child's geometry to vertexCount vertices and flags it changed.
void allocate(QSGGeometryNode* node, int vertexCount);
void setVertex(QSGGeometryNode* node, int index, float x, float y);

// The range drawn: 10 % of the span above the maximum and, for a positive
// minimum only, below it (never below 0).
void widenRange(double& minimum, double& maximum);

// Item y of height h: minimum on the bottom edge, maximum on the top edge.
inline float yFor(double height, double minimum, double maximum, double itemHeight)
{
    return float(itemHeight - (height - minimum) / (maximum - minimum) * itemHeight);
}

} // namespace TerrainProfileGeometry
