/*
 * Feeds one input in turn through the timestamp, MDTM, MFF, SITE UTIME and MODE Z parsers and then
 * a split-feed inflater, and returns the first invariant that failed. The stages are independent:
 * a conversion or zlib error in one stage is swallowed and the next stage still runs, while a
 * failed check returns at once.
 */
#include "HostileInputExercise.h"

#include "ftp/commands/ArgumentParsers.h"
#include "ftp/commands/Timestamps.h"
#include "ftp/data/Compressor.h"
#include "ftp/server/Errors.h"

namespace kobix::test {

std::string ExerciseParsers(std::string_view AInput) {
  using namespace ftp;
  try {
    const platform::TDateTime parsed = ParseMLSTimestamp(AInput);
    // Round trip: any timestamp that parses must format and parse back to the same value.
    if (ParseMLSTimestamp(FormatMLSTimestamp(parsed)) != parsed) return "timestamp does not survive formatting";
  } catch (const EConvertError&) {
  }

  if (const auto candidate = ParseMDTMCandidate(AInput)) {
    if (candidate->Digits.size() != 14 || !IsValidMLSTimestamp(candidate->Digits)) return "MDTM candidate digits";
    try {
      // Digits that passed the validity check are parsed once more, and a conversion error here is
      // still tolerated.
      ParseMLSTimestamp(candidate->Digits);
    } catch (const EConvertError&) {
    }
  }

  const TMFFArguments mff = ParseMFFArguments(AInput);
  for (const auto& [name, value] : mff.Facts)
    if (name.empty() || value.empty() || name.find_first_of("; =") != std::string::npos) return "MFF fact shape";
  // For a non-empty input the path must be strictly shorter than the input, so a path of equal
  // length counts as a failure too.
  if (mff.Path.size() >= AInput.size() && !AInput.empty()) return "MFF path longer than its argument";

  try {
    const TSiteUTimeArguments utime = ParseSiteUTimeArguments(AInput);
    if (utime.Form != utUnrecognised && !utime.ModifiedTime) return "UTIME form without a time";
    if (utime.Form == utShort && !IsValidMLSTimestamp(AInput.substr(0, AInput.find(' '))))
      return "UTIME short form without a valid first timestamp";
    if (utime.Form == utLong && AInput.size() < 3) return "UTIME long form too short";
  } catch (const EConvertError&) {
  }

  // Starting settings are level 4, window bits 15, memory level 8 and strategy 0. The checks below
  // let MODE Z change only the level, and only within 0 to 7.
  const TZLibSettings current{4, 15, 8, 0};
  const TModeZOptionsResult modeZ = ApplyModeZOptions(AInput, current);
  if (modeZ.Settings.Level < 0 || modeZ.Settings.Level > 7) return "MODE Z level out of range";
  if (!modeZ.Accepted && !(modeZ.Settings == current)) return "refused MODE Z changed the settings";
  if (!(TZLibSettings{modeZ.Settings.Level, 15, 8, 0} == modeZ.Settings)) return "MODE Z changed fixed settings";

  try {
    TZInflater inflater;
    // Feeding the input in two halves (for 7 bytes, 3 and then 4) checks that the inflate state
    // carries across calls. A stream that reaches Finish without its end must either throw or be
    // reported.
    const size_t half = AInput.size() / 2;
    size_t produced = 0;
    const TByteSink count = [&produced](const char*, size_t ASize) { produced += ASize; };
    inflater.Feed(AInput.data(), half, count);
    inflater.Feed(AInput.data() + half, AInput.size() - half, count);
    inflater.Finish();
    if (!inflater.Ended()) return "inflater finished without the end of the stream";
  } catch (const EIdException&) {
  }
  return "";
}

}  // namespace kobix::test
