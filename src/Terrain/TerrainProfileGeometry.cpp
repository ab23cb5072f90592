#include "TerrainProfileGeometry.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGNode>

namespace TerrainProfileGeometry {

QSGNode* createRoot(const QList<QColor>& colours, const QList<unsigned int>& drawingModes, float lineWidth)
{
    auto* root = new QSGNode;
    for (int i = 0; i < colours.count(); ++i) {
        auto* node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0, 0, QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(drawingModes[i]);
        geometry->setLineWidth(lineWidth);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        auto* material = new QSGFlatColorMaterial;
        material->setColor(colours[i]);
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
        root->appendChildNode(node);
    }
    return root;
}

QSGGeometryNode* child(QSGNode* root, int index)
{
    return static_cast<QSGGeometryNode*>(root->childAtIndex(index));
}

void allocate(QSGGeometryNode* node, int vertexCount)
{
    node->geometry()->allocate(vertexCount);
    node->markDirty(QSGNode::DirtyGeometry);
}

void setVertex(QSGGeometryNode* node, int index, float x, float y)
{
    node->geometry()->vertexDataAsPoint2D()[index].set(x, y);
}

void widenRange(double& minimum, double& maximum)
{
    const double margin = (maximum - minimum) * 0.1;
    maximum += margin;
    if (minimum > 0) {
        minimum = qMax(minimum - margin, 0.0);
    }
}

} // namespace TerrainProfileGeometry
