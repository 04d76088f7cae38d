// The module's message catalogue: one row per audit entry, console line,
// trace line and sysop line any of its folders (compiler/, evaluator/,
// shell/) writes. The module formats from these rows; the workbench reads the
// module's records by them, and docs/reference.md is held to them by a test.
// Rewording a row rewords the module and the reading together.
//
// A pure header: no state, nothing to link. It sits in the lowest module
// folder so that every module folder and the `quillets` program may include
// it without an include pointing up.
#pragma once

#include <cstddef>
#include <cstdint>

// The audit summary of every failure the module reports (kind
// MESSAGE_ERROR), and the start of the sysop line that echoes one.
#define QUILLETS_ERROR_SUMMARY "VE_VO ERROR!"
constexpr const char* ERROR_SUMMARY = QUILLETS_ERROR_SUMMARY;
// The audit detail of every debug trace entry (kind MESSAGE_TRACE).
constexpr const char* TRACE_DETAIL = "qldebug";
// The name the module gives itself in its start-up entries.
#define QUILLETS_DISPLAY_NAME "Quillets"
constexpr const char* MODULE_DISPLAY_NAME = QUILLETS_DISPLAY_NAME;

// The states MSG_DEBUG and MSG_DEBUG_LINE fill in.
constexpr const char* DEBUG_ON_TEXT = "ON";
constexpr const char* DEBUG_OFF_TEXT = "OFF";

// What a row is written as.
enum MessageKind : int8_t {
  MESSAGE_AUDIT,    // an audit entry: summary `format`, detail `detail`
  MESSAGE_ERROR,    // an audit entry: summary ERROR_SUMMARY, detail `format`
  MESSAGE_TRACE,    // a debug trace entry: summary `format`, detail TRACE_DETAIL
  MESSAGE_CONSOLE,  // a line on the host's console
  MESSAGE_SYSOP,    // a line sent to the sysop who runs the command
  MESSAGE_STDERR,   // a line on the host's error stream
};

// What a row means for the Quillet it is written about (the effect column):
// the module marks the Quillet being loaded faulty where it writes a FAULTY
// row, so that every check of it locks until a clean reload; a WARNING is a
// problem the module went past, the Quillet compiled and usable; a LOCKS row
// is an error that locks the key check it is written in (or every key, or a
// Quillet it could not load, whose checks then find none); a NOTE is no
// problem (progress, the trace, the sysop command's answers, an echo).
enum MessageEffect : int8_t { EFFECT_NOTE, EFFECT_WARNING, EFFECT_FAULTY, EFFECT_LOCKS };

