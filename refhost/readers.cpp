// Readers of the host directory's files: the module's options (VE_VO.MCV) and
// the user database (users.json).
//
// Both take any bytes at all: a malformed text gives one error line that names
// the file, the line where there is one, what is wrong and, where it helps,
// what to do. Nothing is thrown out of them.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "refhost/host_state.h"
#include "refhost/state.h"

namespace {

using Json = nlohmann::json;

constexpr size_t kExcerptLength = 40;       // characters of offending text shown in an error
constexpr size_t kJsonProblemLength = 160;  // characters of a JSON parser's message shown
constexpr size_t kMaxUsers = 32767;         // user numbers are signed 16-bit

// Outside text made fit for a one-line message: control characters shown as
// \xNN, and cut after `length` characters.
std::string Excerpt(const std::string& text, size_t length = kExcerptLength) {
  std::string out;
  size_t shown = 0;
  for (unsigned char c : text) {
    if (shown == length) {
      out += "...";
      break;
    }
    if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
    ++shown;
  }
  return out;
}

// Sizes for messages: "64 MiB", "1 MiB", "1500 bytes".
std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The whole of a regular file of at most `limit` bytes. A FIFO, a device or a
// directory is refused before anything is read, so that nothing waits on it
// or reads it without end.
bool ReadWholeFile(const std::string& path, size_t limit, std::string* text, std::string* error) {
  mode_t kind = 0;
  const int fd = refhost::OpenRegularFile(path, O_RDONLY, &kind);
  if (fd < 0) {
    if (kind != 0 && !S_ISREG(kind))
      *error = path + " is " + refhost::FileKind(kind) + ", not a regular file; the host reads only regular files";
    else
      *error = path + ": cannot open the file (" + std::strerror(errno) + ")";
    return false;
  }
  const auto tooLarge = [&] {
    *error = path + ": the file is larger than " + SizeText(limit) + ", the most this host reads of it";
    close(fd);
    return false;
  };
  // The size is checked before and while reading: the file may grow.
  struct stat info {};
  if (fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) > limit) return tooLarge();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = path + ": cannot read the file (" + std::strerror(errno) + ")";
      close(fd);
      return false;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > limit) return tooLarge();
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  *text = std::move(bytes);
  return true;
}

// ---- VE_VO.MCV ----------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

struct OptionsScan {
  const std::string& text;
  const std::string& fileName;
  size_t pos = 0;
  long line = 1;
  std::string* error;

  bool Fail(long atLine, const std::string& what) {
    *error = fileName + ":" + std::to_string(atLine) + ": " + what;
    return false;
  }
  std::string RestOfLine() const {
    size_t end = text.find('\n', pos);
    return text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  }
  void SkipBlanks() {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
  }
};

// An excerpt of outside text between double quotes.
std::string Quoted(const std::string& text) {
  std::string out(1, '"');
  out += Excerpt(text);
  out += '"';
  return out;
}

