// A database server of the test's own on 127.0.0.1, for what the client does
// with a server that is not the game's: it speaks the protocol's first
// handshake (offering mysql_native_password), reads the client's answer, then
// either asks to switch to another authentication (the clear-text one) or
// accepts the client and answers every query with a request for a local file.
// It serves one client and records every byte that client sends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace onlinetest {

class FakeDbServer {
 public:
  enum Mode {
    kSwitchToClearText,  // after the client's answer: "switch to mysql_clear_password"
    kAskForLocalFile,    // the client accepted; each query answered with a request for `file`
  };

  FakeDbServer(Mode mode, const std::string& file = "") : mode_(mode), file_(file) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = 0;
    socklen_t size = sizeof at;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
      return;
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeDbServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }

  int port() const { return port_; }
  // Everything the client sent so far, packet headers included.
  std::string Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }
  // Waits (at most `seconds`) until the client has closed its end. -> true then.
  bool WaitForClientEnd(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (clientEnded_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return clientEnded_;
  }
  bool accepted() const { return accepted_; }

 private:
  // A packet's payload with its 3-byte length and sequence number.
  bool Send(int fd, uint8_t sequence, const std::string& payload) {
    std::string packet;
    packet += static_cast<char>(payload.size() & 0xFF);
    packet += static_cast<char>((payload.size() >> 8) & 0xFF);
    packet += static_cast<char>((payload.size() >> 16) & 0xFF);
    packet += static_cast<char>(sequence);
    packet += payload;
    return send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
  }

  // Bytes into `buffer` until one whole packet lies at its front (at most 2 s
  // of silence). -> false when the client ended or went quiet.
  bool ReadPacket(int fd, std::string* buffer, std::string* payload, uint8_t* sequence) {
    for (;;) {
      if (buffer->size() >= 4) {
        size_t length = static_cast<uint8_t>((*buffer)[0]) | static_cast<uint8_t>((*buffer)[1]) << 8 |
                        static_cast<uint8_t>((*buffer)[2]) << 16;
        if (buffer->size() >= 4 + length) {
          *sequence = static_cast<uint8_t>((*buffer)[3]);
          *payload = buffer->substr(4, length);
          buffer->erase(0, 4 + length);
          return true;
        }
      }
      pollfd p{fd, POLLIN, 0};
      if (stop_ || poll(&p, 1, 2000) <= 0) return false;
      char chunk[4096];
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        clientEnded_ = true;
        return false;
      }
      std::lock_guard<std::mutex> hold(lock_);
      received_.append(chunk, static_cast<size_t>(n));
      buffer->append(chunk, static_cast<size_t>(n));
    }
  }

  static std::string Greeting() {
    std::string g;
    g += '\x0a';
    g += std::string("10.11.0-fake") + '\0';
    g += std::string("\x01\x00\x00\x00", 4);      // connection id
    g += "abcdefgh";                             // scramble, first part
    g += '\0';
    const uint32_t caps = 0x00000001 | 0x00000004 | 0x00000008 | 0x00000080 | 0x00000200 | 0x00002000 |
                          0x00008000 | 0x00010000 | 0x00020000 | 0x00080000;
    g += static_cast<char>(caps & 0xFF);
    g += static_cast<char>((caps >> 8) & 0xFF);
    g += '\x08';                                 // latin1
    g += std::string("\x02\x00", 2);             // autocommit
    g += static_cast<char>((caps >> 16) & 0xFF);
    g += static_cast<char>((caps >> 24) & 0xFF);
    g += '\x15';                                 // 21 bytes of scramble
    g += std::string(10, '\0');
    g += std::string("ijklmnopqrst") + '\0';     // scramble, second part
    g += std::string("mysql_native_password") + '\0';
    return g;
  }

  static std::string Ok() { return std::string("\x00\x00\x00\x02\x00\x00\x00", 7); }

  void Serve() {
    pollfd p{listener_, POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop_ && std::chrono::steady_clock::now() < end && poll(&p, 1, 50) <= 0) {
    }
    if (stop_ || !(p.revents & POLLIN)) return;
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    accepted_ = true;
    std::string buffer, payload;
    uint8_t sequence = 0;
    if (Send(fd, 0, Greeting()) && ReadPacket(fd, &buffer, &payload, &sequence)) {
      if (mode_ == kSwitchToClearText) {
        // The switch asks for the password as it stands.
        if (Send(fd, sequence + 1, std::string("\xfe") + "mysql_clear_password" + '\0') &&
            ReadPacket(fd, &buffer, &payload, &sequence))
          Send(fd, sequence + 1, Ok());
      } else if (Send(fd, sequence + 1, Ok())) {
        while (ReadPacket(fd, &buffer, &payload, &sequence)) {
          if (payload.empty() || payload[0] != '\x03') break;  // anything but a query: done
          if (!Send(fd, 1, std::string("\xfb") + file_)) break;
          // The file's packets, up to the empty one that ends them.
          bool ended = false;
          while (!ended && ReadPacket(fd, &buffer, &payload, &sequence)) ended = payload.empty();
          if (!ended || !Send(fd, sequence + 1, Ok())) break;
        }
      }
    }
    // The rest of what the client sends, until it ends or goes quiet.
    while (ReadPacket(fd, &buffer, &payload, &sequence)) {
    }
    close(fd);
  }

  Mode mode_;
  std::string file_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::string received_;
  std::atomic<bool> stop_{false}, clientEnded_{false}, accepted_{false};
};

}  // namespace onlinetest
