#pragma once

#include <QtGlobal>

#include <csignal>
#include <sys/resource.h>

// While one lives, no file of this process may grow beyond the given number
// of bytes (RLIMIT_FSIZE): a write past it fails with EFBIG ("File too
// large"), as writes fail on a disk that has no room left, also for root and
// without any privilege. SIGXFSZ, which the kernel sends with such a failed
// write and which would end the process, is ignored meanwhile. The earlier
// limit and signal handling come back at the end of the scope.
//
// Every thread of the process is under the limit while it lasts: keep the
// scope to the write under test.
class VntFileSizeLimit
{
public:
    explicit VntFileSizeLimit(qint64 bytes)
    {
        _signalKept = sigaction(SIGXFSZ, nullptr, &_previousAction) == 0;
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, nullptr);
        if (getrlimit(RLIMIT_FSIZE, &_previousLimit) == 0) {
            struct rlimit limit = _previousLimit;
            limit.rlim_cur = static_cast<rlim_t>(bytes);
            _active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
    }

    ~VntFileSizeLimit()
    {
        if (_active) {
            setrlimit(RLIMIT_FSIZE, &_previousLimit);
        }
        if (_signalKept) {
            sigaction(SIGXFSZ, &_previousAction, nullptr);
        }
    }

    VntFileSizeLimit(const VntFileSizeLimit&) = delete;
    VntFileSizeLimit& operator=(const VntFileSizeLimit&) = delete;

    // False when the limit could not be set (the test cannot go on then).
    bool active() const { return _active; }

private:
    struct rlimit    _previousLimit = {};
    struct sigaction _previousAction = {};
    bool             _active = false;
    bool             _signalKept = false;
};
