// The protected form of stored scanner passwords: the system's per-user data
// protection (DPAPI), kept as Base64 text behind a fixed marker.
#pragma once

#include <string>

namespace qordb {

// Marker that starts every protected value in TBL_TERMINAL.PASSWORD.
extern const char kProtectedMarker[];

// True when a stored value carries the marker of the protected form.
bool IsProtectedValue(const std::string& stored);

// Protects the clear bytes; false when the system refuses.
bool ProtectPassword(const std::string& clear, std::string& stored);

// Turns a stored value back into the clear bytes. A value without the marker
// was written before passwords were protected and is returned unchanged.
// False when a marked value cannot be turned back (damaged, other user).
bool UnprotectPassword(const std::string& stored, std::string& clear);

// Overwrites a buffer that held a clear password.
void WipeString(std::string& s);

}  // namespace qordb
