// The program: opens its echo sockets and gives up every capability, reads the command line
// (app/CommandLine.h), chooses the display, registers the program's resources and hands the rest
// to the toolkit's entry, whose result is the exit code.
//
// --help and --version answer on standard output and end with 0; a wrong command line, or a
// settings file named with --settings that cannot be opened, is one line on standard error and
// the hint, exit code 2, and nothing is fetched. --batch takes the headless display even when
// $DISPLAY would open: the measurement runs as usual, the ranked list goes to standard output
// when it ends, and the failure message to standard error. Without a display that opens, the
// headless display is taken as well.
//
// The application's factory for its main window lives here, with the program, so that it is
// linked in ahead of the toolkit's entry that calls it.
#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "lang/Messages.h"
#include "platform/api/Icmp.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "ui/WinMain.h"

#include <cstdio>
#include <string>

namespace {

zarnok::CommandLine commandLine;

// Writes CP932 text through a standard handle, which writes it in the handle's character set.
bool writeStandard(DWORD which, const std::string& text) {
  DWORD written = 0;
  return WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE;
}

int usageError(const std::string& error) {
  writeStandard(STD_ERROR_HANDLE,
                std::string(zarnok::CommandLine::PROGRAM) + ": " + error + "\n" + zarnok::CommandLine::hint());
  return zarnok::CommandLine::EXIT_USAGE;
}

// The answer to --help or --version on standard output; one line on standard error and 1 when it
// cannot be written there.
int answer(const std::string& text) {
  if (writeStandard(STD_OUTPUT_HANDLE, text)) {
    return 0;
  }
  const DWORD error = GetLastError();
  writeStandard(STD_ERROR_HANDLE, std::string(zarnok::CommandLine::PROGRAM) + ": " +
                                      tamsa::translated("standard output cannot be written: %s",
                                                        {zarnok::CommandLine::writeFailure(error)}) +
                                      "\n");
  return 1;
}

// Whether the file can be opened for reading now: a missing qvsetting.txt is no error, a file the
// user named and that cannot be read is.
bool canOpen(const std::string& fileName) {
  HANDLE file = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  CloseHandle(file);
  return true;
}

// The character set of the list on standard output: UTF-8 for JSON, as the format asks; the one
// --encoding names; else the locale's on a terminal, and UTF-8 (the bytes of the copy command's
// text) for a file or a pipe, so that what scripts read does not change with the locale.
void chooseOutputCharset() {
  using Encoding = zarnok::CommandLine::Encoding;
  Encoding encoding = commandLine.getEncoding();
  if (commandLine.getFormat() == zarnok::CommandLine::Format::JSON) {
    encoding = Encoding::UTF8;
  } else if (encoding == Encoding::AUTOMATIC) {
    encoding = PlatformTerminalColumns(GetStdHandle(STD_OUTPUT_HANDLE)) > 0 ? Encoding::LOCALE : Encoding::UTF8;
  }
  PlatformSetOutputCharset(STD_OUTPUT_HANDLE, encoding == Encoding::LOCALE  ? nullptr
                                              : encoding == Encoding::CP932 ? "CP932"
                                                                            : "UTF-8");
}

} // namespace

tamsa::Frame* createMainWindow() { return new zarnok::MainWindow(commandLine); }

int main(int argc, char** argv) {
  // Before anything from outside is read: the raw echo sockets open, then no capability is left.
  if (!PlatformStartLeastPrivileged()) {
    std::fputs("zarnok-mirrors: cannot drop the process's capabilities\n", stderr);
    return 1;
  }
  if (int helperExit = 0; PlatformRunHelper(argc, argv, &helperExit)) {
    return helperExit;
  }
  PlatformStartLocale(zarnok::CommandLine::PROGRAM, ZARNOK_LOCALE_FOLDER);
  // Messages are written as the locale writes its text (UTF-8 under a plain-ASCII locale such as
  // C); the list of a batch run chooses for itself.
  PlatformSetOutputCharset(STD_ERROR_HANDLE, nullptr);
  commandLine = zarnok::CommandLine(argc, argv);
  switch (commandLine.getAction()) {
  case zarnok::CommandLine::Action::HELP:
    PlatformSetOutputCharset(STD_OUTPUT_HANDLE, nullptr);
    return answer(zarnok::CommandLine::usage());
  case zarnok::CommandLine::Action::VERSION:
    return answer(zarnok::CommandLine::version());
  case zarnok::CommandLine::Action::ERROR:
    return usageError(commandLine.getError());
  case zarnok::CommandLine::Action::RUN:
    break;
  }
  if (commandLine.isSettingsFileNamed() && !canOpen(commandLine.getSettingsFile())) {
    return usageError(tamsa::translated("cannot read settings file %s",
                                        {zarnok::CommandLine::quoted(commandLine.getSettingsFile())}));
  }
  chooseOutputCharset();
  PlatformChooseDisplay(commandLine.isBatch() ? TRUE : FALSE);
  // A batch run shows no window, so its icon is not drawn.
  if (!commandLine.isBatch()) {
    zarnok::AppIcon::registerResource();
  }
  char empty[] = "";
  int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, empty, SW_SHOWNORMAL);
  PlatformEndDisplay();
  return exitCode;
}
