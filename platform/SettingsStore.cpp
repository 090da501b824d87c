#include "platform/SettingsStore.h"
#include "platform/OwnedHandles.h"

#include "platform/HexDigits.h"
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>
#include <vector>

namespace kobix::platform {

// The file holds the root key. A key is an object with the optional members "values" (name to
// value: a JSON string, or an object {"bytes": "<hex>"} for text that is not UTF-8, is a text
// value, a JSON integer in the 32-bit range an integer value, any other JSON value one of a type
// this program does not read) and "keys" (name to key).
// ordered_json keeps the members in the order they were inserted, so values list as written.
using TJson = nlohmann::ordered_json;

struct TSettingsStore::TTree {
  TJson Root = TJson::object();
};

namespace {

bool SameName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

// The member of AObject named AName (ignoring ASCII case), or end().
TJson::iterator FindMember(TJson& AObject, const std::string& AName) {
  for (auto it = AObject.begin(); it != AObject.end(); ++it)
    if (SameName(it.key(), AName)) return it;
  return AObject.end();
}

TJson::const_iterator FindMember(const TJson& AObject, const std::string& AName) {
  for (auto it = AObject.begin(); it != AObject.end(); ++it)
    if (SameName(it.key(), AName)) return it;
  return AObject.end();
}

std::vector<std::string> SplitKeyPath(const std::string& APath) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : APath + '\\') {
    if (c != '\\') {
      part += c;
      continue;
    }
    if (!part.empty()) parts.push_back(part);
    part.clear();
  }
  return parts;
}

// No store this program writes nests deeper than a dozen levels. Copying or writing a tree nested
// many thousand levels deep would run out of stack, so a file nested deeper than this is not a
// store; the check itself walks the tree without recursion.
constexpr size_t MaxDepth = 256;

bool Shallow(const TJson& ARoot) {
  std::vector<std::pair<const TJson*, size_t>> pending{{&ARoot, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth > MaxDepth) return false;
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return true;
}

// A key object whose "keys" and "values" members, where present, are objects, all the way down.
bool WellFormedKey(const TJson& AKey) {
  if (!AKey.is_object()) return false;
  const auto values = AKey.find("values");
  if (values != AKey.end() && !values->is_object()) return false;
  const auto keys = AKey.find("keys");
  if (keys == AKey.end()) return true;
  if (!keys->is_object()) return false;
  for (const auto& sub : *keys)
    if (!WellFormedKey(sub)) return false;
  return true;
}

// The key at APath below ARoot; null when a part is missing and ACreate is false.
TJson* WalkKeys(TJson& ARoot, const std::vector<std::string>& APath, bool ACreate) {
  TJson* key = &ARoot;
  for (const std::string& name : APath) {
    if (!key->contains("keys")) {
      if (!ACreate) return nullptr;
      (*key)["keys"] = TJson::object();
    }
    TJson& keys = (*key)["keys"];
    auto found = FindMember(keys, name);
    if (found == keys.end()) {
      if (!ACreate) return nullptr;
      keys[name] = TJson::object();
      found = FindMember(keys, name);
    }
    key = &*found;
  }
  return key;
}

const TJson* FindValue(const TJson* AKey, const std::string& AName) {
  if (!AKey) return nullptr;
  const auto values = AKey->find("values");
  if (values == AKey->end()) return nullptr;
  const auto found = FindMember(*values, AName);
  return found == values->end() ? nullptr : &*found;
}

// JSON text is Unicode, but a folder path on this system may be any bytes (a name from an older
// Korean system is often EUC-KR). Text that is not UTF-8 is kept as {"bytes": "<hex>"}, so that
// it reads back exactly as it was written instead of with its bad bytes replaced.
constexpr const char* BytesMember = "bytes";

TJson TextValue(const std::string& AText) {
  TJson value = AText;
  try {
    (void)value.dump();  // the library's own check that the text is UTF-8
    return value;
  } catch (const TJson::type_error&) {
  }
  static constexpr char Digits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : AText) {
    hex += Digits[static_cast<unsigned char>(c) >> 4];
    hex += Digits[static_cast<unsigned char>(c) & 0x0f];
  }
  TJson bytes = TJson::object();
  bytes[BytesMember] = hex;
  return bytes;
}

// The text of a value written by TextValue; false for a value of any other kind.
bool TextOf(const TJson& AValue, std::string& AText) {
  if (AValue.is_string()) {
    AText = AValue.get<std::string>();
    return true;
  }
  if (!AValue.is_object() || AValue.size() != 1 || !AValue.contains(BytesMember) || !AValue.at(BytesMember).is_string())
    return false;
  const std::string& hex = AValue.at(BytesMember).get_ref<const std::string&>();
  if (hex.size() % 2 != 0) return false;
  std::string text;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigitValue(hex[i]), low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    text += static_cast<char>(high << 4 | low);
  }
  AText = std::move(text);
  return true;
}

std::string DamagedName(const std::string& AFileName) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = AFileName + ".damaged-" + stamp;
  std::error_code error;
  for (int n = 2; std::filesystem::exists(name, error) && n < 1000; ++n)
    name = AFileName + ".damaged-" + stamp + "-" + std::to_string(n);
  return name;
}

