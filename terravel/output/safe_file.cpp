#include "output/safe_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errors.h"

namespace terravel {

namespace {
constexpr std::size_t kBufferSize = 1 << 20;
}

OutputFile::OutputFile(std::filesystem::path target)
    : target_(std::move(target)), buffer_(new char[kBufferSize]) {
  temp_ = target_;
  temp_ += ".tmp-" + std::to_string(static_cast<long>(::getpid()));
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) fail("cannot create", errno);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::fail(const std::string& what, int error) {
  if (failed_) return;
  failed_ = true;
  warn(what + " " + target_.string() + ": " + std::strerror(error) +
       " (the earlier file, if any, is left as it was)");
  note_trouble();
}

bool OutputFile::flush() {
  std::size_t done = 0;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", errno);
      used_ = 0;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  used_ = 0;
  return true;
}

void OutputFile::write(const void* data, std::size_t size) {
  if (failed_) return;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    if (used_ == kBufferSize && !flush()) return;
    const std::size_t n = std::min(size, kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, p, n);
    used_ += n;
    p += n;
    size -= n;
  }
}

bool OutputFile::commit() {
  if (failed_ || committed_) return committed_;
  if (!flush()) return false;
  if (::close(fd_) != 0) {
    fd_ = -1;
    fail("cannot write", errno);
    return false;
  }
  fd_ = -1;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    fail("cannot replace", errno);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace terravel
