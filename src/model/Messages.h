#pragma once
// What the link's workers and the reply parser tell the window's thread, one type per
// message under the message's own name; the WM_ numbers stay as the messages' ids.
#include <cstdint>
#include <variant>

namespace kelvo {

enum : unsigned {
    WM_USER = 0x400,
    WM_LINK_FAILED = WM_USER + 114,
    WM_START_CONNECT = WM_USER + 115,
    WM_SYSTEM_READ = WM_USER + 116,
    WM_IMAGE_READ = WM_USER + 117,
    WM_STORED_MODES_READ = WM_USER + 120,
    WM_METERS_READ = WM_USER + 122,
    WM_PERMISSION_READ = WM_USER + 123,
};

namespace msg {

// The running link gave up: its port went away or the processor stopped answering.
struct WM_LINK_FAILED {
    static constexpr unsigned id = kelvo::WM_LINK_FAILED;
    int kind = 0;                    // LinkCom or LinkUsb
    std::uint8_t permissionQuery = 0; // nonzero: the unanswered frame was a new link's first query
    std::uint64_t link = 0;          // the opening it came from; 0: the link open now
};
// The window starts a search once it is shown.
struct WM_START_CONNECT {
    static constexpr unsigned id = kelvo::WM_START_CONNECT;
};
struct WM_SYSTEM_READ {
    static constexpr unsigned id = kelvo::WM_SYSTEM_READ;
};
struct WM_IMAGE_READ {
    static constexpr unsigned id = kelvo::WM_IMAGE_READ;
};
struct WM_STORED_MODES_READ {
    static constexpr unsigned id = kelvo::WM_STORED_MODES_READ;
};
struct WM_METERS_READ {
    static constexpr unsigned id = kelvo::WM_METERS_READ;
    int which = 0; // the meter block that came in
};
// The processor answered the permission query: the read-back follows.
struct WM_PERMISSION_READ {
    static constexpr unsigned id = kelvo::WM_PERMISSION_READ;
};

} // namespace msg

using Message = std::variant<msg::WM_LINK_FAILED, msg::WM_START_CONNECT, msg::WM_SYSTEM_READ, msg::WM_IMAGE_READ,
                             msg::WM_STORED_MODES_READ, msg::WM_METERS_READ, msg::WM_PERMISSION_READ>;

// Handlers for std::visit, one per message type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The message's WM_ number.
inline unsigned MessageId(const Message& m)
{
    return std::visit([](const auto& x) { return x.id; }, m);
}

} // namespace kelvo
