// The connection helpers over loopback TCP, IPv4 and IPv6, with peers made by python3's
// own socket module; resolution failures, refusals, ports in use and in TCP's closing
// wait; and, through the link-time seam, failures of close, listen and socket.
#include "sturdy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "capture.h"
#include "files.h"
#include "program.h"
#include "rio_seam.h"

namespace {

using seam::Call;
using seam::Effect;
using support::open_descriptors;

// A loopback socket of the family, bound to a port that the kernel chose.
int bound_loopback(int family) {
    int fd = socket(family, SOCK_STREAM, 0);
    sockaddr_storage addr{};
    socklen_t len;
    if (family == AF_INET) {
        auto *in = reinterpret_cast<sockaddr_in *>(&addr);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *in;
    } else {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&addr);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        len = sizeof *in6;
    }
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), len), 0) << strerror(errno);
    return fd;
}

// The port that a bound socket holds, as text for the helpers.
std::string port_of(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0) << strerror(errno);
    in_port_t port = addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port
                                                : reinterpret_cast<sockaddr_in *>(&addr)->sin_port;
    return std::to_string(ntohs(port));
}

// A port on which nothing listens, held for as long as the object lives: one socket bound
// to it on every IPv4 and IPv6 address and never listening. Connections to it are refused,
// and no test running beside this one can take the port meanwhile (a port looked up, let go
// and bound again later could be).
class RefusingPort {
  public:
    RefusingPort() {
        fd_ = socket(AF_INET6, SOCK_STREAM, 0);
        const int off = 0;
        EXPECT_EQ(setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off), 0);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_any;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0)
            << strerror(errno);
        port_ = port_of(fd_);
    }
    ~RefusingPort() { close(fd_); }
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    const char *port() const { return port_.c_str(); }

  private:
    int fd_;
    std::string port_;
};

int family_of(int fd) {
    int family = 0;
    socklen_t len = sizeof family;
    EXPECT_EQ(getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &family, &len), 0);
    return family;
}

// A python3 client in the background: connects, sends one line, prints the reply line.
std::future<support::Outcome> python_client(const std::string &host, const std::string &port,
                                            const std::string &line) {
    const std::string script =
        "import socket, sys\n"
        "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=20)\n"
        "s.sendall(sys.argv[3].encode() + b'\\n')\n"
        "sys.stdout.write(s.makefile().readline())\n";
    return std::async(std::launch::async, [=] {
        return support::run({"python3", "-c", script, host, port, line}, {.timeout_seconds = 30});
    });
}

// Serves one connection on the listening descriptor: reads a line, writes it back.
void echo_one(int listenfd) {
    int conn = accept(listenfd, nullptr, nullptr);
    ASSERT_GE(conn, 0) << strerror(errno);
    rio_reader reader;
    Rio_readinitb(&reader, conn);
    char line[256];
    ssize_t n = Rio_readlineb(&reader, line, sizeof line);
    Rio_writen(conn, line, static_cast<size_t>(n));
    close(conn);
}

TEST(OpenListenfd, ServesAPythonClient) {
    for (const char *host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        int listenfd = Open_listenfd("0");
        const std::string port = port_of(listenfd);
        auto client = python_client(host, port, std::string("hello via ") + host);
        echo_one(listenfd);
        support::Outcome out = client.get();
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out, std::string("hello via ") + host + "\n");
        close(listenfd);
    }
}

// With no IPv4 socket to be had, the walk goes on to the IPv6 wildcard address.
TEST(OpenListenfd, FallsBackToTheNextFamily) {
    seam::arm({Call::socket, Effect::fail, 0, AF_INET, EAFNOSUPPORT});
    int listenfd = open_listenfd("0");
    seam::reset();
    ASSERT_GE(listenfd, 0);
    const std::string port = port_of(listenfd);
    EXPECT_EQ(family_of(listenfd), AF_INET6);
    auto client = python_client("::1", port, "hello over IPv6");
    echo_one(listenfd);
    support::Outcome out = client.get();
    EXPECT_EQ(out.out, "hello over IPv6\n") << out.err;
    close(listenfd);
}

