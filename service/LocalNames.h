#pragma once

#include <string>

namespace kobix::service {

// Local file names are bytes; clients see and send UTF-8 text. Most names are UTF-8 already and
// pass unchanged both ways. A name that is not (a CP949 name from an old archive, say) is shown
// with each byte as one ISO-8859-1 character, and the same text sent back reaches that name.

/// The text a client sees for one local name.
std::string LocalNameToText(std::string AName);

/// The local name that the text AName stands for inside the local folder AParent: AName itself,
/// or, when AName is a name shown byte for byte and only that byte form exists there, those bytes.
std::string LocalNameFromText(const std::string& AParent, const std::string& AName);

}  // namespace kobix::service
