// The reporters and the checked wrappers, driven into real failures: bad descriptors,
// missing files, full devices, refused connections, signals, and the process limit.
#include "sturdy.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "program.h"
#include "wrappers_stdout.h"

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer an impossible allocation must fail the way malloc does (NULL
// and ENOMEM), not abort, for the storage wrappers to see it.
extern "C" const char *__asan_default_options() {
    // AddressSanitizer calls this hook once at start-up and reads its options from the returned
    // text, so the setting applies to the whole process, including every death-test child.
    return "allocator_may_return_null=1";
}
#endif

// C-linkage checks that Header.UsableFromC expects to return 1. Declaring them extern "C" lets the
// names match definitions compiled as C.
extern "C" int header_c_check(void);
extern "C" int header_iso_c_check(void);

namespace {

using testing::Eq;
using testing::ExitedWithCode;

// The exit status that every reporter and every failing wrapper is expected to end the process
// with. The Reporters suite, ReporterExit and the FailingWrapper suite all use it.
constexpr int failure_status = 1;

// The exact standard-error text of each reporter form.
std::string system_line(const char *msg, int error) {
    // The form for a described error number: message, colon, space, the strerror text and a
    // newline. For ("Open error", ENOENT) it yields "Open error: " followed by the system's text
    // for ENOENT and "\n".
    return std::string(msg) + ": " + std::strerror(error) + "\n";
}
// Resolver codes are not errno values, so their text comes from gai_strerror instead of strerror.
std::string resolver_line(const char *msg, int code) {
    return std::string(msg) + ": " + gai_strerror(code) + "\n";
}
// The form with no system text at all, for reporters that describe no error number.
std::string bare_line(const char *msg) {
    return std::string(msg) + "\n";
}

// ---- Reporters ----

struct Report {
    // Used both by PrintTo and as the instantiated test's name suffix, for example
    // AllForms/Reporters.WriteOneLineAndExitWithFailureStatus/unix_error.
    const char *name;
    // Sets up whatever errno it needs and calls exactly one reporter. It is expected never to
    // return.
    void (*report)();
    // The complete standard-error output the child must produce, with nothing before or after it.
    std::string line;
};

// Without this overload, googletest prints a failing parameter as a dump of its bytes. With it,
// only the case name is printed.
void PrintTo(const Report &r, std::ostream *os) {
    *os << r.name;
}

class Reporters : public testing::TestWithParam<Report> {};

// EXPECT_EXIT runs the call in a child process and compares the child's entire standard error with
// the line. A stray extra write therefore fails the test, just like a wrong status does.
TEST_P(Reporters, WriteOneLineAndExitWithFailureStatus) {
    EXPECT_EXIT(GetParam().report(), ExitedWithCode(failure_status), Eq(GetParam().line));
}

// Where a reporter takes no explicit code, errno is set beforehand to a distinct value. A reporter
// that described errno when it should not, or the wrong number, would then produce text that
// differs from the expected line.
INSTANTIATE_TEST_SUITE_P(
    AllForms, Reporters,
    testing::Values(Report{"unix_error",
                           [] {
                               // unix_error takes its system text from errno, so ENOENT here must
                               // show up in the report.
                               errno = ENOENT;
                               unix_error("Open error");
                           },
                           system_line("Open error", ENOENT)},
                    // The code is described, not errno.
                    Report{"posix_error",
                           [] {
                               // EPERM left in errno must not appear; only the EDEADLK passed in
                               // may be described.
                               errno = EPERM;
                               posix_error(EDEADLK, "Pthread_join error");
                           },
                           system_line("Pthread_join error", EDEADLK)},
                    Report{"gai_error", [] { gai_error(EAI_NONAME, "Getaddrinfo error"); },
                           resolver_line("Getaddrinfo error", EAI_NONAME)},
                    Report{"app_error",
                           [] {
                               // errno holds EIO, yet the expected line has no system text:
                               // app_error must ignore errno entirely.
                               errno = EIO;
                               app_error("Fgets error");
                           },
                           bare_line("Fgets error")},
                    Report{"dns_error",
                           [] {
                               // The same check for dns_error: a set errno must not add any text
                               // to the report.
                               errno = EIO;
                               dns_error("Gethostbyname error");
                           },
                           bare_line("Gethostbyname error")},
                    // A message is text, never a format.
                    Report{"percent_signs", [] { app_error("100% sure %s %n"); },
                           bare_line("100% sure %s %n")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReporterExit, RunsNormalExitProcessing) {
    // The expected texts show exit rather than _exit. The atexit line follows the report on
    // standard error, and the buffered "pending" is flushed to standard output before the process
    // ends.
    wrappers_test::expect_ending(
        [] {
            errno = EBADF;
            unix_error("Close error");
        },
        failure_status, system_line("Close error", EBADF) + "atexit ran\n", "pending");
}

// ---- Wrappers that find a failure ----

struct Failure {
    const char *name;
    // A returning provoke would leave the child alive, and EXPECT_EXIT would then fail the case
    // because the expected status never comes.
    void (*provoke)();  // makes the failing call through its wrapper; must not return
    std::string line;
};

void PrintTo(const Failure &f, std::ostream *os) {
    *os << f.name;
}

class FailingWrapper : public testing::TestWithParam<Failure> {};

TEST_P(FailingWrapper, ReportsItsMessageAndEndsTheProcess) {
    // The same exact-match death test as for the reporters, run once per Failure in every suite
    // instantiated below.
    EXPECT_EXIT(GetParam().provoke(), ExitedWithCode(failure_status), Eq(GetParam().line));
}

// A path under a directory that should not exist, so that open, stat, exec, opendir and fopen on
// it fail with ENOENT.
const char *const missing_path = "/nonexistent-directory/file";

// Returns the read end of a fresh pipe and leaves the write end open. Writing to the read end
// gives EBADF, seeking on it gives ESPIPE, and socket calls on it give ENOTSOCK.
int pipe_reader() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    return fds[0];
}

DIR *root_with_its_descriptor_closed() {
    // "/" always exists, so opendir succeeds and the stream holds a live descriptor.
    DIR *dir = opendir("/");
    // The descriptor is closed behind the stream's back, so the next readdir or closedir on the
    // stream fails with EBADF.
    close(dirfd(dir));
    return dir;
}

// A signal mask on a page that may not be read.
const sigset_t *unreadable_mask() {
    // An anonymous page with no access rights. When sigsuspend tries to read the mask from it, the
    // call fails with EFAULT instead of waiting.
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(page, MAP_FAILED);
    return static_cast<const sigset_t *>(page);
}

// Installs an empty handler without SA_RESTART. A blocked call that the signal interrupts then
// returns -1 with EINTR instead of restarting. Catching the signal, rather than leaving the
// default action, keeps it from ending the process.
void catch_without_restart(int signum) {
    struct sigaction action = {};
    // A lambda without captures converts to the plain function pointer that sa_handler needs.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    sigaction(signum, &action, nullptr);
}

// Lets the process's data grow by 64 MiB at most, so that asking for too_much fails on
// any machine, whatever its memory and overcommit policy, and the same way under the
// sanitizers (which refuse larger requests with a warning of their own).
constexpr size_t too_much = size_t{1} << 30;

// Reads the VmData figure, in KiB, from /proc/self/status and sets the soft data limit 64 MiB
// above it.
void cap_data_growth() {
    std::ifstream status("/proc/self/status");
    std::string field;
    unsigned long used_kib = 0;
    // Tokens are read until the "VmData:" label is found. If the label never appears, used_kib
    // stays 0 and the limit becomes just 64 MiB.
    while (status >> field) {
        if (field == "VmData:") {
            status >> used_kib;
            break;
        }
    }
    rlimit data;
    // Only rlim_cur is replaced; the hard limit is written back as read. Lowering the soft limit
    // needs no privilege.
    getrlimit(RLIMIT_DATA, &data);
    // For example, VmData 10240 KiB gives (10240 + 65536) * 1024 = 77594624 bytes, far below the 1
    // GiB that too_much asks for.
    data.rlim_cur = (used_kib + 64 * 1024) * 1024;
    setrlimit(RLIMIT_DATA, &data);
}

// Port 0, left by the zero initialisation, lets bind pick any free port. Callers read the chosen
// port back with getsockname.
sockaddr_in loopback_any_port() {
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    // htonl puts the loopback address into network byte order, which sin_addr requires.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

INSTANTIATE_TEST_SUITE_P(
    ProcessControl, FailingWrapper,
    testing::Values(
        Failure{"Execve",
                [] {
                    // A null-terminated empty argument list, used for both argv and envp.
                    char *const none[] = {nullptr};
                    // Execve can only return on failure, and the missing path gives ENOENT.
                    Execve(missing_path, none, none);
                },
                system_line("Execve error", ENOENT)},
        Failure{"Wait", [] { Wait(nullptr); }, system_line("Wait error", ECHILD)},
        Failure{"Waitpid", [] { Waitpid(-1, nullptr, 0); }, system_line("Waitpid error", ECHILD)},
        Failure{"Kill", [] { Kill(getpid(), 1000); }, system_line("Kill error", EINVAL)},
        Failure{"Setpgid", [] { Setpgid(0, -1); }, system_line("Setpgid error", EINVAL)}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(SignalSets, FailingWrapper,
                         testing::Values(Failure{"Sigprocmask",
                                                 [] {
                                                     sigset_t set;
                                                     sigemptyset(&set);
                                                     // 12345 is not a valid "how" value (block, unblock
                                                     // or set mask), so sigprocmask fails with EINVAL.
                                                     Sigprocmask(12345, &set, nullptr);
                                                 },
                                                 system_line("Sigprocmask error", EINVAL)},
                                         Failure{"Sigaddset",
                                                 [] {
                                                     sigset_t set;
                                                     sigemptyset(&set);
                                                     // Signal number 0 is not a member that can be added
                                                     // to a set, so the call fails with EINVAL.
                                                     Sigaddset(&set, 0);
                                                 },
                                                 system_line("Sigaddset error", EINVAL)},
                                         Failure{"Sigdelset",
                                                 [] {
                                                     sigset_t set;
                                                     sigfillset(&set);
                                                     // NSIG + 1 lies beyond the last valid signal number.
                                                     Sigdelset(&set, NSIG + 1);
                                                 },
                                                 system_line("Sigdelset error", EINVAL)},
                                         Failure{"Sigismember",
                                                 [] {
                                                     sigset_t set;
                                                     sigemptyset(&set);
                                                     // A negative signal number is invalid for
                                                     // sigismember, which reports the error as -1 with
                                                     // EINVAL.
                                                     Sigismember(&set, -1);
                                                 },
                                                 system_line("Sigismember error", EINVAL)},
                                         // A mask the kernel cannot read: a failure that is
                                         // no caught signal.
                                         Failure{"Sigsuspend",
                                                 [] { Sigsuspend(unreadable_mask()); },
                                                 system_line("Sigsuspend error", EFAULT)}),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    UnixIo, FailingWrapper,
    testing::Values(
        Failure{"Open", [] { Open(missing_path, O_RDONLY, 0); }, system_line("Open error", ENOENT)},
        Failure{"Read",
                [] {
                    char byte;
                    // -1 is never an open descriptor, so read fails with EBADF.
                    Read(-1, &byte, 1);
                },
                system_line("Read error", EBADF)},
        Failure{"Write", [] { Write(pipe_reader(), "x", 1); }, system_line("Write error", EBADF)},
        Failure{"Lseek", [] { Lseek(pipe_reader(), 0, SEEK_SET); },
                system_line("Lseek error", ESPIPE)},
        Failure{"Close", [] { Close(-1); }, system_line("Close error", EBADF)},
        Failure{"Select", [] { Select(-1, nullptr, nullptr, nullptr, nullptr); },
                system_line("Select error", EINVAL)},
        Failure{"Dup2", [] { Dup2(-1, 100); }, system_line("Dup2 error", EBADF)},
        Failure{"Stat",
                [] {
                    struct stat info;
                    // The missing directory makes stat fail with ENOENT.
                    Stat(missing_path, &info);
                },
                system_line("Stat error", ENOENT)},
        Failure{"Fstat",
                [] {
                    struct stat info;
                    // Like Read, a negative descriptor gives EBADF.
                    Fstat(-1, &info);
                },
                system_line("Fstat error", EBADF)}),
    [](const auto &info) { return std::string(info.param.name); });

// Several messages in this suite start with the lower-case call name, unlike most wrappers.
// Because the match is exact, the case of each message matters.
INSTANTIATE_TEST_SUITE_P(
    DirectoriesAndMemory, FailingWrapper,
    testing::Values(
        Failure{"Opendir", [] { Opendir(missing_path); }, system_line("opendir error", ENOENT)},
        Failure{"Readdir", [] { Readdir(root_with_its_descriptor_closed()); },
                system_line("readdir error", EBADF)},
        Failure{"Closedir", [] { Closedir(root_with_its_descriptor_closed()); },
                system_line("closedir error", EBADF)},
        Failure{"Mmap", [] { Mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, -1, 0); },
                system_line("mmap error", EBADF)},
        Failure{"Munmap", [] { Munmap(reinterpret_cast<void *>(1), 4096); },
                system_line("munmap error", EINVAL)},
        Failure{"Malloc",
                [] {
                    // The cap lowers only this death-test child's own data limit, so no later test
                    // inherits it.
                    cap_data_growth();
                    // 1 GiB is far above the 64 MiB of headroom, so malloc returns NULL with
                    // ENOMEM.
                    Malloc(too_much);
                },
                system_line("Malloc error", ENOMEM)},
        Failure{"Calloc", [] { Calloc(SIZE_MAX, 2); }, system_line("Calloc error", ENOMEM)},
        Failure{"Realloc",
                [] {
                    cap_data_growth();
                    // The 16-byte block fits easily; growing it to 1 GiB must fail under the same
                    // cap.
                    Realloc(std::malloc(16), too_much);
                },
                system_line("Realloc error", ENOMEM)},
        // realloc(p, 0) frees p and returns NULL without touching errno.
        Failure{"ReallocToZero",
                [] {
                    void *block = std::malloc(16);
                    // errno is cleared so that the report describes error number 0. A leftover
                    // value from earlier calls would change the expected text.
                    errno = 0;
                    Realloc(block, 0);
                },
                system_line("Realloc error", 0)}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    StandardIo, FailingWrapper,
    testing::Values(Failure{"Fclose",
                            [] {
                                FILE *stream = std::fopen("/dev/null", "w");
                                // Only the descriptor is closed; the stream still refers to it.
                                // fclose's own close then fails with EBADF.
                                close(fileno(stream));
                                Fclose(stream);
                            },
                            system_line("Fclose error", EBADF)},
                    Failure{"Fdopen", [] { Fdopen(-1, "r"); }, system_line("Fdopen error", EBADF)},
                    Failure{"Fopen", [] { Fopen(missing_path, "r"); },
                            system_line("Fopen error", ENOENT)},
                    Failure{"Fputs", [] { Fputs("x", std::fopen("/dev/null", "r")); },
                            system_line("Fputs error", EBADF)},
                    // Reading a directory is a stream error, not an end of file; Fgets has no
                    // system text.
                    Failure{"Fgets",
                            [] {
                                char line[16];
                                // fopen of a directory for reading succeeds. The first read from
                                // it fails and sets the stream's error indicator.
                                Fgets(line, sizeof line, std::fopen("/", "r"));
                            },
                            bare_line("Fgets error")},
                    Failure{"Fread",
                            [] {
                                char block[16];
                                // The same failed read, but Fread reports it with errno's text,
                                // which is EISDIR.
                                Fread(block, 1, sizeof block, std::fopen("/", "r"));
                            },
                            system_line("Fread error", EISDIR)},
                    Failure{"Fwrite",
                            [] {
                                // /dev/full accepts the open, and every write to it fails with
                                // ENOSPC.
                                FILE *full = std::fopen("/dev/full", "w");
                                // With buffering off, fwrite issues the write at once. Otherwise
                                // the three bytes would sit in the buffer and fwrite would report
                                // success.
                                std::setvbuf(full, nullptr, _IONBF, 0);
                                Fwrite("abc", 1, 3, full);
                            },
                            system_line("Fwrite error", ENOSPC)}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Sockets, FailingWrapper,
    testing::Values(
        Failure{"Socket", [] { Socket(12345, SOCK_STREAM, 0); },
                system_line("Socket error", EAFNOSUPPORT)},
        Failure{"Setsockopt",
                [] {
                    int one = 1;
                    // A pipe descriptor is valid but is not a socket, so setsockopt fails with
                    // ENOTSOCK.
                    Setsockopt(pipe_reader(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
                },
                system_line("Setsockopt error", ENOTSOCK)},
        Failure{"Bind",
                [] {
                    sockaddr_in addr = loopback_any_port();
                    // The same ENOTSOCK case, reached through bind.
                    Bind(pipe_reader(), reinterpret_cast<sockaddr *>(&addr), sizeof addr);
                },
                system_line("Bind error", ENOTSOCK)},
        Failure{"Listen", [] { Listen(-1, 1); }, system_line("Listen error", EBADF)},
        Failure{"Accept", [] { Accept(socket(AF_INET, SOCK_STREAM, 0), nullptr, nullptr); },
                system_line("Accept error", EINVAL)},
        // A bound port that nobody listens on refuses the connection.
        Failure{"Connect",
                [] {
                    sockaddr_in addr = loopback_any_port();
                    socklen_t length = sizeof addr;
                    // This socket is bound but listen is never called on it, so nothing accepts
                    // connections on its port.
                    int bound = socket(AF_INET, SOCK_STREAM, 0);
                    bind(bound, reinterpret_cast<sockaddr *>(&addr), length);
                    // getsockname replaces port 0 in addr with the port that bind actually chose.
                    getsockname(bound, reinterpret_cast<sockaddr *>(&addr), &length);
                    // A fresh socket connects to that port and is refused, because nothing listens
                    // there.
                    Connect(socket(AF_INET, SOCK_STREAM, 0), reinterpret_cast<sockaddr *>(&addr),
                            length);
                },
                system_line("Connect error", ECONNREFUSED)}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Addresses, FailingWrapper,
    testing::Values(Failure{"Getaddrinfo",
                            [] {
                                addrinfo hints = {};
                                // AI_NUMERICHOST forbids name lookup, so text that is not a
                                // numeric address fails with EAI_NONAME before any network query.
                                hints.ai_flags = AI_NUMERICHOST;
                                addrinfo *list;
                                Getaddrinfo("not-an-address", nullptr, &hints, &list);
                            },
                            resolver_line("Getaddrinfo error", EAI_NONAME)},
                    Failure{"Getnameinfo",
                            [] {
                                sockaddr_in addr = loopback_any_port();
                                char host[64];
                                // The address length of 1 is shorter than sockaddr_in, and the
                                // expected line reports it as EAI_FAMILY.
                                Getnameinfo(reinterpret_cast<sockaddr *>(&addr), 1, host,
                                            sizeof host, nullptr, 0, NI_NUMERICHOST);
                            },
                            resolver_line("Getnameinfo error", EAI_FAMILY)},
                    Failure{"Inet_ntop",
                            [] {
                                in_addr addr = {};
                                char text[4];
                                Inet_ntop(AF_INET, &addr, text, sizeof text);
                            },
                            system_line("Inet_ntop error", ENOSPC)},
                    Failure{"Inet_ptonNoAddress",
                            [] {
                                in_addr addr;
                                // 256 is out of range for one dotted-decimal part. inet_pton
                                // returns 0 here and sets no errno, which is why the expected line
                                // carries a fixed text.
                                Inet_pton(AF_INET, "256.1.2.3", &addr);
                            },
                            bare_line("inet_pton error: invalid dotted-decimal address")},
                    Failure{"Inet_ptonNoFamily",
                            [] {
                                in_addr addr;
                                // An unknown family makes inet_pton return -1 with EAFNOSUPPORT, a
                                // case distinct from the invalid-text case above.
                                Inet_pton(12345, "1.2.3.4", &addr);
                            },
                            system_line("Inet_pton error", EAFNOSUPPORT)},
                    // Too long for any resolver: refused before anything is asked of the network.
                    Failure{"Gethostbyname", [] { Gethostbyname(std::string(300, 'a').c_str()); },
                            bare_line("Gethostbyname error")},
                    Failure{"Gethostbyaddr",
                            [] {
                                in_addr addr = {};
                                // An address length of 1 for AF_INET is expected to find no host,
                                // giving the bare report line.
                                Gethostbyaddr(&addr, 1, AF_INET);
                            },
                            bare_line("Gethostbyaddr error")}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ThreadsAndSemaphores, FailingWrapper,
    testing::Values(
        // The returned number is described, whatever errno holds.
        Failure{"Pthread_join",
                [] {
                    errno = ENOENT;
                    // A thread that joins itself gets EDEADLK returned by pthread_join.
                    Pthread_join(pthread_self(), nullptr);
                },
                system_line("Pthread_join error", EDEADLK)},
        Failure{"Pthread_detach",
                [] {
                    errno = ENOENT;
                    // The first, unchecked detach succeeds. Detaching the same thread a second
                    // time returns EINVAL.
                    pthread_detach(pthread_self());
                    Pthread_detach(pthread_self());
                },
                system_line("Pthread_detach error", EINVAL)},
        Failure{"Sem_init",
                [] {
                    sem_t sem;
                    // UINT_MAX exceeds SEM_VALUE_MAX, so sem_init refuses the initial value with
                    // EINVAL.
                    Sem_init(&sem, 0, UINT_MAX);
                },
                system_line("Sem_init error", EINVAL)},
        Failure{"V",
                [] {
                    sem_t sem;
                    // The semaphore starts at SEM_VALUE_MAX, so the single post in V would
                    // overflow and fails with EOVERFLOW.
                    sem_init(&sem, 0, SEM_VALUE_MAX);
                    V(&sem);
                },
                system_line("V error", EOVERFLOW)},
        // A handler installed without SA_RESTART interrupts the wait; P does not retry.
        Failure{"PInterrupted",
                [] {
                    catch_without_restart(SIGALRM);
                    // The timer repeats every 10 ms. A SIGALRM that arrives before the wait starts
                    // is simply caught, and a later one interrupts the wait itself.
                    const itimerval every_10ms = {{0, 10000}, {0, 10000}};
                    setitimer(ITIMER_REAL, &every_10ms, nullptr);
                    sem_t sem;
                    // The count starts at 0, so P blocks until a signal interrupts it.
                    sem_init(&sem, 0, 0);
                    P(&sem);
                },
                system_line("P error", EINTR)}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Calls refused by the process limit ----

rlimit saved_process_limit;

// Registered with atexit; it puts back both RLIMIT_NPROC values that forbid_new_processes saved.
void restore_process_limit() {
    setrlimit(RLIMIT_NPROC, &saved_process_limit);
}

// Makes every new process or thread fail with EAGAIN. The limit does not bind root, so a
// root test first becomes an ordinary user. Only the soft limit drops, and it is raised
// again at exit, before a leak checker that needs a thread of its own runs.
void forbid_new_processes() {
    getrlimit(RLIMIT_NPROC, &saved_process_limit);
    // Registered before the limit drops, so it also runs when the wrapper's report ends the child
    // through exit.
    std::atexit(restore_process_limit);
    // If the switch to an unprivileged user fails, the child ends with status 99. The expected
    // status 1 does not match, so the case fails visibly.
    if (geteuid() == 0 && setuid(65534) != 0)
        std::_Exit(99);
    rlimit none = saved_process_limit;
    // Only the soft limit goes to 0; the kept hard limit lets restore_process_limit raise it again
    // without privilege.
    none.rlim_cur = 0;
    setrlimit(RLIMIT_NPROC, &none);
}

INSTANTIATE_TEST_SUITE_P(ProcessLimit, FailingWrapper,
                         testing::Values(Failure{"Fork",
                                                 [] {
                                                     forbid_new_processes();
                                                     // With a soft limit of 0, fork fails with EAGAIN.
                                                     Fork();
                                                 },
                                                 system_line("Fork error", EAGAIN)},
                                         Failure{"Pthread_create",
                                                 [] {
                                                     forbid_new_processes();
                                                     pthread_t thread;
                                                     // The start routine never runs, because creating the
                                                     // thread is refused with EAGAIN.
                                                     Pthread_create(
                                                         &thread, nullptr,
                                                         [](void *) -> void * { return nullptr; },
                                                         nullptr);
                                                 },
                                                 system_line("Pthread_create error", EAGAIN)}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Results that are not failures ----

TEST(Readdir, EndOfDirectoryIsReturnedEvenWithErrnoSetBefore) {
    support::TempDir dir;
    // The directory will hold the file "only" plus "." and "..", three entries in all.
    dir.write("only", "");
    DIR *stream = Opendir(dir.path().c_str());
    std::vector<std::string> names;
    // The loop ends when Readdir returns NULL at the end of the directory, not through a failure
    // report.
    while (dirent *entry = Readdir(stream))
        names.push_back(entry->d_name);
    EXPECT_THAT(names, testing::UnorderedElementsAre(".", "..", "only"));
    // At the end, readdir returns NULL and leaves errno unchanged. A stale EIO here must not make
    // the end look like a failure to the wrapper.
    errno = EIO;
    EXPECT_EQ(Readdir(stream), nullptr);
    EXPECT_EQ(Closedir(stream), 0);
}

TEST(StandardIo, EndOfFileIsAShortResultNotAFailure) {
    support::TempDir dir;
    FILE *stream = Fopen(dir.write("text", "one\ntwo").c_str(), "r");
    char line[16];
    // Fgets stops after the newline and returns the buffer, "one\n".
    EXPECT_STREQ(Fgets(line, sizeof line, stream), "one\n");
    // Zero-filled because fread adds no terminator; the zeros make "two" a valid C string.
    char rest[16] = {};
    // Asking for 16 bytes yields the 3 that remain. This short count at end of file is returned,
    // not reported.
    EXPECT_EQ(Fread(rest, 1, sizeof rest, stream), 3u);
    EXPECT_STREQ(rest, "two");
    // Once at end of file, Fgets returns NULL and Fread returns 0, and neither counts as a
    // failure.
    EXPECT_EQ(Fgets(line, sizeof line, stream), nullptr);
    EXPECT_EQ(Fread(rest, 1, sizeof rest, stream), 0u);
    EXPECT_EQ(Fclose(stream), 0);
}

TEST(StandardIo, WritingZeroSizedItemsIsNotAFailure) {
    support::TempDir dir;
    FILE *stream = Fopen(dir.file("out").c_str(), "w");
    // With zero-sized items, fwrite returns 0, the same count a failure gives, yet nothing failed
    // and nothing is written.
    EXPECT_EQ(Fwrite("abc", 0, 3, stream), 0u);
    EXPECT_EQ(Fwrite("abc", 1, 3, stream), 3u);
    EXPECT_EQ(Fclose(stream), 0);
    // The file holds only the bytes from the second call, which shows that the first wrote
    // nothing.
    EXPECT_EQ(support::read_file(dir.file("out")), "abc");
}

TEST(UnixIo, ShortCountsAndEndOfFileAreReturned) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(Write(fds[1], "abc", 3), 3);
    EXPECT_EQ(Close(fds[1]), 0);
    char buf[8];
    // Read asks for 8 bytes and gets the 3 that were written: a short count.
    EXPECT_EQ(Read(fds[0], buf, sizeof buf), 3);
    // With the write end closed, the next read returns 0 for end of file.
    EXPECT_EQ(Read(fds[0], buf, sizeof buf), 0);
    // Dup2 returns the new descriptor itself, here 100.
    EXPECT_EQ(Dup2(fds[0], 100), 100);
    EXPECT_EQ(Close(100), 0);
    EXPECT_EQ(Close(fds[0]), 0);
}

TEST(SignalSets, MembershipIsReturned) {
    sigset_t set;
    EXPECT_EQ(Sigemptyset(&set), 0);
    EXPECT_EQ(Sigaddset(&set, SIGINT), 0);
    // Sigismember returns 1 or 0 for membership; only -1 would be a failure.
    EXPECT_EQ(Sigismember(&set, SIGINT), 1);
    EXPECT_EQ(Sigdelset(&set, SIGINT), 0);
    EXPECT_EQ(Sigismember(&set, SIGINT), 0);
    EXPECT_EQ(Sigfillset(&set), 0);
    EXPECT_EQ(Sigismember(&set, SIGTERM), 1);
}

// sigsuspend only returns after a caught signal, with -1 and EINTR: that is success.
TEST(Sigsuspend, ReturnsMinusOneAfterACaughtSignal) {
    // SIGUSR1 is blocked and then raised, so it stays pending. Sigsuspend installs the earlier
    // mask, which unblocks it; the handler runs and the call returns -1. Status 7 marks that
    // result. Running in a child keeps the handler and mask away from other tests.
    EXPECT_EXIT(
        {
            catch_without_restart(SIGUSR1);
            sigset_t usr1;
            sigset_t before;
            sigemptyset(&usr1);
            sigaddset(&usr1, SIGUSR1);
            sigprocmask(SIG_BLOCK, &usr1, &before);
            raise(SIGUSR1);
            std::exit(Sigsuspend(&before) == -1 ? 7 : 8);
        },
        ExitedWithCode(7), Eq(""));
}

TEST(Sockets, LoopbackConnectionCarriesBytes) {
    int listener = Socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    // SO_REUSEADDR on a listening socket is a call expected to succeed, returning 0.
    EXPECT_EQ(Setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    sockaddr_in addr = loopback_any_port();
    socklen_t length = sizeof addr;
    // Port 0 lets the kernel choose a free loopback port.
    EXPECT_EQ(Bind(listener, reinterpret_cast<sockaddr *>(&addr), length), 0);
    EXPECT_EQ(Listen(listener, 1), 0);
    // getsockname writes the chosen port back into addr, so the client can connect to it.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &length), 0);
    int client = Socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(Connect(client, reinterpret_cast<sockaddr *>(&addr), length), 0);
    // The completed connection waits in the backlog of 1 until accepted, so accepting after
    // connect does not block.
    int server = Accept(listener, nullptr, nullptr);
    EXPECT_EQ(Write(client, "ping", 4), 4);
    char buf[4];
    // Over loopback the four bytes are expected to arrive in one read.
    EXPECT_EQ(Read(server, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    for (int fd : {server, client, listener})
        EXPECT_EQ(Close(fd), 0);
}

TEST(Addresses, TextAndBinaryFormsRoundTrip) {
    in6_addr addr;
    // Inet_pton returns 1 for valid text in the given family.
    EXPECT_EQ(Inet_pton(AF_INET6, "2001:db8::7", &addr), 1);
    char text[INET6_ADDRSTRLEN];
    // On success, Inet_ntop returns the same buffer it was given.
    EXPECT_EQ(Inet_ntop(AF_INET6, &addr, text, sizeof text), text);
    // The compressed form comes back exactly as it was written.
    EXPECT_STREQ(text, "2001:db8::7");

    addrinfo hints = {};
    // Both flags forbid lookups, so host and service stay numeric and no network is used.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    EXPECT_EQ(Getaddrinfo("127.0.0.1", "80", &hints, &list), 0);
    ASSERT_NE(list, nullptr);
    char host[64], service[16];
    EXPECT_EQ(Getnameinfo(list->ai_addr, list->ai_addrlen, host, sizeof host, service,
                          sizeof service, NI_NUMERICHOST | NI_NUMERICSERV),
              0);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_STREQ(service, "80");
    // The list from the successful Getaddrinfo must be released here.
    Freeaddrinfo(list);
}

TEST(Mmap, MapsAndUnmaps) {
    void *page = Mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Writing the last byte shows that the whole page was mapped readable and writable.
    static_cast<char *>(page)[4095] = 'x';
    EXPECT_EQ(Munmap(page, 4096), 0);
}

TEST(Threads, ExitValueReachesTheJoiner) {
    pthread_t thread;
    // The thread hands its argument, the address of thread, to Pthread_exit, which never returns.
    EXPECT_EQ(Pthread_create(
                  &thread, nullptr, [](void *arg) -> void * { Pthread_exit(arg); }, &thread),
              0);
    void *result = nullptr;
    EXPECT_EQ(Pthread_join(thread, &result), 0);
    // The joiner receives exactly the pointer that the thread exited with.
    EXPECT_EQ(result, &thread);
}

// ---- Wrappers that test nothing ----

std::atomic<bool> pause_returned{false};
// Counts the runs of the once routine. The lambdas reach it without captures, so they still
// convert to plain function pointers.
std::atomic<int> once_calls{0};

// Keeps signalling the main thread until its pause has returned: a signal that arrives
// before pause starts is simply caught and the next one ends the pause.
void *wake_until_paused(void *main_thread) {
    // Checked before each signal, so the waker stops soon after the main thread sets
    // pause_returned.
    while (!pause_returned) {
        pthread_kill(*static_cast<pthread_t *>(main_thread), SIGUSR1);
        // 1 ms between signals keeps trying until one lands inside pause.
        usleep(1000);
    }
    return nullptr;
}

// Runs every wrapper that tests nothing, with results a checking wrapper would call
// failures where there are any, and expects each result back unchanged; a failed
// expectation names its wrapper.
void expect_silent_wrappers_pass_results_through() {
    // Without SA_RESTART, the caught SIGUSR1 ends pause with -1 and EINTR instead of ending the
    // process.
    catch_without_restart(SIGUSR1);
    pthread_t self = Pthread_self();
    EXPECT_NE(pthread_equal(self, pthread_self()), 0) << "Pthread_self";
    pthread_t waker;
    // self stays alive until the join below, so the waker may keep using its address.
    pthread_create(&waker, nullptr, wake_until_paused, &self);
    int paused = Pause();
    // errno is saved at once, before the expectation macros can change it.
    const int pause_error = errno;
    EXPECT_EQ(paused, -1) << "Pause";
    EXPECT_EQ(pause_error, EINTR) << "Pause";
    // Set only after pause has returned, so the waker cannot stop before a signal has actually
    // ended the pause.
    pause_returned = true;
    pthread_join(waker, nullptr);

    // Sleep(0) returns 0 seconds left.
    EXPECT_EQ(Sleep(0), 0u) << "Sleep";
    // No alarm is pending, so the first call returns 0. Cancelling with Alarm(0) returns the
    // seconds left of the 1000, which is at least 999.
    EXPECT_EQ(Alarm(1000), 0u) << "Alarm";
    EXPECT_GE(Alarm(0), 999u) << "Alarm";
    EXPECT_EQ(Getpgrp(), getpgrp()) << "Getpgrp";
    // Free of a null pointer must do nothing; the next call frees a real block.
    Free(nullptr);
    Free(std::malloc(8));
    addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *list = nullptr;
    // Fills list through the unchecked call, so Freeaddrinfo gets a list the library allocated.
    getaddrinfo("::1", nullptr, &hints, &list);
    Freeaddrinfo(list);
    pthread_once_t once = PTHREAD_ONCE_INIT;
    EXPECT_EQ(Pthread_once(&once, [] { ++once_calls; }), 0) << "Pthread_once";
    // The same control with a second routine must not run again, and both calls return 0. The
    // count of 1 proves a single run.
    EXPECT_EQ(Pthread_once(&once, [] { ++once_calls; }), 0) << "Pthread_once";
    EXPECT_EQ(once_calls, 1) << "Pthread_once";
}

// In a child, so that a wrapper that writes or ends the process shows. The child collects
// its failed expectations and writes them to standard error, where the parent sees them.
TEST(SilentWrappers, NeverWriteNorExitAndReturnTheCallsResults) {
    // The fake reporter records failed expectations in failures, only within the inner block,
    // instead of reporting them. The child ends with 7 only when none were recorded.
    EXPECT_EXIT(
        {
            testing::TestPartResultArray failures;
            {
                testing::ScopedFakeTestPartResultReporter collect(&failures);
                expect_silent_wrappers_pass_results_through();
            }
            for (int i = 0; i < failures.size(); ++i) {
                const testing::TestPartResult &f = failures.GetTestPartResult(i);
                // Each collected failure is printed as file:line: message. Standard error is then
                // non-empty, so the Eq("") match fails and shows the details.
                std::fprintf(stderr, "%s:%d: %s\n", f.file_name(), f.line_number(), f.message());
            }
            std::exit(failures.size() == 0 ? 7 : 8);
        },
        ExitedWithCode(7), Eq(""));
}

// ---- The header from C ----

TEST(Header, UsableFromC) {
    // Both C-linkage checks declared at the top must report 1.
    EXPECT_EQ(header_c_check(), 1);
    EXPECT_EQ(header_iso_c_check(), 1);
}

}  // namespace
