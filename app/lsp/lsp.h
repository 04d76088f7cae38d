// quillets lsp: a language server for the macro files of a board, on
// standard input and output (JSON-RPC 2.0, the Language Server Protocol
// 3.17), over the workbench. The program starts the board's host when the
// first file is opened, through the starter it hands over.
#pragma once

#include <functional>
#include <string>

namespace workbench {
struct Session;
}

namespace lsp {

// Starts the host on a board directory, the record of the run (its start-up's
// loads collected for the workbench) made in *session: 0, or the exit status
// of an error already reported.
using BoardStarter = std::function<int(const std::string& dir, workbench::Session* session)>;

// Serves until exit or the end of the input; the exit status.
int Serve(const BoardStarter& start);

}  // namespace lsp
