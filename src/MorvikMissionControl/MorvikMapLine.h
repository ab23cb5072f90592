#pragma once

#include "VntVertexPath.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QString>
#include <QVariantList>

class QmlObjectListModel;

// A two-point reference line of the map: its end points as a path for
// drawing and as coordinate objects for the handles, kept in step, with a
// colour and a selected end. It always has exactly two points.
//
// GUI thread only.
class MorvikMapLine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* lineModel           READ lineModel           CONSTANT)
    Q_PROPERTY(QVariantList        line                READ line                NOTIFY lineChanged)
    Q_PROPERTY(QString             lineColor           READ lineColor           WRITE setLineColor           NOTIFY lineColorChanged)
    Q_PROPERTY(int                 selectedVertexIndex READ selectedVertexIndex WRITE setSelectedVertexIndex NOTIFY selectedVertexIndexChanged)

public:
    MorvikMapLine(const QGeoCoordinate& first, const QGeoCoordinate& second, QObject* parent = nullptr);

    QmlObjectListModel* lineModel() const           { return _vertices.model(); }
    QVariantList        line() const                { return _vertices.path(); }
    QString             lineColor() const           { return _lineColor; }
    int                 selectedVertexIndex() const { return _selectedVertexIndex; }

    void setLineColor(const QString& color);
    void setSelectedVertexIndex(int index);

    // Note the order: the coordinate first, then the end (0 or 1); other ends are ignored.
    Q_INVOKABLE void adjustVertex(QGeoCoordinate coordinate, int index);

signals:
    void lineChanged();
    void lineColorChanged();
    void selectedVertexIndexChanged();

private:
    VntVertexPath _vertices;
    QString       _lineColor           = QStringLiteral("yellow");
    int           _selectedVertexIndex = 0;
};
