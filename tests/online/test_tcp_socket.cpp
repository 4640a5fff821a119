// TCP socket: result codes of Connect, Bind and Listen; bounded connects and
// accepts; non-blocking reads; sends to a closed peer.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "cardgame/online/tcp_socket.h"
#include "tests/online/chat_test_support.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(TcpSocket, ConnectResults) {
  chat_test::FakeServer listening;
  const struct {
    const char* host;
    int port;
    int result;
  } rows[] = {
      {"", 0, TCP_INVALID_ADDRESS},  // the host before the port
      {"", 80, TCP_INVALID_ADDRESS},
      {"127.0.0.1", 0, TCP_INVALID_PORT},
      {"no-such-host.invalid", 0, TCP_INVALID_PORT},  // no lookup for port 0
      {"no-such-host.invalid", 80, TCP_LOOKUP_FAILED},
      {"127.0.0.1", chat_test::FreePort(), TCP_CONNECT_FAILED},  // refused
      {"127.0.0.1", listening.Port(), TCP_SUCCESS},
      {"localhost", listening.Port(), TCP_SUCCESS},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.host) + ":" + std::to_string(r.port));
    TcpSocket s;
    ASSERT_TRUE(s.Create());
    EXPECT_EQ(r.result, s.Connect(r.host, r.port));
  }
}

TEST(TcpSocket, AFullBacklogFailsWithinTheLimit) {
  // A listener that never accepts, its backlog filled: the kernel drops the
  // handshakes and a connect would wait for minutes.
  chat_test::FakeServer full(0);
  TcpSocket first[4];
  int result = TCP_SUCCESS;
  double seconds = 0;
  for (TcpSocket& s : first) {
    ASSERT_TRUE(s.Create());
    auto start = std::chrono::steady_clock::now();
    result = s.Connect("127.0.0.1", full.Port());
    seconds = SecondsSince(start);
    if (result != TCP_SUCCESS) break;
  }
  EXPECT_EQ(TCP_CONNECT_FAILED, result);
  EXPECT_LT(seconds, kTcpWaitMs / 1000.0 + 0.5);
}

TEST(TcpSocket, ListenAcceptAndRead) {
  TcpSocket server, peer, client;
  ASSERT_TRUE(server.Create());
  EXPECT_EQ(TCP_INVALID_PORT, server.Bind(0));
  int port = chat_test::FreePort();
  ASSERT_EQ(TCP_SUCCESS, server.Bind(port));
  EXPECT_EQ(port, server.BoundPort());
  ASSERT_EQ(TCP_SUCCESS, server.Listen(1));
  // Nobody comes: the accept gives up.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(server.Accept(&peer, 100));
  EXPECT_LT(SecondsSince(start), 1.0);

  ASSERT_TRUE(client.Create());
  ASSERT_EQ(TCP_SUCCESS, client.Connect("127.0.0.1", port));
  ASSERT_TRUE(server.Accept(&peer));
  char address[32];
  ASSERT_TRUE(peer.GetPeerAddress(address, sizeof address));
  EXPECT_STREQ("127.0.0.1", address);

  // Non-blocking with nothing waiting: no data, "nothing yet" at once.
  ASSERT_TRUE(client.SetBlocking(false));
  char buffer[16];
  EXPECT_FALSE(client.HasData());
  EXPECT_EQ(-1, client.Recv(buffer, sizeof buffer));
  EXPECT_TRUE(client.WouldBlock());
  EXPECT_EQ(5, peer.Send("hello", 5));
  ASSERT_TRUE(client.WaitReadable(1000));
  EXPECT_TRUE(client.HasData());
  EXPECT_EQ(5, client.Recv(buffer, sizeof buffer));
  EXPECT_EQ(0, memcmp(buffer, "hello", 5));
  // An orderly close reads 0, which is not "nothing yet".
  peer.Close();
  ASSERT_TRUE(client.WaitReadable(1000));
  EXPECT_EQ(0, client.Recv(buffer, sizeof buffer));
  EXPECT_FALSE(client.WouldBlock());
}

TEST(TcpSocket, CreateCloseAndSendsToAClosedPeer) {
  TcpSocket s;
  EXPECT_FALSE(s.IsValid());
  EXPECT_TRUE(s.Close());  // nothing held
  ASSERT_TRUE(s.Create());
  ASSERT_TRUE(s.Create());  // the first one is closed, not leaked
  EXPECT_TRUE(s.IsValid());
  chat_test::FakeServer server;
  ASSERT_EQ(TCP_SUCCESS, s.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(server.Accept());
  server.CloseClient();
  // SIGPIPE is left at its default: a send without MSG_NOSIGNAL would end the test.
  ASSERT_EQ(SIG_DFL, signal(SIGPIPE, SIG_DFL));
  int last = 0;
  for (int i = 0; i < 100 && last >= 0; ++i) {
    last = s.Send("data\r\n", 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(-1, last);
  EXPECT_TRUE(s.Close());
  EXPECT_FALSE(s.IsValid());
}

}  // namespace