std::string Trimmed(const std::string& text) {
  auto blank = [](char c) { return IsBlank(c) || c == '\n'; };
  size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// entry -> NAME blanks '{' value '}' blanks (end of line)
// Each iteration starts at the beginning of a line.
bool ScanOptions(OptionsScan& scan, std::vector<std::string>* values, std::vector<std::string>* names) {
  const std::string& text = scan.text;
  while (scan.pos < text.size()) {
    scan.SkipBlanks();
    if (scan.pos == text.size()) break;
    char c = text[scan.pos];
    if (c == '\n' || c == '#') {  // an empty line or a comment
      size_t end = text.find('\n', scan.pos);
      scan.pos = end == std::string::npos ? text.size() : end + 1;
      ++scan.line;
      continue;
    }
    size_t nameStart = scan.pos;
    while (scan.pos < text.size() && IsNameCharacter(text[scan.pos])) ++scan.pos;
    std::string name = text.substr(nameStart, scan.pos - nameStart);
    scan.SkipBlanks();
    if (name.empty() || scan.pos == text.size() || text[scan.pos] != '{') {
      scan.pos = nameStart;
      return scan.Fail(
          scan.line, "expected NAME {value}, found \"" + Excerpt(scan.RestOfLine()) + "\"; comment lines begin with #");
    }
    long entryLine = scan.line;
    size_t valueStart = ++scan.pos;
    size_t close = text.find('}', valueStart);
    if (close == std::string::npos)
      return scan.Fail(entryLine, "value of " + name + " has no closing }; end the value with }");
    std::string value = text.substr(valueStart, close - valueStart);
    if (value.find('\0') != std::string::npos) return scan.Fail(entryLine, "value of " + name + " holds a zero byte");
    for (char v : value)
      if (v == '\n') ++scan.line;
    values->push_back(Trimmed(value));
    names->push_back(name);
    scan.pos = close + 1;
    scan.SkipBlanks();
    if (scan.pos < text.size() && text[scan.pos] != '\n')
      return scan.Fail(scan.line, "unexpected \"" + Excerpt(scan.RestOfLine()) + "\" after the value of " + name +
                                      "; put each entry and each comment on a line of its own");
  }
  return true;
}

// ---- users.json ---------------------------------------------------------------

// The line of a byte position (1-based lines, as editors count them).
long LineOfByte(const std::string& text, size_t byte) {
  if (byte > text.size()) byte = text.size();
  long line = 1;
  for (size_t i = 0; i < byte; ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// nlohmann's message without its "[json.exception.kind.N] " head and, for a
// syntax error, without its "parse error at line L, column C: " (the host
// names the line itself).
std::string JsonProblem(const std::string& what) {
  std::string rest = what;
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find("] ");
    if (close != std::string::npos) rest.erase(0, close + 2);
  }
  if (rest.rfind("parse error", 0) == 0) {
    size_t colon = rest.find(": ");
    if (colon != std::string::npos) rest.erase(0, colon + 2);
  }
  return Excerpt(rest, kJsonProblemLength);
}

constexpr const char* kUserFields[] = {"name", "class",  "sex",     "birthdate", "credits", "days",
                                       "baud", "exempt", "channel", "group",     "page",    "parent_page",
                                       "keys", "ansi",   "csgui",   "terminal",  "aa",      "cs"};

// A field's place in kUserFields; a name that is none does not compile.
consteval size_t Field(std::string_view name) {
  for (size_t i = 0; i < std::size(kUserFields); ++i)
    if (name == kUserFields[i]) return i;
  throw "not a field of a user";
}

std::string FieldList() {
  std::string out;
  for (const char* field : kUserFields) {
    if (!out.empty()) out += ", ";
    out += field;
  }
  return out;
}

// One user's fields, read into a HostUser; the first fault ends the reading.
struct UserReader {
  const Json& object;
  const std::string* head;  // "users.json: "
  const std::string* name;  // the user's name
  size_t number;
  std::string* error;
  // The object's value of each field of kUserFields, by its place there;
  // filled by Read before any field is read.
  std::array<const Json*, std::size(kUserFields)> values;

  bool Fail(const std::string& field, const std::string& what) {
    *error = *head + "user \"" + Excerpt(*name) + "\" (number " + std::to_string(number) + "): " + field + " " + what;
    return false;
  }
  bool WrongType(const std::string& field, const char* wanted, const Json& value) {
    return Fail(field, std::string("must be ") + wanted + ", not " + value.type_name());
  }
  // The value of the field at that place of kUserFields, or null.
  // The element is a pointer, which cppcheck takes for an integer here.
  // cppcheck-suppress CastIntegerToAddressAtReturn
  const Json* Find(size_t field) const { return values[field]; }

  // A text of at most `limit` characters, copied into a field that holds it.
  bool Text(size_t place, char* out, size_t limit) {
    const char* field = kUserFields[place];
    const Json* value = Find(place);
    if (value == nullptr) return true;
    if (!value->is_string()) return WrongType(field, "a text", *value);
    const std::string& text = value->get_ref<const std::string&>();
    if (text.find('\0') != std::string::npos) return Fail(field, "holds a zero character");
    if (text.size() > limit)
      return Fail(field, Quoted(text) + " is longer than " + std::to_string(limit) + " characters");
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
  }

  bool Sex(char* out) {
    const Json* value = Find(Field("sex"));
    if (value != nullptr && value->is_string() && value->get_ref<const std::string&>().size() > 1)
      return Fail("sex", Quoted(value->get_ref<const std::string&>()) + " must be one character (or empty)");
    return Text(Field("sex"), out, 1);
  }

  bool Whole(size_t place, int64_t low, int64_t high, int64_t* out) {
    const char* field = kUserFields[place];
    const Json* value = Find(place);
    if (value == nullptr) return true;
    if (!value->is_number_integer()) return WrongType(field, "a whole number", *value);
    bool inRange;
    std::string shown;
    if (value->is_number_unsigned()) {
      uint64_t n = value->get<uint64_t>();
      inRange = n <= static_cast<uint64_t>(high);
      shown = std::to_string(n);
      if (inRange) *out = static_cast<int64_t>(n);
    } else {
      int64_t n = value->get<int64_t>();
      inRange = n >= low && n <= high;
      shown = std::to_string(n);
      if (inRange) *out = n;
    }
    if (!inRange) return Fail(field, shown + " is out of range " + std::to_string(low) + ".." + std::to_string(high));
    return true;
  }

  // Empty, or month/day/year: a month and day of one or two digits that make
  // a real date and a year of two or four digits.
  bool Birthdate(const char* text) {
    if (*text == '\0') return true;
    int numbers[3] = {0, 0, 0};
    size_t digits[3] = {0, 0, 0};
    size_t part = 0;
    for (const char* c = text; *c != '\0'; ++c) {
      if (*c == '/' && part < 2 && digits[part] > 0) {
        ++part;
      } else if (*c >= '0' && *c <= '9' && digits[part] < 4) {
        numbers[part] = numbers[part] * 10 + (*c - '0');
        ++digits[part];
      } else {
        part = 3;  // not of the form
        break;
      }
    }
    const auto [month, day, year] = numbers;
    const bool shape = part == 2 && digits[0] <= 2 && digits[1] <= 2 && (digits[2] == 2 || digits[2] == 4);
    // A two-digit year may fall in either century; of those, only 00 differs
    // in being a leap year, and the module places it in 2000.
    const bool leap = year % 4 == 0 && (digits[2] == 2 || year % 100 != 0 || year % 400 == 0);
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (shape && month >= 1 && month <= 12 && day >= 1 && day <= kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0))
      return true;
    return Fail("birthdate", Quoted(text) +
                                 " is no date; give MM/DD/YY or MM/DD/YYYY with a real month "
                                 "and day, e.g. 03/15/60");
  }

  bool YesNo(size_t place, bool* out) {
    const char* field = kUserFields[place];
    const Json* value = Find(place);
    if (value == nullptr) return true;
    if (!value->is_boolean()) return WrongType(field, "true or false", *value);
    *out = value->get<bool>();
    return true;
  }

  bool Fact(size_t place, uint8_t* out) {
    bool yes = false;
    if (!YesNo(place, &yes)) return false;
    *out = yes ? 1 : 0;
    return true;
  }

  bool Read(HostUser* user) {
    values.fill(nullptr);
    for (auto it = object.begin(); it != object.end(); ++it) {
      size_t field = 0;
      while (field < std::size(kUserFields) && it.key() != kUserFields[field]) ++field;
      if (field == std::size(kUserFields))
        return Fail(Quoted(it.key()), "is not a field of a user; the fields are " + FieldList());
      values[field] = &*it;
    }
    HostAccount& account = user->account;
    char sex[2] = "";
    int64_t credits = 0, days = 0, baud = 0, channel = 0, group = 0;
    bool exempt = false;
    if (!Text(Field("class"), account.usrclass, sizeof account.usrclass - 1) || !Sex(sex) ||
        !Text(Field("birthdate"), account.birthdate, sizeof account.birthdate - 1) || !Birthdate(account.birthdate) ||
        !Whole(Field("credits"), INT32_MIN, INT32_MAX, &credits) || !Whole(Field("days"), 0, UINT16_MAX, &days) ||
        !Whole(Field("baud"), 0, UINT16_MAX, &baud) || !YesNo(Field("exempt"), &exempt) ||
        !Whole(Field("channel"), INT16_MIN, INT16_MAX, &channel) ||
        !Whole(Field("group"), INT16_MIN, INT16_MAX, &group) ||
        !Text(Field("page"), user->page.name, sizeof user->page.name - 1) ||
        !Text(Field("parent_page"), user->page.parent, sizeof user->page.parent - 1) ||
        !Fact(Field("ansi"), &user->connection.ansi) || !Fact(Field("csgui"), &user->connection.csgui) ||
        !Fact(Field("terminal"), &user->connection.terminal) || !Fact(Field("aa"), &user->connection.aa) ||
        !Fact(Field("cs"), &user->connection.cs) || !Keys(&user->keys))
      return false;
    account.sex = sex[0];
    account.credits = static_cast<int32_t>(credits);
    account.days = static_cast<uint16_t>(days);
    user->connection.baud = static_cast<uint16_t>(baud);
    user->flagsRecord.flags = exempt ? HOST_FLAG_EXEMPT : 0;
    user->channel = static_cast<int16_t>(channel);
    user->group = static_cast<int16_t>(group);
    return true;
  }

  bool Keys(std::vector<std::string>* keys) {
    const Json* value = Find(Field("keys"));
    if (value == nullptr) return true;
    if (!value->is_array()) return WrongType("keys", "a list of texts", *value);
    for (size_t i = 0; i < value->size(); ++i) {
      const Json& key = (*value)[i];
      const auto item = [i] { return "item " + std::to_string(i + 1); };
      if (!key.is_string()) return Fail("keys", item() + " must be a text, not " + key.type_name());
      const std::string& text = key.get_ref<const std::string&>();
      if (text.find('\0') != std::string::npos) return Fail("keys", item() + " holds a zero character");
      keys->push_back(text);
    }
    return true;
  }
};

// Builds the users.json document with the library's own DOM builder and
// watches the parse for what the finished document no longer shows, stopping
// it early where reading on would only cost memory: a field given twice in
// one object (the document keeps the last), and more users than fit. The
// users are the objects directly inside the top object's "users" list.
// A SAX handler rather than a parse callback: the callback parser walks the
// whole enclosing list after every object, which makes a long list quadratic.
class ParseWatch {
 public:
  struct TooManyUsers {};
  struct RepeatedTopField {
    std::string field;
  };
  struct TooDeep {};
  struct TooManyKeys {
    size_t user;  // the user's number
  };

  explicit ParseWatch(Json* root) : dom_(*root) {}

  bool null() { return Value() && dom_.null(); }
  bool boolean(bool value) { return Value() && dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return Value() && dom_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return Value() && dom_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return Value() && dom_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return Value() && dom_.string(value); }
  bool binary(Json::binary_t& value) { return Value() && dom_.binary(value); }

  bool start_object(std::size_t elements) {
    Value();
    Open();
    if (open_ == 3) listInUser_ = false;
    // The lists of keys seen are kept from object to object, so that the
    // users' objects, one after another, allocate nothing for them.
    if (objects_ == fields_.size()) fields_.emplace_back();
    fields_[objects_++].clear();
    if (open_ == 2 && topKey_ == "users") {
      if (++users_ > kMaxUsers) throw TooManyUsers{};
      repeated.emplace_back();
    }
    ++open_;
    return dom_.start_object(elements);
  }
  bool end_object() {
    if (objects_ > 0) --objects_;
    --open_;
    return dom_.end_object();
  }
  bool start_array(std::size_t elements) {
    Value();
    Open();
    listInUser_ = open_ == 3;
    keysHeld_ = 0;
    ++open_;
    return dom_.start_array(elements);
  }
  bool end_array() {
    --open_;
    return dom_.end_array();
  }

  bool key(Json::string_t& key) {
    if (objects_ > 0) {
      std::vector<std::string>& seen = fields_[objects_ - 1];
      const bool twice = std::find(seen.begin(), seen.end(), key) != seen.end();
      if (!twice) seen.push_back(key);
      if (open_ == 1) {
        if (twice) throw RepeatedTopField{key};
        topKey_ = key;
      } else if (twice && open_ == 3 && topKey_ == "users" && !repeated.empty() && repeated.back().empty()) {
        repeated.back() = key;
      }
    }
    return dom_.key(key);
  }

  // Throws the library's own exception, as a plain parse does.
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& problem) {
    return dom_.parse_error(position, token, problem);
  }

  // The first field given twice in each user, by user number; empty for none.
  std::vector<std::string> repeated;

 private:
  // A list or an object begins: refused past the depth a user database has.
  void Open() const {
    if (open_ >= HOST_USERS_DEPTH_LIMIT) throw TooDeep{};
  }
  // A value begins: one more item of a user's list of keys is counted (the
  // only list inside a user), and refused past the limit.
  bool Value() {
    if (open_ == 4 && listInUser_ && ++keysHeld_ > HOST_USER_KEY_LIMIT) throw TooManyKeys{users_ - 1};
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::vector<std::vector<std::string>> fields_;  // the keys seen, per open object (and spares)
  size_t objects_ = 0;                            // objects open: fields_ in use
  std::string topKey_;                            // the last key of the top object
  int open_ = 0;                                  // objects and lists open around the parse
  size_t users_ = 0;                              // user objects begun
  bool listInUser_ = false;                       // the container open inside a user is a list
  size_t keysHeld_ = 0;                           // items of that list so far
};

// The byte where JSON text first nests deeper than `depth` lists and objects
// (blanks and texts skipped as JSON reads them), or the text's end.
size_t FirstTooDeep(const std::string& text, int depth) {
  int open = 0;
  bool inText = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inText) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inText = false;
    } else if (c == '"') {
      inText = true;
    } else if (c == '[' || c == '{') {
      if (++open > depth) return i;
    } else if (c == ']' || c == '}') {
      --open;
    }
  }
  return text.size();
}

