// An options text and a users text through the host's readers, and the
// options that were read through the module's start-up.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::FreshHost();

  std::vector<HostUser> users;
  std::string error;
  if (HostReadUsersText(text, "users.json", &users, &error)) {
    for (const HostUser& user : users) HostAddUser(user);
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    __builtin_trap();  // a refused text is told in one line
  }

  std::vector<std::string> values;
  error.clear();
  if (HostReadOptionsText(text, "VE_VO.MCV", &values, &error)) {
    // Start-up with whatever the file said, except that the macro files are
    // never searched for outside the current directory.
    if (values.size() >= 5) values[4] = "no-such-dir/*.mac";
    HostSetOptions(values);
    _INIT__QL();
    for (int16_t user = 0; user < HostUserCount() && user < 8; ++user) {
      HostCheckKey(user, "QL_ADULT");
      if (!values.empty() && values.size() >= 4) HostCheckKey(user, values[3].c_str());
    }
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