bool WriteAll(int AHandle, const std::string& AText) {
  size_t done = 0;
  while (done < AText.size()) {
    const ssize_t n = write(AHandle, AText.data() + done, AText.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SyncFolder(const std::string& AFolder) {
  const TOwnedDescriptor folder(open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.Valid() && fsync(folder.Get()) == 0;
}

}  // namespace

std::string SettingsFolder() { return ConfigFolder() + "/KOBIXServer"; }

std::string SettingsFileName() { return SettingsFolder() + "/settings.json"; }

TSettingsStore::TSettingsStore() : TSettingsStore(SettingsFileName()) {}

TSettingsStore::TSettingsStore(std::string AFileName)
    : FFileName(std::move(AFileName)), FTree(std::make_unique<TTree>()) {
  Load();
}

TSettingsStore::~TSettingsStore() {
  if (FChanged) Flush();
}

void TSettingsStore::Load() {
  const TOwnedFile file(std::fopen(FFileName.c_str(), "rb"));
  if (!file) {
    if (errno != ENOENT) FReadOnly = true;  // there but not readable: never replace it
    return;
  }
  std::string text;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, n);
  const bool readError = std::ferror(file.get()) != 0;
  if (readError) {
    FReadOnly = true;
    return;
  }
  TJson root = TJson::parse(text, nullptr, false);
  if (!root.is_discarded() && Shallow(root) && WellFormedKey(root)) {
    FTree->Root = std::move(root);
    return;
  }
  // Not a store this program can read: keep it for the user under another name, start empty.
  const std::string aside = DamagedName(FFileName);
  if (std::rename(FFileName.c_str(), aside.c_str()) == 0)
    FDamagedFileName = aside;
  else
    FReadOnly = true;
}

bool TSettingsStore::OpenKey(const std::string& APath, bool ACanCreate) {
  const std::vector<std::string> path = SplitKeyPath(APath);
  if (!WalkKeys(FTree->Root, path, false)) {
    if (!ACanCreate) return false;
    WalkKeys(FTree->Root, path, true);
    FChanged = true;
  }
  FCurrentKey = path;
  return true;
}

bool TSettingsStore::OpenSubKey(const std::string& APath, bool ACanCreate) {
  std::vector<std::string> path = FCurrentKey;
  for (auto& part : SplitKeyPath(APath)) path.push_back(std::move(part));
  std::string joined;
  for (const auto& part : path) joined += part + "\\";
  return OpenKey(joined, ACanCreate);
}

bool TSettingsStore::ValueExists(const std::string& AName) const {
  return FindValue(WalkKeys(FTree->Root, FCurrentKey, false), AName) != nullptr;
}

bool TSettingsStore::ReadString(const std::string& AName, std::string& AValue) const {
  const TJson* value = FindValue(WalkKeys(FTree->Root, FCurrentKey, false), AName);
  return value && TextOf(*value, AValue);
}

bool TSettingsStore::ReadInteger(const std::string& AName, int32_t& AValue) const {
  const TJson* value = FindValue(WalkKeys(FTree->Root, FCurrentKey, false), AName);
  if (!value) return false;
  if (value->is_number_unsigned()) {
    const auto number = value->get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    AValue = static_cast<int32_t>(number);
    return true;
  }
  if (!value->is_number_integer()) return false;
  const auto number = value->get<int64_t>();
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return false;
  AValue = static_cast<int32_t>(number);
  return true;
}

void TSettingsStore::WriteString(const std::string& AName, const std::string& AValue) {
  TJson& key = *WalkKeys(FTree->Root, FCurrentKey, true);
  TJson& values = key["values"];
  if (values.is_null()) values = TJson::object();
  const auto found = FindMember(values, AName);
  (found == values.end() ? values[AName] : *found) = TextValue(AValue);
  FChanged = true;
}

void TSettingsStore::WriteInteger(const std::string& AName, int32_t AValue) {
  TJson& key = *WalkKeys(FTree->Root, FCurrentKey, true);
  TJson& values = key["values"];
  if (values.is_null()) values = TJson::object();
  const auto found = FindMember(values, AName);
  (found == values.end() ? values[AName] : *found) = AValue;
  FChanged = true;
}

std::vector<std::string> TSettingsStore::GetValueNames() const {
  std::vector<std::string> names;
  const TJson* key = WalkKeys(FTree->Root, FCurrentKey, false);
  if (!key) return names;
  const auto values = key->find("values");
  if (values == key->end()) return names;
  for (auto it = values->begin(); it != values->end(); ++it) names.push_back(it.key());
  return names;
}

bool TSettingsStore::DeleteKey(const std::string& AName) {
  TJson* key = WalkKeys(FTree->Root, FCurrentKey, false);
  if (!key || !key->contains("keys")) return false;
  TJson& keys = (*key)["keys"];
  const auto found = FindMember(keys, AName);
  if (found == keys.end()) return false;
  keys.erase(found);
  FChanged = true;
  return true;
}

bool TSettingsStore::Flush() {
  if (FReadOnly) return false;
  if (!FChanged) return true;
  const std::filesystem::path target(FFileName);
  const std::string folder = target.parent_path().string();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  chmod(folder.c_str(), 0700);  // created 0777 less the umask; settings are the user's own

  std::string temp = FFileName + ".tmp-XXXXXX";
  TOwnedDescriptor handle(mkstemp(temp.data()));  // mode 0600
  if (!handle.Valid()) return false;
  // Texts are UTF-8 or kept as bytes (TextValue); a name that is not UTF-8 (this program writes
  // none) is written with U+FFFD in place of the bad bytes instead of failing the save.
  const std::string text = FTree->Root.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
  const bool written = WriteAll(handle.Get(), text) && fchmod(handle.Get(), 0600) == 0 && fsync(handle.Get()) == 0;
  if (handle.Close() != 0 || !written) {
    unlink(temp.c_str());
    return false;
  }
  if (OnBeforeReplace && !OnBeforeReplace(temp)) return false;
  if (std::rename(temp.c_str(), FFileName.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);  // the rename is durable only once the folder is
  FChanged = false;
  return true;
}

}  // namespace kobix::platform