// The JSON of a user database, with what the parse watched for: each limit
// of the host's, and the first field given twice in each user (in *repeated,
// by user number).
bool ParseUsers(const std::string& text, const std::string& fileName, Json* root, std::vector<std::string>* repeated,
                std::string* error) {
  ParseWatch watch(root);
  try {
    Json::sax_parse(text, &watch);
  } catch (const ParseWatch::TooManyUsers&) {
    *error = fileName + ": holds more than " + std::to_string(kMaxUsers) + " users; at most " +
             std::to_string(kMaxUsers) + " fit";
    return false;
  } catch (const ParseWatch::TooDeep&) {
    *error = fileName + ":" + std::to_string(LineOfByte(text, FirstTooDeep(text, HOST_USERS_DEPTH_LIMIT))) +
             ": lists and objects nest deeper than a user database does (" + std::to_string(HOST_USERS_DEPTH_LIMIT) +
             " levels: {\"users\": [{\"keys\": [...]}]}); a key is a text";
    return false;
  } catch (const ParseWatch::TooManyKeys& e) {
    *error = fileName + ": user number " + std::to_string(e.user) + " holds more than " +
             std::to_string(HOST_USER_KEY_LIMIT) + " keys, the most the host keeps for one user";
    return false;
  } catch (const ParseWatch::RepeatedTopField& e) {
    *error = fileName + ": " + Quoted(e.field) + " is given twice; give each field once";
    return false;
  } catch (const Json::parse_error& e) {
    *error = fileName + ":" + std::to_string(LineOfByte(text, e.byte > 0 ? e.byte - 1 : 0)) +
             ": JSON syntax error: " + JsonProblem(e.what());
    return false;
  } catch (const Json::exception& e) {  // a number too large for any number type
    *error = fileName + ": " + JsonProblem(e.what());
    return false;
  }
  *repeated = std::move(watch.repeated);
  return true;
}

