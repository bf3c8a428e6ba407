// Running a program as a user would, through the shell, for the tests of the programs.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testing_support {

struct CommandRun {
  int status = -1;     // the exit status; -1 when it did not start or did not exit
  std::string output;  // what it wrote to its standard output and error, as it came
};

// Runs a shell command line (redirections and && included) and collects both outputs.
inline CommandRun run_command(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen(("{ " + command + "\n} 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The exit status alone: the output is thrown away.
inline int command_status(const std::string& command) {
  return run_command(command).status;
}

}  // namespace testing_support
