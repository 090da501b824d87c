// Many small FTP operations over loopback, measured from the client side: what a phone or a sync
// tool gives a personal server. Every data transfer opens its own passive connection, as clients
// do. Prints the rate and the server's CPU milliseconds per 1,000 files (or sessions), read from
// /proc for the server's whole process tree (forking servers run a process per session).
//
//   ftpsmall retr|stor|walk|sessions [options]
//     --port P --user U --password W (or --password-env VAR)
//     --server-pid PID   server process whose tree's CPU time is counted
//     --epsv             EPSV instead of PASV
//     --passes K         retr, stor, walk: do it all K times over (default 1)
//     retr: --remote DIR --count N [--sessions S]
//                        RETR of DIR/f0000.bin .. f<N-1>.bin; with S sessions at once the files are
//                        dealt out among them (session k fetches files k, k+S, ...)
//     stor: --remote DIR --count N --size BYTES --tag T
//                        STOR of N files of BYTES from memory as DIR/T-0000.bin .. (pass p > 1:
//                        DIR/T-p-0000.bin ..)
//     walk: --remote DIR
//                        lists DIR and every folder below it (MLSD where FEAT offers MLST, LIST
//                        otherwise) and RETRs every file found, one after another, as a sync tool does
//     sessions: --count N [--seconds T]
//                        N times, or until T seconds have passed: connect, read the greeting, USER,
//                        PASS, QUIT, wait for the close
// Every session logs in before the clock starts, except in "sessions". The server's CPU time is
// counted by the kernel's task clock on every thread of its tree (sessions that come and go
// included), or, where that is not permitted, in clock ticks (10 ms) from /proc.
// Output, one line: "<op> <per second> <server CPU ms per 1,000> <files or sessions> <seconds> <bytes>
// exact|ticks".
// Measures only; it asserts nothing.

#include "BenchClient.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Expect;
using bench::Fail;
using bench::TControl;
using Clock = std::chrono::steady_clock;

struct TOptions {
  std::string Op;
  int Port = 0;
  std::string User = "anonymous";
  std::string Password = "bench@";
  std::string Remote;
  std::string Tag = "s";
  int Count = 1000;
  int64_t Size = 4096;
  int Sessions = 1;
  int Passes = 1;
  double Seconds = 0;
  int ServerPid = 0;
  bool Epsv = false;
};

std::string SmallName(const std::string& APrefix, int ANumber) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%04d.bin", APrefix.c_str(), ANumber);
  return name;
}

// One RETR over a fresh passive connection; the bytes received.
int64_t Retrieve(TControl& AControl, const TOptions& AOptions, const std::string& APath) {
  const int data = bench::OpenPassive(AControl, AOptions.Epsv);
  Expect(AControl.Command("RETR " + APath), 1, "RETR " + APath);
  const int64_t bytes = bench::ReceiveAll(data);
  close(data);
  Expect(AControl.Reply(), 2, "end of RETR " + APath);
  return bytes;
}

