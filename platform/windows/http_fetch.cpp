// The HTTP download: synchronous WinHTTP on a transfer thread, watched by the worker.
#include "../http_fetch.h"

#include <windows.h>

#include <stdio.h>
#include <wchar.h>
#include <winhttp.h>

#include <string>

#include "version.h"
#include "wide_text.h"

// A server silent this long at any step (name lookup, connect, send, receive) is given up.
static const int kSilenceMs = 30000;
static const DWORD kReadPiece = 64 * 1024;

// The handles of one request, closed in the reverse order of their opening.
struct HttpHandles {
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  ~HttpHandles() {
    if (request) WinHttpCloseHandle(request);
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
  }
};

static std::string Narrow(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, NULL, 0, NULL, NULL);
  std::string narrow(n > 0 ? (size_t)n : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &narrow[0], n, NULL, NULL);
  narrow.resize(strlen(narrow.c_str()));
  return narrow;
}

static FetchResult Failed(char* why, size_t whySize, const std::string& text) {
  snprintf(why, whySize, "%s", text.c_str());
  return FETCH_FAILED;
}

// WinHTTP's error of the last call, told for a user.
static FetchResult NetworkError(const std::string& host, char* why, size_t whySize) {
  DWORD error = GetLastError();
  switch (error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return Failed(why, whySize, "the server " + host + " was not found (no network, or no such server)");
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return Failed(why, whySize, "cannot connect to the server " + host);
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // Wine's WinHTTP passes the socket's own error on
      return Failed(why, whySize, "the server " + host + " stopped answering (nothing for 30 seconds)");
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return Failed(why, whySize, "the connection to the server " + host + " was lost");
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return Failed(why, whySize, "the server " + host + " gave an answer that is not HTTP");
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:  // no TLS came back: not a TLS server, or one cut off
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return Failed(why, whySize, "the secure connection to the server " + host + " failed");
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return Failed(why, whySize, "the server " + host + " sent the download elsewhere, where it cannot be followed");
    default: {
      char text[64];
      snprintf(text, sizeof text, "the download failed (WinHTTP error %lu)", error);
      return Failed(why, whySize, text);
    }
  }
}

static bool QueryText(HINTERNET request, DWORD what, std::wstring* out) {
  wchar_t text[256];
  DWORD bytes = sizeof text;
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text, &bytes, WINHTTP_NO_HEADER_INDEX))
    return false;
  *out = std::wstring(text, bytes / sizeof(wchar_t));
  return true;
}

// Opens the request and waits for the answer's headers.
static FetchResult Request(const char* url, HttpHandles& h, std::string* host, char* why, size_t whySize) {
  std::wstring wideUrl = AnsiToWide(url);
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = (DWORD)-1;
  if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) || parts.dwHostNameLength == 0)
    return Failed(why, whySize, std::string("the address ") + url + " is not an http:// or https:// address");
  std::wstring wideHost(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength + parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";
  *host = Narrow(wideHost);

  std::wstring agent = AnsiToWide(KAVREL_NAME_TEXT) + L"/" + AnsiToWide(KAVREL_VERSION_TEXT);
  h.session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (!h.session || !WinHttpSetTimeouts(h.session, kSilenceMs, kSilenceMs, kSilenceMs, kSilenceMs))
    return NetworkError(*host, why, whySize);
  h.connection = WinHttpConnect(h.session, wideHost.c_str(), parts.nPort, 0);
  if (!h.connection) return NetworkError(*host, why, whySize);
  // TLS exactly when the address says https: the port is the address's, or its scheme's own.
  h.request = WinHttpOpenRequest(h.connection, L"GET", path.c_str(), NULL, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  // The wait for the answer's headers has a limit of its own: Wine's WinHTTP bounds it by this
  // option only, not by the receive time-out above, and a server that takes the request and says
  // nothing would hold the download for ever.
  DWORD headersMs = kSilenceMs;
  if (h.request && !WinHttpSetOption(h.request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersMs, sizeof headersMs))
    return NetworkError(*host, why, whySize);
  if (!h.request || !WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(h.request, NULL))
    return NetworkError(*host, why, whySize);

  DWORD status = 0, bytes = sizeof status;
  if (!WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &bytes, WINHTTP_NO_HEADER_INDEX))
    return NetworkError(*host, why, whySize);
  if (status != 200) {
    std::wstring reason;
    QueryText(h.request, WINHTTP_QUERY_STATUS_TEXT, &reason);
    std::string text = "the server answered " + std::to_string(status);
    if (!reason.empty()) text += " " + Narrow(reason);
    return Failed(why, whySize, text);
  }
  return FETCH_OK;
}