// The list of users: the one field of the database's object, of at most
// kMaxUsers users.
const Json* UserList(const Json& root, const std::string& head, std::string* error) {
  if (!root.is_object()) {
    *error = head + "the file must hold an object with a \"users\" list, not " + root.type_name();
    return nullptr;
  }
  for (auto it = root.begin(); it != root.end(); ++it)
    if (it.key() != "users") {
      *error = head + Quoted(it.key()) + " is not a field of the user database; it holds only \"users\"";
      return nullptr;
    }
  auto list = root.find("users");
  if (list == root.end() || !list->is_array()) {
    *error = head + "\"users\" must be a list of users, not " +
             (list == root.end() ? std::string("missing") : std::string(list->type_name()));
    return nullptr;
  }
  if (list->size() > kMaxUsers) {
    *error = head + "holds " + std::to_string(list->size()) + " users; at most " + std::to_string(kMaxUsers) + " fit";
    return nullptr;
  }
  return &*list;
}

// A user's name: a text of 1 to 31 characters, not all digits (numbers name
// users too); null, with *error, when the entry has none such.
const std::string* UserNameOf(const Json& entry, const std::string& head, size_t number, std::string* error) {
  // Made only for an error: most users have none.
  const auto numbered = [&] { return head + "user number " + std::to_string(number); };
  if (!entry.is_object()) {
    *error = numbered() + " must be an object, not " + entry.type_name();
    return nullptr;
  }
  auto name = entry.find("name");
  if (name == entry.end()) {
    *error = numbered() + " has no name; every user needs \"name\"";
    return nullptr;
  }
  if (!name->is_string()) {
    *error = numbered() + ": name must be a text, not " + std::string(name->type_name());
    return nullptr;
  }
  const std::string& userName = name->get_ref<const std::string&>();
  constexpr size_t kRoom = sizeof HostUser{}.account.userid;
  if (userName.empty() || userName.find('\0') != std::string::npos || userName.size() >= kRoom) {
    *error = numbered() + ": name \"" + Excerpt(userName) + "\" must be 1 to " + std::to_string(kRoom - 1) +
             " characters, without zero characters";
    return nullptr;
  }
  if (userName.find_first_not_of("0123456789") == std::string::npos) {
    *error = numbered() + ": name \"" + Excerpt(userName) +
             "\" is all digits; user numbers are, so give a name with a letter in it";
    return nullptr;
  }
  return &userName;
}