// X(id, kind, effect, format, detail, summary)
// `format` is a printf format, exactly as the host is given it (line ends
// included); `detail` is the fixed audit detail of a MESSAGE_AUDIT row, and
// null for the other kinds.
// `summary` says when the module writes the row.
#define QUILLETS_MESSAGES(X)                                                                                          \
  /* start-up */                                                                                                      \
  X(MSG_INITIALIZING, MESSAGE_AUDIT, NOTE, "%s initializing", "VE_VO", "start-up begins")                             \
  X(MSG_OPTION_UNREAD, MESSAGE_ERROR, WARNING, "option %d could not be read", nullptr,                                \
    "the host gave no copy of a text option; it counts as empty")                                                     \
  X(MSG_PREFIX_TOO_LONG, MESSAGE_ERROR, LOCKS, "KEYPFX is longer than %d characters: every key of it locks", nullptr, \
    "KEYPFX is longer than a 16-bit count")                                                                           \
  X(MSG_DIRECTORY_NO_MEMORY, MESSAGE_ERROR, LOCKS, "KeyFileDir malloc failed", nullptr,                               \
    "no memory for KEYFILES's directory part")                                                                        \
  X(MSG_LOADS_BEGIN, MESSAGE_AUDIT, NOTE, "QLLOAD Initialization", QUILLETS_DISPLAY_NAME, "start-up's loads begin")   \
  X(MSG_PATH_TOO_LONG, MESSAGE_ERROR, LOCKS, "Path too long: %s%s", nullptr,                                          \
    "a file found is longer than any path the system opens; it is not loaded")                                        \
  X(MSG_LOADS_COMPLETE, MESSAGE_AUDIT, NOTE, "QLLOAD Complete", QUILLETS_DISPLAY_NAME, "start-up's loads are done")   \
  /* the loader */                                                                                                    \
  X(MSG_REGISTRY_FULL, MESSAGE_ERROR, LOCKS, "Quillet %s not loaded: the registry is full (%d Quillets)", nullptr,    \
    "a new Quillet the full registry cannot take; its file is not read")                                              \
  X(MSG_OPEN_FAILED, MESSAGE_ERROR, LOCKS, "Could not open %s", nullptr, "a macro file could not be opened")          \
  X(MSG_KEPT, MESSAGE_AUDIT, WARNING, "QL KEPT %s", "Quillet kept as it was.",                                        \
    "a reload whose file could not be opened leaves the Quillet as it was")                                           \
  X(MSG_KEPT_LINE, MESSAGE_SYSOP, WARNING, "QL KEPT %s as it was\r", nullptr, "the same, to the sysop")               \
  X(MSG_RELOAD, MESSAGE_AUDIT, NOTE, "QL(RE)LOAD %s", "Reloading Quillet.", "a Quillet is reloaded")                  \
  X(MSG_RELOAD_LINE, MESSAGE_SYSOP, NOTE, "QL(RE)LOAD %s\r", nullptr, "the same, to the sysop")                       \
  X(MSG_LOAD, MESSAGE_AUDIT, NOTE, "QLLOAD %s", "Loading a new Quillet.", "a new Quillet is loaded")                  \
  X(MSG_LOAD_LINE, MESSAGE_SYSOP, NOTE, "QLLOAD %s\r", nullptr, "the same, to the sysop")                             \
  X(MSG_BUFFER_NO_MEMORY, MESSAGE_ERROR, FAULTY, "LoadMacroFile malloc failed", nullptr,                              \
    "no memory for the read buffer; the Quillet is faulty")                                                           \
  X(MSG_EMPTY_FILE, MESSAGE_ERROR, FAULTY, "LoadMacroFile fread failed", nullptr,                                     \
    "nothing could be read from the file (an empty file)")                                                            \
  X(MSG_ZERO_BYTE, MESSAGE_ERROR, FAULTY, "%s holds a zero byte at character %u", nullptr,                            \
    "a zero byte among the characters read; the Quillet is faulty")                                                   \
  X(MSG_WORK_STACK_NO_MEMORY, MESSAGE_ERROR, FAULTY, "work stack realloc failed", nullptr,                            \
    "no memory to grow the work stack")                                                                               \
  X(MSG_NAME_NO_MEMORY, MESSAGE_ERROR, LOCKS, "Quillet name malloc failed", nullptr,                                  \
    "no memory for a new Quillet's lookup name")                                                                      \
  X(MSG_ERROR_ECHO, MESSAGE_SYSOP, NOTE, QUILLETS_ERROR_SUMMARY "  %s\r", nullptr,                                    \
    "a load's or a compile's error, to the sysop who runs the command")                                               \
  /* the program model */                                                                                             \
  X(MSG_QUILLET_NAME_NO_MEMORY, MESSAGE_ERROR, LOCKS, "Quillet %s name malloc failed", nullptr,                       \
    "no memory for a new Quillet's name")                                                                             \
  X(MSG_CODE_NO_MEMORY, MESSAGE_ERROR, LOCKS, "Quillet %s code malloc failed", nullptr,                               \
    "no memory for a new Quillet's code words")                                                                       \
  X(MSG_PROGRAM_FULL, MESSAGE_ERROR, FAULTY, "Quillet %s is full: code word not added", nullptr,                      \
    "a program already holds its limit of code words")                                                                \
  X(MSG_CODE_GROW_FAILED, MESSAGE_ERROR, FAULTY, "Quillet %s code realloc failed", nullptr,                           \
    "no memory to grow a program's code block")                                                                       \
  X(MSG_STRINGS_FULL, MESSAGE_ERROR, FAULTY, "string stack is full: text not added", nullptr,                         \
    "the string stack holds its limit of texts")                                                                      \
  X(MSG_STRINGS_GROW_FAILED, MESSAGE_ERROR, FAULTY, "string stack realloc failed", nullptr,                           \
    "no memory to grow the string stack")                                                                             \
  X(MSG_STRINGS_NO_MEMORY, MESSAGE_ERROR, FAULTY, "string stack malloc failed: text not added", nullptr,              \
    "no memory for a text on the string stack")                                                                       \
  X(MSG_LIST_NO_MEMORY, MESSAGE_STDERR, LOCKS, "Insufficient memory to allocate list\n", nullptr,                     \
    "no memory for the registry; the module cannot go on")                                                            \
  X(MSG_NODE_NO_MEMORY, MESSAGE_STDERR, LOCKS, "Not enough memory to allocate list node.\n", nullptr,                 \
    "no memory for a registry node; the module cannot go on")                                                         \
  /* the infix compiler */                                                                                            \
  X(MSG_MISSING_CLOSE, MESSAGE_ERROR, FAULTY, "Missing close parenthesis at character %u", nullptr,                   \
    "an infix text ends where a \")\" belongs")                                                                       \
  X(MSG_SYNTAX_ERROR, MESSAGE_ERROR, FAULTY, "Syntax error at character %u", nullptr,                                 \
    "an infix text the parser cannot read on")                                                                        \
  X(MSG_UNKNOWN_ERROR, MESSAGE_ERROR, FAULTY, "UNKNOWN ERROR", nullptr,                                               \
    "text is left over after a complete infix expression")                                                            \
  X(MSG_UNKNOWN_ECHO, MESSAGE_SYSOP, NOTE, "<UNKNOWN>", nullptr,                                                      \
    "what the sysop's echo of an error (MSG_ERROR_ECHO) shows for UNKNOWN ERROR")                                     \
  /* the RPN compiler */                                                                                              \
  X(MSG_RPN_BAD_VARIABLE, MESSAGE_CONSOLE, FAULTY, "ERROR!:   Skipping invalid system variable:  %s\n", nullptr,      \
    "an RPN token behind '$' that names no fact or name test; it is skipped")                                         \
  X(MSG_RPN_BAD_HEX, MESSAGE_CONSOLE, FAULTY, "ERROR!:   Skipping invalid hexadecimal integer:  %s\n", nullptr,       \
    "an RPN token \"0x\" followed by no hexadecimal digit; it is skipped")                                            \
  X(MSG_RPN_BAD_DECIMAL, MESSAGE_CONSOLE, FAULTY, "ERROR!:   Skipping invalid decimal integer:  %s\n", nullptr,       \
    "an RPN token '-' followed by no digit; it is skipped")                                                           \
  X(MSG_RPN_AS_KEY, MESSAGE_CONSOLE, WARNING, "Warning:  Processing as a key:  %s\n", nullptr,                        \
    "an RPN token read as a key name")                                                                                \
  X(MSG_RPN_UNKNOWN, MESSAGE_CONSOLE, FAULTY, "ERROR!:   Skipping unknown token: %s\n", nullptr,                      \
    "an RPN token that is nothing the compiler knows; it is skipped")                                                 \
  /* the key check */                                                                                                 \
  X(MSG_TRACE_LOCK, MESSAGE_TRACE, NOTE, "lock=|%s|", nullptr, "a key check begins (debug trace)")                    \
  X(MSG_TRACE_RUN, MESSAGE_TRACE, NOTE, "QL RUN %s", nullptr, "a Quillet runs (debug trace)")                         \
  X(MSG_TRACE_REMEMBERED, MESSAGE_TRACE, NOTE, "QL REMEMBERED %s=%s", nullptr,                                        \
    "a nested check takes the answer a Quillet gave earlier in the check (debug trace)")                              \
  X(MSG_TRACE_PUSH, MESSAGE_TRACE, NOTE, "QL push=%s", nullptr, "a code word pushed a value (debug trace)")           \
  X(MSG_TRACE_COMMAND, MESSAGE_TRACE, NOTE, "QL cmd=%s", nullptr, "a code word is fetched (debug trace)")             \
  X(MSG_UNKNOWN_QUILLET, MESSAGE_ERROR, LOCKS, "what is %s", nullptr, "a key no Quillet answers")                     \
  X(MSG_SELF_REFERENCE, MESSAGE_ERROR, LOCKS, "%s refers to itself", nullptr,                                         \
    "a nested check of a Quillet that is running")                                                                    \
  X(MSG_NESTED_TOO_DEEPLY, MESSAGE_ERROR, LOCKS, "%s nested too deeply", nullptr,                                     \
    "a nested check past the depth limit")                                                                            \
  X(MSG_TOO_LONG, MESSAGE_ERROR, LOCKS, "%s is too long for the work stack", nullptr,                                 \
    "a check whose run could pass the work stack")                                                                    \
  X(MSG_LEFTOVER, MESSAGE_ERROR, LOCKS, "%s not completely used", nullptr, "a run that left more than one value")     \
  X(MSG_BUDGET, MESSAGE_ERROR, LOCKS,                                                                                 \
    "%s refused: the key check has run its budget of %d code words and key-name bytes", nullptr,                      \
    "a nested check past the check's budget of code words and key-name bytes")                                        \
  X(MSG_FAULTY, MESSAGE_ERROR, LOCKS, "%s did not compile: it locks every user", nullptr,                             \
    "a check of a Quillet whose last load did not compile cleanly")                                                   \
  X(MSG_EMPTY_POP, MESSAGE_ERROR, LOCKS, "%s attempt to pop from empty stack", nullptr,                               \
    "a code word found too few values")                                                                               \
  X(MSG_RUN_FORM_NO_MEMORY, MESSAGE_ERROR, WARNING, "Quillet %s run form realloc failed", nullptr,                    \
    "no memory for a program's run form; its checks run the code words")                                              \
  /* the sysop command */                                                                                             \
  X(MSG_NO_ACCESS, MESSAGE_SYSOP, NOTE, "You do not have access to %s\r", nullptr,                                    \
    "the sysop command, to a user without CMDKEY")                                                                    \
  X(MSG_UNKNOWN_COMMAND, MESSAGE_SYSOP, NOTE, "\rUnknown /qlload command:  %s\r", nullptr,                            \
    "the sysop command with nothing or too much after it")                                                            \
  X(MSG_COMMAND_USAGE, MESSAGE_SYSOP, NOTE, "/qlload filename, /qlload list, /qlload dump, /qlload debug\r", nullptr, \
    "the forms of the sysop command")                                                                                 \
  X(MSG_LIST_HEADING, MESSAGE_SYSOP, NOTE, "list Quillets\r", nullptr, "the listing's heading")                       \
  X(MSG_LIST_ROW, MESSAGE_SYSOP, NOTE, "   %s\r", nullptr, "a Quillet of the listing")                                \
  X(MSG_DUMP_HEADING, MESSAGE_SYSOP, NOTE, "dump Quillets\r", nullptr, "the dump's heading")                          \
  X(MSG_DUMP_QUILLET, MESSAGE_SYSOP, NOTE, "dumping %s\r", nullptr, "a Quillet's code words follow")                  \
  X(MSG_DUMP_WORD, MESSAGE_SYSOP, NOTE, " %s,", nullptr, "one code word of the dump")                                 \
  X(MSG_DUMP_STRINGS, MESSAGE_SYSOP, NOTE, "dumping string stack\r", nullptr, "the string stack's texts follow")      \
  X(MSG_DUMP_STRING, MESSAGE_SYSOP, NOTE, " %02d=|%s|,", nullptr, "one text of the string stack")                     \
  X(MSG_DUMP_LINE_END, MESSAGE_SYSOP, NOTE, "\r", nullptr, "the end of a dump's line")                                \
  X(MSG_DEBUG_LINE, MESSAGE_SYSOP, NOTE, "QLDEBUG now %s\r", nullptr, "the debug trace is switched")                  \
  X(MSG_DEBUG, MESSAGE_TRACE, NOTE, "QLDEBUG now %s", nullptr, "the same, in the audit trail")                        \
  X(MSG_LOADING, MESSAGE_SYSOP, NOTE, "loading %s\r", nullptr, "the sysop command loads a file")

