#pragma once

class QString;

// How setup-page controllers talk to the operator: spoken through the
// application's audio output and shown as application messages. Both do
// nothing without an application (tests of bare controllers). GUI thread only.
namespace SetupFeedback {

void say(const QString& text);
void showMessage(const QString& text);

} // namespace SetupFeedback
