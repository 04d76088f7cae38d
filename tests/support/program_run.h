// Running the built quillets program from a test: files in and out, and one
// run with its standard streams captured.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
  long peakKilobytes = 0;  // the run's peak resident size
};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Where the program's standard output goes: captured (the default), into a
// file of the test's choosing (such as /dev/full), or nowhere (closed).
struct Output {
  enum Kind { kCaptured, kFile, kClosed } kind = kCaptured;
  std::string path;
};

// A run begun and not yet waited for.
struct Started {
  pid_t pid = -1;
  std::filesystem::path out, err;
};

// Starts a program (the built quillets unless another is named) with the
// arguments, standard input from a text, in the directory `cwd`; its output
// streams go to files in `scratch` named after `tag`. A run that has not
// ended after two minutes is stopped by an alarm, so that a hang fails the
// test instead of holding it.
inline Started StartProgram(const std::vector<std::string>& args, const std::string& input,
                            const std::filesystem::path& cwd, const std::filesystem::path& scratch,
                            const Output& output = {}, const std::string& tag = "",
                            const std::string& binary = QUILLETS_BINARY) {
  const std::filesystem::path inPath = scratch / ("stdin" + tag + ".txt");
  Started run{-1, scratch / ("stdout" + tag + ".txt"), scratch / ("stderr" + tag + ".txt")};
  WriteFile(inPath, input);
  WriteFile(run.out, "");
  run.pid = fork();
  if (run.pid == 0) {
    int in = open(inPath.c_str(), O_RDONLY);
    const char* outPath = output.kind == Output::kFile ? output.path.c_str() : run.out.c_str();
    int out = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    if (output.kind == Output::kClosed) close(1);
    alarm(120);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  return run;
}

// Waits for a run's end: both output streams, the exit status and the peak
// resident size.
inline RunResult WaitProgram(const Started& run) {
  int status = 0;
  struct rusage usage {};
  wait4(run.pid, &status, 0, &usage);
  RunResult result;
  result.out = ReadAll(run.out);
  result.err = ReadAll(run.err);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakKilobytes = usage.ru_maxrss;
  return result;
}

// Runs a program to its end; see StartProgram.
inline RunResult RunProgram(const std::vector<std::string>& args, const std::string& input,
                            const std::filesystem::path& cwd, const std::filesystem::path& scratch,
                            const std::string& binary = QUILLETS_BINARY) {
  return WaitProgram(StartProgram(args, input, cwd, scratch, {}, "", binary));
}

inline RunResult RunProgram(const std::vector<std::string>& args, const std::string& input,
                            const std::filesystem::path& cwd, const std::filesystem::path& scratch,
                            const Output& output) {
  return WaitProgram(StartProgram(args, input, cwd, scratch, output));
}
