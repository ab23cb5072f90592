/*
 * A message is dropped while the mute depth is above zero; otherwise it goes first to the observer
 * and then to the application object, if there is one. The depth and the observer are
 * function-local statics shared by all calls, so both outlast any single message.
 */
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

// Counts living Muted objects so that they can nest: with two alive, the end of one takes the
// depth from 2 to 1 and messages stay off.
int& mutedDepth()
{
    static int depth = 0;
    return depth;
}

void notifyObserver(MorvikMessages::Kind kind, int msecs, const QString& text)
{
    if (messageObserver()) {
        messageObserver()(kind, msecs, text);
    }
}

} // namespace

MorvikMessages::Muted::Muted()
{
    mutedDepth()++;
}

MorvikMessages::Muted::~Muted()
{
    mutedDepth()--;
}

void MorvikMessages::showIndicator(int msecs, const QString& text)
{
    if (mutedDepth() > 0) {
        return;
    }
    notifyObserver(Indicator, msecs, text);
    if (VntApplication* app = vntApp()) {
        app->showIndicatorMessage(msecs, text);
    }
}

void MorvikMessages::showDialog(const QString& text, const QString& title)
{
    if (mutedDepth() > 0) {
        return;
    }
    notifyObserver(Dialog, 0, text);
    if (VntApplication* app = vntApp()) {
        app->showAppMessage(text, title);
    }
}

void MorvikMessages::say(const QString& text)
{
    if (mutedDepth() > 0) {
        return;
    }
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