// A python3 server on a listening socket that the test made: accepts one connection and
// answers the line it reads with "echo: " and the line.
TEST(OpenClientfd, TalksToAPythonServer) {
    const struct {
        const char *host;
        int family;
    } cases[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6}, {"localhost", AF_INET}};
    const std::string script =
        "import socket, sys\n"
        "s = socket.socket(fileno=int(sys.argv[1]))\n"
        "c, _ = s.accept()\n"
        "c.sendall(b'echo: ' + c.makefile('rb').readline())\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        int server = bound_loopback(c.family);
        ASSERT_EQ(listen(server, 1), 0);
        auto peer = std::async(std::launch::async, [&] {
            return support::run({"python3", "-c", script, std::to_string(server)},
                                {.timeout_seconds = 30});
        });
        int fd = Open_clientfd(c.host, port_of(server).c_str());
        EXPECT_EQ(family_of(fd), c.family);
        Rio_writen(fd, "ping\n", 5);
        rio_reader reader;
        Rio_readinitb(&reader, fd);
        char line[64];
        EXPECT_EQ(Rio_readlineb(&reader, line, sizeof line), 11);
        EXPECT_STREQ(line, "echo: ping\n");
        support::Outcome out = peer.get();
        EXPECT_EQ(out.status, 0) << out.err;
        close(fd);
        close(server);
    }
}

// The resolver's own verdict on the same request, for the expected line.
std::string resolver_text(const char *host, const char *port, int flags) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo *list = nullptr;
    int code = getaddrinfo(host, port, &hints, &list);
    if (code == 0)
        freeaddrinfo(list);
    EXPECT_NE(code, 0) << host << " " << port << " resolved";
    return gai_strerror(code);
}

TEST(ConnectionHelpers, UnresolvableNameGivesMinusTwoAndOneLine) {
    const std::string line =
        "getaddrinfo failed (nowhere.invalid:80): " +
        resolver_text("nowhere.invalid", "80", AI_NUMERICSERV | AI_ADDRCONFIG) + "\n";
    int before = open_descriptors();
    support::Capture err(STDERR_FILENO);
    int fd = open_clientfd("nowhere.invalid", "80");
    EXPECT_EQ(err.text(), line);
    EXPECT_EQ(fd, -2);
    EXPECT_EQ(open_descriptors(), before);
}

// A port is a decimal number, never a service name. The resolver keeps the low 16 bits of
// a larger number and takes blanks and signs, so several of these once reached some other
// port. The helpers refuse them all as an unknown service before any socket exists.
TEST(ConnectionHelpers, TextThatIsNoPortGivesMinusTwoAndNoSocket) {
    const std::string unknown_service = gai_strerror(EAI_SERVICE);
    const struct {
        const char *port;
        bool listener_refuses;  // the client helper refuses every one
    } cases[] = {
        {"65536", true},                 // just past the range
        {"70000", true},                 // 4464 modulo 2^16
        {"99999999999", true},           // past 32 bits as well
        {"18446744073709551696", true},  // 80 modulo 2^64
        {"", true},
        {" 8080", true},
        {"8080 ", true},
        {"+8080", true},
        {"-1", true},
        {"-0", true},
        {"8080x", true},
        {"0x1f90", true},
        {"0", false},  // any port: only a listener can ask for that
    };
    for (const auto &c : cases) {
        for (bool client : {true, false}) {
            if (!client && !c.listener_refuses)
                continue;
            SCOPED_TRACE(std::string(client ? "open_clientfd" : "open_listenfd") + " port \"" +
                         c.port + "\"");
            const std::string line = client ? std::string("getaddrinfo failed (127.0.0.1:") +
                                                  c.port + "): " + unknown_service + "\n"
                                            : std::string("getaddrinfo failed (port ") + c.port +
                                                  "): " + unknown_service + "\n";
            int before = open_descriptors();
            support::Capture err(STDERR_FILENO);
            seam::arm({Call::socket, Effect::fail, 0, seam::any, EMFILE});
            int fd = client ? open_clientfd("127.0.0.1", c.port) : open_listenfd(c.port);
            EXPECT_FALSE(seam::fired()) << "a socket was asked for";
            seam::reset();
            EXPECT_EQ(err.text(), line);
            EXPECT_EQ(fd, -2);
            EXPECT_EQ(open_descriptors(), before);
        }
    }
}

// The ends of the range stay ports: 65535 for a client, 0 (any port) for a listener.
TEST(ConnectionHelpers, TheEndsOfThePortRangeAreAccepted) {
    support::Capture err(STDERR_FILENO);
    int client = open_clientfd("127.0.0.1", "65535");
    EXPECT_NE(client, -2);
    if (client >= 0)
        close(client);
    int any = open_listenfd("0");
    EXPECT_GE(any, 0) << strerror(errno);
    if (any >= 0)
        close(any);
    EXPECT_EQ(err.text(), "");
}

