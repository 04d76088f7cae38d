// Output of key checks and of the matrix in the three forms a user can ask
// for: an aligned table for people (PASS and LOCK coloured on a terminal),
// CSV and JSON for scripts.
#pragma once

#include <cstdint>
#include <ctime>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "app/common/command_line.h"

// Whether PASS and LOCK are coloured: standard output is a terminal, NO_COLOR
// is unset or empty, and TERM is not "dumb".
bool ColourWanted();
// An answer as every command writes it: "PASS" or "LOCK".
const char* AnswerWord(bool pass);
// The terminal's colours the program shows answers in, and the return to plain.
inline constexpr const char* kGreen = "\x1b[32m";
inline constexpr const char* kRed = "\x1b[31m";
inline constexpr const char* kYellow = "\x1b[33m";
inline constexpr const char* kPlain = "\x1b[0m";

// The host's key check of every key for every user. A table for one user is
// one line per key, "KEY PASS"; for several, one row per user and one column
// per key, as the matrix. CSV is "user,key,result" rows; JSON an object with
// one entry per check.
void PrintChecks(const std::vector<int16_t>& users, const std::vector<std::string>& keys, OutputFormat format);

// Every user against every Quillet, in registry order, with the key prefix
// put in front of each name. CSV has a "user" column and one per Quillet;
// JSON lists the Quillets and each user's results.
void PrintMatrix(const std::vector<std::string>& quillets, const std::string& keyPrefix, OutputFormat format);

// One CSV row: fields quoted where they hold a comma, a quote, a line end or
// blanks at their ends, control bytes escaped as the host shows them.
void PrintCsvRow(const std::vector<std::string>& fields);

// A JSON value as text, compact or indented by `indent` blanks. Names, keys
// and paths are bytes from files and command lines: every byte that is no
// UTF-8 is written as U+FFFD, the same in every command, so the output is
// always valid JSON.
std::string JsonText(const nlohmann::json& value, int indent = -1);
std::string JsonText(const nlohmann::ordered_json& value, int indent = -1);

// "YYYY-MM-DD HH:MM:SS (Weekday)", as .now answers.
std::string MomentWithWeekday(const std::tm& moment);
// The host's clock as the module reads it (seconds in steps of two).
std::tm HostClockMoment();
