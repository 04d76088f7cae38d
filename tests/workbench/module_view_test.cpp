// The message catalogue against the workbench's reader: every row is
// provoked through the module, and what the module wrote must read back as
// that row, with the fields it was given, and as no other row of its kind.
// The reader knows the rows by their formats alone, so a reworded row is
// read as well as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/workbench/module_view.h"
#include "compiler/messages.h"
#include "host/tools_view.h"
#include "tests/support/messages.h"
#include "tests/support/scratch.h"

namespace {

using workbench::MessageFields;
using workbench::ModuleEntry;
using workbench::ReadsAs;

// What the module wrote: its entries as the workbench takes them, and the
// texts sent to users.
struct Written {
  std::vector<ModuleEntry> entries;
  std::vector<std::string> sends;
};

Written Gathered() {
  Written out;
  for (const HostAuditEntry& e : HostAuditLog()) out.entries.push_back({false, e.summary, e.detail});
  for (std::string line : HostConsoleLog()) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    out.entries.push_back({true, line, ""});
  }
  for (const HostSendRecord& send : HostSendLog()) out.sends.push_back(send.text);
  return out;
}

class ModuleViewTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    HostUser sysop;
    sysop.keys = {"SYSOP"};
    HostAddUser(sysop);
    HostAddUser(HostUser{});
    HostSetOptions({"x", "SYSOP", "x", "QL_", "keys/*.mac", "LOCK", "PASS"});
  }
  static void Start() { _INIT__QL(); }
  static void Load(const std::string& path, const std::string& text) {
    Write(path, text);
    LoadMacroFile(path.c_str());
  }
  static void Command(int16_t user, const std::string& line) {
    HostSetInputLine(line);
    HostOfferCommand(user);
  }
  static void FailAllocation(long n) { HostFaultPlan().failAlloc = HostFaultPlan().allocCalls + n; }
  // Every allocation of a reload that grows the Quillet, made to fail in turn.
  static void ReloadFailingEachAllocation() {
    const std::string longer =
        "$KEY_A OR $KEY_B OR $KEY_C OR $KEY_D OR $KEY_E OR $KEY_F OR $KEY_G OR "
        "$KEY_H OR $KEY_I OR $KEY_J OR $KEY_K OR $KEY_L OR $AGE > 18";
    for (long n = 1;; ++n) {
      Load("keys/grow.mac", "$AGE > 18");
      FailAllocation(n);
      Load("keys/grow.mac", longer);
      const bool reached = HostFaultPlan().allocCalls >= HostFaultPlan().failAlloc;
      HostFaultPlan().failAlloc = 0;
      if (!reached) return;  // the reload has no allocation left to fail
      ResetModuleKeepingRecords();
    }
  }
  // A nested chain QL_D0 -> QL_D1 -> ... one deeper than the module allows.
  static void TooDeepChain() {
    for (int i = 0; i < 17; ++i) Write("keys/d" + std::to_string(i) + ".mac", "$KEY_QL_D" + std::to_string(i + 1));
    Write("keys/d17.mac", "1");
    Start();
    HostClearRecords();
    HostCheckKey(1, "QL_D0");
  }
  // A fresh module (so that each reload starts from a small Quillet and an
  // empty string stack), the host's records kept.
  static void ResetModuleKeepingRecords() {
    ResetModule();
    CreateStringStack();
    CreateRegistry();
  }
};

struct Row {
  MessageId id;
  MessageFields fields;  // what its conversions stood for
  std::function<void()> provoke;
  bool startsItself = false;  // else the module is started first, with no macro file
  bool retried = false;       // provoked among many loads: the end state is the last one's
};

