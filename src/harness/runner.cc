#include "harness/runner.h"

#include <cstdio>
#include <cstdlib>

#include "control/program.h"
#include "emu/dos.h"
#include "emu/keyboard.h"
#include "emu/trace.h"

namespace harness {

int run_program(emu::Machine& machine, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.push_back(machine.straps().program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // Bound for the run only, whatever way the program leaves; like DOS at the
  // end of a program, the files it left open are closed.
  struct Binding {
    emu::Machine& m;
    explicit Binding(emu::Machine& machine) : m(machine) { emu::bind(&m); }
    ~Binding() {
      m.dos().close_all();
      emu::bind(nullptr);
    }
  } binding(machine);
  try {
    return vtu::program_main(static_cast<int>(words.size()), argv.data());
  } catch (const emu::ProgramExit& e) {
    return e.status;
  } catch (const emu::KeysExhausted&) {
    return EXIT_KEYS_EXHAUSTED;
  }
}

TestPc::TestPc(emu::Straps straps) : MachineFixture(std::move(straps), emu::testing::Binding::kUnbound) {
  write_c("AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\VTU\r\n");
}

int TestPc::run(const std::vector<std::string>& args, const std::string& keys) {
  out_.clear();
  machine().trace().clear();
  machine().keyboard().clear();
  std::vector<uint16_t> parsed;
  std::string error;
  if (!emu::parse_key_script(keys, &parsed, &error)) {
    std::fprintf(stderr, "bad key script: %s\n", error.c_str());
    std::abort();
  }
  machine().keyboard().push(parsed);
  machine().on_stdout = [this](std::string_view s) { out_.append(s); };
  int status = run_program(machine(), args);
  machine().on_stdout = nullptr;
  return status;
}

}  // namespace harness
