/*
 * Support for tests that run web requests over loopback: the fixture starts a backend before each
 * test, steps the world until a condition holds, and afterwards checks that the captured log never
 * shows the signature.
 */
#include "engine/net/net_test_support.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  // The port field is still 0, so the kernel picks a free port and getsockname reads it back; if
  // either call fails, the result is 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

void NetFixture::SetUp() {
  backend::BackendDef def;
  def.signature = kSignature;
  def.project = SampleProject();
  server = std::make_unique<backend::ReferenceBackend>(def);
  std::string error;
  ASSERT_TRUE(server->Start(&error)) << error;
}

void NetFixture::TearDown() {
  // Nothing any test does may put the signature into a log line.
  for (const engine::LogLine& line : log.Lines())
    EXPECT_EQ(line.text.find(kSignature), std::string::npos) << line.text;
}

bool NetFixture::StepUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    // done() is tested before the deadline, so a condition that already holds returns true without
    // a step.
    if (std::chrono::steady_clock::now() > end) return false;
    net.WaitForActivity(std::chrono::milliseconds(20));
    world.Step(1);
  }
  return true;
}

std::shared_ptr<engine::WebRequest> NetFixture::Run(std::shared_ptr<engine::WebRequest> r) {
  r->Send(net);
  EXPECT_TRUE(StepUntil([&] { return r->isDone(); })) << "no answer from " << r->url();
  return r;
}

}  // namespace nettest
