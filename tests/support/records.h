// Readers of what the host recorded and of the registry, for test bodies to
// assert on; the one copy of each.
#pragma once

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "refhost/host_state.h"

// Audit entries as "summary|detail", in order.
inline std::vector<std::string> AuditLines() {
  std::vector<std::string> out;
  for (const HostAuditEntry& entry : HostAuditLog()) out.push_back(entry.summary + "|" + entry.detail);
  return out;
}

// The texts sent to users, in order.
inline std::vector<std::string> SentTexts() {
  std::vector<std::string> out;
  for (const HostSendRecord& send : HostSendLog()) out.push_back(send.text);
  return out;
}

// The Quillets' names in registry order, newest first.
inline std::vector<std::string> RegistryNames() {
  std::vector<std::string> out;
  if (Model.KeyRegistry == nullptr) return out;
  for (auto* key = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); key != nullptr;
       key = static_cast<KeyProgram*>(ListNext(key)))
    out.push_back(key->name);
  return out;
}