void Store(TControl& AControl, const TOptions& AOptions, const std::string& APath, const std::string& AContent) {
  const int data = bench::OpenPassive(AControl, AOptions.Epsv);
  Expect(AControl.Command("STOR " + APath), 1, "STOR " + APath);
  if (send(data, AContent.data(), AContent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(AContent.size()))
    Fail("send of " + APath);
  close(data);
  Expect(AControl.Reply(), 2, "end of STOR " + APath);
}

// One entry of a folder listing: its name and whether it is a folder.
struct TEntry {
  std::string Name;
  bool Folder = false;
};

std::string Lower(std::string AText) {
  for (char& c : AText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return AText;
}

// "type=file;size=4096;modify=...; name": the facts, then one space, then the name.
bool ParseFactLine(const std::string& ALine, TEntry& AEntry) {
  const size_t space = ALine.find(' ');
  if (space == std::string::npos) return false;
  const std::string facts = Lower(ALine.substr(0, space));
  AEntry.Name = ALine.substr(space + 1);
  if (facts.find("type=cdir") != std::string::npos || facts.find("type=pdir") != std::string::npos) return false;
  AEntry.Folder = facts.find("type=dir") != std::string::npos;
  return AEntry.Folder || facts.find("type=file") != std::string::npos;
}

// "-rw-r--r-- 1 owner group 4096 Dec 13 12:00 name": the kind from the first letter, the name from
// the last field (the benchmark's names hold no spaces).
bool ParseLongLine(const std::string& ALine, TEntry& AEntry) {
  if (ALine.empty() || (ALine[0] != '-' && ALine[0] != 'd')) return false;
  const size_t space = ALine.find_last_of(' ');
  if (space == std::string::npos) return false;
  AEntry.Name = ALine.substr(space + 1);
  AEntry.Folder = ALine[0] == 'd';
  return AEntry.Name != "." && AEntry.Name != "..";
}

std::vector<TEntry> ListFolder(TControl& AControl, const TOptions& AOptions, const std::string& AFolder, bool AFacts) {
  const int data = bench::OpenPassive(AControl, AOptions.Epsv);
  const std::string verb = AFacts ? "MLSD " : "LIST ";
  Expect(AControl.Command(verb + AFolder), 1, verb + AFolder);
  std::string text;
  bench::ReceiveAll(data, &text);
  close(data);
  Expect(AControl.Reply(), 2, "end of " + verb + AFolder);
  std::vector<TEntry> entries;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    TEntry entry;
    if (AFacts ? ParseFactLine(line, entry) : ParseLongLine(line, entry)) entries.push_back(entry);
  }
  return entries;
}

bool OffersFacts(TControl& AControl) {
  AControl.Send("FEAT");
  for (const std::string& line : AControl.ReplyLines())
    if (Lower(line).find("mlst") != std::string::npos) return true;
  return false;
}

std::unique_ptr<TControl> NewSession(const TOptions& AOptions) {
  auto control = std::make_unique<TControl>(AOptions.Port);
  bench::Login(*control, AOptions.User, AOptions.Password);
  return control;
}

struct TOutcome {
  int Items = 0;
  int64_t Bytes = 0;
};

TOutcome RunRetrieve(const TOptions& AOptions, std::vector<std::unique_ptr<TControl>>& ASessions) {
  const int count = static_cast<int>(ASessions.size());
  std::vector<int64_t> bytes(ASessions.size());
  std::vector<std::string> errors(ASessions.size());
  auto fetch = [&](int ASession) {
    try {
      for (int i = ASession; i < AOptions.Count; i += count)
        bytes[static_cast<size_t>(ASession)] +=
            Retrieve(*ASessions[static_cast<size_t>(ASession)], AOptions, AOptions.Remote + "/" + SmallName("f", i));
    } catch (const std::exception& e) {
      errors[static_cast<size_t>(ASession)] = e.what();
    }
  };
  if (count == 1) {
    fetch(0);
  } else {
    std::vector<std::thread> threads;
    threads.reserve(ASessions.size());
    for (int s = 0; s < count; ++s) threads.emplace_back(fetch, s);
    for (std::thread& thread : threads) thread.join();
  }
  TOutcome outcome{AOptions.Count, 0};
  for (size_t s = 0; s < ASessions.size(); ++s) {
    if (!errors[s].empty()) Fail(errors[s]);
    outcome.Bytes += bytes[s];
  }
  return outcome;
}

TOutcome RunStore(const TOptions& AOptions, TControl& AControl, int APass) {
  std::string content(static_cast<size_t>(AOptions.Size), '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string prefix = AOptions.Tag + (APass > 1 ? "-" + std::to_string(APass) : std::string()) + "-";
  for (int i = 0; i < AOptions.Count; ++i)
    Store(AControl, AOptions, AOptions.Remote + "/" + SmallName(prefix, i), content);
  return {AOptions.Count, AOptions.Size * AOptions.Count};
}

// Breadth first, as a mirroring client lists a level before it descends.
TOutcome RunWalk(const TOptions& AOptions, TControl& AControl, bool AFacts) {
  TOutcome outcome;
  std::deque<std::string> folders{AOptions.Remote};
  while (!folders.empty()) {
    const std::string folder = folders.front();
    folders.pop_front();
    for (const TEntry& entry : ListFolder(AControl, AOptions, folder, AFacts)) {
      const std::string path = folder + "/" + entry.Name;
      if (entry.Folder) {
        folders.push_back(path);
        continue;
      }
      outcome.Bytes += Retrieve(AControl, AOptions, path);
      ++outcome.Items;
    }
  }
  return outcome;
}

TOutcome RunSessions(const TOptions& AOptions) {
  const auto end = Clock::now() + std::chrono::duration<double>(AOptions.Seconds);
  TOutcome outcome;
  while (outcome.Items < AOptions.Count && (AOptions.Seconds <= 0 || Clock::now() < end)) {
    TControl control(AOptions.Port);
    bench::Login(control, AOptions.User, AOptions.Password, false);
    Expect(control.Command("QUIT"), 2, "QUIT");
    control.WaitForClose();
    ++outcome.Items;
  }
  return outcome;
}

int Run(const TOptions& AOptions) {
  std::vector<std::unique_ptr<TControl>> sessions;
  bool facts = false;
  if (AOptions.Op != "sessions") {
    for (int s = 0; s < (AOptions.Op == "retr" ? AOptions.Sessions : 1); ++s) sessions.push_back(NewSession(AOptions));
    if (AOptions.Op == "walk") facts = OffersFacts(*sessions[0]);
  }
  bench::TTreeCpuClock cpu(AOptions.ServerPid);
  cpu.Start();
  const auto start = Clock::now();
  TOutcome outcome;
  for (int pass = 1; pass <= (AOptions.Op == "sessions" ? 1 : AOptions.Passes); ++pass) {
    TOutcome one;
    if (AOptions.Op == "retr")
      one = RunRetrieve(AOptions, sessions);
    else if (AOptions.Op == "stor")
      one = RunStore(AOptions, *sessions[0], pass);
    else if (AOptions.Op == "walk")
      one = RunWalk(AOptions, *sessions[0], facts);
    else
      one = RunSessions(AOptions);
    outcome.Items += one.Items;
    outcome.Bytes += one.Bytes;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpuMs = cpu.Seconds() * 1000;
  for (auto& session : sessions) {
    session->Send("QUIT");
    session->WaitForClose();
  }
  std::printf("%s %.0f %.1f %d %.4f %lld %s\n", AOptions.Op.c_str(), outcome.Items / seconds,
              outcome.Items > 0 ? cpuMs * 1000 / outcome.Items : 0.0, outcome.Items, seconds,
              static_cast<long long>(outcome.Bytes), cpu.Exact() ? "exact" : "ticks");
  return 0;
}

TOptions ParseOptions(int argc, char** argv) {
  if (argc < 2) Fail("usage: ftpsmall retr|stor|walk|sessions [--port P --user U --password W ...]");
  TOptions options;
  options.Op = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--epsv") {
      options.Epsv = true;
      continue;
    }
    if (i + 1 >= argc) Fail("missing value of " + name);
    const std::string value = argv[++i];
    if (name == "--port")
      options.Port = std::atoi(value.c_str());
    else if (name == "--user")
      options.User = value;
    else if (name == "--password")
      options.Password = value;
    else if (name == "--password-env")
      options.Password = std::getenv(value.c_str()) ? std::getenv(value.c_str()) : "";
    else if (name == "--remote")
      options.Remote = value;
    else if (name == "--tag")
      options.Tag = value;
    else if (name == "--count")
      options.Count = std::max(1, std::atoi(value.c_str()));
    else if (name == "--size")
      options.Size = std::max(0LL, std::atoll(value.c_str()));
    else if (name == "--sessions")
      options.Sessions = std::max(1, std::atoi(value.c_str()));
    else if (name == "--passes")
      options.Passes = std::max(1, std::atoi(value.c_str()));
    else if (name == "--seconds")
      options.Seconds = std::atof(value.c_str());
    else if (name == "--server-pid")
      options.ServerPid = std::atoi(value.c_str());
    else
      Fail("unknown option " + name);
  }
  if (options.Op != "retr" && options.Op != "stor" && options.Op != "walk" && options.Op != "sessions")
    Fail("unknown operation " + options.Op);
  if (options.Op != "sessions" && options.Remote.empty()) Fail("--remote is needed");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(ParseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ftpsmall: %s\n", e.what());
    return 2;
  }
}
