// The fixtures that start processes and name temporary files, on Windows:
// the program is started with CreateProcessW, its command line quoted as
// the C library reads it back, its standard output and error sent to files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "system/utf8_path.h"
#include "system/win32_api.h"
#include "system/win32_text.h"
#include "test_util.h"

namespace plexrank::testing {

namespace fs = std::filesystem;

const char* const kNullDevice = "NUL";

namespace {

std::wstring wide(const std::string& utf8) {
  const std::optional<std::wstring> w = utf16_of(utf8);
  if (!w) throw std::runtime_error("not UTF-8: " + utf8);
  return *w;
}

// An argument as the C library's parser reads it back: quoted when it
// holds a space, a tab or a quote, or is empty; a quote and the
// backslashes before one are escaped with backslashes.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    for (; i < arg.size() && arg[i] == L'\\'; ++i) ++backslashes;
    if (i == arg.size()) {
      q.append(backslashes * 2, L'\\');
      break;
    }
    q.append(arg[i] == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    q += arg[i];
  }
  return q + L'"';
}

unique_handle inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return unique_handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Starts `command` (the program, then its arguments) in `cwd` (empty: this
// process's own), its standard streams on the handles given; an empty
// handle when it cannot be started.
unique_handle start_command(const std::string& cwd, const std::vector<std::string>& command,
                            HANDLE out, HANDLE err) {
  const std::wstring program = wide(command.front());
  std::wstring command_line = quoted(program);
  for (std::size_t i = 1; i < command.size(); ++i) command_line += L" " + quoted(wide(command[i]));
  const unique_handle in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      cwd.empty() ? nullptr : wide(cwd).c_str(), &startup, &started)) {
    ADD_FAILURE() << "cannot start " << command.front() << " in " << cwd << ": "
                  << error_text(GetLastError());
    return unique_handle();
  }
  CloseHandle(started.hThread);
  return unique_handle(started.hProcess);
}

// Starts the program with `args` as start_command does (`instead` in place
// of the built one, when not empty).
unique_handle start(const std::string& cwd, const std::vector<std::string>& args, HANDLE out,
                    HANDLE err, const std::string& instead = "") {
  return start_command(cwd, plexrank_command(args, instead), out, err);
}

// A function that only Wine's own DLLs export, or null.
FARPROC wine_export(const wchar_t* dll, const char* name) {
  const HMODULE module = GetModuleHandleW(dll);
  return module != nullptr ? GetProcAddress(module, name) : nullptr;
}

bool under_wine() {
  return wine_export(L"ntdll.dll", "wine_get_version") != nullptr;
}

int exit_code_of(const unique_handle& process) {
  DWORD code = 0;
  if (!process || WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.get(), &code)) {
    return -1;
  }
  return static_cast<int>(code);
}

}  // namespace

temp_dir::temp_dir() {
  std::random_device entropy;
  for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
    const fs::path dir = fs::temp_directory_path() / ("plexrank-test-" + std::to_string(entropy()));
    std::error_code ec;
    if (fs::create_directory(dir, ec)) path_ = utf8_string(dir);
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary directory");
}

temp_dir::~temp_dir() {
  // Read-only files and directories are made writable, so they can go.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(utf8_path(path_), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code entry_ec;
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, entry_ec);
  }
  fs::remove_all(utf8_path(path_), ec);
}

output_text capture_output(const std::function<void(std::FILE* out, std::FILE* err)>& body) {
  temp_dir capture;
  // "D": deleted once closed.
  std::FILE* out = _wfopen(wide(capture / "out").c_str(), L"w+bD");
  std::FILE* err = _wfopen(wide(capture / "err").c_str(), L"w+bD");
  if (out == nullptr || err == nullptr) throw std::runtime_error("cannot capture output");
  body(out, err);
  output_text text;
  for (auto [stream, into] : {std::pair{out, &text.out}, std::pair{err, &text.err}}) {
    std::rewind(stream);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
      into->append(buffer, n);
    }
    std::fclose(stream);
  }
  return text;
}

run_result run_plexrank(const std::string& cwd, const std::vector<std::string>& given_args,
                        long file_size_limit, int open_files_limit, long data_limit) {
  if (file_size_limit != 0 || open_files_limit != 0 || data_limit != 0) {
    ADD_FAILURE() << "Windows has no file-size, open-files or memory limit for a process";
  }
  temp_dir capture;
  const std::string out_path = capture / "out", err_path = capture / "err";
  run_result r;
  {
    const unique_handle out = inheritable(wide(out_path), GENERIC_WRITE, CREATE_ALWAYS);
    const unique_handle err = inheritable(wide(err_path), GENERIC_WRITE, CREATE_ALWAYS);
    r.exit_code = exit_code_of(start(cwd, with_test_jobs(given_args), out.get(), err.get()));
  }
  r.out = read_text(out_path);
  r.err = read_text(err_path);
  return r;
}

int run_plexrank_on(const std::string& cwd, const std::vector<std::string>& args, void* out,
                    void* err) {
  return exit_code_of(start(cwd, args, out, err));
}

std::vector<int> run_plexrank_at_once(const std::string& cwd,
                                      const std::vector<std::vector<std::string>>& runs,
                                      const std::string& program) {
  const unique_handle discard = inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
  std::vector<unique_handle> started;
  for (const std::vector<std::string>& args : runs) {
    started.push_back(start(cwd, args, discard.get(), discard.get(), program));
  }
  std::vector<int> codes;
  for (const unique_handle& process : started) codes.push_back(exit_code_of(process));
  return codes;
}

std::string host_path_of(const std::string& path) {
  using unix_name_of = char*(CDECL*)(const wchar_t*);
  // Through a function type of no arguments, which any function's pointer
  // may be cast to and from.
  const auto convert = reinterpret_cast<unix_name_of>(
      reinterpret_cast<void (*)()>(wine_export(L"kernel32.dll", "wine_get_unix_file_name")));
  char* unix_name = convert != nullptr ? convert(wide(path).c_str()) : nullptr;
  if (unix_name == nullptr) return {};
  std::string host = unix_name;
  HeapFree(GetProcessHeap(), 0, unix_name);
  return host;
}

int run_on_host(const std::vector<std::string>& command) {
  if (!under_wine()) return -1;
  // Wine starts a host program without waiting for it or keeping its exit
  // code, so a shell writes the code to a file, whole once renamed, and
  // that is waited for.
  const temp_dir status_dir;
  const std::string status = status_dir / "status";
  std::vector<std::string> shell = {"Z:\\bin\\sh", "-c",
                                    "\"$@\"; echo $? >\"$0.part\" && mv \"$0.part\" \"$0\"",
                                    host_path_of(status)};
  shell.insert(shell.end(), command.begin(), command.end());
  const unique_handle discard = inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
  if (!start_command("", shell, discard.get(), discard.get())) return -1;
  for (int waited = 0; waited < 6000 && !exists(status); ++waited) Sleep(10);
  return exists(status) ? std::stoi(read_text(status)) : -1;
}

}  // namespace plexrank::testing
