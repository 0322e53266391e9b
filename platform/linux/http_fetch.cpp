// The HTTP download with libcurl, driven by its multi interface on the caller's thread: the loop
// waits on the sockets at most 20 ms at a time, so a cancel is seen within a tenth of a second
// whatever the server does, and the progress is reported from the same thread. Name lookups run on
// libcurl's resolver thread; CURLOPT_QUICK_EXIT lets a cancelled download leave one behind rather
// than wait for it. Only http:// and https:// are spoken, redirects included (at most 10, and never
// from https:// down to http://); a proxy comes from the environment as libcurl reads it.
#include "platform/http_fetch.h"

#include <curl/curl.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <mutex>
#include <string>

#include "version.h"

// A server silent this long at any step (connect, the answer's headers, the body) is given up.
static const long kSilenceSeconds = 30;
static const long kMostRedirects = 10;
static const int kPollMs = 20;

// One download's state, seen by libcurl's callbacks on the caller's thread.
struct Transfer {
  CURL* easy = nullptr;
  size_t maxBytes = 0;
  const std::atomic<int>* cancel = nullptr;
  std::vector<uint8_t>* body = nullptr;
  uint64_t total = 0;       // the Content-Length of the 200 answer; 0 when it gave none
  uint64_t received = 0;    // bytes of headers and body, of every answer
  std::string reason;       // the reason phrase of the last status line
  bool sawLocation = false;  // the answer being read names another address
  bool redirected = false;   // the last answer whose headers ended sent the download elsewhere
  long refusedStatus = 0;    // an answer other than 200, not followed
  bool tooLarge = false;
};

static void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

static FetchResult Failed(char* why, size_t whySize, const std::string& text) {
  snprintf(why, whySize, "%s", text.c_str());
  return FETCH_FAILED;
}

// The status line's reason phrase ("Not Found" of "HTTP/1.1 404 Not Found"), printable ASCII only.
static std::string ReasonPhrase(const char* line, size_t length) {
  const char* end = line + length;
  const char* at = (const char*)memchr(line, ' ', length);                             // before the code
  at = at ? (const char*)memchr(at + 1, ' ', (size_t)(end - at - 1)) : nullptr;       // after it
  std::string reason;
  for (at = at ? at + 1 : end; at < end && *at != '\r' && *at != '\n' && reason.size() < 100; at++)
    reason.push_back(*at >= 0x20 && *at < 0x7F ? *at : '?');
  return reason;
}

static size_t OnHeader(char* line, size_t size, size_t count, void* context) {
  Transfer* t = static_cast<Transfer*>(context);
  const size_t length = size * count;
  t->received += length;
  if (length >= 5 && memcmp(line, "HTTP/", 5) == 0) {  // a new answer begins
    t->reason = ReasonPhrase(line, length);
    t->sawLocation = t->redirected = false;
  } else if (length >= 9 && strncasecmp(line, "location:", 9) == 0) {
    t->sawLocation = true;
  } else if (length <= 2 && (line[0] == '\r' || line[0] == '\n')) {  // the headers ended
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return length;  // an interim answer; the real one follows
    t->redirected = status >= 300 && status < 400 && t->sawLocation;
    if (t->redirected) return length;  // libcurl follows it, or says why it cannot
    if (status != 200) {
      t->refusedStatus = status;
      return 0;  // its body is of no use: stop here
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    t->total = announced > 0 ? (uint64_t)announced : 0;
    if (t->total > t->maxBytes) {
      t->tooLarge = true;
      return 0;
    }
    t->body->reserve((size_t)t->total);
  }
  return length;
}

static size_t OnBody(char* bytes, size_t size, size_t count, void* context) {
  Transfer* t = static_cast<Transfer*>(context);
  const size_t length = size * count;
  t->received += length;
  if (t->body->size() + length > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body->insert(t->body->end(), (const uint8_t*)bytes, (const uint8_t*)bytes + length);
  return length;
}

// Called by libcurl at least once a second while the transfer runs; a cancel ends it there too.
static int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(context)->cancel->load() ? 1 : 0;
}

// libcurl's result, told for a user as WinHTTP's errors are on Windows.
static FetchResult TransferError(CURLcode code, const Transfer& t, const std::string& host, char* why, size_t whySize) {
  if (t.redirected && (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS ||
                       code == CURLE_URL_MALFORMAT))
    return Failed(why, whySize, "the server " + host + " sent the download elsewhere, where it cannot be followed");
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return Failed(why, whySize, "the server " + host + " was not found (no network, or no such server)");
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return Failed(why, whySize, "cannot connect to the server " + host);
    case CURLE_OPERATION_TIMEDOUT:
      return Failed(why, whySize, "the server " + host + " stopped answering (nothing for 30 seconds)");
    case CURLE_PARTIAL_FILE:
      if (t.total > 0) {
        char text[128];
        snprintf(text, sizeof text, "the download was cut short (%zu of %llu bytes)", t.body->size(),
                 (unsigned long long)t.total);
        return Failed(why, whySize, text);
      }
      return Failed(why, whySize, "the connection to the server " + host + " was lost");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return Failed(why, whySize, "the connection to the server " + host + " was lost");
    case CURLE_UNSUPPORTED_PROTOCOL:  // an answer without a status line (HTTP/0.9, or no HTTP at all)
    case CURLE_WEIRD_SERVER_REPLY:
      return Failed(why, whySize, "the server " + host + " gave an answer that is not HTTP");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return Failed(why, whySize, "the secure connection to the server " + host + " failed");
    case CURLE_TOO_MANY_REDIRECTS:
      return Failed(why, whySize, "the server " + host + " sent the download elsewhere, where it cannot be followed");
    default: {
      char text[64];
      snprintf(text, sizeof text, "the download failed (libcurl error %d)", (int)code);
      return Failed(why, whySize, text);
    }
  }
}

