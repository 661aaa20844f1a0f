#pragma once

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace dravik::testing {

// Whether a Secret Service answers on this process's session bus.
inline bool keyring_running() {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (error) g_error_free(error);
  if (!service) return false;
  g_object_unref(service);
  return true;
}

// The two provider entries are shared by every test process on the bus: tests that touch them
// hold this lock (across processes, as CTest runs them side by side) for their whole run.
class KeyringLock {
 public:
  KeyringLock() {
    std::string path =
        std::string(std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "/tmp") +
        "/dravik-keyring-tests.lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~KeyringLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
  }
  KeyringLock(const KeyringLock&) = delete;
  KeyringLock& operator=(const KeyringLock&) = delete;

 private:
  int m_fd = -1;
};

}  // namespace dravik::testing
