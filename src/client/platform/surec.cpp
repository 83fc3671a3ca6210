/*
 * Keeps one replaceable process ender in a function-local static. SurecBitir calls it when one is
 * set; otherwise it flushes the C streams and calls _exit.
 */
#include "surec.h"

#include <cstdio>
#include <unistd.h>

namespace kolvar {

namespace {
std::function<void(int)> &ender()
{
    static std::function<void(int)> f;
    return f;
}
} // namespace

void SurecBitir(int code)
{
    if (ender()) {
        ender()(code);
        return;
    }
    // _exit skips stdio cleanup and atexit handlers, so pending output would be lost without this
    // flush.
    std::fflush(nullptr);
    ::_exit(code);
}

void setSurecBitirici(std::function<void(int)> ender_)
{
    ender() = std::move(ender_);
}

} // namespace kolvar