bool ReadUsers(const std::string& text, const std::string& fileName, std::vector<HostUser>* users, std::string* error) {
  Json root;
  std::vector<std::string> repeated;  // the first field given twice in each user
  if (!ParseUsers(text, fileName, &root, &repeated, error)) return false;
  const std::string head = fileName + ": ";
  const Json* list = UserList(root, head, error);
  if (list == nullptr) return false;

  std::vector<HostUser> read;
  // The names so far, ignoring case, with their numbers.
  std::unordered_map<std::string, size_t, refhost::FoldedHash, refhost::FoldedEqual> numbers;
  for (size_t number = 0; number < list->size(); ++number) {
    const Json& entry = (*list)[number];
    const std::string* userName = UserNameOf(entry, head, number, error);
    if (userName == nullptr) return false;
    const auto [earlier, fresh] = numbers.emplace(*userName, number);
    if (!fresh) {
      *error = head + "user \"" + Excerpt(*userName) + "\" (number " + std::to_string(number) +
               "): name is already used by user number " + std::to_string(earlier->second) +
               "; names are compared ignoring case";
      return false;
    }
    HostUser user;
    std::memcpy(user.account.userid, userName->c_str(), userName->size() + 1);
    UserReader reader{entry, &head, userName, number, error, {}};
    if (number < repeated.size() && !repeated[number].empty())
      return reader.Fail(repeated[number], "is given twice; give each field once");
    if (!reader.Read(&user)) return false;
    read.push_back(std::move(user));
  }
  *users = std::move(read);
  return true;
}

}  // namespace

