/*
 * Runs fontconfig's FcInit on a thread of its own; wait() or the destructor joins it, once.
 */
#include "common/OsFonts.h"

#include <fontconfig/fontconfig.h>

namespace common {

FontSystemStart::FontSystemStart() : done_(std::async(std::launch::async, [] { FcInit(); })) {}

FontSystemStart::~FontSystemStart()
{
    wait();
}

void FontSystemStart::wait()
{
    if (done_.valid())
        done_.get();
}

} // namespace common
