// Connection helpers: a connected client socket or a listening socket from a host and a
// port given as text, for whichever IP versions the machine has addresses for. They
// report failure through their result; only the checked wrappers end the process.
#include "sturdy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int resolve_failed = -2;
constexpr unsigned long highest_port = 65535;

// A port is a decimal number of the port range, digits and nothing else. The resolver is
// more lenient even with AI_NUMERICSERV: it skips leading blanks, takes a sign, and keeps
// the low 16 bits of a larger value ("70000" is port 4464, "65536" any port), so such text
// would reach a port nobody asked for. Port 0 (any port) makes sense only for a listener.
bool is_port(const char *text, bool zero_allowed) {
    if (text == nullptr || *text == '\0')
        return false;
    unsigned long value = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(*c - '0');
        if (value > highest_port)
            return false;
    }
    return value != 0 || zero_allowed;
}

// The resolved list, released on every way out of a helper.
class AddressList {
  public:
    AddressList() = default;
    ~AddressList() {
        if (list_ != nullptr)
            freeaddrinfo(list_);
    }
    AddressList(const AddressList &) = delete;
    AddressList &operator=(const AddressList &) = delete;

    // The resolver's code; text that is no port fails as an unknown service would.
    int resolve(const char *host, const char *port, int flags) {
        if (!is_port(port, (flags & AI_PASSIVE) != 0))
            return EAI_SERVICE;
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = flags;
        return getaddrinfo(host, port, &hints, &list_);
    }
    const addrinfo *first() const { return list_; }

  private:
    addrinfo *list_ = nullptr;
};

// What one entry of the walk came to.
enum class Attempt { usable, skipped, close_failed };

// Creates a socket for the entry and hands it to `use` (connect or bind); a socket that
// `use` refuses is closed. On usable, fd holds the socket.
template <typename Use>
Attempt try_entry(const addrinfo *entry, Use use, int &fd) {
    fd = socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
    if (fd < 0)
        return Attempt::skipped;
    if (use(fd, entry))
        return Attempt::usable;
    if (close(fd) < 0)
        return Attempt::close_failed;
    fd = -1;
    return Attempt::skipped;
}

// Walks the list in its order until an entry is usable. close_failure_format is printed
// with the system text when closing a refused socket fails, which ends the walk.
template <typename Use>
int walk(const AddressList &list, Use use, const char *close_failure_format) {
    for (const addrinfo *entry = list.first(); entry != nullptr; entry = entry->ai_next) {
        int fd = -1;
        switch (try_entry(entry, use, fd)) {
            case Attempt::usable:
                return fd;
            case Attempt::close_failed:
                std::fprintf(stderr, close_failure_format, std::strerror(errno));
                return -1;
            case Attempt::skipped:
                break;
        }
    }
    return -1;
}

}  // namespace

extern "C" {

int open_clientfd(const char *host, const char *port) {
    AddressList list;
    int code = list.resolve(host, port, AI_NUMERICSERV | AI_ADDRCONFIG);
    if (code != 0) {
        std::fprintf(stderr, "getaddrinfo failed (%s:%s): %s\n", host, port, gai_strerror(code));
        return resolve_failed;
    }
    auto connects = [](int fd, const addrinfo *entry) {
        return connect(fd, entry->ai_addr, entry->ai_addrlen) != -1;
    };
    return walk(list, connects, "open_clientfd: close failed: %s\n");
}

int open_listenfd(const char *port) {
    AddressList list;
    int code = list.resolve(nullptr, port, AI_PASSIVE | AI_ADDRCONFIG | AI_NUMERICSERV);
    if (code != 0) {
        std::fprintf(stderr, "getaddrinfo failed (port %s): %s\n", port, gai_strerror(code));
        return resolve_failed;
    }
    // Without SO_REUSEADDR a port stays unusable while earlier connections on it wait
    // out TCP's closing period. Its failure would only surface as a failed bind.
    auto binds = [](int fd, const addrinfo *entry) {
        const int on = 1;
        (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        return bind(fd, entry->ai_addr, entry->ai_addrlen) == 0;
    };
    int fd = walk(list, binds, "open_listenfd close failed: %s\n");
    if (fd < 0)
        return -1;
    if (listen(fd, LISTEN_BACKLOG) < 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int Open_clientfd(const char *host, const char *port) {
    int fd = open_clientfd(host, port);
    if (fd < 0)
        unix_error("Open_clientfd error");
    return fd;
}

int Open_listenfd(const char *port) {
    int fd = open_listenfd(port);
    if (fd < 0)
        unix_error("Open_listenfd error");
    return fd;
}

}  // extern "C"
