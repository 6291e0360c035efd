// Text from a device as the operator's terminal may show it: a device could send escape
// sequences or line breaks that would forge or garble the tool's own lines.
#pragma once

#include <string>

namespace dglink {

// Printable ASCII as it is; every other byte as \xNN.
[[nodiscard]] std::string ShownText(const std::string &s);

} // namespace dglink
