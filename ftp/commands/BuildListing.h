#pragma once

#include <string>
#include <vector>

namespace kobix::ftp {

class TIdFTPServerContext;

/// The lines a listing is made of.
enum class TListForm {
  Long,   // LIST and STAT
  Names,  // NLST, which still gives the long form with "l"
  Facts,  // MLSD and MLST: fact lines of the session's fact selection
};

/// The listing lines (UTF-8, no CR LF) of one directory for one command. APath is the processed
/// virtual path ("/" is appended unless it ends with one); AClientSwitches is the switches word
/// the client sent ("-la"), of which only l, a and T count; ACommandName (LIST, NLST, MLSD, MLST
/// or STAT) is handed to the facade's listing handler, which fills the entries; its refusal leaves
/// this function as it was raised. Without a handler the listing is empty.
std::vector<std::string> BuildListing(TIdFTPServerContext& AContext, std::string APath,
                                      const std::string& AClientSwitches, const std::string& ACommandName,
                                      TListForm AForm);

}  // namespace kobix::ftp
