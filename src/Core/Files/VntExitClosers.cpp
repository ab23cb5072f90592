#include "VntExitClosers.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

// Held while a closer runs: remove() waits for it.
std::mutex& closersMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Under closersMutex(); ids in the order the closers were added.
std::map<int, VntExitClosers::Closer>& closers()
{
    static std::map<int, VntExitClosers::Closer> registered;
    return registered;
}

int s_lastId = 0;   // under closersMutex()

} // namespace

int VntExitClosers::add(Closer closer)
{
    std::lock_guard<std::mutex> lock(closersMutex());
    const int id = ++s_lastId;
    closers().emplace(id, std::move(closer));
    return id;
}

void VntExitClosers::remove(int id)
{
    if (id == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(closersMutex());
    closers().erase(id);
}

void VntExitClosers::closeAll(Clock::time_point deadline)
{
    std::lock_guard<std::mutex> lock(closersMutex());
    for (auto& entry : closers()) {
        entry.second(deadline);
    }
}