bool HostReadOptionsText(const std::string& text, const std::string& fileName, std::vector<std::string>* values,
                         std::string* error, std::vector<std::string>* names) {
  try {
    std::vector<std::string> read;
    std::vector<std::string> readNames;
    OptionsScan scan{text, fileName, 0, 1, error};
    if (!ScanOptions(scan, &read, &readNames)) return false;
    *values = std::move(read);
    if (names != nullptr) *names = std::move(readNames);
    return true;
  } catch (const std::exception& e) {
    *error = fileName + ": cannot be read (" + e.what() + ")";
    return false;
  }
}

namespace {

// The whole file, or false with one error line; nothing escapes as an exception.
bool ReadFileText(const std::string& path, size_t limit, std::string* text, std::string* error) {
  try {
    return ReadWholeFile(path, limit, text, error);
  } catch (const std::exception& e) {
    *error = path + ": cannot be read (" + e.what() + ")";
    return false;
  }
}

}  // namespace

bool HostReadOptionsFile(const std::string& path, std::vector<std::string>* values, std::string* error,
                         std::vector<std::string>* names) {
  std::string text;
  return ReadFileText(path, HOST_OPTIONS_FILE_LIMIT, &text, error) &&
         HostReadOptionsText(text, path, values, error, names);
}

bool HostReadUsersText(const std::string& text, const std::string& fileName, std::vector<HostUser>* users,
                       std::string* error) {
  try {
    return ReadUsers(text, fileName, users, error);
  } catch (const std::exception& e) {
    *error = fileName + ": cannot be read (" + Excerpt(e.what(), kJsonProblemLength) + ")";
    return false;
  }
}

bool HostReadUsersFile(const std::string& path, std::vector<HostUser>* users, std::string* error) {
  std::string text;
  return ReadFileText(path, HOST_USERS_FILE_LIMIT, &text, error) && HostReadUsersText(text, path, users, error);
}
