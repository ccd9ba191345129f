// zarnok-demo-fixture: runs zarnok-mirrors against a bundled network of mirrors, for scripts/demo.
// Must run in a private network namespace (tools/netns-run) as root of it. It answers echoes to
// ten loopback mirrors with varied delays (one never answers), lists an eleventh whose name
// cannot be resolved, serves the mirror-list page on 127.0.0.1 port 80, and starts the program in
// a working directory whose qvsetting.txt points at that page. It ends when the program ends
// (the window closed, or the batch run over), stops everything it started, and returns the
// program's exit code.
//
//   zarnok-demo-fixture [--batch]

#include "tools/demo/DemoMirrors.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using support::LoopbackServer;

volatile std::sig_atomic_t programPid = 0;

void forwardSignal(int signal) {
  if (programPid > 0) {
    kill(programPid, signal);
  }
}

} // namespace

int main(int argc, char** argv) {
  bool batch = argc > 1 && std::strcmp(argv[1], "--batch") == 0;
  if (!fixture::inPrivateNetworkNamespace()) {
    std::fprintf(stderr, "zarnok-demo-fixture: run me through tools/netns-run (a private network namespace)\n");
    return 2;
  }
  if (!fixture::prepareEchoNamespace(true)) {
    std::fprintf(stderr, "zarnok-demo-fixture: cannot set the namespace's ICMP sysctls\n");
    return 2;
  }
  std::vector<std::string> responderArguments;
  std::vector<support::Mirror> pageMirrors;
  for (const demo::DemoMirror& mirror : demo::demoMirrors()) {
    if (mirror.delays != nullptr) {
      responderArguments.push_back(std::string(mirror.address) + "=" + mirror.delays);
    }
    pageMirrors.push_back({mirror.abbreviation, mirror.name, mirror.address});
  }
  fixture::ResponderProcess responder(responderArguments);
  if (!responder.ready()) {
    std::fprintf(stderr, "zarnok-demo-fixture: %s\n", responder.error().c_str());
    return 2;
  }
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(pageMirrors)));
  if (!page.listening()) {
    std::fprintf(stderr, "zarnok-demo-fixture: cannot listen on 127.0.0.1 port 80\n");
    return 2;
  }

  char pattern[] = "/tmp/zarnok-demo-XXXXXX";
  std::string directory = mkdtemp(pattern);
  std::ofstream(directory + "/qvsetting.txt", std::ios::binary)
      << "page\thttp://127.0.0.1/downloadsite.html\ntimeout\t1000\nloop\t3\n";
  std::string program = std::string(TAMSA_BINARY_DIR) + "/app/zarnok-mirrors";

  std::signal(SIGINT, forwardSignal);
  std::signal(SIGTERM, forwardSignal);
  pid_t child = fork();
  if (child == 0) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (chdir(directory.c_str()) != 0) {
      _exit(126);
    }
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    std::vector<char*> arguments{program.data()};
    std::string batchFlag = "--batch";
    if (batch) {
      arguments.push_back(batchFlag.data());
    }
    arguments.push_back(nullptr);
    execv(program.c_str(), arguments.data());
    std::perror("zarnok-demo-fixture: cannot start zarnok-mirrors");
    _exit(127);
  }
  programPid = child;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  programPid = 0;
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
