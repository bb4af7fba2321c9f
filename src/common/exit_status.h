// The program's exit statuses. DOS gave the original tool none; ours tell a
// script what happened. Every layer of the program may end the run with one.
#pragma once

namespace vtu {

constexpr int EXIT_OK = 0;
constexpr int EXIT_PARAMETER_ERROR = 2;     // "  Parameter error !!!" was printed
constexpr int EXIT_NO_CONTROLLER = 3;       // "Q5820 does not exist!!!" was printed
constexpr int EXIT_ALLOCATION_FAILED = 4;   // "Allocation Failed ..." ended the program
constexpr int EXIT_LOG_MISSING = 5;         // "open vtu.log error!!": the log keyword tested no mode

}  // namespace vtu