TEST_F(ModuleViewTest, EveryRowProvokedReadsBackAsItself) {
  const std::string longKeyPrefix(32768, 'K');
  const std::vector<Row> rows = {
      {MSG_INITIALIZING, {MODULE_DISPLAY_NAME}, [] { Start(); }, true},
      {MSG_OPTION_UNREAD,
       {"2"},
       [] {
         FailAllocation(1);
         Start();
       },
       true},
      {MSG_PREFIX_TOO_LONG,
       {"32767"},
       [&] {
         HostSetOptions({"x", "SYSOP", "x", longKeyPrefix, "keys/*.mac", "LOCK", "PASS"});
         Start();
       },
       true},
      {MSG_DIRECTORY_NO_MEMORY,
       {},
       [] {
         FailAllocation(4);
         Start();
       },
       true},
      {MSG_LOADS_BEGIN, {}, [] { Start(); }, true},
      {MSG_LOADS_COMPLETE, {}, [] { Start(); }, true},
      {MSG_OPEN_FAILED, {"keys/none.mac"}, [] { LoadMacroFile("keys/none.mac"); }},
      {MSG_KEPT,
       {"GONE"},
       [] {
         Load("keys/gone.mac", "1");
         std::filesystem::remove("keys/gone.mac");
         LoadMacroFile("keys/gone.mac");
       }},
      {MSG_KEPT_LINE,
       {"GONE"},
       [] {
         Load("keys/gone.mac", "1");
         std::filesystem::remove("keys/gone.mac");
         Command(0, "/qlload keys/gone.mac");
       }},
      {MSG_RELOAD,
       {"ADULT"},
       [] {
         Load("keys/adult.mac", "1");
         Load("keys/adult.mac", "1");
       }},
      {MSG_RELOAD_LINE,
       {"ADULT"},
       [] {
         Load("keys/adult.mac", "1");
         Command(0, "/qlload keys/adult.mac");
       }},
      {MSG_LOAD, {"ADULT"}, [] { Load("keys/adult.mac", "1"); }},
      {MSG_LOAD_LINE,
       {"ADULT"},
       [] {
         Write("keys/adult.mac", "1");
         Command(0, "/qlload keys/adult.mac");
       }},
      {MSG_BUFFER_NO_MEMORY,
       {},
       [] {
         Load("keys/a.mac", "1");
         FailAllocation(2);
         LoadMacroFile("keys/a.mac");
       }},
      {MSG_EMPTY_FILE, {}, [] { Load("keys/empty.mac", ""); }},
      {MSG_ZERO_BYTE, {"keys/z.mac", "5"}, [] { Load("keys/z.mac", std::string("$AGE\0 > 1", 9)); }},
      {MSG_WORK_STACK_NO_MEMORY, {}, [] { ReloadFailingEachAllocation(); }, false, true},
      {MSG_NAME_NO_MEMORY,
       {},
       [] {
         Write("keys/new.mac", "1");
         FailAllocation(1);
         LoadMacroFile("keys/new.mac");
       }},
      {MSG_ERROR_ECHO, {Filled(MSG_OPEN_FAILED, {"keys/none.mac"})}, [] { Command(0, "/qlload keys/none.mac"); }},
      {MSG_QUILLET_NAME_NO_MEMORY,
       {"NEW"},
       [] {
         Write("keys/new.mac", "1");
         FailAllocation(4);
         LoadMacroFile("keys/new.mac");
       }},
      {MSG_CODE_NO_MEMORY,
       {"NEW"},
       [] {
         Write("keys/new.mac", "1");
         FailAllocation(5);
         LoadMacroFile("keys/new.mac");
       }},
      {MSG_CODE_GROW_FAILED, {"GROW"}, [] { ReloadFailingEachAllocation(); }, false, true},
      {MSG_STRINGS_GROW_FAILED, {}, [] { ReloadFailingEachAllocation(); }, false, true},
      {MSG_STRINGS_NO_MEMORY, {}, [] { ReloadFailingEachAllocation(); }, false, true},
      {MSG_MISSING_CLOSE, {"10"}, [] { Load("keys/p.mac", "($AGE > 1"); }},
      {MSG_SYNTAX_ERROR, {"10"}, [] { Load("keys/p.mac", "$AGE > > 1"); }},
      {MSG_UNKNOWN_ERROR, {}, [] { Load("keys/p.mac", "$AGE > 18)"); }},
      {MSG_UNKNOWN_ECHO,
       {},
       [] {
         Write("keys/p.mac", "$AGE > 18)");
         Command(0, "/qlload keys/p.mac");
       }},
      {MSG_RPN_BAD_VARIABLE, {"$nosuch"}, [] { Load("keys/r.mac", "$RPN $nosuch"); }},
      {MSG_RPN_BAD_HEX, {"0xg"}, [] { Load("keys/r.mac", "$RPN 0xg"); }},
      {MSG_RPN_BAD_DECIMAL, {"-x"}, [] { Load("keys/r.mac", "$RPN -x"); }},
      {MSG_RPN_AS_KEY, {"foo"}, [] { Load("keys/r.mac", "$RPN foo"); }},
      {MSG_RPN_UNKNOWN, {"zz"}, [] { Load("keys/r.mac", "$RPN zz"); }},
      {MSG_TRACE_LOCK,
       {"QL_A"},
       [] {
         Load("keys/a.mac", "1");
         Command(0, "/qlload debug");
         HostCheckKey(1, "QL_A");
       }},
      {MSG_TRACE_RUN,
       {"A"},
       [] {
         Load("keys/a.mac", "1");
         Command(0, "/qlload debug");
         HostCheckKey(1, "QL_A");
       }},
      {MSG_TRACE_REMEMBERED,
       {"B", "1"},
       [] {
         Load("keys/b.mac", "1");
         Load("keys/a.mac", "$KEY_QL_B AND $KEY_QL_B");
         Command(0, "/qlload debug");
         HostCheckKey(1, "QL_A");
       }},
      {MSG_TRACE_PUSH,
       {"18"},
       [] {
         Load("keys/a.mac", "$AGE > 18");
         Command(0, "/qlload debug");
         HostCheckKey(1, "QL_A");
       }},
      {MSG_TRACE_COMMAND,
       {"12"},
       [] {
         Load("keys/a.mac", "$AGE > 18");
         Command(0, "/qlload debug");
         HostCheckKey(1, "QL_A");
       }},
      {MSG_UNKNOWN_QUILLET,
       {"QL_NONE"},
       [] {
         Start();
         HostCheckKey(1, "QL_NONE");
       }},
      {MSG_SELF_REFERENCE,
       {"SELF"},
       [] {
         Load("keys/self.mac", "$KEY_QL_SELF");
         HostCheckKey(1, "QL_SELF");
       }},
      {MSG_NESTED_TOO_DEEPLY, {"D16"}, [] { TooDeepChain(); }, true},
      {MSG_LEFTOVER,
       {"LEFT"},
       [] {
         Load("keys/left.mac", "$RPN 1 1");
         HostCheckKey(1, "QL_LEFT");
       }},
      {MSG_FAULTY,
       {"BAD"},
       [] {
         Load("keys/bad.mac", "$AGE > > 1");
         HostCheckKey(1, "QL_BAD");
       }},
      {MSG_EMPTY_POP,
       {"POP"},
       [] {
         Load("keys/pop.mac", "$RPN >");
         HostCheckKey(1, "QL_POP");
       }},
      {MSG_RUN_FORM_NO_MEMORY, {"GROW"}, [] { ReloadFailingEachAllocation(); }, false, true},
      {MSG_NO_ACCESS,
       {"/qlload"},
       [] {
         Start();
         Command(1, "/qlload list");
       }},
      {MSG_UNKNOWN_COMMAND,
       {"a"},
       [] {
         Start();
         Command(0, "/qlload a b");
       }},
      {MSG_COMMAND_USAGE,
       {},
       [] {
         Start();
         Command(0, "/qlload");
       }},
      {MSG_LIST_HEADING,
       {},
       [] {
         Load("keys/a.mac", "1");
         Command(0, "/qlload list");
       }},
      {MSG_LIST_ROW,
       {"A"},
       [] {
         Load("keys/a.mac", "1");
         Command(0, "/qlload list");
       }},
      {MSG_DUMP_HEADING,
       {},
       [] {
         Load("keys/a.mac", "$KEY_X");
         Command(0, "/qlload dump");
       }},
      {MSG_DUMP_QUILLET,
       {"A"},
       [] {
         Load("keys/a.mac", "$KEY_X");
         Command(0, "/qlload dump");
       }},
      {MSG_DUMP_WORD,
       {"2"},
       [] {
         Load("keys/a.mac", "$KEY_X");
         Command(0, "/qlload dump");
       }},
      {MSG_DUMP_STRINGS,
       {},
       [] {
         Load("keys/a.mac", "$KEY_X");
         Command(0, "/qlload dump");
       }},
      {MSG_DUMP_STRING,
       {"00", "X"},
       [] {
         Load("keys/a.mac", "$KEY_X");
         Command(0, "/qlload dump");
       }},
      {MSG_DUMP_LINE_END,
       {},
       [] {
         Load("keys/a.mac", "$KEY_X");
         Command(0, "/qlload dump");
       }},
      {MSG_DEBUG_LINE,
       {DEBUG_ON_TEXT},
       [] {
         Start();
         Command(0, "/qlload debug");
       }},
      {MSG_DEBUG,
       {DEBUG_OFF_TEXT},
       [] {
         Start();
         Command(0, "/qlload debug");
         Command(0, "/qlload debug");
       }},
      {MSG_LOADING,
       {"keys/a.mac"},
       [] {
         Write("keys/a.mac", "1");
         Command(0, "/qlload keys/a.mac");
       }},
  };
  // Rows no test board reaches, each for its reason; they are read as the
  // host formats them.
  const std::map<MessageId, MessageFields> formatted = {
      {MSG_PATH_TOO_LONG, {"keys/x.mac", ""}},  // a path longer than any the system opens
      {MSG_REGISTRY_FULL, {"Z", "32767"}},      // 32,767 Quillets (reliability tests load them)
      {MSG_PROGRAM_FULL, {"BIG"}},              // more code words than 2,047 characters make
      {MSG_STRINGS_FULL, {}},                   // 16,379 names (reliability tests load them)
      {MSG_LIST_NO_MEMORY, {}},                 // the process ends
      {MSG_NODE_NO_MEMORY, {}},                 // the process ends
      {MSG_TOO_LONG, {"LONG"}},                 // the loader sizes the work stack for every program
      {MSG_BUDGET, {"L000", "1000000"}},        // a board of a million code words (fail-closed tests)
  };

  std::set<MessageId> seen;
  for (const Row& row : rows) {
    SCOPED_TRACE(kMessages[row.id].name);
    seen.insert(row.id);
    std::filesystem::remove_all("keys");
    ResetModule();
    HostSetOptions({"x", "SYSOP", "x", "QL_", "keys/*.mac", "LOCK", "PASS"});
    if (!row.startsItself) Start();
    HostClearRecords();
    row.provoke();
    HostFaultPlan().failAlloc = 0;
    const Written written = Gathered();
    const MessageKind kind = kMessages[row.id].kind;
    bool found = false;
    if (kind == MESSAGE_SYSOP) {
      // Sends hold lines one after another: the row is sought at every place.
      for (const std::string& send : written.sends)
        for (size_t at = 0; at < send.size() && !found; ++at) {
          MessageFields fields;
          found = workbench::ReadAt(row.id, send, at, &fields) != std::string::npos && fields == row.fields;
        }
      if (row.id == MSG_UNKNOWN_ECHO)  // a part of the echo line, not a line
        for (const std::string& send : written.sends) {
          MessageFields fields;
          found = found || (ReadsAs(MSG_ERROR_ECHO, send, &fields) && fields[0] == Message(MSG_UNKNOWN_ECHO));
        }
    } else {
      for (const ModuleEntry& entry : written.entries) {
        MessageFields fields;
        found = found || (ReadsAs(row.id, entry, &fields) && fields == row.fields);
      }
    }
    EXPECT_TRUE(found) << "not written as expected; the module wrote:\n"
                       << ::testing::PrintToString(AuditLines()) << ::testing::PrintToString(HostConsoleLog())
                       << ::testing::PrintToString(written.sends);
    // The row's effect is what the module did: a Quillet faulty after a
    // FAULTY row; none after a WARNING, which the module went past.
    // The module says the row is why.
    bool anyFaulty = false;
    bool becauseOfRow = false;
    const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
    QlToolsQuillet q{};
    for (int32_t i = 0; view->quillet(i, &q) != 0; ++i) {
      anyFaulty = anyFaulty || q.faulty != 0;
      becauseOfRow = becauseOfRow || (q.faulty != 0 && q.row == row.id);
    }
    if (Effect(row.id) == EFFECT_FAULTY && !row.retried) {
      EXPECT_TRUE(anyFaulty) << "a FAULTY row left no Quillet faulty";
      EXPECT_TRUE(becauseOfRow) << "no faulty Quillet is faulty because of the row";
    }
    if (Effect(row.id) == EFFECT_WARNING && !row.retried) {
      EXPECT_FALSE(anyFaulty) << "a WARNING row left a Quillet faulty";
    }
    // Every entry is one row, and one alone.
    for (const ModuleEntry& entry : written.entries) {
      std::vector<std::string> readAs;
      for (const MessageRow& other : kMessages)
        if (ReadsAs(other.id, entry)) readAs.push_back(other.name);
      EXPECT_EQ(readAs.size(), 1u) << entry.summary << "|" << entry.detail << " reads as "
                                   << ::testing::PrintToString(readAs);
    }
  }

  for (const auto& [id, fields] : formatted) {
    SCOPED_TRACE(kMessages[id].name);
    seen.insert(id);
    const std::string text = Filled(id, fields);
    MessageFields read;
    EXPECT_TRUE(ReadsAs(id, text, &read)) << text;
    EXPECT_EQ(read, fields);
  }
  for (const MessageRow& row : kMessages) EXPECT_TRUE(seen.count(row.id)) << row.name << " is in no table";
}

