/*
 * Formats a mode number as hexadecimal text: 0x13 gives "13h".
 */
#include "host/core/mode_name.h"

#include "base/text.h"

namespace host {

std::string mode_name(uint16_t mode) { return base::hex(mode, 2) + "h"; }

}  // namespace host
