#pragma once

#include <chrono>
#include <functional>

// Files written on threads of their own, and how to leave them whole when the
// process has to end without its GUI thread (a GUI thread that no longer
// returns cannot run the normal shutdown, which closes them).
//
// A writer adds a closer while its thread may be writing and removes it before
// that thread or the closer's objects go. A closer asks the writer's own
// thread to finish the file (write what is queued, a container's trailer) and
// waits for it, at most until the deadline; it must never need the GUI thread.
//
// closeAll() runs every closer one after the other on the calling thread (the
// quit-signal watcher, just before it ends the process). remove() waits while
// closeAll() runs, so a closer never runs on an object being destroyed.
//
// Thread-safe; not for signal handlers.
class VntExitClosers
{
public:
    using Clock    = std::chrono::steady_clock;
    using Closer   = std::function<void(Clock::time_point deadline)>;

    // Returns the id that removes the closer again (never 0).
    static int add(Closer closer);
    // Nothing for 0 or an id already removed.
    static void remove(int id);

    static void closeAll(Clock::time_point deadline);

    VntExitClosers() = delete;
};
