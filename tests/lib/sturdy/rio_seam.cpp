#include "rio_seam.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

extern "C" {
ssize_t __real_read(int fd, void *buf, size_t n);
ssize_t __real_write(int fd, const void *buf, size_t n);
int __real_close(int fd);
int __real_socket(int domain, int type, int protocol);
int __real_listen(int fd, int backlog);
}

namespace seam {
namespace {

// Other threads (a writer feeding a pipe, a signaller) call through the seam too, so the
// plan is read under a lock and the watched descriptor is an atomic.
std::mutex lock;
bool armed = false;
bool applied = false;
Fault plan{};
int passed = 0;
std::vector<Record> records;
std::atomic<int> watched{-2};
std::atomic<int> interruptions{0};

// The effect to apply to this call, if the armed fault is due now.
bool due(Call call, int target, Effect &effect, int &error) {
    std::lock_guard guard(lock);
    if (!armed || applied || plan.call != call)
        return false;
    if (plan.target != any && plan.target != target)
        return false;
    if (passed++ < plan.nth)
        return false;
    applied = true;
    effect = plan.effect;
    error = plan.error;
    return true;
}

// Logs a call on the watched descriptor; errno survives. An interruption that the seam
// injected is logged but not counted as one the kernel made.
void note(Call call, int fd, size_t asked, ssize_t result, bool injected) {
    if (fd != watched.load())
        return;
    int error = result < 0 ? errno : 0;
    if (error == EINTR && !injected)
        interruptions.fetch_add(1);
    {
        std::lock_guard guard(lock);
        records.push_back({call, asked, result, error});
    }
    errno = error;
}

ssize_t fail(int error) {
    errno = error;
    return -1;
}

// read and write alike: Real is the unwrapped call, Buffer its buffer pointer type.
template <typename Buffer, typename Real>
ssize_t transfer(Call call, int fd, Buffer buf, size_t n, Real real) {
    Effect effect;
    int error = 0;
    bool injected = due(call, fd, effect, error);
    ssize_t result;
    if (!injected) {
        result = real(fd, buf, n);
    } else if (effect == Effect::shorten) {
        result = real(fd, buf, n > 1 ? n / 2 : n);
    } else {
        result = fail(effect == Effect::interrupt ? EINTR : error);
    }
    note(call, fd, n, result, injected);
    return result;
}

}  // namespace

void arm(const Fault &fault) {
    std::lock_guard guard(lock);
    plan = fault;
    armed = true;
    applied = false;
    passed = 0;
}

bool fired() {
    std::lock_guard guard(lock);
    return applied;
}

void watch(int fd) {
    watched.store(fd);
}

std::vector<Record> log() {
    std::lock_guard guard(lock);
    return records;
}

int real_interruptions() {
    return interruptions.load();
}

void reset() {
    std::lock_guard guard(lock);
    armed = false;
    applied = false;
    passed = 0;
    records.clear();
    watched.store(-2);
    interruptions.store(0);
}

}  // namespace seam

using seam::Call;
using seam::Effect;

extern "C" {

ssize_t __wrap_read(int fd, void *buf, size_t n) {
    return seam::transfer(Call::read, fd, buf, n, __real_read);
}

ssize_t __wrap_write(int fd, const void *buf, size_t n) {
    return seam::transfer(Call::write, fd, buf, n, __real_write);
}

int __wrap_close(int fd) {
    Effect effect;
    int error = 0;
    if (!seam::due(Call::close, fd, effect, error))
        return __real_close(fd);
    // Linux releases the descriptor even when close reports an error.
    __real_close(fd);
    return static_cast<int>(seam::fail(error));
}

int __wrap_socket(int domain, int type, int protocol) {
    Effect effect;
    int error = 0;
    if (!seam::due(Call::socket, domain, effect, error))
        return __real_socket(domain, type, protocol);
    return static_cast<int>(seam::fail(error));
}

int __wrap_listen(int fd, int backlog) {
    Effect effect;
    int error = 0;
    if (!seam::due(Call::listen, fd, effect, error))
        return __real_listen(fd, backlog);
    return static_cast<int>(seam::fail(error));
}

}  // extern "C"
