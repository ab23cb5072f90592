/*
 * Builds and fills the line nodes of the terrain profile drawings. createRoot makes one empty
 * geometry node per colour; a caller then picks a node with child, sizes it with allocate and
 * writes its points with setVertex, in that order, because setVertex writes into the storage that
 * allocate made. Under the software scene graph a painter node sits last among the children and
 * draws its siblings' points with QPainter at each render, so allocate also marks that node dirty.
 */
#include "TerrainProfileGeometry.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>

namespace {

// Paints the line geometry of its sibling nodes (flat colour, lines or line
// strips) with the software scene graph's painter. It reads the vertices at
// each render, so it is marked dirty whenever a sibling is reallocated.
class TerrainLinesPainterNode : public QSGRenderNode
{
public:
    explicit TerrainLinesPainterNode(QQuickWindow* window)
        : _window(window)
    {
    }

    // The software renderer saves and restores its painter around render(), so no changed state
    // has to be reported.
    StateFlags changedStates() const override { return {}; }
    // This flag promises that render() paints inside rect(), so rect() has to cover every line,
    // its width included.
    RenderingFlags flags() const override { return BoundedRectRendering; }

    QRectF rect() const override
    {
        QRectF bounds;
        float width = 0;
        _forEachLine([&bounds, &width](const QSGGeometry* geometry, const QColor&) {
            const QSGGeometry::Point2D* points = geometry->vertexDataAsPoint2D();
            for (int i = 0; i < geometry->vertexCount(); ++i) {
                // Each point gets a tiny size because QRectF's union ignores a null rectangle.
                // Points (0, 0) and (10, 5) with a line width of 2 give x from -2 to about 12.
                bounds |= QRectF(points[i].x, points[i].y, 0.001, 0.001);
            }
            width = qMax(width, geometry->lineWidth());
        });
        return bounds.adjusted(-width, -width, width, width);
    }

    void render(const RenderState* state) override
    {
        QSGRendererInterface* renderer = _window ? _window->rendererInterface() : nullptr;
        auto* painter = renderer ? static_cast<QPainter*>(renderer->getResource(_window, QSGRendererInterface::PainterResource)) : nullptr;
        if (!painter) {
            return;
        }
        // The clip region is in window coordinates: set before the item's transform.
        painter->resetTransform();
        const QRegion* clip = state->clipRegion();
        if (clip && !clip->isEmpty()) {
            painter->setClipRegion(*clip, Qt::ReplaceClip);
        }
        painter->setTransform(matrix()->toTransform());
        painter->setOpacity(inheritedOpacity());
        painter->setRenderHint(QPainter::Antialiasing);
        _forEachLine([painter](const QSGGeometry* geometry, const QColor& colour) {
            const QSGGeometry::Point2D* points = geometry->vertexDataAsPoint2D();
            const int count = geometry->vertexCount();
            painter->setPen(QPen(colour, geometry->lineWidth()));
            if (geometry->drawingMode() == QSGGeometry::DrawLineStrip) {
                QPolygonF strip;
                for (int i = 0; i < count; ++i) {
                    strip << QPointF(points[i].x, points[i].y);
                }
                painter->drawPolyline(strip);
            } else {
                // Separate lines take the points in pairs; an odd last point has no partner and is
                // not drawn.
                for (int i = 0; i + 1 < count; i += 2) {
                    painter->drawLine(QPointF(points[i].x, points[i].y), QPointF(points[i + 1].x, points[i + 1].y));
                }
            }
        });
    }

private:
    // Visits the siblings that have vertices, in child order. The type test also skips this node
    // itself, and the material cast relies on createRoot giving its geometry nodes nothing but
    // flat-colour materials.
    template<typename Visit>
    void _forEachLine(Visit visit) const
    {
        const QSGNode* root = parent();
        for (const QSGNode* node = root ? root->firstChild() : nullptr; node; node = node->nextSibling()) {
            if (node->type() != QSGNode::GeometryNodeType) {
                continue;
            }
            const auto* geometryNode = static_cast<const QSGGeometryNode*>(node);
            const auto* material = static_cast<const QSGFlatColorMaterial*>(geometryNode->material());
            if (geometryNode->geometry() && material && geometryNode->geometry()->vertexCount() > 0) {
                visit(geometryNode->geometry(), material->color());
            }
        }
    }

    QQuickWindow* _window;
};

} // namespace

namespace TerrainProfileGeometry {

// Colours and drawing modes are paired by index, so drawingModes needs at least as many entries as
// colours. The caller gets the root; the nodes appended to it are deleted with it.
QSGNode* createRoot(const QList<QColor>& colours, const QList<unsigned int>& drawingModes, float lineWidth,
                    QQuickWindow* window)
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
    // The painter has to stay the last child: allocate looks for it there, and the line nodes keep
    // the indices of their colours.
    if (window && window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        root->appendChildNode(new TerrainLinesPainterNode(window));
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
    // The painter of the software scene graph draws the new vertices.
    if (QSGNode* painterNode = node->parent() ? node->parent()->lastChild() : nullptr) {
        if (painterNode->type() == QSGNode::RenderNodeType) {
            painterNode->markDirty(QSGNode::DirtyMaterial);
        }
    }
}

// The index must be below the count last given to allocate. Nothing is marked dirty here, so
// points are written in the same update as the allocate call.
void setVertex(QSGGeometryNode* node, int index, float x, float y)
{
    node->geometry()->vertexDataAsPoint2D()[index].set(x, y);
}

// The range 100 to 200 becomes 90 to 210, 5 to 105 becomes 0 to 115, and -20 to 80 becomes -20 to
// 90.
void widenRange(double& minimum, double& maximum)
{
    const double margin = (maximum - minimum) * 0.1;
    maximum += margin;
    if (minimum > 0) {
        minimum = qMax(minimum - margin, 0.0);
    }
}

} // namespace TerrainProfileGeometry
