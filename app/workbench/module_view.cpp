// The module's records read by its message catalogue: a row's format is
// matched against what the module wrote, and its conversions give the
// fields.
#include "app/workbench/module_view.h"

#include <cstdlib>
#include <cstring>

namespace workbench {

namespace {

// Matches format against text from at. A conversion stands for a run of
// characters: %s for any (the longest that lets the rest match, when whole;
// the shortest, when not), %d and %u for a number, with any flags and width.
// Gives the position behind the match, or npos.
size_t Match(const char* format, const std::string& text, size_t at, bool whole, MessageFields* fields) {
  // The format is walked once, and only %s branches: it calls Match on the rest of the format for
  // every length it tries. Literal characters, %% and numbers have one way to match, so a mismatch
  // there returns npos and sends the search back to the nearest %s.
  while (*format != '\0') {
    if (format[0] == '%' && format[1] == '%') {
      if (at >= text.size() || text[at] != '%') return std::string::npos;
      format += 2;
      ++at;
      continue;
    }
    if (*format != '%') {
      if (at >= text.size() || text[at] != *format) return std::string::npos;
      ++format;
      ++at;
      continue;
    }
    // The test for zero comes first because strchr also finds the closing zero of its set; without
    // it the scan would run past the end of the format.
    const char* conversion = format + 1;
    while (*conversion != '\0' && std::strchr("0123456789-+ #.l", *conversion) != nullptr) ++conversion;
    const char type = *conversion;
    // A format that ends inside a conversion leaves rest on its closing zero, not behind it.
    const char* rest = type == '\0' ? conversion : conversion + 1;
    const size_t mark = fields != nullptr ? fields->size() : 0;
    if (type == 's') {
      // at must not lie behind the end of text, or this subtraction wraps round.
      const size_t longest = text.size() - at;
      for (size_t k = 0; k <= longest; ++k) {
        // With "%s: %s" and "a: b: c", a whole match tries the longest run first and gives "a: b"
        // and "c". A partial match starts from the empty run and gives "a" and "", ending at 3,
        // since a closing %s is content with nothing.
        const size_t n = whole ? longest - k : k;
        if (fields != nullptr) fields->push_back(text.substr(at, n));
        const size_t end = Match(rest, text, at + n, whole, fields);
        if (end != std::string::npos) return end;
        // Drops this try's run and whatever the failed rest had added, so that fields keep one
        // entry per conversion, in format order.
        if (fields != nullptr) fields->resize(mark);
      }
      return std::string::npos;
    }
    // A number: an optional sign, then digits.
    size_t end = at;
    if (end < text.size() && text[end] == '-' && type == 'd') ++end;
    const size_t digits = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == digits) return std::string::npos;
    if (fields != nullptr) fields->push_back(text.substr(at, end - at));
    at = end;
    format = rest;
  }
  // For a whole match, text left over is a failure too, which makes an earlier %s try another
  // length.
  return whole && at != text.size() ? std::string::npos : at;
}

// The format a row is matched with in the records: a console line is held
// without its line end.
std::string Format(MessageId id) {
  std::string format = kMessages[id].format;
  if (kMessages[id].kind == MESSAGE_CONSOLE || kMessages[id].kind == MESSAGE_STDERR)
    while (!format.empty() && (format.back() == '\n' || format.back() == '\r')) format.pop_back();
  return format;
}

// A debug trace entry of the module: read here as any row is, when a caller
// names its row; the workbench takes a check's run from the view's events.
bool IsModuleTrace(const ModuleEntry& entry) { return !entry.console && entry.detail == TRACE_DETAIL; }

}  // namespace

bool ReadsAs(MessageId id, const std::string& text, MessageFields* fields) {
  // A failed match can leave fields behind, so it fills a vector of its own. The caller's is
  // replaced on success and untouched otherwise, which lets callers reuse one vector.
  MessageFields found;
  if (Match(Format(id).c_str(), text, 0, true, &found) == std::string::npos) return false;
  if (fields != nullptr) *fields = std::move(found);
  return true;
}

bool ReadsAs(MessageId id, const ModuleEntry& entry, MessageFields* fields) {
  const MessageRow& row = kMessages[id];
  switch (row.kind) {
    case MESSAGE_AUDIT: return !entry.console && entry.detail == row.detail && ReadsAs(id, entry.summary, fields);
    case MESSAGE_ERROR: return IsModuleError(entry) && ReadsAs(id, entry.detail, fields);
    case MESSAGE_TRACE: return IsModuleTrace(entry) && ReadsAs(id, entry.summary, fields);
    case MESSAGE_CONSOLE: return entry.console && ReadsAs(id, entry.summary, fields);
    case MESSAGE_SYSOP:
    case MESSAGE_STDERR: return false;
  }
  return false;
}

