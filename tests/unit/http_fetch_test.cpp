// The download (Linux, libcurl) against a small server of the test's own on 127.0.0.1, which
// answers each connection with the bytes a case gives, or holds it and says nothing: what a user
// reads for each way a download fails, that redirects are bounded, and that "Stop" is seen within a
// tenth of a second whatever the server does. The 30 s time-outs are too slow for a unit test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_fetch.h"
#include "version.h"

namespace {

// An answer ending in this keeps the connection open, and says nothing more.
const std::string kHold = "(hold)";
const size_t kMaxBytes = 1 << 20;

// Serves one connection at a time: reads the request (up to its blank line, or what came within
// 200 ms, as of a TLS handshake), then sends the answer for it and closes the connection, or holds
// it until the server ends.
class TestServer {
 public:
  typedef std::function<std::string(const std::string& request)> Answer;

  explicit TestServer(Answer answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(listener_, (sockaddr*)&address, sizeof address), 0);
    EXPECT_EQ(listen(listener_, 16), 0);
    getsockname(listener_, (sockaddr*)&address, &length);
    port_ = ntohs(address.sin_port);
    EXPECT_EQ(pipe(stop_), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TestServer() {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    for (int held : held_) close(held);
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }
  std::string Url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Serve() {
    for (;;) {
      pollfd waits[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      poll(waits, 2, -1);
      if (waits[1].revents) return;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string answer = answer_(ReadRequest(connection));
      const bool hold =
          answer.size() >= kHold.size() && answer.compare(answer.size() - kHold.size(), kHold.size(), kHold) == 0;
      if (hold) answer.resize(answer.size() - kHold.size());
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += (size_t)n;
      }
      if (hold) {
        held_.push_back(connection);
        continue;
      }
      shutdown(connection, SHUT_WR);
      close(connection);
    }
  }
  static std::string ReadRequest(int connection) {
    std::string request;
    char bytes[4096];
    pollfd wait = {connection, POLLIN, 0};
    while (request.find("\r\n\r\n") == std::string::npos && poll(&wait, 1, 200) == 1) {
      const ssize_t n = recv(connection, bytes, sizeof bytes, 0);
      if (n <= 0) break;
      request.append(bytes, (size_t)n);
    }
    return request;
  }

  Answer answer_;
  int listener_ = -1, stop_[2] = {-1, -1};
  int port_ = 0;
  std::vector<int> held_;
  std::thread thread_;
};

// The request's path: "/a/b" of "GET /a/b HTTP/1.1".
std::string PathOf(const std::string& request) {
  const size_t start = request.find(' ') + 1, end = request.find(' ', start);
  return start == 0 || end == std::string::npos ? "" : request.substr(start, end - start);
}

std::string Answer(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

std::string WithLength(const std::string& body) {
  return Answer("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}

// The answers of the server the cases below fetch from, by path.
std::string Hostile(const std::string& request) {
  if (request.rfind("GET ", 0) != 0) return Answer("400 Bad Request", "", "");  // no HTTP: a TLS handshake
  const std::string path = PathOf(request);
  if (path == "/dat") return WithLength("<datafile/>");
  if (path == "/agent") {  // the request's User-Agent line, as the body
    const size_t at = request.find("User-Agent: ");
    return WithLength(at == std::string::npos ? "" : request.substr(at, request.find("\r\n", at) - at));
  }
  if (path == "/missing") return Answer("404 Not Found", "Content-Length: 9\r\n", "not here\n");
  if (path == "/busy") return Answer("503", "", "");
  if (path == "/dropped") return Answer("200 OK", "Content-Length: 2000\r\n", std::string(1000, 'd'));
  if (path == "/announced-too-large") return Answer("200 OK", "Content-Length: 1048577\r\n", "PK");
  if (path == "/sent-too-large") return Answer("200 OK", "", std::string(kMaxBytes + 1, 'x'));
  if (path == "/loop") return Answer("302 Found", "Location: /loop\r\nContent-Length: 0\r\n", "");
  if (path.rfind("/hops/", 0) == 0) {
    const int left = std::stoi(path.substr(6));
    return left == 0 ? WithLength("arrived")
                     : Answer("301 Moved Permanently", "Location: /hops/" + std::to_string(left - 1) + "\r\n", "");
  }
  if (path == "/to-ftp") return Answer("302 Found", "Location: ftp://127.0.0.1/x.zip\r\n", "");
  if (path == "/to-file") return Answer("302 Found", "Location: file:///etc/passwd\r\n", "");
  if (path == "/not-http") return "SSH-2.0-OpenSSH_9.2\r\n";
  if (path == "/nothing") return "";
  return kHold;
}

struct Fetched {
  FetchResult result;
  std::string why, body;
  std::vector<std::pair<uint64_t, uint64_t>> progress;  // (done, total) of each call
  bool progressElsewhere = false;                       // a call came on another thread
};

Fetched Fetch(const std::string& url, const std::atomic<int>& cancel) {
  // libcurl takes a proxy from the environment: the test talks to 127.0.0.1 and to nobody else.
  for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(proxy);
  Fetched f;
  std::vector<uint8_t> body;
  char why[256] = "junk";
  const std::thread::id caller = std::this_thread::get_id();
  f.result = HttpGet(url.c_str(), kMaxBytes, cancel,
                     [&](uint64_t done, uint64_t total) {
                       f.progress.push_back({done, total});
                       f.progressElsewhere |= std::this_thread::get_id() != caller;
                     },
                     &body, why, sizeof why);
  f.why = why;
  f.body.assign(body.begin(), body.end());
  return f;
}

TEST(HttpFetch, WhatAUserReads) {
  TestServer server(Hostile);
  // A port nothing listens on: one the system gave and took back.
  std::string closedUrl;
  {
    TestServer closed([](const std::string&) { return std::string(); });
    closedUrl = closed.Url("/dat");
  }
  const std::string elsewhere = "the server 127.0.0.1 sent the download elsewhere, where it cannot be followed";
  const struct {
    std::string url;
    FetchResult result;
    std::string why, body;
  } cases[] = {
      {server.Url("/dat"), FETCH_OK, "", "<datafile/>"},
      {server.Url("/agent"), FETCH_OK, "", std::string("User-Agent: ") + KAVREL_NAME_TEXT + "/" + KAVREL_VERSION_TEXT},
      {server.Url("/missing"), FETCH_FAILED, "the server answered 404 Not Found", ""},
      {server.Url("/busy"), FETCH_FAILED, "the server answered 503", ""},
      {server.Url("/dropped"), FETCH_FAILED, "the download was cut short (1000 of 2000 bytes)", ""},
      {server.Url("/announced-too-large"), FETCH_FAILED, "the download is larger than 1 MB", ""},
      {server.Url("/sent-too-large"), FETCH_FAILED, "the download is larger than 1 MB", ""},
      {server.Url("/hops/10"), FETCH_OK, "", "arrived"},
      {server.Url("/hops/11"), FETCH_FAILED, elsewhere, ""},
      {server.Url("/loop"), FETCH_FAILED, elsewhere, ""},
      {server.Url("/to-ftp"), FETCH_FAILED, elsewhere, ""},
      {server.Url("/to-file"), FETCH_FAILED, elsewhere, ""},
      {server.Url("/not-http"), FETCH_FAILED, "the server 127.0.0.1 gave an answer that is not HTTP", ""},
      {server.Url("/nothing"), FETCH_FAILED, "the connection to the server 127.0.0.1 was lost", ""},
      {server.Url("/dat", "https"), FETCH_FAILED, "the secure connection to the server 127.0.0.1 failed", ""},
      {closedUrl, FETCH_FAILED, "cannot connect to the server 127.0.0.1", ""},
      {"ftp://127.0.0.1/x.zip", FETCH_FAILED, "the address ftp://127.0.0.1/x.zip is not an http:// or https:// address",
       ""},
  };
  const std::atomic<int> noCancel{0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Fetched f = Fetch(c.url, noCancel);
    EXPECT_EQ(f.result, c.result);
    EXPECT_EQ(f.why, c.why);
    EXPECT_EQ(f.body, c.body);
    EXPECT_FALSE(f.progressElsewhere);
    // A download that came whole was last reported whole.
    if (c.result == FETCH_OK) {
      const std::pair<uint64_t, uint64_t> whole(c.body.size(), c.body.size());
      ASSERT_FALSE(f.progress.empty());
      EXPECT_EQ(f.progress.back(), whole);
    }
  }
}

// A server that says nothing at each step: while the connection's TLS handshake waits, while the
// answer's headers wait, and in the middle of the body.
TEST(HttpFetch, StopIsSeenWithinATenthOfASecond) {
  TestServer server([](const std::string& request) {
    if (PathOf(request) == "/half")
      return Answer("200 OK", "Content-Length: 100000\r\n", std::string(5000, 'h')) + kHold;
    return kHold;
  });
  const std::string half = server.Url("/half");
  for (const std::string& url : {server.Url("/dat", "https"), server.Url("/silent"), half}) {
    SCOPED_TRACE(url);
    std::atomic<int> cancel{0};
    typedef std::chrono::steady_clock Clock;
    Clock::time_point cancelledAt;
    std::thread stop([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      cancelledAt = Clock::now();
      cancel = 1;
    });
    const Fetched f = Fetch(url, cancel);
    const Clock::time_point returnedAt = Clock::now();
    stop.join();
    EXPECT_EQ(f.result, FETCH_CANCELLED);
    EXPECT_TRUE(f.body.empty());
    const double backMs = std::chrono::duration<double, std::milli>(returnedAt - cancelledAt).count();
    EXPECT_LT(backMs, 100.0);
  }
}

}  // namespace