// The reader finds a row however it is worded: each format is matched with
// the fields its conversions stood for, longest and shortest alike.
TEST(ModuleViewFormats, FieldsComeBackAsWritten) {
  MessageFields fields;
  // A name holding the texts around its conversion is still read whole.
  EXPECT_TRUE(ReadsAs(MSG_TRACE_REMEMBERED, Filled(MSG_TRACE_REMEMBERED, {"A=B", "1"}), &fields));
  EXPECT_EQ(fields, (MessageFields{"A=B", "1"}));
  const std::string odd = std::string("QL_") + Message(MSG_TRACE_LOCK) + "|";
  EXPECT_TRUE(ReadsAs(MSG_TRACE_LOCK, Filled(MSG_TRACE_LOCK, {odd}), &fields));
  EXPECT_EQ(fields, MessageFields{odd});
  // A number is digits, and nothing follows the format.
  EXPECT_FALSE(ReadsAs(MSG_SYNTAX_ERROR, Filled(MSG_SYNTAX_ERROR, {"x"})));
  EXPECT_FALSE(ReadsAs(MSG_SYNTAX_ERROR, Filled(MSG_SYNTAX_ERROR, {"5"}) + " or so"));
  const std::string words = Filled(MSG_DUMP_WORD, {"40"}) + Filled(MSG_DUMP_WORD, {"2"});
  const size_t second = workbench::ReadAt(MSG_DUMP_WORD, words, 0, &fields);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(fields, MessageFields{"40"});
  EXPECT_EQ(workbench::ReadAt(MSG_DUMP_WORD, words, second), words.size());
  EXPECT_EQ(workbench::CharacterOf(Filled(MSG_SYNTAX_ERROR, {"17"})), 17u);
  EXPECT_EQ(workbench::CharacterOf(Filled(MSG_ZERO_BYTE, {"keys/a.mac", "3"})), 3u);
  EXPECT_EQ(workbench::CharacterOf(Filled(MSG_UNKNOWN_QUILLET, {"QL_X"})), 0u);
  workbench::ConsoleToken token;
  ASSERT_TRUE(workbench::ReadConsoleToken(Filled(MSG_RPN_UNKNOWN, {"zz"}), &token));
  EXPECT_EQ(token.token, "zz");
  EXPECT_FALSE(token.words.empty());
  EXPECT_NE(std::string(Message(MSG_RPN_UNKNOWN)).find(token.words), std::string::npos);
  EXPECT_FALSE(token.warning);
  ASSERT_TRUE(workbench::ReadConsoleToken(Filled(MSG_RPN_AS_KEY, {"foo"}), &token));
  EXPECT_TRUE(token.warning);
}

}  // namespace
