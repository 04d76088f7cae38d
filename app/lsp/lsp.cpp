// quillets lsp: the loop that reads messages from standard
// input and writes the server's to standard output.
#include "app/lsp/lsp.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/lsp/protocol.h"
#include "app/lsp/server.h"

namespace lsp {

namespace {

// Whether input waits to be read, without waiting for it.
bool InputWaiting() {
  pollfd in{0, POLLIN, 0};
  return poll(&in, 1, 0) > 0;
}

size_t ReadInput(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = read(0, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return 0;
  }
}

void WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the editor is gone; the end of its input ends the server
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int Serve(const BoardStarter& start) {
  // The protocol has standard output to itself: the board is started with
  // the host's output on standard error, the editor's log (see
  // ProgramArguments::output).
  signal(SIGPIPE, SIG_IGN);
  Server server(
      [](const nlohmann::json& message) {
        WriteAll(1, Framed(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
      },
      start);
  MessageReader reader(ReadInput);
  for (;;) {
    if (!reader.Buffered() && !InputWaiting()) server.Idle();
    const Incoming in = reader.Next();
    if (in.kind == Incoming::end) return 0;
    if (in.kind == Incoming::bad) {
      server.Bad(in.error);
      continue;
    }
    if (!server.Handle(in.body)) return server.ExitStatus();
  }
}

}  // namespace lsp
