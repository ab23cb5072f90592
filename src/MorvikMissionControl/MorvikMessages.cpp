#include "MorvikMessages.h"

#include "AudioOutput.h"
#include "VntApplication.h"
#include "VntToolbox.h"

namespace {

MorvikMessages::Observer& messageObserver()
{
    static MorvikMessages::Observer observer;
    return observer;
}

void notifyObserver(MorvikMessages::Kind kind, int msecs, const QString& text)
{
    if (messageObserver()) {
        messageObserver()(kind, msecs, text);
    }
}

} // namespace

void MorvikMessages::showIndicator(int msecs, const QString& text)
{
    notifyObserver(Indicator, msecs, text);
    if (VntApplication* app = vntApp()) {
        app->showIndicatorMessage(msecs, text);
    }
}

void MorvikMessages::showDialog(const QString& text, const QString& title)
{
    notifyObserver(Dialog, 0, text);
    if (VntApplication* app = vntApp()) {
        app->showAppMessage(text, title);
    }
}

void MorvikMessages::say(const QString& text)
{
    notifyObserver(Speech, 0, text);
    VntApplication* app = vntApp();
    if (app && app->toolbox() && app->toolbox()->audioOutput()) {
        app->toolbox()->audioOutput()->say(text);
    }
}

void MorvikMessages::setObserver(Observer observer)
{
    messageObserver() = std::move(observer);
}
