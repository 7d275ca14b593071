#include "sim/Sockets.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvo::sim::net {

namespace {

int Fd(Socket s) { return static_cast<int>(s); }

void NonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void NoDelay(int fd)
{
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

addrinfo* Resolve(const std::string& host, std::uint16_t port, bool passive, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &res);
    if (rc != 0) {
        error = host + ": " + gai_strerror(rc);
        return nullptr;
    }
    return res;
}

} // namespace

Socket Listen(const std::string& host, std::uint16_t port, std::string& boundHost, std::uint16_t& boundPort,
              std::string& error)
{
    addrinfo* res = Resolve(host, port, true, error);
    if (!res)
        return kNoSocket;
    int fd = -1;
    for (addrinfo* a = res; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            continue;
        }
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 4) == 0)
            break;
        error = "bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0)
        return kNoSocket;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    char name[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, name, sizeof name, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        error = std::string("getsockname: ") + std::strerror(errno);
        ::close(fd);
        return kNoSocket;
    }
    boundHost = name;
    boundPort = static_cast<std::uint16_t>(std::stoul(service));
    NonBlocking(fd);
    return fd;
}

Socket Accept(Socket listener)
{
    for (;;) {
        const int fd = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            NoDelay(fd);
            return fd;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        return kNoSocket;
    }
}

Socket Connect(const std::string& host, std::uint16_t port, std::string& error)
{
    addrinfo* res = Resolve(host, port, false, error);
    if (!res)
        return kNoSocket;
    int fd = -1;
    for (addrinfo* a = res; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        error = "connect " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd >= 0)
        NoDelay(fd);
    return fd < 0 ? kNoSocket : fd;
}

long Receive(Socket s, std::uint8_t* buf, std::size_t max)
{
    for (;;) {
        const ssize_t r = ::recv(Fd(s), buf, max, 0);
        if (r >= 0)
            return static_cast<long>(r);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kFailed;
    }
}

long Send(Socket s, const std::uint8_t* buf, std::size_t n)
{
    for (;;) {
        const ssize_t w = ::send(Fd(s), buf, n, MSG_NOSIGNAL);
        if (w >= 0)
            return static_cast<long>(w);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kFailed;
    }
}

void Close(Socket s)
{
    if (s != kNoSocket)
        ::close(Fd(s));
}

void Wait(const Socket* readers, std::size_t count, Socket writer, int timeoutMs)
{
    std::vector<pollfd> fds;
    for (std::size_t i = 0; i < count; ++i)
        if (readers[i] != kNoSocket)
            fds.push_back({Fd(readers[i]), static_cast<short>(POLLIN | (readers[i] == writer ? POLLOUT : 0)), 0});
    ::poll(fds.data(), fds.size(), timeoutMs);
}

bool SetReceiveTimeout(Socket s, int timeoutMs)
{
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return setsockopt(Fd(s), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

} // namespace kelvo::sim::net
