#include "sim/Sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <vector>

namespace kelvo::sim::net {

namespace {

SOCKET Sock(Socket s) { return static_cast<SOCKET>(s); }

// Winsock wants starting once per process; the first socket call does it.
bool Startup(std::string& error)
{
    static std::once_flag once;
    static int rc = 0;
    std::call_once(once, [] {
        WSADATA data;
        rc = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (rc != 0)
        error = "WSAStartup failed (" + std::to_string(rc) + ")";
    return rc == 0;
}

std::string LastError(const char* what) { return std::string(what) + ": error " + std::to_string(WSAGetLastError()); }

void NonBlocking(SOCKET s)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

void NoDelay(SOCKET s)
{
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

addrinfo* Resolve(const std::string& host, std::uint16_t port, bool passive, std::string& error)
{
    if (!Startup(error))
        return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &res);
    if (rc != 0) {
        error = host + ": cannot resolve (error " + std::to_string(rc) + ")";
        return nullptr;
    }
    return res;
}

long Result(int r)
{
    if (r >= 0)
        return r;
    return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kFailed;
}

} // namespace

Socket Listen(const std::string& host, std::uint16_t port, std::string& boundHost, std::uint16_t& boundPort,
              std::string& error)
{
    addrinfo* res = Resolve(host, port, true, error);
    if (!res)
        return kNoSocket;
    SOCKET s = INVALID_SOCKET;
    for (addrinfo* a = res; a; a = a->ai_next) {
        s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            error = LastError("socket");
            continue;
        }
        // Another program must not take over the port while we serve it.
        const BOOL one = TRUE;
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
        if (::bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0 && ::listen(s, 4) == 0)
            break;
        error = LastError(("bind " + host + ":" + std::to_string(port)).c_str());
        closesocket(s);
        s = INVALID_SOCKET;
    }
    freeaddrinfo(res);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    sockaddr_storage addr{};
    int len = sizeof addr;
    char name[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, name, sizeof name, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        error = LastError("getsockname");
        closesocket(s);
        return kNoSocket;
    }
    boundHost = name;
    boundPort = static_cast<std::uint16_t>(std::stoul(service));
    NonBlocking(s);
    return static_cast<Socket>(s);
}

Socket Accept(Socket listener)
{
    const SOCKET s = ::accept(Sock(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    NonBlocking(s);
    NoDelay(s);
    return static_cast<Socket>(s);
}

Socket Connect(const std::string& host, std::uint16_t port, std::string& error)
{
    addrinfo* res = Resolve(host, port, false, error);
    if (!res)
        return kNoSocket;
    SOCKET s = INVALID_SOCKET;
    for (addrinfo* a = res; a; a = a->ai_next) {
        s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s != INVALID_SOCKET && ::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0)
            break;
        error = LastError(("connect " + host + ":" + std::to_string(port)).c_str());
        if (s != INVALID_SOCKET)
            closesocket(s);
        s = INVALID_SOCKET;
    }
    freeaddrinfo(res);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    NoDelay(s);
    return static_cast<Socket>(s);
}

long Receive(Socket s, std::uint8_t* buf, std::size_t max)
{
    const int r = ::recv(Sock(s), reinterpret_cast<char*>(buf), static_cast<int>(max), 0);
    if (r < 0 && WSAGetLastError() == WSAETIMEDOUT)
        return kWouldBlock;
    return Result(r);
}

long Send(Socket s, const std::uint8_t* buf, std::size_t n)
{
    return Result(::send(Sock(s), reinterpret_cast<const char*>(buf), static_cast<int>(n), 0));
}

void Close(Socket s)
{
    if (s != kNoSocket)
        closesocket(Sock(s));
}

void Wait(const Socket* readers, std::size_t count, Socket writer, int timeoutMs)
{
    std::vector<WSAPOLLFD> fds;
    for (std::size_t i = 0; i < count; ++i)
        if (readers[i] != kNoSocket)
            fds.push_back({Sock(readers[i]), static_cast<SHORT>(POLLRDNORM | (readers[i] == writer ? POLLWRNORM : 0)), 0});
    if (fds.empty()) {
        Sleep(static_cast<DWORD>(timeoutMs));
        return;
    }
    WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
}

bool SetReceiveTimeout(Socket s, int timeoutMs)
{
    const DWORD ms = static_cast<DWORD>(timeoutMs);
    return setsockopt(Sock(s), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) == 0;
}

} // namespace kelvo::sim::net