// The position returned can be handed back as from to read on, as ReadDumpSends does for its
// words.
size_t ReadAt(MessageId id, const std::string& text, size_t from, MessageFields* fields) {
  MessageFields found;
  const size_t end = Match(kMessages[id].format, text, from, false, &found);
  if (end != std::string::npos && fields != nullptr) *fields = std::move(found);
  return end;
}

bool IsModuleError(const ModuleEntry& entry) { return !entry.console && entry.summary == ERROR_SUMMARY; }

int RowOf(const ModuleEntry& entry) {
  // Only the rows of the entry's own kind can read it.
  const bool error = IsModuleError(entry);
  for (const MessageRow& row : kMessages) {
    if (entry.console != (row.kind == MESSAGE_CONSOLE) || error != (row.kind == MESSAGE_ERROR)) continue;
    if (ReadsAs(row.id, entry)) return row.id;
  }
  return -1;
}

unsigned CharacterOf(const std::string& errorDetail) {
  MessageFields fields;
  std::string number;
  if (ReadsAs(MSG_SYNTAX_ERROR, errorDetail, &fields) || ReadsAs(MSG_MISSING_CLOSE, errorDetail, &fields))
    number = fields[0];
  else if (ReadsAs(MSG_ZERO_BYTE, errorDetail, &fields))
    number = fields[1];
  else
    return 0;
  // Nine digits at most reach 999999999, which fits a 32-bit unsigned; a longer number counts as
  // no place. PlaceErrors takes 0 the same way, and turns character 12 into offset 11.
  return number.size() > 9 ? 0 : static_cast<unsigned>(std::strtoul(number.c_str(), nullptr, 10));
}

bool ReadConsoleToken(const std::string& line, ConsoleToken* out) {
  for (MessageId id : {MSG_RPN_BAD_VARIABLE, MSG_RPN_BAD_HEX, MSG_RPN_BAD_DECIMAL, MSG_RPN_UNKNOWN, MSG_RPN_AS_KEY}) {
    MessageFields fields;
    if (!ReadsAs(id, line, &fields) || fields.size() != 1) continue;
    // The row's own words: what stands before the token, behind its lead
    // word and colon, without the colon and spaces before the token.
    std::string words = Format(id);
    words.resize(words.find('%'));
    const size_t colon = words.find(':');
    if (colon != std::string::npos) words.erase(0, words.find_first_not_of(' ', colon + 1));
    while (!words.empty() && (words.back() == ' ' || words.back() == ':')) words.pop_back();
    *out = ConsoleToken{id, fields[0], words, Effect(id) == EFFECT_WARNING};
    return true;
  }
  return false;
}

// A failed open sets *path alone, the other recognised kinds set *quillet alone, and other sets
// neither.
LoadEntry ReadLoadEntry(const ModuleEntry& entry, std::string* quillet, std::string* path) {
  MessageFields fields;
  if (ReadsAs(MSG_LOAD, entry, &fields)) {
    *quillet = fields[0];
    return LoadEntry::fresh;
  }
  if (ReadsAs(MSG_RELOAD, entry, &fields)) {
    *quillet = fields[0];
    return LoadEntry::reload;
  }
  if (ReadsAs(MSG_KEPT, entry, &fields)) {
    *quillet = fields[0];
    return LoadEntry::kept;
  }
  if (ReadsAs(MSG_OPEN_FAILED, entry, &fields)) {
    *path = fields[0];
    return LoadEntry::openFailed;
  }
  if (ReadsAs(MSG_REGISTRY_FULL, entry, &fields)) {
    *quillet = fields[0];
    return LoadEntry::refused;
  }
  return LoadEntry::other;
}

bool ReadList(const std::vector<std::string>& sends, size_t first, std::vector<std::string>* names) {
  // The bounds test must come first. A heading with no rows behind it is still a list, an empty
  // one.
  if (first >= sends.size() || !ReadsAs(MSG_LIST_HEADING, sends[first])) return false;
  MessageFields fields;
  for (size_t i = first + 1; i < sends.size(); ++i)
    if (ReadsAs(MSG_LIST_ROW, sends[i], &fields)) names->push_back(fields[0]);
  return true;
}

bool DebugNowOn(const std::vector<std::string>& sends) {
  MessageFields fields;
  for (const std::string& send : sends)
    if (ReadsAs(MSG_DEBUG_LINE, send, &fields) && fields[0] == DEBUG_ON_TEXT) return true;
  return false;
}

}  // namespace workbench