TEST(OpenClientfd, NothingListeningGivesMinusOneQuietly) {
    const RefusingPort nothing;
    for (const char *host : {"127.0.0.1", "::1", "localhost"}) {
        SCOPED_TRACE(host);
        int before = open_descriptors();
        support::Capture err(STDERR_FILENO);
        errno = 0;
        EXPECT_EQ(open_clientfd(host, nothing.port()), -1);
        EXPECT_EQ(errno, ECONNREFUSED);
        EXPECT_EQ(err.text(), "");
        EXPECT_EQ(open_descriptors(), before) << "a refused socket stays open";
    }
}

TEST(OpenListenfd, PortInUseGivesMinusOneWithBindsReason) {
    int first = open_listenfd("0");
    ASSERT_GE(first, 0);
    const std::string port = port_of(first);
    int before = open_descriptors();
    support::Capture err(STDERR_FILENO);
    errno = 0;
    EXPECT_EQ(open_listenfd(port.c_str()), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EXIT(Open_listenfd(port.c_str()), testing::ExitedWithCode(1),
                "^Open_listenfd error: Address already in use\n$");
    close(first);
}

// The server closes first, so its side of the connection waits out TCP's closing period
// on the port. A plain socket cannot bind there then; the helper can.
TEST(OpenListenfd, ReusesAPortInTheClosingWait) {
    int listenfd = open_listenfd("0");
    ASSERT_GE(listenfd, 0);
    const std::string port = port_of(listenfd);
    int client = open_clientfd("127.0.0.1", port.c_str());
    ASSERT_GE(client, 0);
    int served = accept(listenfd, nullptr, nullptr);
    ASSERT_GE(served, 0);
    close(served);
    char byte;
    EXPECT_EQ(read(client, &byte, 1), 0) << "the server's close reached the client";
    close(client);
    close(listenfd);

    int plain = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    bool blocked = bind(plain, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0;
    close(plain);
    if (!blocked)
        GTEST_SKIP() << "this kernel keeps no closing wait on the port";

    int again = open_listenfd(port.c_str());
    EXPECT_GE(again, 0) << strerror(errno);
    close(again);
}

TEST(OpenClientfd, WrapperReportsBothLinesForAnUnresolvableHost) {
    EXPECT_EXIT(Open_clientfd("nowhere.invalid", "80"), testing::ExitedWithCode(1),
                "^getaddrinfo failed \\(nowhere\\.invalid:80\\): [^\n]+\n"
                "Open_clientfd error: [^\n]+\n$");
}

// A close that fails after a refused connect or a failed bind ends the walk with a line;
// the descriptor is gone all the same.
TEST(ConnectionHelpers, FailedCloseEndsTheWalkWithALine) {
    const RefusingPort refused;
    int holder = open_listenfd("0");
    ASSERT_GE(holder, 0);
    const std::string taken = port_of(holder);
    const struct {
        const char *line;
        std::function<int()> helper;
    } cases[] = {
        {"open_clientfd: close failed: Input/output error\n",
         [&] { return open_clientfd("127.0.0.1", refused.port()); }},
        {"open_listenfd close failed: Input/output error\n",
         [&] { return open_listenfd(taken.c_str()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        int before = open_descriptors();
        // Armed inside the capture: capturing closes descriptors of its own.
        support::Capture err(STDERR_FILENO);
        seam::arm({Call::close, Effect::fail, 0, seam::any, EIO});
        EXPECT_EQ(c.helper(), -1);
        EXPECT_TRUE(seam::fired());
        seam::reset();
        EXPECT_EQ(err.text(), c.line);
        EXPECT_EQ(open_descriptors(), before);
    }
    close(holder);
}

TEST(OpenListenfd, FailedListenClosesTheSocket) {
    int before = open_descriptors();
    support::Capture err(STDERR_FILENO);
    seam::arm({Call::listen, Effect::fail, 0, seam::any, EOPNOTSUPP});
    EXPECT_EQ(open_listenfd("0"), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_TRUE(seam::fired());
    seam::reset();
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(open_descriptors(), before);
}

TEST(Netsnippets, FragmentsGivesAFreshIPv4StreamSocket) {
    int first = fragments();
    int second = fragments();
    ASSERT_GE(first, 0);
    EXPECT_NE(first, second);
    for (int fd : {first, second}) {
        EXPECT_EQ(family_of(fd), AF_INET);
        int type = 0;
        socklen_t len = sizeof type;
        EXPECT_EQ(getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len), 0);
        EXPECT_EQ(type, SOCK_STREAM);
        close(fd);
    }
}

TEST(Netsnippets, FragmentsReportsThroughSocket) {
    EXPECT_EXIT(
        {
            seam::arm({Call::socket, Effect::fail, 0, AF_INET, EMFILE});
            fragments();
        },
        testing::ExitedWithCode(1), "^Socket error: Too many open files\n$");
}

}  // namespace
