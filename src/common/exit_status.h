// The program's exit statuses. DOS gave the original tool none; ours tell a
// script what happened. Every layer of the program may end the run with one.
#pragma once

namespace vtu {

constexpr int kExitOk = 0;
constexpr int kExitParameterError = 2;    // "  Parameter error !!!" was printed
constexpr int kExitNoController = 3;      // "Q5820 does not exist!!!" was printed
constexpr int kExitAllocationFailed = 4;  // "Allocation Failed ..." ended the program
constexpr int kExitLogMissing = 5;        // "open vtu.log error!!": the log keyword tested no mode

}  // namespace vtu
