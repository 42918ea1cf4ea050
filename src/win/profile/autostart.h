// The desktop's autostart entry that starts the program at login (the XDG autostart
// convention): its text, and where it lives.
#pragma once

#include <string>

namespace win::profile {

// The entry that runs `program` (a path) with no arguments, its Exec line quoted and escaped
// as desktop entries require.
std::string AutostartEntry(const std::string& program);

}  // namespace win::profile
