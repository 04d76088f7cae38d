// The module's words as its message catalogue has them, for tests that
// expect them in what the program prints: a test built from the catalogue
// keeps passing when a row is reworded, and fails when the program stops
// reading the row.
#pragma once

#include <string>
#include <vector>

#include "compiler/messages.h"

// A row's format filled in with fields, by its conversions, as the host
// formats it; a console or error-stream row without its line end.
inline std::string Filled(MessageId id, std::vector<std::string> fields) {
  std::string text;
  for (const char* c = Message(id); *c != '\0'; ++c) {
    if (*c != '%') {
      text += *c;
      continue;
    }
    while (*c != 's' && *c != 'd' && *c != 'u') ++c;
    text += fields.front();
    fields.erase(fields.begin());
  }
  const MessageKind kind = kMessages[id].kind;
  if ((kind == MESSAGE_CONSOLE || kind == MESSAGE_STDERR) && !text.empty()) text.pop_back();
  return text;
}
