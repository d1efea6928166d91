// The program file name of a process, read as the service may read it: only processes of the same user,
// and without any privilege raised for the purpose.
#pragma once

#include <sys/types.h>

#include <string>

namespace j6 {

// The base name of the process's executable; kUnknownProgram for a process that does not exist, belongs
// to another user or whose executable cannot be read.
std::u16string ProgramNameOfProcess(pid_t pid);

}  // namespace j6
