// The tests' temporary folders and processes on POSIX systems.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "test_support.h"

namespace terravel::testing {

TempDir::TempDir() {
  // mkdtemp overwrites the six X in place, so the pattern has to be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "terravel-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

void set_environment(const char* name, const char* value) {
  // A null value removes the variable, which differs from setting it to an empty string.
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

int run_worldgen(const std::string& args) {
  // The shell splits `args`, so callers quote their own paths.
  const std::string cmd = "'" + worldgen_binary().string() + "' " + args + " > /dev/null 2>&1";
  // This is the raw wait status, not the exit code; zero still means success.
  return std::system(cmd.c_str());
}

RunningTerravel::RunningTerravel(const std::filesystem::path& dir, const std::string& input,
                                 const std::string& seed, const std::vector<std::string>& args) {
  const auto in = io_.write("stdin", input);
  const auto out = io_ / "stdout";
  const auto err = io_ / "stderr";
  pid_ = ::fork();
  if (pid_ == 0) {
    // _exit skips the exit handlers and the buffered output copied from the test process.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    // An inherited seed must not reach a run that asked for none.
    if (seed.empty())
      ::unsetenv("TERRAVEL_SEED");
    else
      ::setenv("TERRAVEL_SEED", seed.c_str(), 1);
    if (!std::freopen(in.c_str(), "rb", stdin) || !std::freopen(out.c_str(), "wb", stdout) ||
        !std::freopen(err.c_str(), "wb", stderr))
      ::_exit(127);
    std::vector<char*> argv{const_cast<char*>("terravel")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(TERRAVEL_BINARY, argv.data());
    ::_exit(127);
  }
}

RunResult RunningTerravel::finish() {
  int wstatus = 0;
  ::waitpid(pid_, &wstatus, 0);
  RunResult r;
  // A death by signal is told as shells do: signal 6 gives 134.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_text(io_ / "stdout");
  r.err = read_text(io_ / "stderr");
  return r;
}

}  // namespace terravel::testing
