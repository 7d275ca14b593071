#pragma once
// The few socket calls the simulator's TCP server (and its tests) need, over BSD sockets
// or Winsock. Every socket made here is non-blocking except a client's from Connect().
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo::sim::net {

using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

// Results of Receive and Send besides a byte count.
constexpr long kClosed = 0;     // the peer closed the connection (Receive only)
constexpr long kWouldBlock = -1;
constexpr long kFailed = -2;

// A listening socket on host:port (port 0: the system picks one). The bound address comes
// back in numeric form. kNoSocket with the reason in error.
Socket Listen(const std::string& host, std::uint16_t port, std::string& boundHost, std::uint16_t& boundPort,
              std::string& error);
// A waiting connection, non-blocking and without Nagle's delay; kNoSocket when none waits.
Socket Accept(Socket listener);
// A blocking client connection (tests and tools).
Socket Connect(const std::string& host, std::uint16_t port, std::string& error);

long Receive(Socket s, std::uint8_t* buf, std::size_t max);
long Send(Socket s, const std::uint8_t* buf, std::size_t n);
void Close(Socket s);

// Waits up to timeoutMs for input on any of the sockets, or for room to write on the one
// given as writer (kNoSocket: none). Entries equal to kNoSocket are ignored.
void Wait(const Socket* readers, std::size_t count, Socket writer, int timeoutMs);

// A receive time-out for a blocking client: Receive then gives kWouldBlock after it.
bool SetReceiveTimeout(Socket s, int timeoutMs);

} // namespace kelvo::sim::net
