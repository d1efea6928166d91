#include "emulator/keyboard_flash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace j6::emulator {

KeyboardFlash::LoadResult KeyboardFlash::Load() const {
  LoadResult result{FactoryState(), {}, {}, false};
  std::error_code ec;
  if (!std::filesystem::exists(m_path, ec)) return result;
  result.existed = true;

  std::ifstream in(m_path, std::ios::binary);
  if (!in) {
    result.error = m_path.string() + ": cannot be opened: " + std::strerror(errno);
    return result;
  }
  // Read one byte more than a record can hold, so an oversized file is seen as such.
  std::vector<uint8_t> bytes(flash::kRecordSize + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    result.error = m_path.string() + ": cannot be read";
    return result;
  }
  bytes.resize(static_cast<size_t>(in.gcount()));
  std::string reason;
  if (auto state = DecodeState(bytes, &reason)) {
    result.state = *state;
    return result;
  }
  result.warning = m_path.string() + ": " + reason + "; starting from the factory state";
  std::filesystem::path aside = m_path;
  aside += ".corrupt";
  std::filesystem::rename(m_path, aside, ec);
  if (!ec) result.warning += " (the damaged file is kept as " + aside.string() + ")";
  return result;
}

bool KeyboardFlash::Save(const KeyboardState& state, std::string* error) const {
  FlashRecord record;
  EncodeState(state, record);
  std::filesystem::path temp = m_path;
  temp += ".tmp-" + std::to_string(::getpid());
  auto fail = [&](const char* what) {
    if (error != nullptr) *error = temp.string() + ": " + what + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  };

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("cannot create");
  size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return fail("cannot write");
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return fail("cannot flush");
  }
  if (::close(fd) != 0) return fail("cannot close");
  if (::rename(temp.c_str(), m_path.c_str()) != 0) return fail("cannot replace the state file");
  return true;
}

}  // namespace j6::emulator