// One download, shared by the worker and the transfer thread that runs it; the last to let go of it
// deletes it. The transfer thread alone touches the WinHTTP handles.
struct Transfer {
  std::atomic<int> holders{2};
  std::atomic<int> abandoned{0};  // the worker stopped waiting: end at the next chance
  std::atomic<uint64_t> done{0}, total{0};
  std::string url;
  size_t maxBytes = 0;
  FetchResult result = FETCH_FAILED;  // read by the worker once the thread has ended
  std::vector<uint8_t> body;
  char why[256] = "";
};

static void LetGo(Transfer* t) {
  if (--t->holders == 0) delete t;
}

static FetchResult Download(Transfer& t) {
  HttpHandles h;
  std::string host;
  FetchResult result = Request(t.url.c_str(), h, &host, t.why, sizeof t.why);
  if (result != FETCH_OK) return result;
  const std::string tooLarge = "the download is larger than " + std::to_string(t.maxBytes / (1024 * 1024)) + " MB";

  std::wstring lengthText;
  uint64_t total = 0;
  if (QueryText(h.request, WINHTTP_QUERY_CONTENT_LENGTH, &lengthText)) total = _wcstoui64(lengthText.c_str(), NULL, 10);
  if (total > t.maxBytes) return Failed(t.why, sizeof t.why, tooLarge);
  t.body.reserve((size_t)total);
  t.total.store(total);
  for (;;) {
    if (t.abandoned.load()) return FETCH_CANCELLED;
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(h.request, &available)) return NetworkError(host, t.why, sizeof t.why);
    if (available == 0) break;  // the whole answer is in
    if (available > kReadPiece) available = kReadPiece;
    if (t.body.size() + available > t.maxBytes) return Failed(t.why, sizeof t.why, tooLarge);
    size_t at = t.body.size();
    t.body.resize(at + available);
    DWORD read = 0;
    if (!WinHttpReadData(h.request, t.body.data() + at, available, &read))
      return NetworkError(host, t.why, sizeof t.why);
    t.body.resize(at + read);
    t.done.store(t.body.size());
  }
  if (total > 0 && t.body.size() < total) {
    char text[128];
    snprintf(text, sizeof text, "the download was cut short (%zu of %llu bytes)", t.body.size(),
             (unsigned long long)total);
    return Failed(t.why, sizeof t.why, text);
  }
  return FETCH_OK;
}

static DWORD WINAPI TransferThread(LPVOID param) {
  Transfer* t = static_cast<Transfer*>(param);
  t->result = Download(*t);
  LetGo(t);
  return 0;
}

// A WinHTTP call waits up to the silence limit and cannot be interrupted from outside. So the
// download runs on a thread of its own, and "Stop" leaves it behind at once: it ends by itself at
// its next read or time-out, and frees what it holds.
FetchResult HttpGet(const char* url, size_t maxBytes, const std::atomic<int>& cancel, const FetchProgress& progress,
                    std::vector<uint8_t>* body, char* why, size_t whySize) {
  body->clear();
  Transfer* t = new Transfer;
  t->url = url;
  t->maxBytes = maxBytes;
  HANDLE thread = CreateThread(NULL, 0, TransferThread, t, 0, NULL);
  if (!thread) {
    char text[64];
    snprintf(text, sizeof text, "the download cannot start (error %lu)", GetLastError());
    delete t;
    return Failed(why, whySize, text);
  }
  uint64_t shown = UINT64_MAX;
  for (;;) {
    DWORD waited = WaitForSingleObject(thread, 100);
    if (t->total.load() > 0 || t->done.load() > 0 || waited == WAIT_OBJECT_0) {
      uint64_t done = t->done.load();
      if (done != shown) progress(done, t->total.load());
      shown = done;
    }
    if (waited != WAIT_TIMEOUT) break;
    if (cancel.load()) {
      t->abandoned.store(1);
      CloseHandle(thread);
      LetGo(t);
      return FETCH_CANCELLED;
    }
  }
  CloseHandle(thread);
  FetchResult result = t->result;
  if (result == FETCH_OK) body->swap(t->body);
  snprintf(why, whySize, "%s", t->why);
  LetGo(t);
  return result;
}
