// A process whose GUI thread never returns, for QuitSignalHandlerTest: it
// sets up the quit-signal handler with the bounds it is given and one exit
// closer, says "ready" on standard output and then hangs. The closer writes
// "closed" to standard output, or with "hangs" never returns.
//
//   QuitSignalStuckChild <cleanMsecs> <closeMsecs> prompt|hangs

#include "VntExitClosers.h"
#include "VntQuitSignalHandler.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

[[noreturn]] void hang()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

void say(const char* text)
{
    ssize_t written = ::write(STDOUT_FILENO, text, std::strlen(text));
    Q_UNUSED(written)
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        return 2;
    }
    QCoreApplication app(argc, argv);
    const bool closerHangs = std::strcmp(argv[3], "hangs") == 0;

    VntQuitSignalHandler handler;
    handler.setShutdownBounds(std::atoi(argv[1]), std::atoi(argv[2]));
    VntExitClosers::add([closerHangs](VntExitClosers::Clock::time_point) {
        if (closerHangs) {
            hang();
        }
        say("closed\n");
    });
    say(handler.isInstalled() ? "ready\n" : "not installed\n");
    hang();
}