enum MessageId : int16_t {
#define QUILLETS_MESSAGE_ENUM(id, kind, effect, format, detail, summary) id,
  QUILLETS_MESSAGES(QUILLETS_MESSAGE_ENUM)
#undef QUILLETS_MESSAGE_ENUM
};

// One row of the catalogue as data.
struct MessageRow {
  MessageId id;
  const char* name;  // "MSG_OPEN_FAILED"
  MessageKind kind;
  MessageEffect effect;  // what it means for the Quillet it is written about
  const char* format;    // as the host is given it
  const char* detail;    // the fixed audit detail of a MESSAGE_AUDIT row, else null
  const char* summary;   // when the module writes it
};

inline constexpr MessageRow kMessages[] = {
#define QUILLETS_MESSAGE_ROW(id, kind, effect, format, detail, summary) \
  {id, #id, kind, EFFECT_##effect, format, detail, summary},
    QUILLETS_MESSAGES(QUILLETS_MESSAGE_ROW)
#undef QUILLETS_MESSAGE_ROW
};
inline constexpr size_t kMessageCount = sizeof kMessages / sizeof kMessages[0];

// The format the module writes a row with.
constexpr const char* Message(MessageId id) { return kMessages[id].format; }
// What a row means for the Quillet it is written about.
constexpr MessageEffect Effect(MessageId id) { return kMessages[id].effect; }
// The audit detail of a MESSAGE_AUDIT row.
constexpr const char* MessageDetail(MessageId id) { return kMessages[id].detail; }
