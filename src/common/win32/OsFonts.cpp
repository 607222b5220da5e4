#include "common/OsFonts.h"

namespace common {

// The system's fonts need no start of their own here.
FontSystemStart::FontSystemStart() = default;
FontSystemStart::~FontSystemStart() = default;
void FontSystemStart::wait() {}

} // namespace common
