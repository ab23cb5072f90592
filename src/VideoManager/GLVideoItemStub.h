#pragma once

#include <QQuickItem>

// Stands in for GStreamer's QML video item, so that QML which declares one
// loads although the station decodes video without GStreamer. Shows nothing.
class GLVideoItemStub : public QQuickItem
{
    Q_OBJECT

public:
    explicit GLVideoItemStub(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};
