#include "link/TelnetCodec.h"

namespace kelvo::telnet {

namespace {

bool Wanted(std::uint8_t option)
{
    return option == OptBinary || option == OptSuppressGoAhead || option == OptComPort;
}

} // namespace

std::vector<std::uint8_t> Escape(const std::uint8_t* bytes, std::size_t n)
{
    std::vector<std::uint8_t> out;
    out.reserve(n + 8);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == IAC)
            out.push_back(IAC);
    }
    return out;
}

std::vector<std::uint8_t> ComPortCommand(std::uint8_t command, const std::vector<std::uint8_t>& value)
{
    std::vector<std::uint8_t> out{IAC, SB, OptComPort, command};
    const std::vector<std::uint8_t> escaped = Escape(value.data(), value.size());
    out.insert(out.end(), escaped.begin(), escaped.end());
    out.push_back(IAC);
    out.push_back(SE);
    return out;
}

std::vector<std::uint8_t> LineSettingsCommands(std::uint32_t baud, std::uint8_t dataBits)
{
    std::vector<std::uint8_t> out;
    auto add = [&](const std::vector<std::uint8_t>& v) { out.insert(out.end(), v.begin(), v.end()); };
    add(ComPortCommand(SetBaudRate, {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                                     static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)}));
    add(ComPortCommand(SetDataSize, {dataBits}));
    add(ComPortCommand(SetParity, {ParityNone}));
    add(ComPortCommand(SetStopSize, {StopOne}));
    add(ComPortCommand(SetControl, {ControlNoFlow}));
    return out;
}

std::vector<std::uint8_t> Session::Greeting()
{
    std::vector<std::uint8_t> out;
    for (std::uint8_t option : {OptBinary, OptSuppressGoAhead, OptComPort}) {
        weDo_[option] = true;
        out.insert(out.end(), {IAC, WILL, option});
    }
    for (std::uint8_t option : {OptBinary, OptSuppressGoAhead}) {
        theyDo_[option] = true;
        out.insert(out.end(), {IAC, DO, option});
    }
    return out;
}

void Session::Feed(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& data,
                   std::vector<std::uint8_t>& reply)
{
    for (std::size_t i = 0; i < n && !overrun_; ++i) {
        const std::uint8_t b = in[i];
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Iac;
            else
                data.push_back(b);
            break;
        case State::Iac:
            if (b == IAC) {
                data.push_back(IAC);
                state_ = State::Data;
            } else if (b >= WILL) {
                verb_ = b;
                state_ = State::Option;
            } else if (b == SB) {
                sub_.clear();
                state_ = State::Sub;
            } else {
                state_ = State::Data; // NOP, GA, DM, BRK …: nothing for the data
            }
            break;
        case State::Option:
            if (++negotiations_ > kMaxNegotiations) {
                overrun_ = true;
                break;
            }
            Negotiate(verb_, b, reply);
            state_ = State::Data;
            break;
        case State::Sub:
            if (b == IAC)
                state_ = State::SubIac;
            else
                AddToSub(b);
            break;
        case State::SubIac:
            if (b == IAC) {
                AddToSub(IAC);
                state_ = State::Sub;
            } else if (b == SE) {
                SubnegotiationDone();
                state_ = State::Data;
            } else {
                // An unterminated subnegotiation: end it and read the command that follows.
                SubnegotiationDone();
                state_ = State::Iac;
                --i;
            }
            break;
        }
    }
}

void Session::Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply)
{
    // Answer only what changes a state, so two sides never loop on one option.
    switch (verb) {
    case DO:
        if (option == OptComPort)
            comPortAgreed_ = true;
        if (weDo_[option])
            return;
        if (Wanted(option)) {
            weDo_[option] = true;
            reply.insert(reply.end(), {IAC, WILL, option});
        } else {
            reply.insert(reply.end(), {IAC, WONT, option});
        }
        return;
    case DONT:
        if (option == OptComPort) {
            comPortRefused_ = true;
            comPortAgreed_ = false;
        }
        if (!weDo_[option])
            return;
        weDo_[option] = false;
        reply.insert(reply.end(), {IAC, WONT, option});
        return;
    case WILL:
        if (option == OptComPort)
            comPortAgreed_ = true;
        if (theyDo_[option])
            return;
        if (Wanted(option)) {
            theyDo_[option] = true;
            reply.insert(reply.end(), {IAC, DO, option});
        } else {
            reply.insert(reply.end(), {IAC, DONT, option}); // echo above all: replies must come back unmixed
        }
        return;
    case WONT:
        if (!theyDo_[option])
            return;
        theyDo_[option] = false;
        reply.insert(reply.end(), {IAC, DONT, option});
        return;
    default:
        return;
    }
}

void Session::AddToSub(std::uint8_t b)
{
    if (sub_.size() >= kMaxSubnegotiation)
        overrun_ = true;
    else
        sub_.push_back(b);
}

void Session::SubnegotiationDone()
{
    if (sub_.size() < 2 || sub_[0] != OptComPort)
        return;
    const std::uint8_t command = sub_[1];
    if (command > ServerOffset && command <= ServerOffset + SetStopSize)
        confirmed_[command - ServerOffset] = std::vector<std::uint8_t>(sub_.begin() + 2, sub_.end());
}

const std::optional<std::vector<std::uint8_t>>& Session::Confirmed(std::uint8_t command) const
{
    static const std::optional<std::vector<std::uint8_t>> none;
    return command >= SetBaudRate && command <= SetStopSize ? confirmed_[command] : none;
}

} // namespace kelvo::telnet
