// Checked wrappers for sockets, address resolution and the older host lookup.
#include "sturdy.h"

#include "checks_internal.h"

using sturdy::unless_negative;
using sturdy::unless_null;

namespace {

// The resolver calls return their own code (EAI_*), not an errno value.
int unless_resolver_code(int code, const char *msg) {
    if (code != 0)
        gai_error(code, msg);
    return code;
}

// The older lookups leave their reason in h_errno, which the report does not describe.
hostent *unless_no_host(hostent *host, const char *msg) {
    if (host == nullptr)
        dns_error(msg);
    return host;
}

}  // namespace

extern "C" {

int Socket(int domain, int type, int protocol) {
    return unless_negative(socket(domain, type, protocol), "Socket error");
}

int Setsockopt(int fd, int level, int name, const void *value, socklen_t length) {
    return unless_negative(setsockopt(fd, level, name, value, length), "Setsockopt error");
}

int Bind(int fd, const struct sockaddr *addr, socklen_t length) {
    return unless_negative(bind(fd, addr, length), "Bind error");
}

int Listen(int fd, int backlog) {
    return unless_negative(listen(fd, backlog), "Listen error");
}

int Accept(int fd, struct sockaddr *addr, socklen_t *length) {
    return unless_negative(accept(fd, addr, length), "Accept error");
}

int Connect(int fd, const struct sockaddr *addr, socklen_t length) {
    return unless_negative(connect(fd, addr, length), "Connect error");
}

int Getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                struct addrinfo **result) {
    return unless_resolver_code(getaddrinfo(node, service, hints, result), "Getaddrinfo error");
}

int Getnameinfo(const struct sockaddr *addr, socklen_t addrlen, char *host, socklen_t hostlen,
                char *serv, socklen_t servlen, int flags) {
    return unless_resolver_code(getnameinfo(addr, addrlen, host, hostlen, serv, servlen, flags),
                                "Getnameinfo error");
}

void Freeaddrinfo(struct addrinfo *list) {
    freeaddrinfo(list);
}

const char *Inet_ntop(int family, const void *src, char *dst, socklen_t size) {
    return unless_null(inet_ntop(family, src, dst, size), "Inet_ntop error");
}

// 0 means the text is no address of the family (errno untouched, so no system text);
// -1 means the family itself is not supported.
int Inet_pton(int family, const char *src, void *dst) {
    int result = inet_pton(family, src, dst);
    if (result == 0)
        app_error("inet_pton error: invalid dotted-decimal address");
    return unless_negative(result, "Inet_pton error");
}

struct hostent *Gethostbyname(const char *name) {
    return unless_no_host(gethostbyname(name), "Gethostbyname error");
}

struct hostent *Gethostbyaddr(const void *addr, socklen_t length, int type) {
    return unless_no_host(gethostbyaddr(addr, length, type), "Gethostbyaddr error");
}

}  // extern "C"
