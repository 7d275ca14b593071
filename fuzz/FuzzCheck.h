#pragma once
// What every fuzz target uses to state an invariant: a broken one aborts with its name,
// so libFuzzer keeps the input that broke it.
#include <cstdio>
#include <cstdlib>

namespace kelvo::fuzz {

inline void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace kelvo::fuzz
