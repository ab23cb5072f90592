#include "SetupFeedback.h"

#include "AudioOutput.h"
#include "VntApplication.h"
#include "VntToolbox.h"

namespace SetupFeedback {

void say(const QString& text)
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    if (toolbox && toolbox->audioOutput()) {
        toolbox->audioOutput()->say(text.toLower());
    }
}

void showMessage(const QString& text)
{
    if (vntApp()) {
        vntApp()->showAppMessage(text);
    }
}

} // namespace SetupFeedback
