#pragma once

#include <QString>

#include <functional>

// The user messages of the vendor's missions: the indicator line of the main
// window (shown for a number of milliseconds), the message dialog, and spoken
// text. Every message also reaches the observer, when one is set, so that
// tests read what the operator would see without a main window.
//
// GUI thread only.
namespace MorvikMessages
{
    enum Kind { Indicator, Dialog, Speech };

    void showIndicator(int msecs, const QString& text);
    void showDialog(const QString& text, const QString& title);
    void say(const QString& text);

    // While one lives nothing is shown or said, and the observer hears
    // nothing (a mission's items built in the background).
    class Muted
    {
    public:
        Muted();
        ~Muted();
        Muted(const Muted&) = delete;
        Muted& operator=(const Muted&) = delete;
    };

    // kind, msecs (0 for dialogs and speech), text (a dialog's title is not passed).
    using Observer = std::function<void(Kind kind, int msecs, const QString& text)>;
    void setObserver(Observer observer);
}
