// Options and handlers: the module's options, as the program read them from
// the options file, and the command and key handlers the module registers.
#include <strings.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "host/host.h"
#include "refhost/host_state.h"
#include "refhost/state.h"

using refhost::Folded;
using refhost::HostStateRecord;
using refhost::kByteValues;
using refhost::State;

HostMessageFile* HostOpenMessageFile(const char* /*name*/) {
  // The program reads and checks the file before the module starts, and hands
  // the values over with HostSetOptions.
  HostStateRecord& s = State();
  s.messageFile.options = static_cast<int>(s.options.size());
  return &s.messageFile;
}

char* HostStringOption(int option) {
  const std::vector<std::string>& options = State().options;
  const char* value = option >= 1 && static_cast<size_t>(option) <= options.size()
                          ? options[static_cast<size_t>(option) - 1].c_str()
                          : "";
  return HostDuplicateText(value);
}

int HostTokenOption(int option, ...) {
  const std::vector<std::string>& options = State().options;
  const std::string value = option >= 1 && static_cast<size_t>(option) <= options.size()
                                ? options[static_cast<size_t>(option) - 1]
                                : std::string();
  va_list args;
  va_start(args, option);
  int position = 0;
  int found = 0;
  std::string allowed;
  for (const char* word = va_arg(args, const char*); word != nullptr; word = va_arg(args, const char*)) {
    ++position;
    if (found == 0 && strcasecmp(word, value.c_str()) == 0) found = position;
    if (!allowed.empty()) allowed += ", ";
    allowed += word;
  }
  va_end(args);
  if (found == 0)
    HostConsolePrint("warning: option %d has the value \"%s\"; allowed words: %s\n", option, value.c_str(),
                     allowed.c_str());
  return found;
}

void HostRegisterGlobalCommand(HostCommandHandler handler) { State().commands.push_back(handler); }

void HostRegisterPseudoKey(const char* prefix, HostPseudoKeyHandler handler) {
  HostStateRecord& s = State();
  s.pseudoKeys.push_back({prefix, handler});
  for (int c = 0; c < kByteValues; ++c)
    if (prefix[0] == '\0' || Folded(static_cast<char>(c)) == Folded(prefix[0])) s.prefixMayStart[c] = true;
}

void HostSetOptions(const std::vector<std::string>& values) { State().options = values; }
