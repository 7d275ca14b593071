#pragma once
// The Telnet side of a device server's COM-port control (RFC 854 and 2217): data bytes
// escaped on the way out, commands taken out of the received stream (also when a command
// is split across reads), option negotiation answered, and the server's confirmations of
// the line settings collected. No sockets here: what goes out is handed back as bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelvo::telnet {

enum : std::uint8_t {
    SE = 240,
    SB = 250,
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255,
    OptBinary = 0,
    OptEcho = 1,
    OptSuppressGoAhead = 3,
    OptComPort = 44,
};

// COM-PORT-OPTION commands from client to server; the server answers each with the
// command number plus 100 and the value it has set.
enum : std::uint8_t {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    ServerOffset = 100,
};
enum : std::uint8_t { ParityNone = 1, StopOne = 1, ControlNoFlow = 1 };

// 0xFF doubled, as Telnet data must carry it.
std::vector<std::uint8_t> Escape(const std::uint8_t* bytes, std::size_t n);

// One COM-PORT-OPTION subnegotiation from the client: IAC SB 44 command value... IAC SE,
// with 0xFF in the value escaped.
std::vector<std::uint8_t> ComPortCommand(std::uint8_t command, const std::vector<std::uint8_t>& value);

// The four line settings as one block of commands: baud (four bytes, network order),
// data size, parity none, one stop bit, and no flow control.
std::vector<std::uint8_t> LineSettingsCommands(std::uint32_t baud, std::uint8_t dataBits);

class Session {
public:
    // What this side asks for at the start: binary both ways (the frames are 8-bit), go-ahead
    // suppressed both ways, and COM-port control.
    std::vector<std::uint8_t> Greeting();

    // Takes received bytes: data goes to data, answers to negotiation to reply. Once the
    // server has overrun a bound (see Overrun) nothing more is taken in.
    void Feed(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& reply);

    // The server agreed to COM-port control (it sent WILL or DO for it).
    bool ComPortAgreed() const { return comPortAgreed_; }
    // The server refused it.
    bool ComPortRefused() const { return comPortRefused_; }
    // The last value the server confirmed for a SET command (1..4): the bytes after the
    // command number; empty optional when none has come.
    const std::optional<std::vector<std::uint8_t>>& Confirmed(std::uint8_t command) const;

    // A server that negotiates without end (more option commands than a whole greeting and
    // line set-up can need) or sends a subnegotiation longer than any COM-port answer is
    // at fault; the line gives up on it.
    bool Overrun() const { return overrun_; }
    // The option budget starts again: called when a frame goes out, so a server that
    // reports line or modem state now and then never runs out of it.
    void NewExchange() { negotiations_ = 0; }

    static constexpr std::size_t kMaxNegotiations = 128;
    static constexpr std::size_t kMaxSubnegotiation = 256;

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    void Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply);
    void SubnegotiationDone();
    void AddToSub(std::uint8_t b);

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sub_;
    // What each side has agreed to, so a repeated request is not answered again (no loops).
    std::array<bool, 256> weDo_{};   // options this side performs (we sent WILL)
    std::array<bool, 256> theyDo_{}; // options the server performs (we sent DO)
    bool comPortAgreed_ = false;
    bool comPortRefused_ = false;
    bool overrun_ = false;
    std::size_t negotiations_ = 0;
    std::array<std::optional<std::vector<std::uint8_t>>, 5> confirmed_{};
};

} // namespace kelvo::telnet
