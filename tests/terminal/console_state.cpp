// Runs a program in this console and prints the console's state before and after it: the input
// and output code pages and the modes of the three standard handles, one line each. Ends with
// the program's status. Ctrl+C and Ctrl+Break are the program's to handle; this one stays.
#include <windows.h>

#include <cstdio>

namespace {

void printState(const char* when) {
  const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  std::printf("console %s: cp=%u outcp=%u", when, GetConsoleCP(), GetConsoleOutputCP());
  for (DWORD w : which) {
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(w), &mode)) {
      std::printf(" mode=%#lx", static_cast<unsigned long>(mode));
    } else {
      std::printf(" mode=none");
    }
  }
  std::printf("\n");
  std::fflush(stdout);
}

BOOL WINAPI stay(DWORD) { return TRUE; }

// The command line after this program's own name, as it was given.
wchar_t* childCommandLine() {
  wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

}  // namespace

int main() {
  SetConsoleCtrlHandler(stay, TRUE);
  printState("before");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, childCommandLine(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("console: cannot start the program (%lu)\n", GetLastError());
    return 126;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(pi.hProcess, &status);
  printState("after");
  return static_cast<int>(status);
}
