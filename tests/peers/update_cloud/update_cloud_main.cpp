// peer-update-cloud: the stand-in update cloud as a program of its own.
//
//   peer-update-cloud --cert FILE --key FILE [--ready-fd N] [--<mode> VALUE]...
//
// --cert and --key name the PEM server certificate (for 127.0.0.1) and its
// key, which the test makes from its test CA at start. Once both servers
// listen, the line "<https port> <control port>\n" is written to the
// descriptor --ready-fd (standard output when not given) and the
// descriptor is closed. The modes are those of update_cloud_config.h. The
// program ends on "quit" over the control channel, SIGTERM or SIGINT, and
// when the process that started it ends.
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>

#include "tests/kit/peers/whole_file.h"
#include "tests/peers/update_cloud/update_cloud_config.h"
#include "tests/peers/update_cloud/update_cloud_peer.h"

namespace {

int Usage(const char* what) {
  fprintf(stderr, "peer-update-cloud: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Ends with its test, even when the test dies first.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  std::string certPath, keyPath;
  int readyFd = 1;
  updatecloud::Config config;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0 || i + 1 >= argc) return Usage(("bad argument " + arg).c_str());
    std::string name = arg.substr(2);
    std::string value = argv[++i];
    std::string error;
    if (name == "cert") {
      certPath = value;
    } else if (name == "key") {
      keyPath = value;
    } else if (name == "ready-fd") {
      readyFd = atoi(value.c_str());
    } else if (!updatecloud::ApplyOption(name, value, &config, &error)) {
      return Usage(error.c_str());
    }
  }
  kit::TestCert cert;
  if (!kit::ReadWholeFile(certPath, &cert.certPem) || !kit::ReadWholeFile(keyPath, &cert.keyPem)) {
    return Usage("--cert and --key must name readable PEM files");
  }
  // Every thread inherits the blocked set; the main thread takes the
  // signals with sigwait.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  updatecloud::Peer peer(config, cert);
  peer.OnQuit([] { kill(getpid(), SIGUSR1); });
  if (!peer.Start()) return Usage("cannot listen on 127.0.0.1");
  char ready[64];
  int n = snprintf(ready, sizeof(ready), "%d %d\n", peer.Port(), peer.ControlPort());
  if (write(readyFd, ready, (size_t)n) != n) return Usage("cannot report the ports");
  if (readyFd != 1) close(readyFd);
  int sig = 0;
  sigwait(&set, &sig);
  peer.Stop();
  return 0;
}
