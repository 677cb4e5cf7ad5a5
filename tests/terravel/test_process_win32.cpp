// The tests' temporary folders and processes on Windows: CreateProcessW, the
// standard streams from files, the seed in the child's environment.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "test_support.h"

namespace terravel::testing {

namespace {

// A command-line word as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& word) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE inheritable(const std::filesystem::path& file, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(file.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct Started {
  HANDLE process = nullptr;
  DWORD id = 0;
};

// Starts `command` in `dir` with its streams on the files; the environment
// variable TERRAVEL_SEED set to `seed` (unless empty) for the child alone.
Started start(std::wstring command, const std::filesystem::path& dir,
              const std::filesystem::path& in, const std::filesystem::path& out,
              const std::filesystem::path& err, const std::string& seed) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inheritable(in, false);
  si.hStdOutput = inheritable(out, true);
  si.hStdError = inheritable(err, true);
  static std::atomic<bool> env_busy{false};  // the environment is the process's
  while (env_busy.exchange(true)) ::Sleep(1);
  ::SetEnvironmentVariableW(L"TERRAVEL_SEED",
                            seed.empty() ? nullptr : std::filesystem::path(seed).c_str());
  PROCESS_INFORMATION pi{};
  const BOOL ok = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   dir.empty() ? nullptr : dir.c_str(), &si, &pi);
  ::SetEnvironmentVariableW(L"TERRAVEL_SEED", nullptr);
  env_busy = false;
  for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError})
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  if (!ok) throw std::runtime_error("CreateProcessW failed");
  ::CloseHandle(pi.hThread);
  return {pi.hProcess, pi.dwProcessId};
}

// The low byte of the exit code, as a POSIX shell keeps it (exit(-1) gives
// 255), so that the tests expect the same statuses on both systems.
int wait_for(HANDLE process) {
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  return static_cast<int>(code & 0xFF);
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path p =
        base / ("terravel-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(counter++) + "-" + std::to_string(::GetTickCount()));
    if (::CreateDirectoryW(p.c_str(), nullptr)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

// Both the C runtime's copy of the environment (getenv) and the system's.
void set_environment(const char* name, const char* value) {
  _putenv_s(name, value ? value : "");
  ::SetEnvironmentVariableA(name, value);
}

// The arguments come quoted as for a POSIX shell ('...'); paths hold no quotes.
int run_worldgen(const std::string& args) {
  std::string words = args;
  for (char& c : words)
    if (c == '\'') c = '"';
  TempDir io;
  const auto in = io.write("stdin", "");
  const std::wstring command =
      quoted(worldgen_binary().wstring()) + L" " + std::filesystem::path(words).wstring();
  return wait_for(start(command, {}, in, io / "stdout", io / "stderr", "").process);
}

RunningTerravel::RunningTerravel(const std::filesystem::path& dir, const std::string& input,
                                 const std::string& seed, const std::vector<std::string>& args) {
  const auto in = io_.write("stdin", input);
  std::wstring command = quoted(std::filesystem::path(TERRAVEL_BINARY).wstring());
  for (const std::string& a : args) command += L" " + quoted(std::filesystem::path(a).wstring());
  const Started s = start(command, dir, in, io_ / "stdout", io_ / "stderr", seed);
  pid_ = static_cast<pid_t>(s.id);
  process_ = s.process;
}

RunResult RunningTerravel::finish() {
  RunResult r;
  r.status = wait_for(process_);
  r.out = read_text(io_ / "stdout");
  r.err = read_text(io_ / "stderr");
  return r;
}

}  // namespace terravel::testing
