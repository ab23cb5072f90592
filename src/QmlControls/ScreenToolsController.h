#pragma once

#include <QObject>

// Screen facts for the QML screen tools. Each QML object may make its own
// (type "ScreenToolsController") and the engine also holds one as a singleton.
class ScreenToolsController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isMobile READ isMobile CONSTANT)
    Q_PROPERTY(bool hasTouch READ hasTouch CONSTANT)

public:
    explicit ScreenToolsController(QObject* parent = nullptr);

    // A desktop station acts as a mobile one only under "--fake-mobile".
    bool isMobile() const;
    bool hasTouch() const;
};
