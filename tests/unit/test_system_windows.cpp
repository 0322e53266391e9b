// Test support on Windows: the temporary folder, a handle that refuses writes, and the system's
// own counts of the process's handles, threads and memory.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <vector>

#include "test_system.h"

std::string NewTempFolder(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId());
  RemoveTree(folder);
  CreateDirectoryA(folder.c_str(), NULL);
  return folder;
}

// A "wb" stream on a handle opened for reading only: buffered writes succeed, flushes fail, and
// FlushFileBuffers is refused for a handle without write access.
FILE* StreamThatCannotFlush(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                         CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, NULL);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  int fd = _open_osfhandle((intptr_t)h, _O_WRONLY | _O_BINARY);
  return fd < 0 ? nullptr : _fdopen(fd, "wb");
}

// The system's list of every open handle (SystemExtendedHandleInformation), as far as it is used
// here. GetProcessHandleCount would do on Windows, but Wine answers it with 0.
struct SystemHandleEntry {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR handle;
  ULONG access;
  USHORT creatorBackTraceIndex, objectTypeIndex;
  ULONG attributes, reserved;
};
struct SystemHandles {
  ULONG_PTR count, reserved;
  SystemHandleEntry entries[1];
};
static const SYSTEM_INFORMATION_CLASS kSystemExtendedHandleInformation = (SYSTEM_INFORMATION_CLASS)64;
static const NTSTATUS kInfoLengthMismatch = (NTSTATUS)0xC0000004L;

static int HandlesOfThisProcess() {
  std::vector<uint8_t> list(1 << 20);
  NTSTATUS status;
  while ((status = NtQuerySystemInformation(kSystemExtendedHandleInformation, list.data(), (ULONG)list.size(),
                                            NULL)) == kInfoLengthMismatch)
    list.resize(list.size() * 2);
  if (status != 0) return -1;
  const SystemHandles* handles = (const SystemHandles*)list.data();
  int mine = 0;
  for (ULONG_PTR i = 0; i < handles->count; i++) mine += handles->entries[i].processId == GetCurrentProcessId();
  return mine;
}

ProcessCounts CountsOfThisProcess() {
  ProcessCounts c;
  c.handles = HandlesOfThisProcess();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    c.threads += entry.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snapshot);
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  c.privateBytes = memory.PagefileUsage;  // Wine leaves PrivateUsage at 0
  return c;
}

UserDataBase PointUserDataAt(const std::string& base) {
  char value[32768];
  DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", value, sizeof value);
  UserDataBase saved = {n > 0 && n < sizeof value, n > 0 && n < sizeof value ? value : ""};
  SetEnvironmentVariableA("LOCALAPPDATA", (base + "\\").c_str());  // a trailing separator is taken too
  return saved;
}

void RestoreUserData(const UserDataBase& saved) {
  SetEnvironmentVariableA("LOCALAPPDATA", saved.had ? saved.value.c_str() : NULL);
}

std::string ExpectedDatFolder(const std::string& base) { return base + "\\Kavrel DVD Extract Tool\\DATs"; }
