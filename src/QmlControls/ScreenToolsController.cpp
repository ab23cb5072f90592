#include "ScreenToolsController.h"

#include "VntApplication.h"

ScreenToolsController::ScreenToolsController(QObject* parent)
    : QObject(parent)
{
}

bool ScreenToolsController::isMobile() const
{
    return vntApp() && vntApp()->fakeMobile();
}

bool ScreenToolsController::hasTouch() const
{
    return isMobile();
}