// The address's scheme and host, for the options and the messages; false when it is no http:// or
// https:// address.
static bool CrackUrl(const char* url, bool* secure, std::string* host) {
  CURLU* parts = curl_url();
  char* scheme = nullptr;
  char* name = nullptr;
  const bool cracked = parts && curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
                       curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                       curl_url_get(parts, CURLUPART_HOST, &name, 0) == CURLUE_OK;
  const bool ok = cracked && (strcmp(scheme, "http") == 0 || strcmp(scheme, "https") == 0) && name[0];
  if (ok) {
    *secure = strcmp(scheme, "https") == 0;
    *host = name;
  }
  curl_free(name);
  curl_free(scheme);
  curl_url_cleanup(parts);
  return ok;
}

// The options of one download; false when libcurl refuses one.
static bool SetOptions(CURL* easy, const char* url, bool secure, Transfer* t) {
  static const std::string agent = std::string(KAVREL_NAME_TEXT) + "/" + KAVREL_VERSION_TEXT;
  return curl_easy_setopt(easy, CURLOPT_URL, url) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMostRedirects) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kSilenceSeconds) == CURLE_OK &&
         // Less than a byte a second for 30 s, while waiting for the headers or the body.
         curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kSilenceSeconds) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_HEADERDATA, t) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_WRITEDATA, t) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

// Runs the transfer to its end; FETCH_CANCELLED as soon as `cancel` is seen, else FETCH_OK with
// libcurl's result in `code`. Once the answer has begun, the loop itself ends a transfer silent
// for 30 s: libcurl's low-speed check averages over its last 5 s, and so waits up to 35.
static FetchResult Run(CURLM* multi, Transfer* t, const FetchProgress& progress, CURLcode* code) {
  typedef std::chrono::steady_clock Clock;
  uint64_t shown = UINT64_MAX, heard = 0;
  Clock::time_point heardAt = Clock::now();
  for (;;) {
    int running = 0;
    const CURLMcode step = curl_multi_perform(multi, &running);
    const uint64_t done = t->body->size();
    if ((t->total > 0 || done > 0) && done != shown && progress) progress(done, t->total);
    shown = done;
    if (t->cancel->load()) return FETCH_CANCELLED;
    if (step != CURLM_OK) {
      *code = CURLE_OUT_OF_MEMORY;  // libcurl's own failure: told as an error number
      return FETCH_OK;
    }
    if (running == 0) break;
    if (t->received != heard) {
      heard = t->received;
      heardAt = Clock::now();
    } else if (heard > 0 && Clock::now() - heardAt >= std::chrono::seconds(kSilenceSeconds)) {
      *code = CURLE_OPERATION_TIMEDOUT;
      return FETCH_OK;
    }
    if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
      *code = CURLE_OUT_OF_MEMORY;
      return FETCH_OK;
    }
  }
  *code = CURLE_FAILED_INIT;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued))
    if (message->msg == CURLMSG_DONE) *code = message->data.result;
  if (t->body->size() != shown && progress) progress(t->body->size(), t->total);
  return FETCH_OK;
}

// Why the transfer failed, once it has ended; FETCH_OK when it did not.
static FetchResult Outcome(CURLcode code, const Transfer& t, const std::string& host, char* why, size_t whySize) {
  if (code == CURLE_ABORTED_BY_CALLBACK) return FETCH_CANCELLED;
  if (t.tooLarge)
    return Failed(why, whySize, "the download is larger than " + std::to_string(t.maxBytes / (1024 * 1024)) + " MB");
  if (t.refusedStatus != 0)
    return Failed(why, whySize,
                  "the server answered " + std::to_string(t.refusedStatus) + (t.reason.empty() ? "" : " " + t.reason));
  if (code != CURLE_OK) return TransferError(code, t, host, why, whySize);
  if (t.total > 0 && t.body->size() < t.total) return TransferError(CURLE_PARTIAL_FILE, t, host, why, whySize);
  return FETCH_OK;
}

FetchResult HttpGet(const char* url, size_t maxBytes, const std::atomic<int>& cancel, const FetchProgress& progress,
                    std::vector<uint8_t>* body, char* why, size_t whySize) {
  body->clear();
  if (whySize > 0) why[0] = '\0';
  bool secure = false;
  std::string host;
  if (!CrackUrl(url, &secure, &host))
    return Failed(why, whySize, std::string("the address ") + url + " is not an http:// or https:// address");
  InitCurlOnce();
  Transfer t;
  t.maxBytes = maxBytes;
  t.cancel = &cancel;
  t.body = body;
  CURLM* multi = curl_multi_init();
  t.easy = curl_easy_init();
  FetchResult result = FETCH_FAILED;
  CURLcode code = CURLE_OK;
  if (!multi || !t.easy || !SetOptions(t.easy, url, secure, &t) || curl_multi_add_handle(multi, t.easy) != CURLM_OK) {
    Failed(why, whySize, "the download cannot start (libcurl refused its settings)");
  } else {
    result = Run(multi, &t, progress, &code);
    // After a redirect, the server that failed is the one last asked.
    const char* last = nullptr;
    bool lastSecure = false;
    if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &last) == CURLE_OK && last) CrackUrl(last, &lastSecure, &host);
    curl_multi_remove_handle(multi, t.easy);
  }
  curl_easy_cleanup(t.easy);
  curl_multi_cleanup(multi);
  if (result == FETCH_OK) result = Outcome(code, t, host, why, whySize);
  if (result != FETCH_OK) body->clear();
  return result;
}
